// Where the settings file and the user's own lists are found when the settings folder is apart.
#include "core/user_files.h"

#include "core/installations.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

// With no settings folder, both files come from the program folder. With a separate settings
// folder, tavorin.ini always comes from it, but mods.ini comes from it only when the user put one
// there; otherwise the program folder's copy is used.
TEST(UserFiles, ASettingsFolderApartHoldsTheSettingsAndTheUsersOwnListsWin) {
    struct Case {
        const char* settings;  // empty: the program folder
        bool ownList;          // the user put a mods.ini in the settings folder
        const char* ini;
        const char* list;
    };
    const Case cases[] = {
        {"", false, "/usr/lib/tavorin/tavorin.ini", "/usr/lib/tavorin/mods.ini"},
        {"/home/me/.config/tavorin", false, "/home/me/.config/tavorin/tavorin.ini", "/usr/lib/tavorin/mods.ini"},
        {"/home/me/.config/tavorin", true, "/home/me/.config/tavorin/tavorin.ini", "/home/me/.config/tavorin/mods.ini"},
    };
    for (const Case& c : cases) {
        // The fake uses '/' as its separator. UserListPath is given "\mods.ini", yet the expected
        // paths use '/', so the name follows the platform's separator.
        FakePlatform fs('/');
        fs.programFolderPath = "/usr/lib/tavorin";
        fs.settingsFolderPath = c.settings;
        fs.addFile("/usr/lib/tavorin/mods.ini");
        fs.addFolder("/home/me/.config/tavorin");
        if (c.ownList) fs.addFile("/home/me/.config/tavorin/mods.ini");
        EXPECT_EQ(SettingsFilePath(fs), c.ini) << c.settings;
        EXPECT_EQ(UserListPath(fs, "\\mods.ini"), c.list) << c.settings << c.ownList;
    }
}

// Both folders hold a tavorin.ini, and the settings folder's copy wins. Its Quake2 value
// "/games/q2/yq2" splits at the last separator into Dir "/games/q2" and Exe "yq2".
TEST(UserFiles, TheInstallationsAreReadFromTheSettingsFolder) {
    FakePlatform fs('/');
    fs.programFolderPath = "/usr/lib/tavorin";
    fs.settingsFolderPath = "/home/me/.config/tavorin";
    fs.addFile("/usr/lib/tavorin/tavorin.ini", "[Tavorin]\nQuake2=/old/q2\n");
    fs.addFile("/home/me/.config/tavorin/tavorin.ini", "[Tavorin]\nQuake2=/games/q2/yq2\n");
    // Value-initialised, so any record not named in the file stays empty.
    InstallationRecords records{};
    LoadIniFile(fs, records);
    EXPECT_EQ(records[Q2].Dir, "/games/q2");
    EXPECT_EQ(records[Q2].Exe, "yq2");
}

}  // namespace
}  // namespace tavorin
