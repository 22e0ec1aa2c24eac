// Fuzz target: the players-and-length reader of every demo family, over any bytes.
#include "core/demo_timeline.h"
#include "support/memory_platform.h"

#include <cmath>

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    for (const char* type : {"Q1", "H2", "QW", "Q2", "Q3", "HL"}) {
        fuzz::MemoryFile file(bytes);
        const DemoTimeline t = ReadDemoTimeline(file, type);
        // A length is never negative or endless; names are printable and bounded.
        if (t.seconds) FUZZ_REQUIRE(std::isfinite(*t.seconds) && *t.seconds >= 0);
        if (t.players) {
            FUZZ_REQUIRE(t.players->size() <= 256);
            for (const auto& name : *t.players) {
                FUZZ_REQUIRE(!name.empty());
                for (char c : name) FUZZ_REQUIRE(c >= 32 && c < 127);
            }
        }
        FormatDemoLength(t.seconds);
        FormatDemoPlayers(t.players);
    }
    return 0;
}
