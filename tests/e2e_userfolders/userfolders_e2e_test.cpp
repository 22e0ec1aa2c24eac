// End to end, as an ordinary user: read-only installations laid out as distributions install them
// (the sandbox's games/ stands for the system's root) stage in the engine's per-user folder (which
// the test game, named as the engine, reads as the engine does) and are told where the
// distribution keeps the game; Debian's quake launcher stages for the engine it starts; an unknown
// read-only engine gets the message, tavorin-info agrees with each; and,
// on both builds, a game that ends at once, one that hands over to a copy of itself or to its
// store's client, and a program of the game's folder that the game did not start.
#include "e2e/e2e.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace tavorin {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string quake2Demo() {
    std::string demo(64, '\0');
    demo[4] = 12;  // server data first
    return demo;
}
const std::string kQuakeDemo = "\x05\0\0\0\x0b\x13\0\0\0maps/e1m1.bsp\0progs/player.mdl\0"s;

class UserFoldersE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    e2e::Sandbox box;
};

#ifndef _WIN32
struct Layout {
    const char* name;
    const char* key;
    const char* exe;                  // below games/
    std::vector<const char*> files;   // the installation's own, below games/
    const char* demoName;
    std::string demo;
    std::vector<const char*> userFiles;  // the player's own, below home/
    const char* stagesIn;                // below home/
    const char* why;
    std::vector<const char*> seen;       // what the game sees of ours, in its search path
    const char* data;  // what follows the program on its command line to tell it its data
};

const Layout kLayouts[] = {
    // Debian's yamagi-quake2: the program and game library in /usr/lib, the data elsewhere.
    {"Yamagi", "Quake2", "usr/lib/yamagi-quake2/quake2",
     {"usr/lib/yamagi-quake2/baseq2/game.so", "usr/share/games/quake2/baseq2/pak0.pak"},
     "duel.dm2", quake2Demo(), {}, ".yq2/baseq2", "the installation's folder is read-only",
     {"baseq2/tempdemo.dm2", "baseq2/dm2_play.cfg"}, ""},
    // The pak slot is counted in the player's folder from pak0, which is the player's own here.
    {"QuakeSpasm", "Quake1", "usr/games/quakespasm", {"usr/share/games/quake/id1/pak0.pak"},
     "e1m1.dem", kQuakeDemo, {".quakespasm/id1/pak0.pak"}, ".quakespasm/id1",
     "the installation has no id1 folder",
     {"id1/tempdemo.dem", "id1/dem_play.cfg", "id1/pak1.pak"}, "-basedir usr/share/games/quake"},
    // Debian's DarkPlaces, told where the distribution keeps the game.
    {"DarkPlaces", "Quake1", "usr/games/darkplaces", {"usr/share/games/quake/id1/pak0.pak"},
     "e1m1.dem", kQuakeDemo, {}, ".darkplaces/id1", "the installation has no id1 folder",
     {"id1/tempdemo.dem", "id1/dem_play.cfg", "id1/pak0.pak"}, "-basedir usr/share/games/quake"},
    {"Ioquake3", "Quake3", "usr/lib/ioquake3/ioquake3", {"usr/lib/ioquake3/baseq3/pak0.pk3"},
     "duel.dm_68", "a Quake III demo"s, {}, ".q3a/baseq3", "the installation's folder is read-only",
     {"baseq3/demos/tempdemo.dm_68", "baseq3/dm3_play.cfg"}, ""},
    // Debian's ioquake3: its own folder holds libraries only, the game lies in /usr/share/games.
    {"Ioquake3Debian", "Quake3", "usr/lib/ioquake3/ioquake3",
     {"usr/lib/ioquake3/baseq3/cgamex86_64.so", "usr/share/games/quake3/baseq3/pak0.pk3"},
     "duel.dm_68", "a Quake III demo"s, {}, ".q3a/baseq3", "the installation's folder is read-only",
     {"baseq3/demos/tempdemo.dm_68", "baseq3/dm3_play.cfg"},
     "+set fs_basepath usr/share/games/quake3"},
};

// tavorin-info as the program runs (the same user and home), its output.
std::string info(e2e::Sandbox& box, const std::string& demo, bool json) {
    return json ? box.info({"--json", demo}) : box.info({demo});
}

TEST_F(UserFoldersE2E, ReadOnlyInstallationsStageInThePlayersFolderOfTheirEngine) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        e2e::Sandbox sandbox;
        sandbox.runAsOrdinaryUser();
        const std::string exe = sandbox.addGame(l.exe);
        for (const char* f : l.files) sandbox.write("games/"s + f, "the game's own"s);
        for (const char* f : l.userFiles) sandbox.write("home/"s + f, "the player's own"s);
        sandbox.write("demos/"s + l.demoName, l.demo);
        sandbox.setLocation(l.key, exe);
        sandbox.makeReadOnly("games/usr");
        const std::string demo = sandbox.path("demos/"s + l.demoName);
        const std::string stagesIn = sandbox.home() + "/" + l.stagesIn;

        const std::string text = info(sandbox, demo, false);
        EXPECT_NE(text.find("stages in     " + stagesIn + "  (" + l.why + ")"), std::string::npos)
            << text;
        const std::string json = info(sandbox, demo, true);
        EXPECT_NE(json.find("\"stages_in\":\"" + stagesIn + "\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"outcome\":\"plays\""), std::string::npos) << json;

        const auto before = sandbox.filesUnder("games");
        const auto run = sandbox.run(demo);
        EXPECT_TRUE(run.messages.empty()) << run.messages.front() << run.errorOutput;
        const auto games = sandbox.gameRuns(1);
        ASSERT_EQ(games.size(), 1u) << run.errorOutput;
        EXPECT_EQ(games[0].folder, exe.substr(0, exe.rfind('/')));
        // The program's name, then what tells it its data, when anything must.
        std::string data = l.data;
        if (!data.empty()) data.insert(data.rfind(' ') + 1, sandbox.games() + "/");
        const std::string program = exe.substr(exe.rfind('/') + 1);
        EXPECT_EQ(games[0].commandLine.rfind(program + (data.empty() ? "" : " " + data) + " ", 0),
                  0u)
            << games[0].commandLine;
        for (const char* f : l.seen) EXPECT_TRUE(games[0].sees(f)) << f;
        // Afterwards: the engine's folder holds only what it held, the installation is unchanged.
        const std::string top = std::string(l.stagesIn).substr(0, std::string(l.stagesIn).find('/'));
        std::vector<std::string> expected;
        for (const char* f : l.userFiles) expected.push_back(std::string(f).substr(top.size() + 1));
        EXPECT_EQ(sandbox.filesUnder("home/" + top), expected);
        for (const char* f : l.userFiles) {
            const auto b = sandbox.bytes("home/"s + f);
            EXPECT_EQ(std::string(b.begin(), b.end()), "the player's own") << f;
        }
        EXPECT_TRUE(fs::is_directory(stagesIn));
        EXPECT_EQ(sandbox.filesUnder("games"), before);
    }
}

// Debian's /usr/games/quake: a link to game-data-packager's launcher, which starts the engine its
// alternative names and tells it the data folder itself. Tavorin stages in that engine's folder
// and adds nothing to the command line.
TEST_F(UserFoldersE2E, DebiansLauncherStagesInTheFolderOfTheEngineItStarts) {
    box.runAsOrdinaryUser();
    const std::string runtime = "usr/share/games/game-data-packager-runtime/";
    box.addGame(runtime + "gdp-launcher");
    box.write("games/" + runtime + "launch-quake.json",
              R"({"argv": "-basedir ${base_directory}\n", "base_directories": )"
              R"(["/usr/share/games/quake"], "engines": ["/usr/lib/quake/quake-engine", )"
              R"("quakespasm", "darkplaces"]})"s);
    box.addGame("usr/games/darkplaces");
    box.write("games/usr/share/games/quake/id1/pak0.pak", "the game's own"s);
    fs::create_directories(box.path("games/usr/lib/quake"));
    fs::create_symlink("../../games/darkplaces", box.path("games/usr/lib/quake/quake-engine"));
    fs::create_symlink("../share/games/game-data-packager-runtime/gdp-launcher",
                       box.path("games/usr/games/quake"));
    box.write("demos/e1m1.dem", kQuakeDemo);
    box.setLocation("Quake1", box.path("games/usr/games/quake"));
    box.makeReadOnly("games/usr");
    const std::string demo = box.path("demos/e1m1.dem");
    const std::string stagesIn = box.home() + "/.darkplaces/id1";

    const std::string text = info(box, demo, false);
    EXPECT_NE(text.find("stages in     " + stagesIn), std::string::npos) << text;
    EXPECT_NE(text.find("runs          quake -nojoy -noipx +exec dem_play.cfg"), std::string::npos)
        << text;

    const auto run = box.run(demo);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front() << run.errorOutput;
    const auto games = box.gameRuns(1);
    ASSERT_EQ(games.size(), 1u) << run.errorOutput;
    EXPECT_EQ(games[0].commandLine, "quake -nojoy -noipx +exec dem_play.cfg");
    EXPECT_EQ(games[0].program, "gdp-launcher");
    EXPECT_EQ(box.filesUnder("home/.darkplaces"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(stagesIn));
}

TEST_F(UserFoldersE2E, AnUnknownEngineInAFolderThePlayerCannotWriteGetsTheMessage) {
    box.runAsOrdinaryUser();
    const std::string exe = box.addGame("usr/games/mygame");
    box.write("games/usr/games/baseq2/pak0.pak", "the game's own"s);
    box.write("demos/duel.dm2", quake2Demo());
    box.setLocation("Quake2", exe);
    box.makeReadOnly("games/usr");
    const std::string demo = box.path("demos/duel.dm2");
    const std::string folder = box.path("games/usr/games/baseq2");

    const std::string text = info(box, demo, false);
    EXPECT_NE(text.find("outcome       message"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot write to " + folder), std::string::npos) << text;

    const auto run = box.run(demo);
    ASSERT_EQ(run.messages.size(), 1u) << run.errorOutput;
    EXPECT_NE(run.messages[0].find("cannot write to " + folder + ","), std::string::npos)
        << run.messages[0];
    EXPECT_NE(run.messages[0].find("Please copy the game to a folder you can write to"),
              std::string::npos);
    EXPECT_EQ(run.messages[0].find("reinstall"), std::string::npos);
    EXPECT_TRUE(box.gameRuns().empty());
}
#endif

// tavorin-info --games finds stand-ins where the system and the stores keep games: on Linux in the
// distribution's folders (below the sandbox's system root), Flatpak's exports of the player and
// a Steam library; on Windows a Steam library and an engine's installer named in the registry.
TEST_F(UserFoldersE2E, TavorinInfoFindsTheGamesInstalled) {
    // JSON and VDF write a backslash twice.
    const auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\\' ? "\\\\"s : std::string(1, c);
        return out;
    };
    box.write("SteamLibrary/steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                  escaped(box.path("SteamLibrary")) + "\"\n\t}\n}\n");
    std::vector<std::pair<std::string, std::string>> expected;  // key, then path|where
#ifdef _WIN32
    // Steam's folder and vkQuake's, from the registry, where Steam and vkQuake's installer record
    // them.
    box.write("SteamLibrary/steamapps/common/Quake 3 Arena/quake3.exe", "a game"s);
    box.write("vkQuake/vkQuake.exe", "a game"s);
    const auto setValue = [](const char* key, const char* name, const std::string& value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(k);
    };
    setValue("Software\\Valve\\Steam", "SteamPath", box.path("SteamLibrary"));
    // As installers write it, with a trailing separator.
    setValue("Software\\vkQuake", "InstallDir", box.path("vkQuake") + "\\");
    const std::string json = box.info({"--games", "--json"});
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Valve\\Steam");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\vkQuake");
    expected = {{"Quake1", box.path("vkQuake/vkQuake.exe") + "|vkQuake's installer"},
                {"Quake3", box.path("SteamLibrary/steamapps/common/Quake 3 Arena/quake3.exe") + "|Steam"}};
#else
    box.runAsOrdinaryUser();
    box.addGame("usr/games/quakespasm");
    box.addGame("usr/lib/yamagi-quake2/quake2");
    box.makeReadOnly("games/usr");
    box.write("home/.local/share/flatpak/exports/bin/io.github.ezQuake", "a launcher"s);
    box.write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
              "\"libraryfolders\" { \"1\" { \"path\" \"" + box.path("SteamLibrary") + "\" } }");
    box.write("SteamLibrary/steamapps/common/Half-Life/hl.sh", "a game"s);
    const std::string json = box.info({"--games", "--json"});
    expected = {{"Quake1", box.path("games/usr/games/quakespasm") + "|system"},
                {"QW-2.4", box.home() + "/.local/share/flatpak/exports/bin/io.github.ezQuake|Flatpak"},
                {"Quake2", box.path("games/usr/lib/yamagi-quake2/quake2") + "|system"},
                {"HL", box.path("SteamLibrary/steamapps/common/Half-Life/hl.sh") + "|Steam"}};
#endif
    for (const auto& [key, found] : expected) {
        const std::size_t bar = found.find('|');
        EXPECT_NE(json.find("{\"key\":\"" + key + "\","), std::string::npos) << json;
        EXPECT_NE(json.find("\"state\":\"found\",\"path\":\"" + escaped(found.substr(0, bar)) +
                            "\",\"where\":\"" + found.substr(bar + 1) + "\"}"),
                  std::string::npos)
            << key << "\n"
            << json;
    }
    EXPECT_NE(json.find(R"({"key":"KP","name":"Kingpin","state":"none","path":null,"where":null})"),
              std::string::npos)
        << json;
}

TEST_F(UserFoldersE2E, AGameThatEndsAtOnceSaysSoWithItsStatusAndLastLine) {
    box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
    box.mkdir("games/Quake2/baseq2");
    box.write("demos/duel.dm2", quake2Demo());
    box.setGameDelay(200);
    box.setGameExit(1, "Refusing to play protocol 999");
    box.checkQuickExits();
    const auto run = box.run(box.path("demos/duel.dm2"));
    ASSERT_EQ(run.messages.size(), 1u) << run.errorOutput;
    const std::string& m = run.messages[0];
    EXPECT_EQ(m.rfind("Quake II ended after 0.", 0), 0u) << m;
    EXPECT_NE(m.find(" seconds, with status 1. It may not have played the demo."),
              std::string::npos)
        << m;
#ifndef _WIN32
    EXPECT_NE(m.find("Its last words:\rRefusing to play protocol 999"), std::string::npos) << m;
#endif
    ASSERT_EQ(box.gameRuns(1).size(), 1u);
    EXPECT_EQ(box.filesUnder("games/Quake2/baseq2"), std::vector<std::string>{});
}

TEST_F(UserFoldersE2E, AGameThatHandsOverIsWaitedForUntilItsSuccessorEnds) {
    box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
    box.mkdir("games/Quake2/baseq2");
    box.write("demos/duel.dm2", quake2Demo());
    box.setGameRelaunch();
    box.setGameDelay(1500);
    box.checkQuickExits();
    const auto run = box.run(box.path("demos/duel.dm2"));
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    const auto games = box.gameRuns(1);
    ASSERT_EQ(games.size(), 1u);  // the copy; the first one left no record
    for (const char* f : {"baseq2/tempdemo.dm2", "baseq2/dm2_play.cfg"}) {
        EXPECT_TRUE(games[0].sees(f)) << f;
        EXPECT_TRUE(games[0].seenAtEnd.count(f)) << f;
    }
    EXPECT_EQ(box.filesUnder("games/Quake2/baseq2"), std::vector<std::string>{});
}

// Where the player can tell it (Linux), a short clip that ends by itself is no quick end: the game
// opened the demo. Windows keeps the time rule.
TEST_F(UserFoldersE2E, AShortClipThatEndsByItselfSaysNothing) {
    box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
    box.mkdir("games/Quake2/baseq2");
    box.write("demos/duel.dm2", quake2Demo());
    box.setGameDelay(200);
    box.checkQuickExits();
    const auto run = box.run(box.path("demos/duel.dm2"));
#ifdef _WIN32
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("It may not have played the demo."), std::string::npos);
#else
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
#endif
    ASSERT_EQ(box.gameRuns(1).size(), 1u);
    EXPECT_TRUE(box.gameRuns(1)[0].sees("baseq2/tempdemo.dm2"));
    EXPECT_EQ(box.filesUnder("games/Quake2/baseq2"), std::vector<std::string>{});
}

// A game that starts its store's client and ends: the client starts it again once it is ready,
// later than a relaunch shows up, and the demo is still there for it.
TEST_F(UserFoldersE2E, AGameThatHandsOverToItsStoreClientIsWaitedForLonger) {
    box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
    const std::string store = box.addGame("Steam/" + e2e::exeName("steam"));
    box.mkdir("games/Quake2/baseq2");
    box.write("demos/duel.dm2", quake2Demo());
    box.setGameStore(store, 3500);
    box.setGameDelay(500);
    box.checkQuickExits();
    const auto run = box.run(box.path("demos/duel.dm2"));
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    const auto games = box.gameRuns(1);
    ASSERT_EQ(games.size(), 1u);  // the copy the client started
    for (const char* f : {"baseq2/tempdemo.dm2", "baseq2/dm2_play.cfg"}) {
        EXPECT_TRUE(games[0].sees(f)) << f;
        EXPECT_TRUE(games[0].seenAtEnd.count(f)) << f;
    }
    EXPECT_EQ(box.filesUnder("games/Quake2/baseq2"), std::vector<std::string>{});
}

// A program of the installation's folder that something else started while the game ran (here
// the test, as a shell or the desktop would) is no successor: the quick end is told at once and
// the staged files go, rather than waiting for that program's end.
TEST_F(UserFoldersE2E, AProgramTheGameDidNotStartIsNoSuccessor) {
    box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
    box.mkdir("games/Quake2/baseq2");
    box.write("demos/duel.dm2", quake2Demo());
    box.setGameDelay(1500);
    box.setGameExit(1);
    const std::string tool = box.addGame("Quake2/tools/" + e2e::exeName("tool"));
    box.write("games/Quake2/tools/testgame.cfg", "delay=60000\n"s);  // stays, records nothing
    box.checkQuickExits();
    box.startInBackground(box.path("demos/duel.dm2"));
    ASSERT_EQ(box.gameRuns(1).size(), 1u);  // the game runs: the tool starts after it
#ifdef _WIN32
    const std::wstring program = fs::path(tool).wstring();
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    const auto stop = [&] {
        TerminateProcess(pi.hProcess, 0);
        CloseHandle(pi.hProcess);
    };
#else
    std::string program = tool;
    char* args[] = {program.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ), 0);
    const auto stop = [&] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    };
#endif
    const auto run = box.finishBackground(20000);
    stop();
    EXPECT_FALSE(run.timedOut);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("with status 1"), std::string::npos) << run.messages[0];
    EXPECT_EQ(box.filesUnder("games/Quake2/baseq2"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavorin
