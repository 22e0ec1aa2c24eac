// Finding the games installed: where each system and store keeps them, in the order they are
// preferred, and the launcher of a game whose data is missing passed over.
#include "engines/game_finder.h"

#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

struct Expected {
    Installation installation;
    const char* path;  // null: nothing found
    const char* where;
};

void expectFound(FakePlatform& p, std::initializer_list<Expected> expected) {
    const FoundGames found = FindGames(p);
    for (const Expected& e : expected) {
        SCOPED_TRACE(kInstallationTable[e.installation].displayName);
        if (!e.path) {
            EXPECT_FALSE(found[e.installation]) << found[e.installation]->path;
            continue;
        }
        ASSERT_TRUE(found[e.installation]);
        EXPECT_EQ(found[e.installation]->path, e.path);
        EXPECT_EQ(found[e.installation]->where, e.where);
    }
}

// Debian's launchers are links to game-data-packager's, which reads launch-<game>.json.
void addDebianLauncher(FakePlatform& p, const std::string& game, const std::string& json) {
    const std::string runtime = "/usr/share/games/game-data-packager-runtime/";
    p.addFile(runtime + "gdp-launcher");
    p.addFile(runtime + "launch-" + game + ".json", json);
    p.addFile("/usr/games/" + game);
    p.links["/usr/games/" + game] = runtime + "gdp-launcher";
}

TEST(FindGames, LinuxDistributionFlatpakAndSteam) {
    FakePlatform p('/');
    p.environment["HOME"] = "/home/u";
    // Quake's launcher has its data; Quake II's and Quake III's have none, so the engines are
    // offered instead of a launcher that would only say the data is missing.
    addDebianLauncher(p, "quake",
                      R"({"base_directories": ["/usr/share/games/quake"], "engines": ["quakespasm"]})");
    p.addFile("/usr/games/quakespasm");
    p.addFile("/usr/share/games/quake/id1/pak0.pak", "PACK");
    addDebianLauncher(p, "quake2",
                      R"({"base_directories": ["/usr/share/games/quake2"], "engines": ["/usr/lib/yamagi-quake2/quake2"]})");
    p.addFile("/usr/lib/yamagi-quake2/quake2");
    addDebianLauncher(p, "quake3",
                      R"({"base_directories": ["/usr/lib/ioquake3"], "engines": ["/usr/lib/ioquake3/ioquake3"]})");
    p.addFile("/usr/lib/ioquake3/ioquake3");
    p.addFile("/usr/lib/ioquake3/baseq3/cgamex86_64.so");
    p.addFile("/home/u/.local/share/flatpak/exports/bin/io.github.ezQuake");
    p.addFile("/usr/bin/glhexen2");
    // Steam's own folder names a second library in its current layout; the numbered keys of a
    // library's games are no libraries.
    p.addFile("/home/u/.local/share/Steam/steamapps/libraryfolders.vdf", R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/u/.local/share/Steam"
		"apps" { "2310" "1234" }
	}
	"1"
	{
		"path"		"/mnt/games/Steam\\Library"
		"apps"
		{
			"70"		"500000"
		}
	}
})");
    p.addFile("/mnt/games/Steam\\Library/steamapps/common/Half-Life/hl.sh");
    p.addFile("/mnt/games/Steam\\Library/steamapps/common/Half-Life/hl_linux");
    expectFound(p, {
                       {Q, "/usr/games/quake", "Debian's launcher"},
                       {QW24, "/home/u/.local/share/flatpak/exports/bin/io.github.ezQuake", "Flatpak"},
                       {QW23, nullptr, nullptr},
                       {Q2, "/usr/lib/yamagi-quake2/quake2", "system"},
                       {Q3, "/usr/lib/ioquake3/ioquake3", "system"},
                       {H2, "/usr/bin/glhexen2", "system"},
                       {HW, nullptr, nullptr},
                       {HL, "/mnt/games/Steam\\Library/steamapps/common/Half-Life/hl.sh", "Steam"},
                       {KP, nullptr, nullptr},
                   });
}

TEST(FindGames, LinuxSystemRootOfTests) {
    // The distribution's folders are looked for below the system root tests lay out.
    FakePlatform p('/');
    p.environment["HOME"] = "/home/u";
    p.environment["TAVORIN_TEST_SYSTEM_ROOT"] = "/sandbox";
    p.addFile("/usr/games/darkplaces");
    p.addFile("/sandbox/usr/games/quakespasm");
    p.addFile("/sandbox/var/lib/flatpak/exports/bin/org.yamagi.YamagiQ2");
    expectFound(p, {
                       {Q, "/sandbox/usr/games/quakespasm", "system"},
                       {Q2, "/sandbox/var/lib/flatpak/exports/bin/org.yamagi.YamagiQ2", "Flatpak"},
                   });
}

TEST(FindGames, WindowsInstallersProgramFilesAndStores) {
    FakePlatform p;
    p.environment["ProgramFiles"] = "C:\\Program Files";
    p.environment["ProgramFiles(x86)"] = "C:\\Program Files (x86)";
    // Steam writes its own folder in lower case with forward slashes; the older libraryfolders.vdf numbers the
    // libraries.
    p.registry["HKCU\\Software\\Valve\\Steam|SteamPath"] = "c:/program files (x86)/steam";
    p.addFile("C:\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf",
              "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1234\"\n\t\"1\"\t\"D:\\\\SteamLibrary\"\n}\n");
    // Quake III from Steam, but an ioquake3 in Program Files comes first.
    p.addFile("D:\\SteamLibrary\\steamapps\\common\\Quake 3 Arena\\quake3.exe");
    p.addFile("C:\\Program Files\\ioquake3\\ioquake3.x86_64.exe");
    // The 2021 Quake keeps its program below rerelease.
    p.addFile("C:\\Program Files (x86)\\Steam\\steamapps\\common\\Quake\\rerelease\\Quake_x64_steam.exe");
    p.addFile("C:\\Program Files (x86)\\Steam\\steamapps\\common\\Half-Life\\hl.exe");
    // id's Quake II installer recorded its folder.
    p.registry["HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quake2_exe|Path"] =
        "C:\\Quake2";
    p.addFile("C:\\Quake2\\Quake2.exe");
    // GOG's Hexen II is not known; a registry value naming no folder is passed over.
    p.registry["HKLM\\SOFTWARE\\GOG.com\\Games\\1441704920|path"] = "C:\\Missing";
    expectFound(p, {
                       {Q, "c:\\program files (x86)\\steam\\steamapps\\common\\Quake\\rerelease\\Quake_x64_steam.exe",
                        "Steam"},
                       {Q2, "C:\\Quake2\\Quake2.exe", "id's installer"},
                       {Q3, "C:\\Program Files\\ioquake3\\ioquake3.x86_64.exe", "Program Files"},
                       {HL, "c:\\program files (x86)\\steam\\steamapps\\common\\Half-Life\\hl.exe", "Steam"},
                       {H2, nullptr, nullptr},
                   });
}

TEST(FindGames, WindowsGogAndTheSteamGameRecord) {
    FakePlatform p;
    p.registry["HKLM\\SOFTWARE\\GOG.com\\Games\\1435828198|path"] = "C:\\GOG Games\\Quake";
    p.addFile("C:\\GOG Games\\Quake\\glquake.exe");
    p.addFile("C:\\GOG Games\\Quake\\winquake.exe");
    p.registry["HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 2200|"
               "InstallLocation"] = "E:\\Games\\Quake 3 Arena";
    p.addFile("E:\\Games\\Quake 3 Arena\\quake3.exe");
    expectFound(p, {
                       {Q, "C:\\GOG Games\\Quake\\winquake.exe", "GOG"},
                       {Q3, "E:\\Games\\Quake 3 Arena\\quake3.exe", "Steam"},
                   });
}

}  // namespace
}  // namespace tavorin
