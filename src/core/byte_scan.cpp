// The in-memory file view of the demo probes.
#include "core/byte_scan.h"

namespace tavorin {

// Copies out at most n bytes from the 1-based position: of 100 bytes, position 91 with n 20 gives
// the last 10; position 0 or past the end gives none.
std::vector<std::uint8_t> ByteView::read(std::uint64_t pos, std::size_t n) {
    if (pos < 1 || pos > bytes_.size()) return {};
    const auto from = static_cast<std::size_t>(pos - 1);
    const std::size_t count = std::min(n, bytes_.size() - from);
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(from),
            bytes_.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

std::size_t ByteView::readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) {
    if (pos < 1 || pos > bytes_.size()) return 0;
    const auto from = static_cast<std::size_t>(pos - 1);
    const std::size_t count = std::min(n, bytes_.size() - from);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count, buffer);
    return count;
}

// The view is over const bytes it does not own, so every write throws AccessDenied whatever its
// arguments.
void ByteView::write(std::uint64_t, const std::uint8_t*, std::size_t) {
    throw PlatformError(err::AccessDenied);
}

}  // namespace tavorin
