// End to end: the real program plays Quake, QuakeWorld, Hexen II and Half-Life demos with the test
// game in place of each game, which records what it was given and what it could see.
#include "e2e/chooser_user.h"
#include "e2e/e2e.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace tavorin {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::string>;

Bytes corpus(const std::string& relative) {
    return test::readFileBytes(test::corpusPath(relative));
}

// Each char becomes one byte; the demo texts are std::string literals with the s suffix, so their
// embedded zero bytes are kept instead of ending the string.
Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A Quake demo of the base game's map e1m3: its map and a model, as the recording holds them.
Bytes baseGameQuakeDemo() {
    return bytesOf("\x05\0\0\0\x0b\x0f\0\0\0maps/e1m3.bsp\0progs/player.mdl\0"s);
}

class GamesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test of the fixture is skipped, with the reason shown, when e2e::unavailable gives
        // a non-empty reason.
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
    }

    // A demo file outside every game folder; returns its path for the command line.
    std::string demo(const std::string& name, const Bytes& bytes) {
        // The demo is written under demos/, outside every game folder, so anything the game later
        // sees in its own folder was put there by the program.
        box.write("demos/" + name, bytes);
        return box.path("demos/" + name);
    }
    // Files the program ships live under the sandbox's program/ folder; the tests compare what the
    // game saw against these bytes.
    Bytes shipped(const std::string& relative) const { return box.bytes("program/" + relative); }

    // Runs the program on the command line; returns the game's start it caused, if any.
    std::optional<e2e::GameRun> run(const std::string& commandLine,
                                    e2e::ProgramRun* outcome = nullptr) {
        // Taken before the run: the listing under games/ must come back unchanged, so any staged
        // file the program leaves behind shows up as a difference.
        const auto gamesBefore = box.filesUnder("games");
        const std::size_t runsBefore = box.gameRuns().size();
        const e2e::ProgramRun result = box.run(commandLine);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(box.filesUnder("games"), gamesBefore) << "something staged is left";
        if (outcome) *outcome = result;
        const auto runs = box.gameRuns();
        // One command line may start the game at most once; counting against runsBefore ignores
        // the records of earlier runs in the same sandbox.
        EXPECT_LE(runs.size(), runsBefore + 1);
        // No new record means the program ended without starting the game, for example after
        // showing a message.
        if (runs.size() == runsBefore) return std::nullopt;
        return runs.back();
    }
    // A run that plays: one start of the game and no message.
    e2e::GameRun play(const std::string& commandLine) {
        e2e::ProgramRun outcome;
        auto game = run(commandLine, &outcome);
        // gtest evaluates the streamed text only when the check fails, that is when messages is
        // non-empty, so front() never reads an empty vector.
        EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
        EXPECT_TRUE(game.has_value()) << "the game did not start";
        // A default GameRun lets the test go on after a failed start, so the later checks still
        // report.
        return game.value_or(e2e::GameRun{});
    }
    static Words arguments(const e2e::GameRun& game) {
        // Drops the first word, so the result lines up with the argument strings the tests split;
        // empty words give an empty list rather than begin() + 1 past the end.
        return game.words.empty() ? Words{} : Words(game.words.begin() + 1, game.words.end());
    }
    // The files the game saw below its folder (other programs in it aside), or below one subfolder.
    static Words seen(const e2e::GameRun& game, const std::string& under = "") {
        // An empty under matches every name, since rfind(under, 0) == 0 is a prefix test; names
        // without a slash, the files in the game folder itself, are left out.
        Words names;
        for (const auto& [name, content] : game.seen)
            if (name.rfind(under, 0) == 0 && name.find('/') != std::string::npos)
                names.push_back(name);
        return names;
    }
    // A file the game saw, or nothing.
    static Bytes file(const e2e::GameRun& game, const std::string& relative) {
        // A missing file and an empty one both come back as an empty vector, so these checks
        // cannot tell them apart.
        auto it = game.seen.find(relative);
        return it == game.seen.end() ? Bytes{} : it->second;
    }
    static Words split(const std::string& text) {
        Words words;
        std::size_t from = 0;
        // Splits on single spaces: "-nojoy -noipx" gives {-nojoy, -noipx}, and the last word is
        // pushed after the loop; a doubled or trailing space would give an empty word.
        for (std::size_t at; (at = text.find(' ', from)) != std::string::npos; from = at + 1)
            words.push_back(text.substr(from, at - from));
        words.push_back(text.substr(from));
        return words;
    }

    // Each test gets its own sandbox, holding the program, games/, demos/ and the records of every
    // game start.
    e2e::Sandbox box;
};

// --- Quake ----------------------------------------------------------------------------------

class QuakeE2E : public GamesE2E {
protected:
    QuakeE2E() {
        // Quake is registered under the settings key Quake1; id1 already holds pak0 and pak1, so
        // pak2 is the first free slot in the tests below.
        box.setLocation("Quake1", box.addGame("Quake/" + e2e::exeName("quake")));
        box.write("games/Quake/id1/pak0.pak", "PACK0"s);
        box.write("games/Quake/id1/pak1.pak", "PACK1"s);
        box.write("games/Quake/hipnotic/pak0.pak", "PACKH"s);
    }
};

TEST_F(QuakeE2E, BaseGameDemoPlaysWithOurPakInId1) {
    const Bytes bytes = baseGameQuakeDemo();
    const e2e::GameRun game = play(demo("e1m3.dem", bytes));
    EXPECT_EQ(game.program, e2e::exeName("quake"));
    EXPECT_EQ(arguments(game), split("-nojoy -noipx +exec dem_play.cfg"));
    EXPECT_EQ(game.folder, box.path("games/Quake"));
    // hipnotic/pak0.pak appears because the game sees its whole folder; the names the program
    // staged are dem_play.cfg, tempdemo.dem and pak2.pak.
    EXPECT_EQ(seen(game), (Words{"hipnotic/pak0.pak", "id1/dem_play.cfg", "id1/pak0.pak",
                                 "id1/pak1.pak", "id1/pak2.pak", "id1/tempdemo.dem"}));
    EXPECT_EQ(file(game, "id1/tempdemo.dem"), bytes);
    EXPECT_EQ(file(game, "id1/dem_play.cfg"), shipped("dem-cfg.txt"));
    // The staged pak is the shipped data/tr-file1.bak, byte for byte.
    EXPECT_EQ(file(game, "id1/pak2.pak"), shipped("data/tr-file1.bak"));
}

TEST_F(QuakeE2E, ModMapPlaysInItsFolderWithOurPakInItsFirstFreeSlot) {
    const Bytes bytes = bytesOf("\x05\0\0\0\x0b\x0f\0\0\0maps/hip1m1.bsp\0progs/player.mdl\0"s);
    const e2e::GameRun game = play(demo("hip.dem", bytes));
    // The hip1m1 map sends the game to the hipnotic folder, yet the demo itself is still staged in
    // id1.
    EXPECT_EQ(arguments(game), split("-game hipnotic -nojoy -noipx +exec dem_play.cfg"));
    // hipnotic holds only pak0, so its first free slot is pak1, and id1 gets no pak this time.
    EXPECT_EQ(file(game, "hipnotic/pak1.pak"), shipped("data/tr-file1.bak"));
    EXPECT_EQ(file(game, "id1/tempdemo.dem"), bytes);
    EXPECT_FALSE(game.sees("id1/pak2.pak"));
}

TEST_F(QuakeE2E, AllPakSlotsTakenStopsWithAMessage) {
    // Writes pak2 through pak9, which with pak0 and pak1 takes every slot from 0 to 9.
    for (int k = 2; k <= 9; ++k)
        box.write("games/Quake/id1/pak" + std::to_string(k) + ".pak", "PACK"s);
    e2e::ProgramRun outcome;
    // No game starts, and the single message must name the id1 folder.
    EXPECT_FALSE(run(demo("e1m3.dem", baseGameQuakeDemo()), &outcome));
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find(box.path("games/Quake/id1")), std::string::npos)
        << outcome.messages[0];
}

TEST_F(QuakeE2E, TheModChoosersFolderGetsOurPakWhateverTheList) {
    box.write("games/Quake/mymod/pak0.pak", "PACKM"s);
    box.run(box.path("work/tempdemo.dem"));  // ends at once; starts the display the chooser needs
    const Bytes bytes = bytesOf("\x05\0\0\0\x0b\x0f\0\0\0maps/hip1m1.bsp\0progs/player.mdl\0"s);
    const std::string path = demo("hip.dem", bytes);
    // The stop flag ends the helper thread if the chooser never shows; it is set only after play
    // returns, and the thread is then joined before any check reads shared state.
    std::atomic<bool> stop{false};
    // Runs beside the program and picks mymod in the chooser that "-mod " brings up.
    std::thread user([&] { e2e::answerModChooser(e2e::ChooserAnswer::Pick, "mymod", stop); });
    const e2e::GameRun game = play("-mod " + path);
    stop = true;
    user.join();
    // The pick wins over hipnotic, the folder the map alone leads to in the test above.
    EXPECT_EQ(arguments(game), split("-game mymod -nojoy -noipx +exec dem_play.cfg"));
    // mymod already holds pak0, so the pak lands in pak1.
    EXPECT_EQ(file(game, "mymod/pak1.pak"), shipped("data/tr-file1.bak"));
    EXPECT_EQ(file(game, "id1/tempdemo.dem"), bytes);
    EXPECT_EQ(seen(game),
              (Words{"hipnotic/pak0.pak", "id1/dem_play.cfg", "id1/pak0.pak", "id1/pak1.pak",
                     "id1/tempdemo.dem", "mymod/pak0.pak", "mymod/pak1.pak"}));
}

// --- QuakeWorld -----------------------------------------------------------------------------

struct Client {
    // Settings key under which this client's location is stored.
    const char* key;
    // Program base name, also the folder name when each client has a folder of its own.
    const char* exe;
};
// The cases in playAll send protocol 25 to qw21, 26 to qw22, 28 to qw23 and 29 to qw24.
constexpr Client kClients[] = {
    {"QW-2.1", "qw21"}, {"QW-2.2", "qw22"}, {"QW-2.3", "qw23"}, {"QW-2.4", "qw24"}};

class QuakeWorldE2E : public GamesE2E {
protected:
    // The four clients in one folder, or each in a folder of its own.
    void install(bool ownFolders) {
        for (const Client& c : kClients) {
            // With one shared folder all four clients register programs in QW, and its
            // id1/pak0.pak is written four times.
            const std::string folder = ownFolders ? c.exe : "QW"s;
            box.setLocation(c.key, box.addGame(folder + "/" + e2e::exeName(c.exe)));
            box.write("games/" + folder + "/id1/pak0.pak", "PACK0"s);
        }
    }
    // A real protocol 28 demo with its server data's version byte set.
    static Bytes withVersion(std::uint8_t version) {
        Bytes bytes = corpus("quakeworld/osm_qwz_demo01.qwd");
        bytes.at(18) = version;  // after the server-data code 11 at offset 17
        return bytes;
    }
    // The copy the client must see: the demo less its last 19 bytes, then the trailer's first 32.
    Bytes looped(const Bytes& demoBytes) const {
        // Needs a demo of at least 19 bytes; a 1000-byte demo gives 1000 - 19 + 32 = 1013 bytes.
        Bytes copy(demoBytes.begin(), demoBytes.end() - 19);
        const Bytes trailer = shipped("data/qwdloop.bin");
        // begin() + 32 needs the shipped trailer to hold at least 32 bytes.
        copy.insert(copy.end(), trailer.begin(), trailer.begin() + 32);
        return copy;
    }
    void playAll(bool ownFolders) {
        install(ownFolders);
        struct Case {
            std::string name;
            Bytes bytes;
            const char* client;
        };
        // v26 and v29 are the protocol 28 corpus demo with only its version byte changed, so the
        // client is chosen by that byte alone.
        const Case cases[] = {
            {"osm_demo4.qwd", corpus("quakeworld/osm_demo4.qwd"), "qw21"},  // protocol 25
            {"v26.qwd", withVersion(26), "qw22"},
            {"osm_qwz_demo01.qwd", corpus("quakeworld/osm_qwz_demo01.qwd"), "qw23"},  // 28
            {"v29.qwd", withVersion(29), "qw24"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const e2e::GameRun game = play(demo(c.name, c.bytes));
            EXPECT_EQ(game.program, e2e::exeName(c.client));
            // The folder is the client's own only when ownFolders is set; install names that
            // folder after the program, as c.client does here.
            EXPECT_EQ(game.folder, box.path("games/"s + (ownFolders ? c.client : "QW")));
            EXPECT_EQ(arguments(game), split("-nojoy +exec qwd_play.cfg"));
            EXPECT_EQ(seen(game, "id1/"),
                      (Words{"id1/pak0.pak", "id1/qwd_play.cfg", "id1/tempdemo.qwd"}));
            // On failure only the streamed text is printed, not the two byte vectors.
            EXPECT_TRUE(file(game, "id1/tempdemo.qwd") == looped(c.bytes))
                << "the copy lacks the trailer";
            EXPECT_EQ(file(game, "id1/qwd_play.cfg"), shipped("qwd-cfg.txt"));
        }
    }
};

TEST_F(QuakeWorldE2E, EachVersionReachesItsClientInOneFolder) { playAll(false); }

TEST_F(QuakeWorldE2E, EachVersionReachesItsClientInItsOwnFolder) { playAll(true); }

TEST_F(QuakeWorldE2E, Version25WithoutTheOldClientStopsWithoutARestart) {
    // Only QW-2.2 to QW-2.4 are registered, each in its own folder, and only qw24 gets a pak; the
    // comparison with "QW-2.1"s compares the text, not the pointer.
    for (const Client& c : kClients)
        if (c.key != "QW-2.1"s)
            box.setLocation(c.key, box.addGame(c.exe + "/"s + e2e::exeName(c.exe)));
    box.write("games/qw24/id1/pak0.pak", "PACK0"s);
    e2e::ProgramRun outcome;
    // A protocol 25 demo finds no client for it, so no game starts and the program asks for the
    // options instead.
    EXPECT_FALSE(run(demo("osm_demo4.qwd", corpus("quakeworld/osm_demo4.qwd")), &outcome));
    EXPECT_EQ(outcome.messages,
              Words{"You have not set all options for QuakeWorld demos yet. Please do so now."});
}

// --- Hexen II -------------------------------------------------------------------------------

class Hexen2E2E : public GamesE2E {
protected:
    Hexen2E2E() {
        // Both programs sit in the same Hexen2 folder; each case below picks one of them through
        // setLocation.
        mission = box.addGame("Hexen2/h2mp.exe");
        base = box.addGame("Hexen2/" + e2e::exeName("hexen2"));
        box.write("games/Hexen2/data1/pak0.pak", "PACK0"s);
        // The two data folders get different hexen.rc texts, which differ only in their startdemos
        // line, so the kept copy shows which folder was used.
        box.write("games/Hexen2/data1/hexen.rc", data1Rc);
        box.write("games/Hexen2/portals/hexen.rc", portalsRc);
    }
    // Default member initialisers run before the constructor body, so demoBytes, data1Rc and
    // portalsRc are already set when the constructor writes them.
    const Bytes demoBytes =
        bytesOf("\x05\0\0\0\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s);
    const std::string data1Rc = "exec default.cfg\r\nstartdemos demo1 demo2\r\n";
    const std::string portalsRc = "exec default.cfg\r\nstartdemos demo1 demo2 demo3\r\n";
    std::string mission, base;
};

TEST_F(Hexen2E2E, PlaysInTheDataFolderOfItsExecutableWithOurStartupScript) {
    struct Case {
        std::string* exe;
        const char* folder;
        const std::string* ownRc;
        const char* arguments;
    };
    // On Linux the base game's stand-in is named as uHexen2, which gets no "-noipx".
#ifdef _WIN32
    const char* baseArguments = "-nojoy -noipx +exec dem_play.cfg";
#else
    const char* baseArguments = "-nojoy +exec dem_play.cfg";
#endif
    // h2mp.exe plays in portals and the base program in data1; the staged files go to the data
    // folder of the program chosen.
    const Case cases[] = {{&mission, "portals", &portalsRc, "-nojoy -noipx +exec dem_play.cfg"},
                          {&base, "data1", &data1Rc, baseArguments}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Both cases share one sandbox, and play's listing check makes sure the first case left
        // nothing behind before the second one runs.
        box.setLocation("Hexen2", *c.exe);
        const e2e::GameRun game = play(demo("h2.dem", demoBytes));
        const std::string f = c.folder + "/"s;
        EXPECT_EQ(arguments(game), split(c.arguments));
        EXPECT_EQ(game.folder, box.path("games/Hexen2"));
        EXPECT_EQ(file(game, f + "tempdemo.dem"), demoBytes);
        EXPECT_EQ(file(game, f + "dem_play.cfg"), shipped("dem-cfg.txt"));
        // While the game plays, hexen.rc is the shipped data/tr-file2.bak, and the folder's own
        // script is seen as hexen.bak.
        EXPECT_EQ(file(game, f + "hexen.rc"), shipped("data/tr-file2.bak"));
        EXPECT_EQ(game.text(f + "hexen.bak"), *c.ownRc);
        // After each run both folders hold their original hexen.rc, including the one that was not
        // played in.
        EXPECT_EQ(box.bytes("games/Hexen2/data1/hexen.rc"), bytesOf(data1Rc));
        EXPECT_EQ(box.bytes("games/Hexen2/portals/hexen.rc"), bytesOf(portalsRc));
    }
}

TEST_F(Hexen2E2E, AFailedLaunchPutsTheOwnStartupScriptBack) {
    // The game cannot be started: the error report follows, and hexen.rc is as it was.
    box.setLocation("Hexen2", box.path("games/Hexen2/" + e2e::exeName("missing")));
    e2e::ProgramRun outcome;
    EXPECT_FALSE(run(demo("h2.dem", demoBytes), &outcome));
    ASSERT_EQ(outcome.messages.size(), 1u);
    // rfind at position 0 checks that the message begins with the report's opening words.
    EXPECT_EQ(outcome.messages[0].rfind("An unexpected error has occurred.", 0), 0u)
        << outcome.messages[0];
    EXPECT_EQ(box.bytes("games/Hexen2/data1/hexen.rc"), bytesOf(data1Rc));
}

// --- Half-Life ------------------------------------------------------------------------------

class HalfLifeE2E : public GamesE2E {};

TEST_F(HalfLifeE2E, PlaysInTheGameFolderTheDemoNames) {
    box.setLocation("HL", box.addGame("Half-Life/" + e2e::exeName("hl")));
    // Only valve is created; no tfc folder exists, yet the demo that names tfc still gets "-game
    // tfc".
    box.mkdir("games/Half-Life/valve");
    struct Case {
        const char* demo;
        const char* gameArgument;
    };
    const Case cases[] = {
        {"tfc.dem", "-game tfc "},   // recorded in tfc
        {"basic.dem", ""},           // in valve
        {"frame-types.dem", ""},     // no marker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demo);
        // The tfc case is built here in place; the other two demos come from the corpus under
        // their own names.
        const Bytes bytes =
            c.demo == "tfc.dem"s
                ? bytesOf("HLDEMO\0\0\x05\0\0\0\x30\0\0\0subtransit\0\\*gamedir\\tfc\"\0"s)
                : corpus("halflife/"s + c.demo);
        const e2e::GameRun game = play(demo(c.demo, bytes));
        EXPECT_EQ(
            arguments(game),
            split(c.gameArgument + "-console -nointro -toconsole -zone 1024 +exec dem_play.cfg"s));
        EXPECT_EQ(game.folder, box.path("games/Half-Life"));
        // Whatever folder the game is told to use, the files are staged in valve.
        EXPECT_EQ(seen(game), (Words{"valve/dem_play.cfg", "valve/tempdemo.dem"}));
        EXPECT_EQ(file(game, "valve/tempdemo.dem"), bytes);
    }
}

}  // namespace
}  // namespace tavorin
