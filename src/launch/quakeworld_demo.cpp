// QuakeWorld demo probes: loop trailer, protocol version and the client table.
#include "launch/quakeworld_demo.h"

#include <algorithm>

namespace tavorin {

// Overwrites the demo's tail in place. Positions count from 1, so length - kReplacedTail + 1 is
// the first of the last kReplacedTail bytes; a demo of exactly that length is overwritten from its
// first byte, and a shorter one is refused before any write.
void AppendLoopTrailer(Platform& platform, const std::string& copyPath,
                       const std::string& trailerPath) {
    auto copy = platform.openBinary(copyPath, OpenMode::ReadWrite);
    auto trailerFile = platform.openBinary(trailerPath, OpenMode::Read);
    const std::vector<std::uint8_t> trailer = trailerFile->read(1, kLoopTrailerSize);
    if (trailer.size() < kLoopTrailerSize)
        throw PlatformError(err::InvalidArgument,
                            "The QuakeWorld loop trailer is shorter than 32 bytes");
    const std::uint64_t length = copy->length();
    if (length < kReplacedTail)
        throw PlatformError(err::InvalidArgument, "The QuakeWorld demo is too short to play");
    copy->write(length - kReplacedTail + 1, trailer);
}

namespace {

constexpr std::string_view kFullServerInfo = "fullserverinfo";
constexpr std::uint8_t kServerData = 11;

}  // namespace

std::optional<std::uint8_t> ReadQuakeWorldProtocol(BinaryFile& demo, std::size_t block) {
    // Offset of the first "fullserverinfo", read forwards in blocks.
    auto info = scanBlocks(
        demo, 0, kFullServerInfo.size(), block,
        [](std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t offset) {
            const std::size_t i = asText(bytes).find(kFullServerInfo);
            // Only matches starting at one of this block's own start positions count; npos is
            // never below starts, so a block without the text gives nothing.
            return i < starts ? std::optional<std::uint64_t>(offset + i) : std::nullopt;
        });
    if (!info) return std::nullopt;
    // The nearest server-data code at or before it, read backwards in blocks through one buffer;
    // the version's low byte follows it.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(block, *info + 1)));
    for (std::uint64_t end = *info + 1; end > 0;) {
        const std::uint64_t begin = end > block ? end - block : 0;
        const std::size_t got =
            demo.readInto(begin + 1, buffer.data(), static_cast<std::size_t>(end - begin));
        const auto bytesEnd = buffer.begin() + static_cast<std::ptrdiff_t>(got);
        const auto last = std::find(std::make_reverse_iterator(bytesEnd), buffer.rend(), kServerData);
        if (last != buffer.rend()) {
            // Turns the reverse position into an offset: with the code at index 2 of a 4-byte
            // buffer, rend() - last is 3, less 1 gives 2, which is added to begin.
            const auto code = begin + static_cast<std::uint64_t>(buffer.rend() - last - 1);
            return demo.read(code + 2, 1).at(0);
        }
        end = begin;
    }
    // With no server-data code before the info text, the byte at offset 1 is taken, as if the code
    // opened the file.
    return demo.read(2, 1).at(0);
}

std::optional<std::uint8_t> ReadQuakeWorldProtocol(std::span<const std::uint8_t> demo) {
    ByteView view(demo);
    return ReadQuakeWorldProtocol(view);
}

std::optional<std::uint8_t> ReadQuakeWorldProtocol(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ReadQuakeWorldProtocol(*file);
}

Installation QuakeWorldClient(std::optional<std::uint8_t> version) {
    // No version found, and any version outside 25 to 28, gives QW24.
    if (!version) return QW24;
    switch (*version) {
        case 25:
            return QW21;
        case 26:
            return QW22;
        case 27:
        case 28:
            return QW23;
        default:
            return QW24;
    }
}

}  // namespace tavorin
