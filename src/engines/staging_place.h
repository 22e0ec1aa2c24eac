// Where a launch stages its files: in the installation's own game folder, or, where that folder is
// missing or cannot be written (an engine installed by the system, a Flatpak), in the engine's
// per-user folder, which every engine we know searches before its installation.
#pragma once

#include "core/installations.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Platform;
class Tavorin;

struct StagingPlace {
    std::string root;      // what the installation's folder stands for in staged paths
    bool perUser = false;  // root is the engine's per-user folder
    // The game folder itself: root and the game folder's name, or, for an engine that searches
    // its per-user folder as a game folder of its own (ezQuake), that folder.
    std::string folder;
};

// The place for an installation whose staged files go to its game folder `game` (written with
// backslashes, "\\baseq2"): the installation when that folder exists and can be written;
// otherwise the per-user folder, made when missing together with `game` and the folders in
// `alsoMake`. Records the folder and the reason in start.StagesIn and start.StagesWhy. Where no
// per-user folder is known and the installation cannot be written, throws LaunchRefused with a
// message that names the folder.
StagingPlace ChooseStagingPlace(Tavorin& start, const InstallationRecord& record,
                                std::string_view game,
                                const std::vector<std::string>& alsoMake = {});

}  // namespace tavorin
