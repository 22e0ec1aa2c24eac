// Quake demo probes: the map name, its mod folder from q1-mods.txt and the first free pak slot.
#include "launch/quake_demo.h"

#include <cctype>
#include <optional>

namespace tavorin {

namespace {

constexpr std::string_view kMaps = "maps/";
constexpr std::string_view kBsp = ".bsp";
// "maps/" and the 12 bytes that may hold a name of up to 8 characters and ".bsp".
constexpr std::size_t kMapWindow = 17;
constexpr std::size_t kNameReach = kMapWindow - kMaps.size();

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The name that the bytes after one "maps/" hold: the rightmost ".bsp" starting at the 2nd to 9th
// of them wins.
std::optional<std::string> nameAfterMaps(std::string_view after) {
    after = after.substr(0, kNameReach);
    for (std::size_t len = kNameReach - kBsp.size(); len >= 1; --len) {
        if (after.size() >= len + kBsp.size() && after.substr(len, kBsp.size()) == kBsp)
            return lowerAscii(after.substr(0, len));
    }
    return std::nullopt;
}

}  // namespace

std::string ReadQuakeMapName(BinaryFile& demo, std::size_t block) {
    auto found = scanBlocks(
        demo, 0, kMapWindow, block,
        [](std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t) {
            const std::string_view text = asText(bytes);
            for (std::size_t i = text.find(kMaps); i < starts; i = text.find(kMaps, i + 1)) {
                if (auto name = nameAfterMaps(text.substr(i + kMaps.size()))) return name;
            }
            return std::optional<std::string>();
        });
    return found.value_or(std::string());
}

std::string ReadQuakeMapName(std::span<const std::uint8_t> demo) {
    ByteView view(demo);
    return ReadQuakeMapName(view);
}

std::string ReadQuakeMapName(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ReadQuakeMapName(*file);
}

std::string LookUpQuakeMod(const std::vector<std::string>& lines, std::string_view mapName) {
    std::string heading;
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '>')
            heading = lowerAscii(std::string_view(line).substr(1));
        if (line == mapName) break;
    }
    return heading;
}

std::string LookUpQuakeMod(Platform& platform, const std::string& listPath,
                           std::string_view mapName) {
    return LookUpQuakeMod(platform.readTextLines(listPath), mapName);
}

}  // namespace tavorin
