// Where the settings file and the user-editable lists are found: the settings folder or the
// program folder.
#pragma once

#include <string>
#include <string_view>

namespace tavorin {

class Platform;

// The settings file tavorin.ini, in the settings folder.
std::string SettingsFilePath(Platform& platform);

// A list the user may edit (fixed part such as "\\mods.ini"): the user's own copy in the settings
// folder when there is one, else the copy shipped in the program folder.
std::string UserListPath(Platform& platform, std::string_view fixed);

}  // namespace tavorin
