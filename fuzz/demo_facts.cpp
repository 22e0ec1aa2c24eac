// Fuzz target: the facts reader of every demo family, over any bytes.
#include "formats/demo_facts.h"
#include "support/memory_platform.h"

#include <cmath>

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    for (const char* type : {"Q1", "H2", "QW", "HW", "Q2", "SIN", "Q3", "HL"}) {
        fuzz::MemoryFile file(bytes);
        const DemoFacts f = ReadDemoFacts(file, type);
        // A length is never negative or endless; names are printable and bounded.
        if (f.duration) FUZZ_REQUIRE(std::isfinite(*f.duration) && *f.duration >= 0);
        if (f.players) {
            FUZZ_REQUIRE(f.players->size() <= 256);
            for (const auto& name : *f.players) {
                FUZZ_REQUIRE(!name.empty());
                for (char c : name) FUZZ_REQUIRE(c >= 32 && c < 127);
            }
        }
        FormatDemoLength(f.duration);
        FormatDemoPlayers(f.players);
    }
    return 0;
}
