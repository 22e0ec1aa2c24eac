// Choosing between the settings folder and the program folder for the user's files.
#include "core/user_files.h"

#include "core/installations.h"
#include "platform/platform.h"

namespace tavorin {

std::string SettingsFilePath(Platform& platform) {
    return joinPath(platform, platform.settingsFolder(), kSettingsFile);
}

std::string UserListPath(Platform& platform, std::string_view fixed) {
    const std::string settings = platform.settingsFolder();
    const std::string program = platform.programFolder();
    if (settings != program) {
        const std::string own = joinPath(platform, settings, fixed);
        if (!platform.lookUpEntry(own).empty()) return own;
    }
    return joinPath(platform, program, fixed);
}

}  // namespace tavorin
