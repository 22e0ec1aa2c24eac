// Fuzz target: the Quake map-name probe, over bytes and over a file in small blocks.
#include "formats/quake/quake_demo.h"
#include "support/memory_platform.h"

#include <cctype>

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::string map = ReadQuakeMapName(std::span<const std::uint8_t>(bytes));
    // The name comes back in lower case.
    std::string lowered(reinterpret_cast<const char*>(data), size);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    FUZZ_REQUIRE(lowered.find(map) != std::string::npos);
    for (std::size_t block : {std::size_t{64}, std::size_t{4096}}) {
        fuzz::MemoryFile file(bytes);
        FUZZ_REQUIRE(ReadQuakeMapName(file, block) == map);
    }
    return 0;
}
