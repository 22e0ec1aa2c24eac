// Half-Life demo probe: the game folder marker.
#include "launch/halflife_demo.h"

namespace tavorin {
namespace {

constexpr std::string_view kMarker = "\\*gamedir\\";
// The marker and the 23 bytes after it in which its closing quote must stand.
constexpr std::size_t kMarkerWindow = 33;
// Headers come first: a marker is looked for from position 8 on.
constexpr std::uint64_t kFirstOffset = 7;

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

}  // namespace tavorin
