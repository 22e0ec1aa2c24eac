// Fuzz target: the Quake map-name probe, over bytes and over a file in small blocks.
#include "launch/quake_demo.h"
#include "support/memory_platform.h"

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::string map = ReadQuakeMapName(std::span<const std::uint8_t>(bytes));
    fuzz::require(fuzz::occursIn(map, data, size));
    for (std::size_t block : {std::size_t{64}, std::size_t{4096}}) {
        fuzz::MemoryFile file(bytes);
        fuzz::require(ReadQuakeMapName(file, block) == map);
    }
    return 0;
}
