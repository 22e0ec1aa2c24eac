// Fuzz target: the facts reader of QuakeWorld and HexenWorld, over any bytes.
#include "support/facts_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tavorin::fuzz::fuzzFacts(data, size, {"QW", "HW"});
}
