// The block scan every demo probe shares, and a file view over bytes in memory so that a probe
// written for files is also a pure function over bytes.
#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tavorin {

// Demos run to megabytes: probes read them in blocks of this size, never a byte at a time.
inline constexpr std::size_t kScanBlock = 1 << 20;
// The first block a scan reads from a file not held in memory.
inline constexpr std::size_t kFirstScanBlock = 64 << 10;

// A read-only file view over bytes in memory, so that a probe written for files is also a pure
// function over bytes.
class ByteView : public BinaryFile {
public:
    explicit ByteView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t length() override { return bytes_.size(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override;
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override;
    void write(std::uint64_t, const std::uint8_t*, std::size_t) override;  // always refused
    const std::uint8_t* inMemory() override { return bytes_.data(); }

private:
    std::span<const std::uint8_t> bytes_;
};

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A forward scan for windows of `window` bytes that begin at offsets `from` and later. The file is
// read in blocks of up to `block` bytes, each extended by the window's reach into the next one, so that
// every window beginning in a block is whole there (cut short only where the file ends).
// find(bytes, starts, offset) looks at the windows beginning at [0, starts) of `bytes`, which
// starts at the file's `offset`, and returns a value to end the scan, or nothing to go on; the scan
// returns that value or nothing.
template <class Find>
auto scanBlocks(BinaryFile& file, std::uint64_t from, std::size_t window, std::size_t block,
                Find find)
    -> decltype(find(std::span<const std::uint8_t>{}, std::size_t{}, std::uint64_t{})) {
    const std::uint64_t length = file.length();
    if (length <= from) return {};
    // The same blocks, in place, where the file is held in memory.
    if (const std::uint8_t* bytes = file.inMemory()) {
        for (std::uint64_t offset = from; offset < length; offset += block) {
            const auto got = static_cast<std::size_t>(
                std::min<std::uint64_t>(block + window - 1, length - offset));
            const auto starts =
                static_cast<std::size_t>(std::min<std::uint64_t>(block, length - offset));
            if (auto hit = find(std::span<const std::uint8_t>(bytes + offset, got), starts, offset))
                return hit;
        }
        return {};
    }
    // Read, the blocks grow from a small first one: what a scan looks for is most often near
    // where it starts, and each block read costs its copy even when its first bytes hold it.
    std::size_t size = std::min(block, kFirstScanBlock);
    ScratchBytes buffer(0);
    for (std::uint64_t offset = from; offset < length;) {
        const auto reach =
            static_cast<std::size_t>(std::min<std::uint64_t>(size + window - 1, length - offset));
        if (buffer.size() < reach) buffer = ScratchBytes(reach);
        const std::size_t got = file.readInto(offset + 1, buffer.data(), reach);
        const auto starts = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
        if (auto hit = find(std::span<const std::uint8_t>(buffer.data(), got), starts, offset))
            return hit;
        offset += size;
        size = std::min(block, size * 2);
    }
    return {};
}

}  // namespace tavorin
