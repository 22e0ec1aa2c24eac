// Fuzz target: unpacking a gzip file of any bytes, in memory.
#include "archive/archive.h"
#include "platform/memory_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavorin::MemoryFile in(std::vector<std::uint8_t>(data, data + size)), out;
    try {
        tavorin::archive::unpackGzip(in, out);
    } catch (const tavorin::archive::ArchiveError&) {
    }
    return 0;
}
