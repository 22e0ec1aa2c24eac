// The mod folder of a Quake map, from the list of maps under their mods' headings (q1-mods.txt).
#include "launch/quake_mods.h"

#include <cctype>

namespace tavorin {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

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
