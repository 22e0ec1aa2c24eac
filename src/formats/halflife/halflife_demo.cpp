// The Half-Life demo: the game folder marker the launcher goes by, and the facts of its header
// and directory.
#include "formats/halflife/halflife_demo.h"

#include "formats/reading.h"

namespace tavorin {
namespace {

constexpr std::string_view kMarker = "\\*gamedir\\";
// The marker and the 23 bytes after it in which its closing quote must stand.
constexpr std::size_t kMarkerWindow = 33;
// Headers come first: a marker is looked for from position 8 on.
constexpr std::uint64_t kFirstOffset = 7;

using namespace formats;

// The length: the directory at the end gives each segment's time. `head` is the file's start.
std::optional<double> halfLifeLength(BinaryFile& file, std::span<const std::uint8_t> head) {
    constexpr std::size_t kHeader = 544, kEntry = 92;
    const std::uint64_t length = file.length();
    if (head.size() < kHeader || std::memcmp(head.data(), "HLDEMO", 6) != 0) return {};
    const auto directory = static_cast<std::uint32_t>(int32At(head, 540));
    if (directory < kHeader || directory + std::uint64_t{4} > length) return {};
    const auto countBytes = file.read(directory + 1, 4);
    Message c{countBytes.data(), countBytes.size()};
    const std::int32_t count = c.s32();
    if (c.bad || count < 1 || count > 1024 ||
        directory + 4 + std::uint64_t(count) * kEntry != length)
        return {};
    double total = 0;
    std::array<std::uint8_t, kEntry> entry;
    for (std::int32_t i = 0; i < count; ++i) {
        if (file.readInto(directory + 4 + std::uint64_t(i) * kEntry + 1, entry.data(), kEntry) !=
            kEntry)
            return {};
        Message e{entry.data(), kEntry, 76};
        const float t = e.f32();
        e.skip(4);  // frames
        const std::int32_t offset = e.s32(), size = e.s32();
        if (!finite(t) || t < 0 || offset < static_cast<std::int32_t>(kHeader) || size < 0 ||
            std::uint64_t(offset) + std::uint64_t(size) > directory)
            return {};
        total += t;
    }
    return total;
}

}  // namespace

std::optional<std::string> ReadHalfLifeGameDir(BinaryFile& demo, std::size_t block) {
    // The first marker ends the scan, whether or not its quote is within reach.
    struct Marker {
        std::optional<std::string> name;
    };
    auto found = scanBlocks(demo, kFirstOffset, kMarkerWindow, block,
                            [](std::span<const std::uint8_t> bytes, std::size_t starts,
                               std::uint64_t) -> std::optional<Marker> {
                                const std::string_view text = asText(bytes);
                                const std::size_t at = text.find(kMarker);
                                if (at >= starts) return std::nullopt;
                                const std::string_view reach = text.substr(
                                    at + kMarker.size(), kMarkerWindow - kMarker.size());
                                const std::size_t quote = reach.find('"');
                                if (quote == std::string_view::npos) return Marker{};
                                return Marker{std::string(reach.substr(0, quote))};
                            });
    return found ? found->name : std::nullopt;
}

std::optional<std::string> ReadHalfLifeGameDir(std::span<const std::uint8_t> demo) {
    ByteView view(demo);
    return ReadHalfLifeGameDir(view);
}

std::optional<std::string> ReadHalfLifeGameDir(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ReadHalfLifeGameDir(*file);
}

DemoFacts ReadHalfLifeFacts(BinaryFile& demo) {
    DemoFacts facts;
    std::vector<std::uint8_t> copied;
    const std::span<const std::uint8_t> head = headOf(demo, copied);
    // "HLDEMO\0\0", demo protocol, network protocol, map name[260], game folder[260].
    facts.protocol = int32At(head, 8);
    facts.netProtocol = int32At(head, 12);
    if (auto map = textAt(head, 16, 259)) facts.map = *map;
    if (auto dir = textAt(head, 276, 259)) facts.folder = *dir;
    // The names sit in delta-coded messages, which are not read.
    facts.duration = halfLifeLength(demo, head);
    return facts;
}

}  // namespace tavorin
