// The Quake II family's demo probe and the Quake II patch.
#include "launch/quake2_demo.h"

#include "launch/frame.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>

namespace tavorin {
namespace {

constexpr std::size_t kGameDirOffset = 14;
constexpr std::size_t kGameDirProbe = 9;
constexpr std::size_t kProtocolOffset = 5;
constexpr std::uint8_t kProtocol = 34;
constexpr std::size_t kSearchFrom = 7;  // the first offset the config string search looks at
// The zero ending the text before it, the config-string command and index 30 (maximum clients).
constexpr std::array<std::uint8_t, 4> kMaxClients{0x00, 0x0D, 0x1E, 0x00};

std::uint32_t readLength(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void writeLength(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The offset of the length field of the block whose messages hold the byte at `offset`; the
// size of the data when the walk over the block lengths does not reach it.
std::size_t blockHolding(const std::vector<std::uint8_t>& b, std::size_t offset) {
    std::uint64_t at = 0;
    while (at + 4 <= b.size()) {
        const std::uint32_t length = readLength(b, static_cast<std::size_t>(at));
        if (length == 0xFFFFFFFFu) break;  // the end marker
        if (offset >= at + 4 && offset < at + 4 + length) return static_cast<std::size_t>(at);
        at += 4 + static_cast<std::uint64_t>(length);
    }
    return b.size();
}

}  // namespace

std::string ServerGameDirOf(const std::vector<std::uint8_t>& probe) {
    if (probe.empty() || probe[0] == 0) return {};
    const std::size_t reach = std::min(probe.size(), kGameDirProbe);
    for (std::size_t i = 1; i < reach; ++i) {
        if (probe[i] == 0) {
            std::string name(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(i));
            return IsPlainFolderName(name) ? name : std::string();
        }
    }
    return {};
}

std::string ReadServerGameDir(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ServerGameDirOf(file->read(kGameDirOffset + 1, kGameDirProbe));
}

void PatchQuake2Bytes(std::vector<std::uint8_t>& demo) {
    if (demo.size() > kProtocolOffset) demo[kProtocolOffset] = kProtocol;
    if (demo.size() < kSearchFrom + kMaxClients.size()) return;
    const auto found = std::search(demo.begin() + kSearchFrom, demo.end(), kMaxClients.begin(),
                                   kMaxClients.end());
    if (found == demo.end()) return;
    const std::size_t value = static_cast<std::size_t>(found - demo.begin()) + kMaxClients.size();
    if (value >= demo.size()) return;  // the file ends before the value
    const bool oneCharacter = value + 1 >= demo.size() || demo[value + 1] == 0;
    demo[value] = '1';
    if (oneCharacter) return;
    // Drop the value's second character; the block that held it is one byte shorter.
    const std::size_t holder = blockHolding(demo, value + 1);
    std::copy(demo.begin() + static_cast<std::ptrdiff_t>(value) + 2, demo.end(),
              demo.begin() + static_cast<std::ptrdiff_t>(value) + 1);
    if (holder < demo.size()) writeLength(demo, holder, readLength(demo, holder) - 1);
}

void PatchQuake2Demo(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::ReadWrite);
    const std::uint64_t length = file->length();
    const std::vector<std::uint8_t> original = file->read(1, static_cast<std::size_t>(length));
    std::vector<std::uint8_t> patched = original;
    PatchQuake2Bytes(patched);
    // Write back the changed range only: a long demo is mostly left alone.
    const auto first = std::mismatch(original.begin(), original.end(), patched.begin()).first;
    if (first == original.end()) return;
    const auto last = std::mismatch(original.rbegin(), original.rend(), patched.rbegin()).first;
    const std::size_t from = static_cast<std::size_t>(first - original.begin());
    const std::size_t to = original.size() - static_cast<std::size_t>(last - original.rbegin());
    file->write(from + 1, patched.data() + from, to - from);
}

}  // namespace tavorin
