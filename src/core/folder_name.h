// The one rule for folder names that go onto a game's command line.
#pragma once

#include <string_view>

namespace tavorin {

// True for a folder name that is safe on a game's command line: letters, digits, "_", "-" and
// "."; not empty and not beginning with "-", "+" or ".". So it cannot split the command line, add
// console commands or lead out of the game folder. Names read from demos and typed into the mod
// chooser are outside input.
bool IsPlainFolderName(std::string_view name);

}  // namespace tavorin
