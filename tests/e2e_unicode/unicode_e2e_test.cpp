// End to end: a demo and a game in folders named in Cyrillic and CJK (outside any one ANSI code
// page), and a tavorin.ini an older version wrote in the ANSI code page, natively and under Wine.
#include "e2e/e2e.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavorin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::string>;

const std::string kDemo = "Дмитрий/фраг_日本.dem";

class UnicodeE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
        demo_ = test::readFileBytes(test::corpusPath("quake/vektar_demo1.dem"));
        box.write(kDemo, demo_);
    }
    // Plays the demo: one game start, no message, nothing staged left behind.
    e2e::GameRun play() {
        const auto before = box.filesUnder("games");
        const e2e::ProgramRun outcome = box.run(box.path(kDemo));
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
        EXPECT_EQ(box.filesUnder("games"), before) << "something staged is left";
        const auto runs = box.gameRuns();
        EXPECT_EQ(runs.size(), 1u) << "the game did not start";
        return runs.empty() ? e2e::GameRun{} : runs.back();
    }

    e2e::Sandbox box;
    Bytes demo_;
};

TEST_F(UnicodeE2E, ADemoInACyrillicFolderPlaysWithTheGameInstalledInOne) {
    const std::string game = box.addGame("Игры/Квейк_日本/" + e2e::exeName("quake"));
    box.setLocation("Quake1", game);
    box.mkdir("games/Игры/Квейк_日本/id1");
    const e2e::GameRun run = play();
    EXPECT_EQ(run.folder, box.path("games/Игры/Квейк_日本"));
    EXPECT_EQ(run.program, e2e::exeName("quake"));
    ASSERT_TRUE(run.sees("id1/tempdemo.dem"));
    EXPECT_EQ(run.seen.at("id1/tempdemo.dem"), demo_);
    EXPECT_TRUE(run.sees("id1/dem_play.cfg"));

    // tavorin-info names the demo and the game as they are, in UTF-8, into a file.
    const std::string info = box.info({box.path(kDemo)});
    EXPECT_NE(info.find(box.path(kDemo)), std::string::npos) << info;
    EXPECT_NE(info.find("Q1 - Quake"), std::string::npos) << info;
    EXPECT_NE(info.find("Квейк_日本"), std::string::npos) << info;
}

#ifdef _WIN32
// A tavorin.ini an older version wrote in the system's ANSI code page (no manifest here: the
// test's own code page is the system's) names the game as it did then.
TEST_F(UnicodeE2E, AnAnsiTavorinIniOfAnOlderVersionReadsTheSame) {
    const auto [ansi, utf8] = test::NameInTheAnsiCodePage();
    ASSERT_FALSE(ansi.empty()) << "no test name fits code page " << GetACP();
    const std::string game = box.addGame(utf8 + "/Quake/" + e2e::exeName("quake"));
    box.mkdir("games/" + utf8 + "/Quake/id1");
    const std::string ansiPath = box.path("games") + "\\" + ansi + "\\Quake\\quake.exe";
    box.write("program/tavorin.ini", "[Tavorin]\r\nQuake1=" + ansiPath + "\r\n");
    const e2e::GameRun run = play();
    EXPECT_EQ(run.folder, box.path("games/" + utf8 + "/Quake"));
    ASSERT_TRUE(run.sees("id1/tempdemo.dem"));
    EXPECT_EQ(run.seen.at("id1/tempdemo.dem"), demo_);
}
#endif

}  // namespace
}  // namespace tavorin
