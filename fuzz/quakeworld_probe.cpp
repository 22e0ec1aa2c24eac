// Fuzz target: the QuakeWorld protocol probe, over bytes and over a file in small blocks.
#include "formats/quakeworld/quakeworld_demo.h"
#include "support/memory_platform.h"

using namespace tavorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const auto version = ReadQuakeWorldProtocol(std::span<const std::uint8_t>(bytes));
    fuzz::MemoryFile file(bytes);
    FUZZ_REQUIRE(ReadQuakeWorldProtocol(file) == version);
    QuakeWorldClient(version);
    return 0;
}
