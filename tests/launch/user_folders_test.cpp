// Where a launch stages on Linux: the installation's game folder when it can be written, else the
// engine's per-user folder (by program name or Flatpak id), else a message naming the folder.
// Also how the game's end is handled: a quick end says so, a successor is waited for.
#include "launch/frame.h"
#include "launch/launchers.h"
#include "engines/engines.h"
#include "engines/staging_place.h"

#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

std::vector<std::uint8_t> quake2Demo() {
    // Server data (protocol 34, base game, map q2dm1), then the end mark.
    const std::uint8_t block[] = {12, 34, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 'q', '2', 'd', 'm', '1', 0};
    std::vector<std::uint8_t> demo{static_cast<std::uint8_t>(sizeof block), 0, 0, 0};
    for (std::uint8_t b : block) demo.push_back(b);
    for (int i = 0; i < 4; ++i) demo.push_back(0xFF);
    return demo;
}

struct Case {
    const char* name;
    LaunchFunction run;
    Installation record;
    const char* exePath;
    std::vector<const char*> folders;    // made before the run
    std::vector<const char*> readOnly;   // folders this user cannot write
    std::map<std::string, std::string> environment;
    const char* demoFile;
    std::set<std::string> staged;        // files present only while the game plays
    const char* why;                     // start.StagesWhy
};

const char* const kHome = "/home/u";

const Case kCases[] = {
    {"WritableInstallation", LaunchQuake2, Q2, "/g/q2/quake2", {"/g/q2/baseq2"}, {}, {},
     "/d/a.dm2", {"/g/q2/baseq2/tempdemo.dm2", "/g/q2/baseq2/dm2_play.cfg"}, ""},
    {"YamagiReadOnly", LaunchQuake2, Q2, "/usr/lib/yamagi-quake2/quake2",
     {"/usr/lib/yamagi-quake2/baseq2"}, {"/usr/lib/yamagi-quake2/baseq2", "/usr/lib/yamagi-quake2"},
     {}, "/d/a.dm2", {"/home/u/.yq2/baseq2/tempdemo.dm2", "/home/u/.yq2/baseq2/dm2_play.cfg"},
     "the installation's folder is read-only"},
    {"YamagiWithoutBaseq2", LaunchQuake2, Q2, "/usr/lib/yamagi-quake2/yamagi-quake2", {},
     {"/usr/lib/yamagi-quake2"}, {}, "/d/a.dm2",
     {"/home/u/.yq2/baseq2/tempdemo.dm2", "/home/u/.yq2/baseq2/dm2_play.cfg"},
     "the installation has no baseq2 folder"},
    {"YamagiXdgWhereItExists", LaunchQuake2, Q2, "/usr/games/yquake2", {"/x/data/YamagiQ2"},
     {"/usr/games"}, {{"XDG_DATA_HOME", "/x/data"}}, "/d/a.dm2",
     {"/x/data/YamagiQ2/baseq2/tempdemo.dm2", "/x/data/YamagiQ2/baseq2/dm2_play.cfg"},
     "the installation has no baseq2 folder"},
    {"YamagiFlatpak", LaunchQuake2, Q2, "/var/lib/flatpak/exports/bin/org.yamagi.YamagiQ2", {},
     {"/var/lib/flatpak/exports/bin"}, {}, "/d/a.dm2",
     {"/home/u/.var/app/org.yamagi.YamagiQ2/.yq2/baseq2/tempdemo.dm2",
      "/home/u/.var/app/org.yamagi.YamagiQ2/.yq2/baseq2/dm2_play.cfg"},
     "the installation has no baseq2 folder"},
    // The pak slot is counted in the per-user folder from pak0 (the engines stop at the first
    // missing number), where pak0 is the player's.
    {"QuakeSpasmPakSlot", LaunchQuake, Q, "/usr/games/quakespasm",
     {"/usr/games/id1", "/home/u/.quakespasm/id1"}, {"/usr/games/id1", "/usr/games"}, {},
     "/d/a.dem",
     {"/home/u/.quakespasm/id1/tempdemo.dem", "/home/u/.quakespasm/id1/dem_play.cfg",
      "/home/u/.quakespasm/id1/pak1.pak"},
     "the installation's folder is read-only"},
    {"QuakeSpasmFlatpak", LaunchQuake, Q, "/home/u/.local/share/flatpak/exports/bin/net.sourceforge.quakespasm.Quakespasm",
     {}, {"/home/u/.local/share/flatpak/exports/bin"}, {}, "/d/a.dem",
     {"/home/u/.var/app/net.sourceforge.quakespasm.Quakespasm/data/id1/tempdemo.dem",
      "/home/u/.var/app/net.sourceforge.quakespasm.Quakespasm/data/id1/dem_play.cfg",
      "/home/u/.var/app/net.sourceforge.quakespasm.Quakespasm/data/id1/pak0.pak"},
     "the installation has no id1 folder"},
    {"DarkPlaces", LaunchQuake, Q, "/usr/games/darkplaces", {}, {"/usr/games"}, {}, "/d/a.dem",
     {"/home/u/.darkplaces/id1/tempdemo.dem", "/home/u/.darkplaces/id1/dem_play.cfg",
      "/home/u/.darkplaces/id1/pak0.pak"},
     "the installation has no id1 folder"},
    {"VkQuakeXdgWhereItExists", LaunchQuake, Q, "/usr/games/vkquake",
     {"/home/u/.local/share/vkQuake"}, {"/usr/games"}, {}, "/d/a.dem",
     {"/home/u/.local/share/vkQuake/id1/tempdemo.dem",
      "/home/u/.local/share/vkQuake/id1/dem_play.cfg",
      "/home/u/.local/share/vkQuake/id1/pak0.pak"},
     "the installation has no id1 folder"},
    {"FteXdgUnlessDotQuake", LaunchQuake, Q, "/usr/games/fteqw-gl", {}, {"/usr/games"}, {},
     "/d/a.dem",
     {"/home/u/.local/share/quake/id1/tempdemo.dem", "/home/u/.local/share/quake/id1/dem_play.cfg",
      "/home/u/.local/share/quake/id1/pak0.pak"},
     "the installation has no id1 folder"},
    {"Ioquake3", LaunchQuake3, Q3, "/usr/lib/ioquake3/ioquake3", {"/usr/lib/ioquake3/baseq3"},
     {"/usr/lib/ioquake3/baseq3"}, {}, "/d/a.dm_68",
     {"/home/u/.q3a/baseq3/demos/tempdemo.dm_68", "/home/u/.q3a/baseq3/dm3_play.cfg"},
     "the installation's folder is read-only"},
    {"Ioquake3XdgWithoutDotQ3a", LaunchQuake3, Q3, "/usr/games/ioquake3",
     {"/home/u/.local/share/Quake3"}, {"/usr/games"}, {}, "/d/a.dm_68",
     {"/home/u/.local/share/Quake3/baseq3/demos/tempdemo.dm_68",
      "/home/u/.local/share/Quake3/baseq3/dm3_play.cfg"},
     "the installation has no baseq3 folder"},
    {"Ioquake3DotQ3aWins", LaunchQuake3, Q3, "/usr/games/ioquake3",
     {"/home/u/.local/share/Quake3", "/home/u/.q3a"}, {"/usr/games"}, {}, "/d/a.dm_68",
     {"/home/u/.q3a/baseq3/demos/tempdemo.dm_68", "/home/u/.q3a/baseq3/dm3_play.cfg"},
     "the installation has no baseq3 folder"},
    {"UHexen2", LaunchHexen2, H2, "/usr/games/glhexen2", {"/usr/share/games/hexen2/data1"},
     {"/usr/games"}, {}, "/d/a.dem",
     {"/home/u/.hexen2/data1/tempdemo.dem", "/home/u/.hexen2/data1/dem_play.cfg",
      "/home/u/.hexen2/data1/hexen.rc"},
     "the installation has no data1 folder"},
};

std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class UserFolders : public ::testing::TestWithParam<Case> {
protected:
    UserFolders() {
        p.programFolderPath = "/opt/tavorin";
        for (const char* f : {"dm2-cfg.txt", "dm3-cfg.txt", "dem-cfg.txt"})
            p.addFile(std::string("/opt/tavorin/") + f, "script");
        p.addFile("/opt/tavorin/data/tr-file1.bak", "PACK");
        p.addFile("/opt/tavorin/data/tr-file2.bak", "rc");
        p.addFile("/opt/tavorin/q1-mods.txt", ">End_Of_File\n");
        p.addFolder(kHome);
        p.environment["HOME"] = kHome;
    }

    FakePlatform p{'/'};
    test::NullSplash view;
    Tavorin start{p, view, {}};
};

TEST_P(UserFolders, StageInTheWritableGameFolderOrTheEnginesOwn) {
    const Case& c = GetParam();
    const std::string exe = std::string(c.exePath).substr(std::string(c.exePath).rfind('/') + 1);
    const std::string dir = std::string(c.exePath).substr(0, std::string(c.exePath).rfind('/'));
    p.addFile(c.exePath);
    for (const char* f : c.folders) p.addFolder(f);
    for (const char* f : c.readOnly) p.readOnlyFolders.insert(f);
    for (const auto& [k, v] : c.environment) p.environment[k] = v;
    if (c.run == LaunchQuake) p.addFile("/home/u/.quakespasm/id1/pak0.pak", "user's");
    p.addFile(c.demoFile, quake2Demo());
    start.Command1 = c.demoFile;
    start.rec(c.record) = {c.exePath, exe, dir};

    const auto before = p.files();
    std::set<std::string> during;
    std::size_t locks = 0;
    p.onWait = [&](const test::StartedProcess&) {
        for (const std::string& f : p.files())
            if (std::find(before.begin(), before.end(), f) == before.end() &&
                f.find("tavorin-run-") == std::string::npos)
                during.insert(lower(f));
        locks = p.heldLocks.size();
    };
    EXPECT_THROW(c.run(start), ProgramEnded);
    std::set<std::string> expected;
    for (const std::string& f : c.staged) expected.insert(lower(f));
    EXPECT_EQ(during, expected);  // the fake's names are in any case
    EXPECT_EQ(start.StagesWhy, c.why);
    // The per-user folder is locked too, so that two runs cannot stage there at once.
    EXPECT_EQ(locks, std::string(c.why).empty() ? 1u : 2u);
    // The game starts as always: in its installation, with its own command line.
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0].folder, dir);
    EXPECT_EQ(p.started[0].commandLine.substr(0, exe.size() + 1), exe + " ");
    EXPECT_TRUE(p.messages.empty()) << p.messages[0].text;
    for (const std::string& f : c.staged) EXPECT_FALSE(p.exists(f)) << f;
}

INSTANTIATE_TEST_SUITE_P(Linux, UserFolders, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(UserFolders, AnUnknownEngineThatCannotWriteGetsAMessageNamingTheFolder) {
    struct Unknown {
        LaunchFunction run;
        Installation record;
        const char* game;    // its game folder, made when not null
        const char* folder;  // the folder the message names
    } cases[] = {
        {LaunchQuake2, Q2, "/opt/q2/baseq2", "/opt/q2/baseq2"},
        {LaunchQuake, Q, nullptr, "/opt/q2"},
        {LaunchHalfLife, HL, "/opt/q2/valve", "/opt/q2/valve"},
    };
    for (const Unknown& c : cases) {
        FakePlatform fresh('/');
        fresh.environment["HOME"] = kHome;
        fresh.addFile("/opt/q2/mygame");
        if (c.game) fresh.addFolder(c.game);
        fresh.readOnlyFolders = {"/opt/q2", "/opt/q2/baseq2", "/opt/q2/valve"};
        fresh.addFile("/d/a.dm2", quake2Demo());
        Tavorin s{fresh, view, {}};
        s.Command1 = "/d/a.dm2";
        s.rec(c.record) = {"/opt/q2/mygame", "mygame", "/opt/q2"};
        try {
            c.run(s);
            ADD_FAILURE() << "no message";
        } catch (const LaunchRefused& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(std::string("cannot write to ") + c.folder + ","),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("copy the game to a folder you can write to"), std::string::npos);
            EXPECT_EQ(text.find("reinstall"), std::string::npos);
        }
        EXPECT_TRUE(fresh.started.empty());
        EXPECT_EQ(fresh.files().size(), 2u);  // nothing made or staged
    }
}

// ezQuake searches its home folder itself (Debian's wrapper links ~/.config/ezquake/id1 to the
// read-only data).
TEST_F(UserFolders, EzQuakeStagesInItsHomeFolderItself) {
    using namespace std::string_literals;
    const std::string qwd = "\0\0\0\0\x01\x06\x01\0\0\x01\0\0\0\x01\0\0\0\x0b\x1c\0\0\0qw\0Map\0"
                            " fullserverinfo \"\\maxclients\\8\"\x10\x20\x30\x40\x01\x0f\0\0\0\xff\xff"
                            "\xff\xff\x02EndOfDemo\0"s;
    p.addFile("/opt/tavorin/qwd-cfg.txt", "playdemo tempdemo");
    p.addFile("/opt/tavorin/data/qwdloop.bin", std::string(32, '~'));
    p.addFile("/usr/games/ezquake");
    p.readOnlyFolders = {"/usr/games"};
    p.addFile("/d/a.qwd", qwd);
    start.Command1 = "/d/a.qwd";
    for (Installation qw : {QW24, QW23, QW22, QW21})
        start.rec(qw) = {"/usr/games/ezquake", "ezquake", "/usr/games"};
    std::vector<std::string> seen;
    p.onWait = [&](const test::StartedProcess&) {
        for (const char* f : {"/home/u/.ezquake/tempdemo.qwd", "/home/u/.ezquake/qwd_play.cfg"})
            if (p.exists(f)) seen.push_back(f);
    };
    EXPECT_THROW(LaunchQuakeWorld(start), ProgramEnded);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(start.StagesIn, "/home/u/.ezquake");
    EXPECT_TRUE(p.messages.empty()) << p.messages[0].text;
    EXPECT_FALSE(p.exists("/home/u/.ezquake/tempdemo.qwd"));
}

// Windows: a game below Program Files, which the player cannot write, stages in the engine's
// folder of the player's, every missing level of it made below the drive.
TEST(WindowsUserFolders, AReadOnlyInstallationStagesInTheEnginesFolder) {
    FakePlatform w;
    w.addFile("C:\\Tavorin\\dm3-cfg.txt", "script");
    w.environment["USERPROFILE"] = "C:\\Users\\u";
    w.environment["APPDATA"] = "C:\\Users\\u\\AppData\\Roaming";
    w.addFolder("C:\\Users\\u\\AppData");
    w.addFile("C:\\Program Files\\ioquake3\\ioquake3.x86_64.exe");
    w.addFile("C:\\Program Files\\ioquake3\\baseq3\\pak0.pk3");
    w.readOnlyFolders = {"C:\\Program Files", "C:\\Program Files\\ioquake3",
                         "C:\\Program Files\\ioquake3\\baseq3"};
    w.addFile("C:\\Demos\\duel.dm_68", "a Quake III demo");
    test::NullSplash splash;
    Tavorin win{w, splash, {}};
    win.Command1 = "C:\\Demos\\duel.dm_68";
    win.DemoType = "Q3";
    win.rec(Q3) = {"C:\\Program Files\\ioquake3\\ioquake3.x86_64.exe", "ioquake3.x86_64.exe",
                   "C:\\Program Files\\ioquake3"};
    std::vector<std::string> seen;
    w.onWait = [&](const test::StartedProcess&) {
        for (const std::string& f : w.files())
            if (lower(f).find("\\quake3\\") != std::string::npos) seen.push_back(lower(f));
    };
    EXPECT_THROW(LaunchQuake3(win), ProgramEnded);
    EXPECT_TRUE(w.messages.empty()) << w.messages[0].text;
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "c:\\users\\u\\appdata\\roaming\\quake3\\baseq3\\demos\\tempdemo.dm_68",
                        "c:\\users\\u\\appdata\\roaming\\quake3\\baseq3\\dm3_play.cfg"}));
    EXPECT_EQ(win.StagesIn, "C:\\Users\\u\\AppData\\Roaming\\Quake3\\baseq3");
}

TEST_F(UserFolders, PerUserFolderBySystem) {
    const auto folder = [](Platform& platform, const char* exe) {
        const Engine* engine = EngineNamed(exe);
        return engine ? EngineUserFolder(platform, *engine, false) : std::string("?");
    };
    FakePlatform win;
    win.environment["USERPROFILE"] = "C:\\Users\\u";
    win.environment["APPDATA"] = "C:\\Users\\u\\AppData\\Roaming";
    EXPECT_EQ(folder(win, "quakespasm.exe"), "");
    EXPECT_EQ(folder(win, "ioquake3.x86_64.exe"), "C:\\Users\\u\\AppData\\Roaming\\Quake3");
    EXPECT_EQ(folder(win, "yquake2.exe"), "C:\\Users\\u\\Documents\\YamagiQ2");
    EXPECT_EQ(folder(p, "QuakeSpasm"), "/home/u/.quakespasm");
    EXPECT_EQ(folder(p, "ezquake"), "/home/u/.ezquake");
    EXPECT_EQ(folder(p, "glquake"), "?");
    p.environment.erase("HOME");
    EXPECT_EQ(folder(p, "quakespasm"), "");  // no home, no folder
}

// --- the game's end ------------------------------------------------------------------------

class GameEnd : public UserFolders {
protected:
    GameEnd() {
        p.addFile("/g/q2/quake2");
        p.addFolder("/g/q2/baseq2");
        p.addFile("/d/a.dm2", quake2Demo());
        start.Command1 = "/d/a.dm2";
        start.rec(Q2) = {"/g/q2/quake2", "quake2", "/g/q2"};
        p.onWait = [&](const test::StartedProcess&) { stagedWhilePlaying = staged(); };
        p.onWaitOther = [&](ProcessId) { stagedWhileOthers.push_back(staged()); };
    }
    bool staged() const { return p.exists("/g/q2/baseq2/tempdemo.dm2"); }

    bool stagedWhilePlaying = false;
    std::vector<bool> stagedWhileOthers;
};

TEST_F(GameEnd, AQuickEndSaysWhichGameHowSoonItsStatusAndLastWordsAfterCleaningUp) {
    struct Row {
        ProcessEnd end;
        const char* message;  // empty: none
    } rows[] = {
        {{0.2, 1, {"Refusing: protocol 999", "Quitting"}},
         "Quake II ended after 0.2 seconds, with status 1. It may not have played the demo. Its "
         "last words:\rRefusing: protocol 999\rQuitting"},
        {{2.94, 0, {}}, "Quake II ended after 2.9 seconds. It may not have played the demo."},
        {{3.0, 0, {"fine"}}, ""},
    };
    for (const Row& r : rows) {
        p.messages.clear();
        p.ends = {r.end};
        p.pausedMs = 0;
        p.onWaitOther = nullptr;
        p.onWait = [&](const test::StartedProcess&) { stagedWhilePlaying = staged(); };
        bool stagedAtMessage = true;
        p.answers.clear();
        EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
        stagedAtMessage = staged();
        EXPECT_TRUE(stagedWhilePlaying);
        EXPECT_FALSE(stagedAtMessage);
        if (*r.message) {
            ASSERT_EQ(p.messages.size(), 1u);
            EXPECT_EQ(p.messages[0].text, r.message);
            // Nothing took over: looked for one for the whole while.
            EXPECT_EQ(p.pausedMs, kRelaunchWaitMs);
            EXPECT_EQ(p.processFolders.back(), "/g/q2");
        } else {
            EXPECT_TRUE(p.messages.empty());
        }
    }
}

TEST_F(GameEnd, AGameThatHandsOverIsWaitedForThroughEverySuccessor) {
    p.ends = {{0.1, 0, {}}};
    // Nothing yet, then the relaunched game, then (while that one plays) its own successor, then
    // nothing for good.
    p.processListings = {{}, {}, {4242}, {4343}, {}};
    p.processStarts = {{4242, 2000}, {4343, 2001}};
    EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
    EXPECT_EQ(p.waitedOthers, (std::vector<ProcessId>{4242, 4343}));
    EXPECT_EQ(stagedWhileOthers, (std::vector<bool>{true, true}));
    EXPECT_FALSE(staged());
    EXPECT_TRUE(p.messages.empty());
}

// A program of the installation's folder that was running before the game (a server, a tool) is
// no successor of it: nothing waits for it, and the quick end is told.
TEST_F(GameEnd, AProgramRunningBeforeTheGameIsNoSuccessor) {
    p.ends = {{0.5, 0, {}}};
    p.processListings = {{4242}};
    p.processStarts = {{4242, 10}};
    EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
    EXPECT_TRUE(p.waitedOthers.empty());
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, "Quake II ended after 0.5 seconds. It may not have played the demo.");
}

// An engine in a folder that holds many programs (/usr/games, /usr/bin, Flatpak's exports, Snap's,
// the user's own ~/bin and ~/.local/bin): what
// runs from there is the desktop's, never the game's successor. Nothing is waited for, and the
// quick end is told.
TEST_F(GameEnd, ASharedProgramFolderIsNeverWaitedOn) {
    p.environment["HOME"] = "/home/u";
    for (const char* folder : {"/usr/games", "/usr/bin/", "/home/u/.local/share/flatpak/exports/bin",
                               "/snap/bin", "/home/u/.local/bin", "/home/u/bin"}) {
        SCOPED_TRACE(folder);
        const std::string exe = std::string(folder) + (folder[std::strlen(folder) - 1] == '/' ? "" : "/") + "quake2";
        p.addFile(exe);
        p.addFolder(std::string(folder) + "/baseq2");
        start.rec(Q2) = {exe, "quake2", folder};
        p.messages.clear();
        p.processFolders.clear();
        p.ends = {{0.5, 0, {}}};
        p.processListings = {{4242}};  // the shell, a desktop service: running for good
        EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
        EXPECT_TRUE(p.processFolders.empty());
        EXPECT_TRUE(p.waitedOthers.empty());
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].text, "Quake II ended after 0.5 seconds. It may not have played the demo.");
    }
}

// Only what the game left behind (Linux hands a game's orphans to us), what it or its store
// client started, is its successor. Another program of the folder, started after the game by
// the desktop or a shell, is waited for by nobody and the quick end is told; a process whose
// parents cannot be told is waited for, as the safe side.
TEST_F(GameEnd, OnlyWhatDescendsFromTheGameOrAStoreClientIsASuccessor) {
    p.ownId = 50;
    constexpr ProcessId kGame = 99999;  // stands for the game's id in the rows
    struct Row {
        const char* what;
        std::vector<RunningProcess> running;  // besides 4242's own row, parent first
        ProcessId parent;                     // 4242's
        bool successor;
    } rows[] = {
        {"started by a shell", {{77, 1, 5, "bash"}, {1, 0, 1, "systemd"}}, 77, false},
        {"adopted by us when the game ended", {}, 50, true},
        {"a child of the ended game", {}, kGame, true},
        {"a grandchild through a wrapper still running", {{300, kGame, 1500, "wrapper"}}, 300, true},
        {"the game's id given to a later process",
         {{kGame, 77, 3000, "other"}, {77, 1, 5, "bash"}}, kGame, false},
        {"started by a store client that ran already", {{900, 77, 5, "Steam.exe"}, {77, 1, 5, "x"}},
         900, true},
        {"started by a process that has ended", {}, 666, false},
        {"parents not shown", {}, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        p.messages.clear();
        p.waitedOthers.clear();
        p.ends = {{0.5, 0, {}}};
        p.processListings = {{4242}, {}};
        p.processStarts = {{4242, 2000}};
        p.onWait = [&](const test::StartedProcess& game) {
            p.running = r.running;
            if (r.parent != 0) p.running.push_back({4242, r.parent, 2000, "quake2"});
            for (RunningProcess& process : p.running)
                for (ProcessId* id : {&process.id, &process.parent})
                    if (*id == kGame) *id = game.id;
        };
        EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
        EXPECT_EQ(p.waitedOthers.size(), r.successor ? 1u : 0u);
        EXPECT_EQ(p.messages.size(), r.successor ? 0u : 1u);
        EXPECT_FALSE(staged());
    }
}

// Where reads can be told (Linux), whether the game opened the staged demo decides: a short clip
// that ends by itself is no quick end, and a game that never opened the demo, however long it
// ran, is given the time a successor needs and then said to have left it unopened.
TEST_F(GameEnd, WhetherTheGameOpenedTheDemoDecides) {
    p.tellsReads = true;
    struct Row {
        ProcessEnd end;
        bool reads;
        const char* message;  // empty: none
        bool looked;          // for a successor
    } rows[] = {
        {{0.4, 0, {}}, true, "", true},
        {{0.4, 1, {}}, true,
         "Quake II ended after 0.4 seconds, with status 1. It may not have played the demo.", true},
        {{0.4, 0, {"No such map"}}, false,
         "Quake II ended after 0.4 seconds without opening the demo. Its last words:\rNo such map",
         true},
        {{60.0, 0, {}}, false, "Quake II ended after 60.0 seconds without opening the demo.", true},
        {{60.0, 0, {}}, true, "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.end.seconds << (r.reads ? " read" : " unread"));
        p.messages.clear();
        p.processFolders.clear();
        p.pausedMs = 0;
        p.ends = {r.end};
        p.onWait = [&](const test::StartedProcess&) {
            if (r.reads) p.openBinary("/g/q2/baseq2/tempdemo.dm2", OpenMode::Read);
        };
        EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
        EXPECT_FALSE(staged());
        if (*r.message) {
            ASSERT_EQ(p.messages.size(), 1u);
            EXPECT_EQ(p.messages[0].text, r.message);
        } else {
            EXPECT_TRUE(p.messages.empty());
        }
        EXPECT_EQ(!p.processFolders.empty(), r.looked);
    }
}

// A game bought in a store may start the store's client and end, the client starting the game
// again once it is ready, which takes longer than a relaunch: while a store client started after
// the game runs, its successor is looked for up to kStoreClientWaitMs, on either system.
TEST_F(GameEnd, AStoreClientTheGameStartedIsGivenLonger) {
    struct Row {
        int successorAtMs;   // when the relaunched game shows up; 0: never
        int clientEndsAtMs;  // when the store client ends; 0: never
        int pausedMs;        // a successor's end is followed by the usual wait only
        bool message;
    } rows[] = {
        {5000, 0, 5000 + kRelaunchWaitMs, false},
        {0, 3000, 3000, true},
        {0, 0, kStoreClientWaitMs, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.successorAtMs);
        p.messages.clear();
        p.waitedOthers.clear();
        stagedWhileOthers.clear();
        p.pausedMs = 0;
        p.ends = {{0.3, 0, {}}};
        p.processListings = {};
        p.processStarts = {{4242, 2100}};
        p.onWait = [&](const test::StartedProcess& game) {
            p.running = {{700, game.id, 1500, "steam"}};
        };
        p.onPause = [&] {
            if (r.clientEndsAtMs && p.pausedMs >= r.clientEndsAtMs) p.running.clear();
            if (r.successorAtMs && p.pausedMs == r.successorAtMs) {
                p.processListings = {{4242}, {}};
                p.running.push_back({4242, 700, 2100, "quake2"});  // the store's child
            }
        };
        EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
        EXPECT_EQ(p.pausedMs, r.pausedMs);
        EXPECT_EQ(p.messages.size(), r.message ? 1u : 0u);
        EXPECT_EQ(stagedWhileOthers, r.successorAtMs ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_FALSE(staged());
    }
}

TEST_F(GameEnd, TheLimitCanBeSetOrTurnedOff) {
    p.environment["TAVORIN_QUICK_EXIT_SECONDS"] = "0";
    p.ends = {{0.1, 1, {}}};
    EXPECT_THROW(LaunchQuake2(start), ProgramEnded);
    EXPECT_TRUE(p.messages.empty());
    EXPECT_TRUE(p.processFolders.empty());
}

}  // namespace
}  // namespace tavorin
