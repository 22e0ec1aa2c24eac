// Reading demos out of gzip files and zip archives: the zip directory, and unpacking one member
// in constant memory, bounded by the size the archive states for it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class BinaryFile;

namespace archive {

// Why an archive cannot be unpacked; the text of each kind is meant for the user.
enum class Fault {
    NotArchive,   // no gzip header / no zip directory
    Truncated,    // the file ends before the archive does
    Corrupt,      // data that does not decode, or a checksum that does not match
    LargerThanStated,
    Encrypted,
    TooLarge,     // a stated size over the limit (or a 4 GB marker)
    Unsupported,  // a compression method or layout other than stored and deflate
};

class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(Fault fault);
    Fault fault() const { return fault_; }

private:
    Fault fault_;
};

// The reason of a fault as a clause: "it is cut short".
const char* describe(Fault fault);

// The largest demo unpacked: a stated size above this is refused before anything is written.
inline constexpr std::uint64_t kMaxUnpackedSize = std::uint64_t{1} << 30;

// One member of a zip archive as its central directory states it.
struct ZipEntry {
    std::string name;
    std::uint64_t size = 0;            // uncompressed
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint64_t localHeader = 0;     // offset of its local header, from 0
};

// The central directory of a zip archive (single disk, no zip64). Names are kept only up to 1024
// characters; longer ones are reported as "" (no demo has such a name). Throws ArchiveError.
std::vector<ZipEntry> readZipDirectory(BinaryFile& zip);

// Unpacks one entry of readZipDirectory into out from position 1; returns the size written.
// Stored and deflate entries; the output never exceeds the stated size; the CRC is checked.
std::uint64_t unpackZipEntry(BinaryFile& zip, const ZipEntry& entry, BinaryFile& out);

// Unpacks a gzip file (one member) into out from position 1; returns the size written. The
// trailer's size bounds the output; header, CRC and size are checked.
std::uint64_t unpackGzip(BinaryFile& gz, BinaryFile& out);

// The member as a file read while it is inflated, nothing written anywhere: length() is the stated
// size, and its bytes are unpacked as they are asked for, in constant memory (the first 256 KB are
// kept, as readers look at a demo's start more than once; a read before the last one inflated
// starts over, which a forward reader never asks for). A read that meets damage throws
// ArchiveError, as unpacking would; what the archive states is checked when it is opened.
std::unique_ptr<BinaryFile> openZipEntry(std::shared_ptr<BinaryFile> zip, const ZipEntry& entry);
std::unique_ptr<BinaryFile> openGzip(std::shared_ptr<BinaryFile> gz);

}  // namespace archive
}  // namespace tavorin
