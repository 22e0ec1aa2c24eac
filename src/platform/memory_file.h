// A file view of bytes held in memory, for code that works on files (the streamed Quake II patch,
// the archive readers) to run over bytes as well.
#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavorin {

// Reads and writes the caller's bytes; writing past the end grows them.
class BytesFile : public BinaryFile {
public:
    explicit BytesFile(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint64_t length() override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        // Only what is there: a caller asking for a large head of a small file gets the file.
        if (pos < 1 || pos > bytes_.size()) return {};
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(pos - 1);
        return {from, from + static_cast<std::ptrdiff_t>(
                                 std::min(n, static_cast<std::size_t>(bytes_.end() - from)))};
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        if (pos < 1 || pos > bytes_.size()) return 0;
        const auto from = static_cast<std::size_t>(pos - 1);
        const std::size_t count = std::min(n, bytes_.size() - from);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count, buffer);
        return count;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (pos < 1) throw PlatformError(err::InvalidArgument);
        const auto from = static_cast<std::size_t>(pos - 1);
        if (bytes_.size() < from + n) bytes_.resize(from + n);
        std::copy_n(data, n, bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

namespace detail {
struct OwnedBytes {
    std::vector<std::uint8_t> owned;
};
}  // namespace detail

// The same over bytes of its own.
class MemoryFile : private detail::OwnedBytes, public BytesFile {
public:
    MemoryFile() : BytesFile(owned) {}
    explicit MemoryFile(std::vector<std::uint8_t> bytes)
        : OwnedBytes{std::move(bytes)}, BytesFile(owned) {}
    const std::vector<std::uint8_t>& bytes() const { return owned; }
};

}  // namespace tavorin
