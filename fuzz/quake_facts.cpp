// Fuzz target: the facts reader of Quake and Hexen II, over any bytes.
#include "support/facts_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return tavorin::fuzz::fuzzFacts(data, size, {"Q1", "H2"});
}
