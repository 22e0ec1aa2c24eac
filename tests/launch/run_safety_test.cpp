// Runs that overlap, runs that are killed, copies that fail half-way: on the fake platform, with
// the real launchers and the start-up recovery.
#include "core/run_journal.h"
#include "core/tavorin.h"
#include "launch/frame.h"
#include "launch/launchers.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;
using Files = std::map<std::string, std::string>;
using namespace std::string_literals;

// Quake, Quake II and Hexen II installed, each with files of the player's own.
struct Installations {
    Installations() {
        p.addFile("C:\\Tavorin\\tavorin.exe");
        p.addFile("C:\\Tavorin\\dem-cfg.txt", "playdemo tempdemo\r\n");
        p.addFile("C:\\Tavorin\\dm2-cfg.txt", "playdemo tempdemo\r\n");
        p.addFile("C:\\Tavorin\\q1-mods.txt", ">End_Of_File\r\n");
        p.addFile("C:\\Tavorin\\data\\tr-file1.bak", "PACK-ours");
        p.addFile("C:\\Tavorin\\data\\tr-file2.bak", "// our hexen.rc\r\n");
        p.addFile("C:\\Quake\\quake.exe");
        p.addFile("C:\\Quake\\id1\\pak0.pak", "PACK-game");
        p.addFile("C:\\Quake2\\quake2.exe");
        p.addFolder("C:\\Quake2\\baseq2\\demos");
        p.addFile("C:\\Hexen2\\hexen2.exe");
        p.addFile("C:\\Hexen2\\data1\\hexen.rc", "// the player's own\r\n");
        p.addFile("C:\\Demos\\a.dem", "\x05\0\0\0maps/e1m1.bsp\0progs/player.mdl models/x");
        std::string q2(40, '\0');
        q2[4] = 12;
        p.addFile("C:\\Demos\\a.dm2", q2);
        start.rec(Q) = {"C:\\Quake\\quake.exe", "quake.exe", "C:\\Quake"};
        start.rec(Q2) = {"C:\\Quake2\\quake2.exe", "quake2.exe", "C:\\Quake2"};
        start.rec(H2) = {"C:\\Hexen2\\hexen2.exe", "hexen2.exe", "C:\\Hexen2"};
    }
    Files disk() const {
        Files f;
        for (const std::string& path : p.files())
            if (!path.ends_with(".journal")) f[path] = p.content(path);
        return f;
    }
    FakePlatform p;
    test::NullSplash view;
    Tavorin start{p, view, {}};
};

struct Game {
    const char* name;
    LaunchFunction launch;
    const char* demo;
    const char* dir;
};
const Game kGames[] = {{"Quake", LaunchQuake, "C:\\Demos\\a.dem", "C:\\Quake"},
                       {"Quake II", LaunchQuake2, "C:\\Demos\\a.dm2", "C:\\Quake2"},
                       {"Hexen II", LaunchHexen2, "C:\\Demos\\a.dem", "C:\\Hexen2"}};

// A second run for an installation another run is playing in is refused with nothing staged;
// the first run's files stay as they are and its clean-up restores the player's own.
TEST(RunSafety, ASecondRunForTheSameInstallationIsRefused) {
    for (const Game& g : kGames) {
        SCOPED_TRACE(g.name);
        Installations t;
        const Files before = t.disk();
        t.start.Command1 = g.demo;
        Files duringFirst, afterSecond;
        std::string refusal;
        t.p.onWait = [&](const test::StartedProcess&) {
            duringFirst = t.disk();
            try {
                StagedFiles staged(t.p, g.dir);
                ADD_FAILURE() << "the lock was free";
            } catch (const LaunchRefused& e) {
                refusal = e.what();
            }
            afterSecond = t.disk();
        };
        EXPECT_THROW(g.launch(t.start), ProgramEnded);
        EXPECT_EQ(refusal, "Tavorin is already playing a demo in "s + g.dir +
                               ". Close the game, then try again.");
        EXPECT_EQ(afterSecond, duringFirst);
        EXPECT_EQ(t.disk(), before);
        EXPECT_TRUE(t.p.heldLocks.empty());
    }
}

// The recovery of leftovers never touches an installation whose run still holds its lock.
TEST(RunSafety, RecoverySkipsARunThatStillPlays) {
    Installations t;
    t.start.Command1 = "C:\\Demos\\a.dem";
    Files during, afterRecovery;
    t.p.onWait = [&](const test::StartedProcess&) {
        during = t.disk();
        RecoverInterruptedRuns(t.p);
        afterRecovery = t.disk();
    };
    EXPECT_THROW(LaunchHexen2(t.start), ProgramEnded);
    EXPECT_EQ(afterRecovery, during);
    EXPECT_EQ(during.at("c:\\hexen2\\data1\\hexen.bak"), "// the player's own\r\n");
}

// A run killed during play: the next start removes what it staged and puts the player's files
// back; a file the player has put in the place of one of ours since stays.
TEST(RunSafety, ARunKilledDuringPlayIsUndoneAtTheNextStart) {
    for (const Game& g : kGames) {
        for (bool replacedByUser : {false, true}) {
            SCOPED_TRACE(g.name + std::string(replacedByUser ? ", demo replaced" : ""));
            Installations t;
            const Files before = t.disk();
            t.start.Command1 = g.demo;
            std::shared_ptr<const FakePlatform::DiskImage> killedAt;
            t.p.onWait = [&](const test::StartedProcess&) { killedAt = t.p.image(); };
            EXPECT_THROW(g.launch(t.start), ProgramEnded);
            t.p.restore(*killedAt);  // the disk as the killed run left it
            ASSERT_NE(t.disk(), before);
            ASSERT_FALSE(t.p.listFiles("C:\\Tavorin", "*.journal").empty());
            std::string userDemo;
            for (const auto& [path, content] : t.disk())
                if (path.find("tempdemo") != std::string::npos) userDemo = path;
            if (replacedByUser) t.p.addFile(userDemo, "the player's own now");

            t.p.commandLineText = "";
            EXPECT_NO_THROW(t.start.Form_Load());
            Files expected = before;
            if (replacedByUser) expected[userDemo] = "the player's own now";
            EXPECT_EQ(t.disk(), expected);
            EXPECT_TRUE(t.p.listFiles("C:\\Tavorin", "*.journal").empty());
        }
    }
}

// A step that cannot be undone now (the game still holds the file) stays for the next start.
TEST(RunSafety, AStepThatCannotBeUndoneYetIsTriedAgainLater) {
    Installations t;
    const Files before = t.disk();
    t.start.Command1 = "C:\\Demos\\a.dm2";
    std::shared_ptr<const FakePlatform::DiskImage> killedAt;
    t.p.onWait = [&](const test::StartedProcess&) { killedAt = t.p.image(); };
    EXPECT_THROW(LaunchQuake2(t.start), ProgramEnded);
    t.p.restore(*killedAt);
    t.p.failOn("deleteFile", "tempdemo", err::FileInUse);
    RecoverInterruptedRuns(t.p);
    EXPECT_TRUE(t.p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
    EXPECT_FALSE(t.p.exists("C:\\Quake2\\baseq2\\dm2_play.cfg"));
    RecoverInterruptedRuns(t.p);
    EXPECT_EQ(t.disk(), before);
    EXPECT_TRUE(t.p.listFiles("C:\\Tavorin", "*.journal").empty());
}

// A copy that fails half-way leaves nothing behind (no empty pak, demo or script), and the
// report still gets the copy's own error.
TEST(RunSafety, AFailedCopyLeavesNoPartOfItself) {
    struct Case {
        const Game& game;
        const char* failing;
    };
    const Case cases[] = {{kGames[0], "tr-file1"}, {kGames[0], "a.dem"}, {kGames[0], "dem-cfg"},
                          {kGames[1], "a.dm2"},    {kGames[2], "tr-file2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.name + std::string(" ") + c.failing);
        Installations t;
        const Files before = t.disk();
        t.start.Command1 = c.game.demo;
        t.p.partialCopyBytes = 3;
        t.p.failOn("copyFile", c.failing, err::DiskFull);
        try {
            c.game.launch(t.start);
            ADD_FAILURE();
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), err::DiskFull);
        }
        EXPECT_EQ(t.disk(), before);
        EXPECT_TRUE(t.p.listFiles("C:\\Tavorin", "*.journal").empty());
    }
}

// Journals are written before each step: one that cannot be written stops the launch.
TEST(RunSafety, NoStepIsTakenUnlessTheJournalHoldsIt) {
    Installations t;
    const Files before = t.disk();
    t.start.Command1 = "C:\\Demos\\a.dm2";
    t.p.failOn("writeFileDurably", "journal", err::DiskFull);
    EXPECT_THROW(LaunchQuake2(t.start), PlatformError);
    EXPECT_EQ(t.disk(), before);
}

TEST(RunJournalText, EveryPathAndSignatureReadsBack) {
    const std::vector<JournalStep> steps{
        {JournalStep::Kind::File, "C:\\A b\\tempdemo.dem", {}, FileSignature{12, 0xfedcba9876543210}},
        {JournalStep::Kind::File, "/odd/\t%\r\nname", {}, std::nullopt},
        {JournalStep::Kind::Rename, "C:\\H\\hexen.bak", "C:\\H\\HEXEN.RC", std::nullopt},
        {JournalStep::Kind::Folder, "/tmp/tavorin-a\tb%", {}, std::nullopt},
    };
    std::string folder;
    const auto back = ParseJournal(JournalText("C:\\Games\\Quake", steps), &folder);
    EXPECT_EQ(folder, "C:\\Games\\Quake");
    ASSERT_EQ(back.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(back[i].kind, steps[i].kind);
        EXPECT_EQ(back[i].path, steps[i].path);
        EXPECT_EQ(back[i].original, steps[i].original);
        EXPECT_EQ(back[i].signature, steps[i].signature);
    }
    // A last line without its line end was cut off while being written: it is not a step.
    const std::string text = JournalText("C:\\Q", steps);
    EXPECT_EQ(ParseJournal(text.substr(0, text.size() - 1)).size(), steps.size() - 1);
    EXPECT_TRUE(ParseJournal("something else\nfile\t-\t-\tC:\\x\n").empty());
}

}  // namespace
}  // namespace tavorin
