// The games already on this system, for a player who has not set them: the engines in the
// distribution's folders and Flatpak's, Debian's launchers, the stores' libraries (Steam, GOG) and
// what the games' and engines' own installers recorded. Only looks: starts no program and writes
// nothing, and asks the file system about a few hundred paths at most.
#pragma once

#include "core/installations.h"

#include <array>
#include <optional>
#include <string>

namespace tavorin {

class Platform;

struct FoundGame {
    std::string path;   // the program file, as the installation's setting takes it
    // How it was found, in a few words: "system" (the distribution's folders), "/usr/local",
    // "Debian's launcher", "Flatpak", "Steam", "GOG", "Program Files", "id's installer".
    std::string where;
};

using FoundGames = std::array<std::optional<FoundGame>, kInstallations>;

// The first program found for each installation, whether it is set or not.
FoundGames FindGames(Platform& platform);

}  // namespace tavorin
