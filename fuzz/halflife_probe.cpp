// Fuzz target: the Half-Life game folder probe, over bytes and over a file in small blocks.
#include "formats/halflife/halflife_demo.h"
#include "support/memory_platform.h"

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const auto folder = ReadHalfLifeGameDir(std::span<const std::uint8_t>(bytes));
    if (folder) FUZZ_REQUIRE(fuzz::occursIn(*folder, data, size));
    for (std::size_t block : {std::size_t{64}, std::size_t{4096}}) {
        fuzz::MemoryFile file(bytes);
        FUZZ_REQUIRE(ReadHalfLifeGameDir(file, block) == folder);
    }
    return 0;
}
