// Fuzz target: the zip directory and the unpacking of each entry of any bytes, in memory.
#include "archive/archive.h"
#include "platform/memory_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavorin::MemoryFile in(std::vector<std::uint8_t>(data, data + size));
    try {
        for (const auto& entry : tavorin::archive::readZipDirectory(in)) {
            tavorin::MemoryFile out;
            try {
                tavorin::archive::unpackZipEntry(in, entry, out);
            } catch (const tavorin::archive::ArchiveError&) {
            }
        }
    } catch (const tavorin::archive::ArchiveError&) {
    }
    return 0;
}
