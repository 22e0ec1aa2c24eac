// The engine table: what each engine reads, how it is told, what it plays; and the launch,
// tavorin-info and the library giving one answer for the same distribution layouts.
#include "engines/engines.h"

#include "core/detection.h"
#include "core/installations.h"
#include "core/tavorin.h"
#include "info/info.h"
#include "launch/launchers.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"
#include "library/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tavorin {
namespace {

using namespace std::string_literals;
using test::FakePlatform;

// Packs v as four little-endian bytes, low byte first, so 12 becomes "\x0c\0\0\0"; pak() and
// quakeDemo() use it for every length and number they write.
std::string int32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// A pak file holding these names.
std::string pak(const std::vector<std::string>& names) {
    // The header is "PACK", the directory's offset (12, right after this 12-byte header) and the
    // directory's length at 64 bytes an entry. Two names give 128, so the whole file is 12 + 128 =
    // 140 bytes.
    std::string d = "PACK" + int32(12) + int32(static_cast<std::uint32_t>(64 * names.size()));
    // Each entry is the name zero-padded to 56 bytes, then a zero offset and a zero length. The
    // pak only names its files and holds no contents.
    for (const auto& n : names) d += n + std::string(56 - n.size(), '\0') + int32(0) + int32(0);
    return d;
}

// A Quake demo's start: the cd track line, a message whose server info names the protocol,
// then the map.
std::string quakeDemo(std::uint32_t protocol) {
    // The message's first byte comes before the protocol number, which is written in four
    // little-endian bytes. Two more bytes follow, then the map path "maps/e1m1.bsp" that the
    // layouts below look for.
    const std::string body = "\x0b"s + int32(protocol) + "\x08\x00maps/e1m1.bsp\0progs/player.mdl\0"s;
    // The "-1" cd track line comes first, then the message block's length (the body's size) and
    // twelve zero bytes, then the body itself.
    return "-1\n"s + int32(static_cast<std::uint32_t>(body.size())) + std::string(12, '\0') + body;
}

// Splits at the last '/': "/usr/games/quakespasm" gives {path, "quakespasm", "/usr/games"}. With
// no '/', rfind gives npos, cut + 1 wraps to 0, and both name and folder are the whole path.
InstallationRecord record(const std::string& path) {
    const auto cut = path.rfind('/');
    return {path, path.substr(cut + 1), path.substr(0, cut)};
}

// --- the table, per engine ---------------------------------------------------------------

struct SetupCase {
    // The test's name, also used to pick the Debian launcher setup in FoldersAndArguments.
    const char* name;
    // The game type code passed to SetUpEngine.
    const char* type;
    const char* exe;
    // Files added to the fake platform before the engine is set up; the exe itself is added
    // separately.
    std::vector<const char*> files;  // present
    const char* engine;              // nullptr: not known
    // Expected userFolder; empty where none is known.
    const char* user;
    // Expected dataFolder. Where no game data is found it is the exe's own folder, as in
    // NoDataAnywhere and Ioquake3Xdg.
    const char* data;
    // Expected dataArguments, with a leading space so they can be appended straight after the
    // program name.
    const char* arguments;
};

// Each row is one Linux layout and the exact EngineSetup it must produce with HOME at /home/u.
const SetupCase kSetups[] = {
    // Debian's engines in /usr/games find the game below /usr/share/games when told.
    {"DebianQuakeSpasm", "Q1", "/usr/games/quakespasm", {"/usr/share/games/quake/id1/pak0.pak"},
     "QuakeSpasm", "/home/u/.quakespasm", "/usr/share/games/quake",
     " -basedir /usr/share/games/quake"},
    {"DebianDarkPlaces", "Q1", "/usr/games/darkplaces", {"/usr/share/games/quake/id1/pak0.pak"},
     "DarkPlaces", "/home/u/.darkplaces", "/usr/share/games/quake",
     " -basedir /usr/share/games/quake"},
    // A folder of the player's that holds the game is read as it is.
    {"OwnQuakeSpasm", "Q1", "/home/u/quake/quakespasm",
     {"/home/u/quake/id1/pak0.pak", "/usr/share/games/quake/id1/pak0.pak"}, "QuakeSpasm",
     "/home/u/.quakespasm", "/home/u/quake", ""},
    // Without the distribution's data there is nothing to tell it.
    {"NoDataAnywhere", "Q1", "/usr/games/quakespasm", {}, "QuakeSpasm", "/home/u/.quakespasm",
     "/usr/games", ""},
    // Yamagi as Debian built it looks there by itself.
    {"DebianYamagi", "Q2", "/usr/lib/yamagi-quake2/quake2",
     {"/usr/lib/yamagi-quake2/baseq2/game.so", "/usr/share/games/quake2/baseq2/pak0.pak"},
     "Yamagi Quake II", "/home/u/.yq2", "/usr/share/games/quake2", ""},
    // A base folder of libraries only is no game data.
    {"DebianIoquake3", "Q3", "/usr/lib/ioquake3/ioquake3",
     {"/usr/lib/ioquake3/baseq3/cgamex86_64.so", "/usr/share/games/quake3/baseq3/pak0.pk3"},
     "ioquake3", "/home/u/.q3a", "/usr/share/games/quake3",
     " +set fs_basepath /usr/share/games/quake3"},
    {"Ioquake3Xdg", "Q3", "/usr/lib/ioquake3/ioquake3",
     {"/home/u/.local/share/Quake3/baseq3/q3config.cfg"}, "ioquake3",
     "/home/u/.local/share/Quake3", "/usr/lib/ioquake3", ""},
    // An old ~/.yq2 wins over the XDG folder, as the engine decides.
    {"YamagiOldHomeFirst", "Q2", "/usr/lib/yamagi-quake2/quake2",
     {"/home/u/.yq2/baseq2/config.cfg", "/home/u/.local/share/YamagiQ2/baseq2/config.cfg"},
     "Yamagi Quake II", "/home/u/.yq2", "/usr/lib/yamagi-quake2", ""},
    {"Flatpak", "Q2", "/var/lib/flatpak/exports/bin/org.yamagi.YamagiQ2", {}, "Yamagi Quake II",
     "/home/u/.var/app/org.yamagi.YamagiQ2/.yq2", "/var/lib/flatpak/exports/bin", ""},
    {"Unknown", "Q1", "/home/u/quake/glquake", {"/usr/share/games/quake/id1/pak0.pak"}, nullptr,
     "", "/home/u/quake", ""},
    // Debian's launcher: the engine its alternative names, the data its file names.
    {"DebianQuakeLauncher", "Q1", "/usr/games/quake",
     {"/usr/share/games/quake/id1/pak0.pak", "/usr/games/darkplaces"}, "DarkPlaces",
     "/home/u/.darkplaces", "/usr/share/games/quake", ""},
};

// Debian's launcher and its data, as game-data-packager lays them out.
void addDebianLauncher(FakePlatform& p, const std::string& engine) {
    // Lays out a launcher whose JSON lists the engines it tries. Its first entry,
    // /usr/lib/quake/quake-engine, is linked to the given engine, so that link decides which
    // engine the launcher stands for.
    const std::string runtime = "/usr/share/games/game-data-packager-runtime/";
    p.addFile(runtime + "gdp-launcher");
    p.addFile(runtime + "launch-quake.json",
              R"({"argv": "-basedir ${base_directory}\n", "base_directories": )"
              R"(["/usr/share/games/quake"], "dot_directory": null, "engines": )"
              R"(["/usr/lib/quake/quake-engine", "quakespasm", "darkplaces"]})");
    p.addFile("/usr/games/quake");
    // /usr/games/quake is a link to gdp-launcher, which is how the launcher is told apart from a
    // plain engine binary.
    p.links["/usr/games/quake"] = runtime + "gdp-launcher";
    p.addFile("/usr/lib/quake/quake-engine");
    p.links["/usr/lib/quake/quake-engine"] = engine;
}

class EngineSetups : public ::testing::TestWithParam<SetupCase> {};

TEST_P(EngineSetups, FoldersAndArguments) {
    const SetupCase& c = GetParam();
    FakePlatform p('/');
    p.environment["HOME"] = "/home/u";
    for (const char* f : c.files) p.addFile(f);
    p.addFile(c.exe);
    // Only this case needs the launcher files, so it is chosen by name rather than by a field. The
    // link points at darkplaces, which is why the row expects DarkPlaces with no data arguments.
    if (std::string(c.name) == "DebianQuakeLauncher") addDebianLauncher(p, "/usr/games/darkplaces");
    const EngineSetup s = SetUpEngine(p, record(c.exe), c.type);
    // s.engine may be null for an unknown engine; both sides map that to "".
    EXPECT_EQ(s.engine ? s.engine->name : "", std::string(c.engine ? c.engine : ""));
    EXPECT_EQ(s.userFolder, c.user);
    EXPECT_EQ(s.dataFolder, c.data);
    EXPECT_EQ(s.dataArguments, c.arguments);
}

// The empty prefix and the name generator make each instance read as EngineSetups/<case name>.
INSTANTIATE_TEST_SUITE_P(, EngineSetups, ::testing::ValuesIn(kSetups),
                         [](const auto& param) { return std::string(param.param.name); });

// Only USERPROFILE and APPDATA are set, so every user folder below is built from those two. The
// data folder is always the exe's folder and no data arguments are added.
TEST(WindowsEngineSetups, FoldersComeFromTheKnownFolders) {
    FakePlatform p;
    p.environment["USERPROFILE"] = "C:\\Users\\u";
    p.environment["APPDATA"] = "C:\\Users\\u\\AppData\\Roaming";
    const std::pair<const char*, const char*> cases[] = {
        {"ioquake3.x86_64.exe", "C:\\Users\\u\\AppData\\Roaming\\Quake3"},
        {"yquake2.exe", "C:\\Users\\u\\Documents\\YamagiQ2"},
        {"ezquake.exe", "C:\\Users\\u\\Documents\\ezQuake"},
        {"darkplaces.exe", "C:\\Users\\u\\Saved Games\\darkplaces"},
        {"Quake_x64_steam.exe", "C:\\Users\\u\\Saved Games\\Nightdive Studios\\Quake"},
        {"quakespasm.exe", ""},
        // id's own quake2.exe and Raven's hexen2.exe are not the Linux engines of those names.
        {"quake2.exe", ""},
        {"hexen2.exe", ""},
    };
    // One platform serves every case, so nothing added here may leak between cases; the My Games
    // folder is added only after the loop.
    for (auto [exe, user] : cases) {
        SCOPED_TRACE(exe);
        const EngineSetup s = SetUpEngine(p, {"C:\\Program Files\\G\\"s + exe, exe, "C:\\Program Files\\G"}, "Q1");
        EXPECT_EQ(s.userFolder, user);
        EXPECT_EQ(s.dataFolder, "C:\\Program Files\\G");
        EXPECT_EQ(s.dataArguments, "");
    }
    // An existing My Games folder of DarkPlaces comes first.
    p.addFolder("C:\\Users\\u\\Documents\\My Games\\darkplaces");
    EXPECT_EQ(SetUpEngine(p, {"C:\\G\\darkplaces.exe", "darkplaces.exe", "C:\\G"}, "Q1").userFolder,
              "C:\\Users\\u\\Documents\\My Games\\darkplaces");
}

// refusal: "" means the engine plays the demo, a message means it refuses, nullopt means it cannot
// be told.
TEST(EngineProtocols, WhatEachEnginePlays) {
    struct Case {
        const char* exe;
        const char* type;
        long protocol;
        // ProtocolRefusal's result is compared whole, so "" and nullopt are different
        // expectations.
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"quakespasm", "Q1", 999, ""},
        {"quakespasm", "Q1", 3502, "QuakeSpasm does not play protocol 3502 demos"},
        {"darkplaces", "Q1", 3502, ""},
        {"darkplaces", "Q1", 999, "DarkPlaces does not play protocol 999 demos"},
        {"darkplaces", "Q1", 666, "DarkPlaces does not play protocol 666 demos"},
        {"ioquake3", "Q3", 68, ""},
        {"ioquake3", "Q3", 3, "ioquake3 does not play .dm3 demos"},
        {"yquake2", "Q2", 34, ""},
        {"yquake2", "Q2", 35, "Yamagi Quake II does not play protocol 35 demos"},
        // No rule for that game, an engine not known, an engine whose demos are not known.
        {"fteqw", "Q1", 999, ""},
        {"glquake", "Q1", 999, std::nullopt},
        {"quake_x64_steam.exe", "Q1", 15, std::nullopt},
    };
    // With no files on the platform, each setup rests on the exe name alone.
    FakePlatform p('/');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " " + std::to_string(c.protocol));
        EXPECT_EQ(ProtocolRefusal(SetUpEngine(p, {"/g/"s + c.exe, c.exe, "/g"}, c.type), c.type,
                                  c.protocol),
                  c.refusal);
    }
}

TEST(EngineCommandLine, DataArgumentsFollowTheProgramAndRefusedOptionsGo) {
    FakePlatform p('/');
    EngineSetup s = SetUpEngine(p, {"/usr/games/glhexen2", "glhexen2", "/usr/games"}, "H2");
    // -noipx is one of the options dropped for glhexen2, while -nojoy and +exec pass through.
    EXPECT_EQ(EngineCommandLine(s, "glhexen2", " -nojoy -noipx +exec dem_play.cfg"),
              "glhexen2 -nojoy +exec dem_play.cfg");
    // Set by hand to check placement: the data arguments go right after the program name, before
    // the passed options.
    s.dataArguments = " -basedir /usr/share/games/hexen2";
    EXPECT_EQ(EngineCommandLine(s, "glhexen2", " -noipxx -noipx"),
              "glhexen2 -basedir /usr/share/games/hexen2 -noipxx");
}

// --- one answer from the launch, tavorin-info and the library ----------------------------

struct Layout {
    const char* name;
    const char* key;
    const char* exe;
    const char* demoPath;
    std::string demo;
    std::function<void(FakePlatform&)> lay;
    // Compared for equality with both the launched process and tavorin-info's report.
    const char* command;  // what the game is started with, in its installation's folder
    // Only a prefix is checked, since the staged file's name continues past this folder.
    const char* stagesIn;
    const char* mapAt;     // where the demo's map is found; empty: missing
    const char* status;    // the library's
};

const Layout kLayouts[] = {
    {"QuakeSpasmMapInThePlayersPak", "Quake1", "/usr/games/quakespasm", "/d/a.dem", quakeDemo(15),
     [](FakePlatform& p) {
         p.addFile("/usr/share/games/quake/id1/pak0.pak", pak({"maps/start.bsp"}));
         p.addFile("/home/u/.quakespasm/id1/pak0.pak", pak({"maps/e1m1.bsp"}));
     },
     "quakespasm -basedir /usr/share/games/quake -nojoy -noipx +exec dem_play.cfg",
     "/home/u/.quakespasm/id1", "/home/u/.quakespasm/id1/pak0.pak", "plays"},
    {"DarkPlacesRefusesProtocol999", "Quake1", "/usr/games/darkplaces", "/d/a.dem",
     quakeDemo(999),
     [](FakePlatform& p) {
         p.addFile("/usr/share/games/quake/id1/pak0.pak", pak({"maps/e1m1.bsp"}));
     },
     "darkplaces -basedir /usr/share/games/quake -nojoy -noipx +exec dem_play.cfg",
     "/home/u/.darkplaces/id1", "/usr/share/games/quake/id1/pak0.pak",
     "DarkPlaces does not play protocol 999 demos"},
    {"DebiansQuakeLauncher", "Quake1", "/usr/games/quake", "/d/a.dem", quakeDemo(666),
     [](FakePlatform& p) {
         p.addFile("/usr/share/games/quake/id1/pak0.pak", pak({"maps/e1m1.bsp"}));
         p.addFile("/usr/games/quakespasm");
         addDebianLauncher(p, "/usr/games/quakespasm");
     },
     "quake -nojoy -noipx +exec dem_play.cfg", "/home/u/.quakespasm/id1",
     "/usr/share/games/quake/id1/pak0.pak", "plays"},
    {"Ioquake3RefusesDm3", "Quake3", "/usr/lib/ioquake3/ioquake3", "/d/a.dm3", "\x01\x02"s,
     [](FakePlatform& p) {
         p.addFile("/usr/lib/ioquake3/baseq3/cgamex86_64.so");
         p.addFile("/usr/share/games/quake3/baseq3/pak0.pk3");
     },
     "ioquake3 +set fs_basepath /usr/share/games/quake3 +set cheats 1 +exec dm3_play.cfg",
     "/home/u/.q3a/baseq3", "", "ioquake3 does not play .dm3 demos"},
};

// Builds the program folder with its cfg scripts, the mods list, a data file and an ini naming
// l.exe under l.key, then the layout's own files.
void layOut(FakePlatform& p, const Layout& l) {
    p.programFolderPath = "/opt/tavorin";
    for (const char* t : {"dem", "dm2", "dm3"}) p.addFile("/opt/tavorin/"s + t + "-cfg.txt", "script");
    p.addFile("/opt/tavorin/q1-mods.txt", ">id1\ne1m1\n>End_Of_File\n");
    p.addFile("/opt/tavorin/data/tr-file1.bak", "PACK-ours");
    p.addFile("/opt/tavorin/tavorin.ini", "[Tavorin]\n"s + l.key + "=" + l.exe + "\n");
    p.environment["HOME"] = "/home/u";
    p.addFile(l.exe);
    // Runs before the read-only pass so the layout's /usr files make their folders read-only too.
    l.lay(p);
    // Every folder of the system's is the player's to read only.
    for (const std::string& file : p.files())
        for (auto cut = file.rfind('/'); cut != std::string::npos && cut > 0;
             cut = file.rfind('/', cut - 1))
            if (file.compare(0, 5, "/usr/") == 0) p.readOnlyFolders.insert(file.substr(0, cut));
    // The demo is added last, after the read-only pass.
    p.addFile(l.demoPath, l.demo);
}

class ThreeAgree : public ::testing::TestWithParam<Layout> {};

TEST_P(ThreeAgree, TheLaunchTavorinInfoAndTheLibrary) {
    const Layout& l = GetParam();
    FakePlatform real('/');
    layOut(real, l);
    std::vector<std::string> staged;
    // The staged demo is looked for while the started process is waited on, which is when the
    // engine would read it.
    real.onWait = [&](const test::StartedProcess&) {
        for (const std::string& f : real.files())
            if (f.find("tempdemo.") != std::string::npos) staged.push_back(f);
    };
    test::NullSplash view;
    Tavorin start(real, view, launcherTable());
    start.LoadIniFile();
    start.Command1 = l.demoPath;
    start.DemoType = DetectDemoType(real, l.demoPath);
    // Every launcher row for the detected demo type is run. Each must end by throwing
    // test::ProgramEnded; returning or throwing anything else is a failure.
    for (const LauncherRow& row : launcherTable()) {
        if (row.demoType != start.DemoType) continue;
        try {
            row.run(start);
            ADD_FAILURE() << "the launch returned";
        } catch (const test::ProgramEnded&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << " after " << ::testing::PrintToString(real.log);
        }
    }
    // Exactly one game must have started across all rows; the first message, if any, explains a
    // refusal.
    ASSERT_EQ(real.started.size(), 1u) << start.DemoType << " "
                                        << (real.messages.empty() ? "" : real.messages[0].text);
    EXPECT_EQ(real.started[0].commandLine, l.command);
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0].substr(0, std::string(l.stagesIn).size()), l.stagesIn);

    // A fresh platform, so tavorin-info sees the same layout without the launch's staged files or
    // started process.
    FakePlatform disk('/');
    layOut(disk, l);
    const info::DemoReport r = info::Examiner(disk).examine(l.demoPath, std::nullopt);
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.run->command, l.command);
    EXPECT_EQ(r.run->stagesIn.substr(0, std::string(l.stagesIn).size()), l.stagesIn);
    // "?" stays if no map need is reported, and "" if one is reported but not present; Q3 layouts
    // do not compare it.
    std::string mapAt = "?";
    for (const info::Need& n : r.needs)
        if (n.what == "map") mapAt = n.state == "present" ? n.where : "";
    if (start.DemoType != "Q3") {
        EXPECT_EQ(mapAt, l.mapAt);
    }

    // The library reads the demo as a folder entry of the demo's size and must give the same
    // verdict: "plays" or the refusal text.
    FolderEntry entry{l.demoPath, l.demo.size(), 0};
    EXPECT_EQ(library::makeExaminingReader(disk)->read(entry).status, l.status);
}

// As above, each instance is named after its layout.
INSTANTIATE_TEST_SUITE_P(, ThreeAgree, ::testing::ValuesIn(kLayouts),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tavorin
