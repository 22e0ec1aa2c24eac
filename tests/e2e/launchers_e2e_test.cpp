// End to end: the Quake III: Arena, Quake II cinematic, HexenWorld and Quake II family launchers
// with the real program, the test game in place of each game, natively and under Wine.
#include "e2e.h"

#include "formats/quake2/quake2_demo.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

namespace tavorin {
namespace {

using e2e::Sandbox;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// A Quake II-engine demo recorded in the base game, for the game whose server-data code is
// `code`: its first block holds the server data (protocol 34, an empty game folder, the map).
std::vector<std::uint8_t> familyDemo(std::uint8_t code) {
    using namespace std::string_literals;
    const std::string block = "\x0c\x22\0\0\0\x01\0\0\0\x01\0\0\0The Edge\0"s;
    std::string demo = "\x17\0\0\0"s + block + "\xff\xff\xff\xff"s;
    demo[4] = static_cast<char>(code);
    return bytesOf(demo);
}

std::string shipped(const std::string& file) {
    const auto b = test::readFileBytes(std::string(TAVORIN_SOURCE_DIR) + "/data/" + file);
    return {b.begin(), b.end()};
}

[[maybe_unused]] std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct Row {
    const char* name;
    const char* key;         // settings key
    const char* game;        // the game's executable below games/, without .exe
    const char* demoName;    // the user's demo file
    std::vector<std::uint8_t> (*demo)();
    std::vector<const char*> folders;  // below the game folder, made before the run
    const char* stagedDemo;  // below the game folder
    const char* stagedScript;
    const char* templ;
    const char* arguments;   // after the executable's name
    const char* message;     // when not configured
    bool patched;
};

const Row kRows[] = {
    {"Quake3", "Quake3", "Quake3/quake3", "duel.dm3",
     [] { return bytesOf("a Quake III demo"); }, {"baseq3"}, "baseq3/demos/tempdemo.dm3",
     "baseq3/dm3_play.cfg", "dm3-cfg.txt", " +set cheats 1 +exec dm3_play.cfg",
     "You have not set any options for Quake 3: Arena demos yet. Please do so now.", false},
    {"Cinematic", "Quake2", "Quake2/quake2", "intro.cin", [] { return bytesOf("a cinematic"); },
     {"baseq2"}, "baseq2/tempdemo.cin", "baseq2/cin_play.cfg", "cin-cfg.txt",
     " +exec cin_play.cfg",
     "You have not set any options for Quake 2 demos yet. Please do so now.", false},
    {"HexenWorld", "HW", "HexenWorld/hwcl", "match.qwd",
     [] { return bytesOf("..models/paladin.mdl.."); }, {"data1"}, "data1/tempdemo.qwd",
     "data1/qwd_play.cfg", "qwd-cfg.txt", " -nojoy +exec qwd_play.cfg",
     "You have not set any options for HexenWorld demos yet. Please do so now.", false},
    // A real duel recorded in the game folder opentdm, with a maximum of 25 clients.
    {"Quake2", "Quake2", "Quake2/quake2", "duel.dm2",
     [] { return test::readFileBytes(test::corpusPath("quake2/libq2_testduel.dm2")); },
     {"baseq2"}, "baseq2/tempdemo.dm2", "baseq2/dm2_play.cfg", "dm2-cfg.txt",
     " +game opentdm +exec dm2_play.cfg",
     "You have not set any options for Quake 2 demos yet. Please do so now.", true},
    {"Sin", "Sin", "Sin/sin", "duel.dm2", [] { return familyDemo(13); }, {"base"},
     "base/tempdemo.dm2", "base/dm2_play.cfg", "dm2-cfg.txt", " +game  +exec dm2_play.cfg",
     "You have not set any options for Sin demos yet. Please do so now.", false},
    {"Heretic2", "Heretic2", "Heretic2/heretic2", "duel.hd2", [] { return familyDemo(12); },
     {"base"}, "base/tempdemo.hd2", "base/hd2_play.cfg", "hd2-cfg.txt",
     " +set noudp 1 +set noipx 1 +game  +exec hd2_play.cfg",
     "You have not set any options for Heretic II demos yet. Please do so now.", false},
    {"Kingpin", "KP", "Kingpin/kingpin", "duel.dm2", [] { return familyDemo(14); }, {"main"},
     "main/tempdemo.dm2", "main/dm2_play.cfg", "dm2-cfg.txt",
     " +set noudp 1 +set noipx 1 +game  +developer 1 +exec dm2_play.cfg",
     "You have not set any options for Kingpin demos yet. Please do so now.", false},
};

// Names the row in test output.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string folderOf(const std::string& relative) { return relative.substr(0, relative.rfind('/')); }

class EndToEnd : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
        const Row& r = GetParam();
        gameFolder = "games/" + folderOf(r.game);
        for (const char* f : r.folders) box.mkdir(gameFolder + "/" + f);
        demo = r.demo();
        box.write(std::string("demos/") + r.demoName, demo);
        demoPath = box.path(std::string("demos/") + r.demoName);
    }

    // What remains of the staged files below the game folder.
    std::vector<std::string> leftOver() const {
        std::vector<std::string> left;
        for (const std::string& f : box.filesUnder(gameFolder))
            if (f.find("tempdemo") != std::string::npos || f.find("_play.cfg") != std::string::npos)
                left.push_back(f);
        return left;
    }

    Sandbox box;
    std::string gameFolder;
    std::string demoPath;
    std::vector<std::uint8_t> demo;
};

TEST_P(EndToEnd, TheGameStartsInItsFolderSeesTheStagedFilesAndNothingRemains) {
    const Row& r = GetParam();
    box.setLocation(r.key, box.addGame(e2e::exeName(r.game)));
    const auto run = box.run(demoPath);
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    EXPECT_EQ(run.errorOutput.find("Tavorin:"), std::string::npos) << run.errorOutput;

    const auto games = box.gameRuns();
    ASSERT_EQ(games.size(), 1u) << run.errorOutput;
    const e2e::GameRun& game = games[0];
    EXPECT_EQ(game.folder, box.path(gameFolder));
    const std::string expected = e2e::exeName(r.game).substr(folderOf(r.game).size() + 1) + r.arguments;
#ifdef _WIN32
    EXPECT_EQ(game.commandLine, expected);  // as the launcher wrote it, blanks and all
#else
    EXPECT_EQ(game.words, words(expected));  // split at runs of blanks, nothing quoted
#endif
    auto staged = demo;
    if (r.patched) PatchQuake2Bytes(staged);
    EXPECT_TRUE(game.sees(r.stagedDemo));
    EXPECT_EQ(game.seen.count(r.stagedDemo) ? game.seen.at(r.stagedDemo) : std::vector<std::uint8_t>{},
              staged);
    EXPECT_EQ(game.text(r.stagedScript), shipped(r.templ));
    EXPECT_TRUE(leftOver().empty()) << leftOver().front();
    EXPECT_EQ(box.bytes(std::string("demos/") + r.demoName), demo);  // the user's file is untouched
}

TEST_P(EndToEnd, NotConfiguredShowsTheMessageAndStartsTheProgramAgain) {
    const Row& r = GetParam();
    box.addGame(e2e::exeName(r.game));  // installed, but its location was never saved
    const auto run = box.run(demoPath);
    EXPECT_FALSE(run.timedOut);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0], r.message);
    const auto games = box.gameRuns(1);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].program, e2e::exeName("tavorin"));  // the fixed program file name
    EXPECT_EQ(games[0].words.size(), 1u);                 // without a demo
    EXPECT_TRUE(leftOver().empty());
}

TEST_P(EndToEnd, AMissingGameShowsTheErrorReportAndLeavesNothingStaged) {
    const Row& r = GetParam();
    box.mkdir(gameFolder);
    box.setLocation(r.key, box.path("games/" + e2e::exeName(r.game)));  // no such file
    const auto run = box.run(demoPath);
    EXPECT_FALSE(run.timedOut);
    ASSERT_EQ(run.messages.size(), 1u) << run.errorOutput;
    EXPECT_EQ(run.messages[0].rfind("An unexpected error has occurred.\rError # ", 0), 0u)
        << run.messages[0];
    EXPECT_TRUE(box.gameRuns().empty());
    EXPECT_TRUE(leftOver().empty()) << leftOver().front();
}

// The game chosen is the one started, whatever blanks its name holds and whatever lies beside it
// ("quake spasm.exe" once started the quake.exe next to it), and its command line is as before.
TEST(ProgramNames, AGameWhoseNameHoldsABlankIsTheOneStarted) {
    if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
    Sandbox box;
    box.addGame("Quake 2/" + e2e::exeName("quake"));
    box.setLocation("Quake2", box.addGame("Quake 2/" + e2e::exeName("quake spasm")));
    box.mkdir("games/Quake 2/baseq2");
    box.write("demos/duel.dm2", familyDemo(12));
    const auto run = box.run(box.path("demos/duel.dm2"));
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    const auto games = box.gameRuns(1);
    ASSERT_EQ(games.size(), 1u) << run.errorOutput;
    EXPECT_EQ(games[0].program, e2e::exeName("quake spasm"));
#ifdef _WIN32
    EXPECT_EQ(games[0].commandLine.rfind("quake spasm.exe +game ", 0), 0u) << games[0].commandLine;
#else
    ASSERT_GE(games[0].words.size(), 2u);
    EXPECT_EQ(games[0].words[0], "quake spasm");
    EXPECT_EQ(games[0].words[1], "+game");
#endif
}

INSTANTIATE_TEST_SUITE_P(SevenLaunchers, EndToEnd, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tavorin
