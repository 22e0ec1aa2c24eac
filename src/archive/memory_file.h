// A BinaryFile held in memory: archive input for the fuzz targets and tests, and a sink for them.
#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavorin::archive {

// A growable in-memory file whose positions count from 1, as those of the other BinaryFile views
// do; writes extend it, so one can serve as an unpack target.
class MemoryFile : public BinaryFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t length() override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        // Shrinks to what readInto copied, so a read that runs past the end returns only the bytes
        // that exist, or none.
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        // Of 10 bytes, position 10 reads the last byte and position 11 reads none.
        if (pos < 1 || pos > bytes_.size()) return 0;
        const std::size_t from = static_cast<std::size_t>(pos - 1);
        const std::size_t count = std::min(n, bytes_.size() - from);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count, buffer);
        return count;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        const std::size_t from = static_cast<std::size_t>(pos - 1);
        // A write beyond the end grows the vector with zeros: 3 bytes at position 5 of a 2-byte
        // file give 7 bytes, the third and fourth zero.
        if (bytes_.size() < from + n) bytes_.resize(from + n);
        std::copy_n(data, n, bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace tavorin::archive
