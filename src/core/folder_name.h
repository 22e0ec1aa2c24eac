// The one rule for folder names that go onto a game's command line, and the one for pak names.
#pragma once

#include <optional>
#include <string_view>

namespace tavorin {

// True for a folder name that is safe on a game's command line: letters, digits, "_", "-" and
// "."; not empty and not beginning with "-", "+" or ".". So it cannot split the command line, add
// console commands or lead out of the game folder. Names read from demos and typed into the mod
// chooser are outside input.
bool IsPlainFolderName(std::string_view name);

// The pak slot a file name takes: pakN.pak with N from 0 to 9, in any case; nullopt for any other
// name. Launches place our pak by it, the journal knows it as ours by it, tavorin-info reports it.
std::optional<int> PakSlot(std::string_view name);

}  // namespace tavorin
