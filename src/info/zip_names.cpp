// Central-directory lister for zip archives: the end record, then one header per entry.
#include "info/zip_names.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>

namespace tavorin::info {
namespace {

// Reads `bytes` bytes (up to four) at `at` as a little-endian value, starting from the highest
// byte; for example 50 4b 05 06 gives 0x06054b50. There is no bounds check, so callers keep at +
// bytes within b.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kMaxComment = 0xFFFF;
// The fixed part of a central-directory header; the name follows straight after it.
constexpr std::size_t kEntryHeader = 46;

}  // namespace

std::optional<std::vector<std::string>> ZipEntryNames(BinaryFile& archive) {
    const std::uint64_t length = archive.length();
    if (length < kEndRecord) return std::nullopt;
    // The end record sits in the last 22 bytes plus at most a 64 KB comment.
    const std::uint64_t tailStart =
        length - std::min<std::uint64_t>(length, kEndRecord + kMaxComment);
    // Read positions start at 1, hence the + 1 to tailStart.
    const auto tail = archive.read(tailStart + 1, static_cast<std::size_t>(length - tailStart));
    std::size_t end = std::string::npos;
    // The scan runs backward from the last start where a whole 22-byte record fits, so the last
    // signature wins. For a 100-byte file, i first takes 78.
    for (std::size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
        if (le(tail, i, 4) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) return std::nullopt;
    const std::uint32_t count = le(tail, end + 10, 2);
    const std::uint32_t size = le(tail, end + 12, 4);
    const std::uint32_t offset = le(tail, end + 16, 4);
    // Saturated fields mark a 64-bit archive, which is refused.
    if (count == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) return std::nullopt;
    // The sum is widened to 64 bits so it cannot wrap.
    if (static_cast<std::uint64_t>(offset) + size > length) return std::nullopt;
    const auto dir = archive.read(static_cast<std::uint64_t>(offset) + 1, size);
    std::vector<std::string> names;
    std::size_t at = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        if (at + kEntryHeader > dir.size() || le(dir, at, 4) != 0x02014b50) return std::nullopt;
        const std::size_t nameLength = le(dir, at + 28, 2);
        const std::size_t extra = le(dir, at + 30, 2);
        const std::size_t comment = le(dir, at + 32, 2);
        if (at + kEntryHeader + nameLength > dir.size()) return std::nullopt;
        const auto name = dir.begin() + static_cast<std::ptrdiff_t>(at + kEntryHeader);
        names.emplace_back(name, name + static_cast<std::ptrdiff_t>(nameLength));
        // The next header follows the name, extra field and comment. The extra and comment lengths
        // are not checked here; the test at the top of the next pass catches an overrun.
        at += kEntryHeader + nameLength + extra + comment;
    }
    return names;
}

}  // namespace tavorin::info
