// The mod folder of a Quake map, from the list of maps under their mods' headings (q1-mods.txt).
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// The heading (a mod folder, lower-cased) in force at the first line of the list that equals the
// map name; the list's last heading when no line does; empty when no heading was read.
std::string LookUpQuakeMod(const std::vector<std::string>& lines, std::string_view mapName);
std::string LookUpQuakeMod(Platform& platform, const std::string& listPath,
                           std::string_view mapName);

}  // namespace tavorin
