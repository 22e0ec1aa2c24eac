// Fuzz target: demo type detection by extension and content.
#include "core/detection.h"
#include "support/memory_platform.h"

#include <set>

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The names the checks accept as a detection result, the empty string among them.
    static const std::set<std::string> kTypes{"",  "H2", "Q1", "HL",  "HW",   "QW", "Q2",
                                              "SIN", "KP", "CIN", "HER2", "Q3"};
    fuzz::MemoryPlatform platform({data, data + size});
    // MemoryPlatform opens the same bytes for every path, so only the extension changes between
    // these calls, an upper-case one included.
    for (const char* path : {"a.dem", "a.qwd", "a.dm2", "a.cin", "a.DEM"}) {
        const std::string type = DetectDemoType(platform, path);
        FUZZ_REQUIRE(kTypes.count(type) == 1);
    }
    fuzz::MemoryFile file(platform.bytes);
    // Scanning with true may only answer H2, Q1 or HL, and with false only HW or QW, as the next
    // two checks require.
    const std::string withHl = scanDemo(file, true), without = scanDemo(file, false);
    FUZZ_REQUIRE(withHl.empty() || withHl == "H2" || withHl == "Q1" || withHl == "HL");
    FUZZ_REQUIRE(without.empty() || without == "HW" || without == "QW");
    // Detection must only read, so the bytes still equal the input after every call above.
    FUZZ_REQUIRE(platform.bytes == std::vector<std::uint8_t>(data, data + size));
    return 0;
}
