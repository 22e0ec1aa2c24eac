// End to end: with "-mod " before the demo path the real program asks for the mod folder before
// anything else; Quake and Hexen II get " -game " and the pick, Quake II keeps its demo's folder.
#include "e2e/chooser_user.h"
#include "e2e/e2e.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace tavorin {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }
// A Quake demo of the base game's map e1m3, and a Quake II demo of the base game.
Bytes quakeDemo() { return bytesOf("\x05\0\0\0\x0b\x0f\0\0\0maps/e1m3.bsp\0progs/player.mdl\0"s); }
Bytes quake2Demo() {
    return bytesOf("\x17\0\0\0\x0c\x22\0\0\0\x01\0\0\0\x01\0\0\0The Edge\0\xff\xff\xff\xff"s);
}

using e2e::ChooserAnswer;


class ModChooserE2E : public ::testing::Test {
protected:
    ModChooserE2E() {
        box.setLocation("Quake1", box.addGame("Quake/" + e2e::exeName("quake")));
        box.write("games/Quake/id1/pak0.pak", "PACK0"s);
        box.write("games/Quake/ctf/pak0.pak", "PACKC"s);
        box.setLocation("Hexen2", box.addGame("Hexen2/" + e2e::exeName("hexen2")));
        box.write("games/Hexen2/data1/hexen.rc", "exec default.cfg\r\n"s);
        box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
        box.mkdir("games/Quake2/baseq2");
        box.mkdir("games/Quake2/ctf");
        // The first run starts the harness's display, which the chooser's answers need.
        box.run(box.path("work/tempdemo.dem"));
    }

    // Runs the program on "-mod " and the demo, answering the chooser; true when it was shown.
    bool run(const std::string& demoName, const Bytes& bytes, ChooserAnswer answer,
             e2e::ProgramRun& outcome) {
        box.write("demos/" + demoName, bytes);
        const std::size_t runsBefore = box.gameRuns().size();
        std::atomic<bool> stop{false};
        bool shown = false;
        std::size_t runsWhenShown = 0;
        std::thread user([&] {
            shown = e2e::answerModChooser(answer, "ctf", stop);
            runsWhenShown = box.gameRuns().size();
        });
        outcome = box.run("-mod " + box.path("demos/" + demoName));
        stop = true;
        user.join();
        EXPECT_EQ(runsWhenShown, runsBefore) << "the game started before the chooser";
        EXPECT_FALSE(outcome.timedOut);
        return shown;
    }

    e2e::Sandbox box;
};

TEST_F(ModChooserE2E, ThePickReachesQuakeAndHexenIIButNotQuakeII) {
    struct Case {
        const char* name;
        const char* demo;
        Bytes bytes;
        const char* program;
        std::string commandLine;  // the game's arguments
    };
    const Case cases[] = {
        {"Quake", "e1m3.dem", quakeDemo(), "quake",
         "-game ctf -nojoy -noipx +exec dem_play.cfg"},
        // On Linux the stand-in is named as uHexen2, which gets no "-noipx".
        {"Hexen II", "h2.dem", bytesOf("\x05\0\0\0\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s),
         "hexen2",
#ifdef _WIN32
         "-game ctf -nojoy -noipx +exec dem_play.cfg"},
#else
         "-game ctf -nojoy +exec dem_play.cfg"},
#endif
        {"Quake II", "duel.dm2", quake2Demo(), "quake2", ""},
    };
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::ProgramRun outcome;
        EXPECT_TRUE(run(c.demo, c.bytes, ChooserAnswer::Pick, outcome));
        EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
        const auto games = box.gameRuns();
        ASSERT_EQ(games.size(), ++runs) << "the game did not start";
        const e2e::GameRun& game = games.back();
        EXPECT_EQ(game.program, e2e::exeName(c.program));
        if (!c.commandLine.empty()) {
            EXPECT_NE(game.commandLine.find(" " + c.commandLine), std::string::npos)
                << game.commandLine;
        } else {
            EXPECT_EQ(game.commandLine.find("-game"), std::string::npos) << game.commandLine;
            EXPECT_EQ(game.commandLine.find("ctf"), std::string::npos) << game.commandLine;
        }
    }
}

TEST_F(ModChooserE2E, CancelEndsTheProgramWithNothingStaged) {
    const auto before = box.filesUnder("games");
    e2e::ProgramRun outcome;
    EXPECT_TRUE(run("e1m3.dem", quakeDemo(), ChooserAnswer::Cancel, outcome));
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_TRUE(box.gameRuns().empty());
    EXPECT_EQ(box.filesUnder("games"), before);
}

}  // namespace
}  // namespace tavorin
