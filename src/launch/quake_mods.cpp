// The mod folder of a Quake map, from the list of maps under their mods' headings (q1-mods.txt).
#include "launch/quake_mods.h"

#include "core/text.h"

namespace tavorin {

std::string LookUpQuakeMod(const std::vector<std::string>& lines, std::string_view mapName) {
    std::string heading;
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '>')
            heading = LowerCase(std::string_view(line).substr(1));
        if (line == mapName) break;
    }
    return heading;
}

std::string LookUpQuakeMod(Platform& platform, const std::string& listPath,
                           std::string_view mapName) {
    return LookUpQuakeMod(platform.readTextLines(listPath), mapName);
}

}  // namespace tavorin
