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
        for (int variant : {0, 1, 2}) {
            const bool replacedByUser = variant == 1;
            // The disk numbered anew after the reboot a power cut forces: our bytes, signed, are
            // still ours, and the player's hexen.rc set aside still theirs.
            const bool renumbered = variant == 2;
            SCOPED_TRACE(g.name + std::string(replacedByUser ? ", demo replaced"
                                              : renumbered   ? ", disk renumbered"
                                                             : ""));
            Installations t;
            const Files before = t.disk();
            t.start.Command1 = g.demo;
            std::shared_ptr<const FakePlatform::DiskImage> killedAt;
            t.p.onWait = [&](const test::StartedProcess&) { killedAt = t.p.image(); };
            EXPECT_THROW(g.launch(t.start), ProgramEnded);
            t.p.restore(*killedAt);  // the disk as the killed run left it
            ASSERT_NE(t.disk(), before);
            ASSERT_FALSE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
            std::string userDemo;
            for (const auto& [path, content] : t.disk())
                if (path.find("tempdemo") != std::string::npos) userDemo = path;
            if (replacedByUser) t.p.addFile(userDemo, "the player's own now");
            if (renumbered) t.p.volumeNumber = 2;

            t.p.commandLineText = "";
            EXPECT_NO_THROW(t.start.Form_Load());
            Files expected = before;
            if (replacedByUser) expected[userDemo] = "the player's own now";
            EXPECT_EQ(t.disk(), expected);
            EXPECT_TRUE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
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
    EXPECT_TRUE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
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
        EXPECT_TRUE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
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

TEST(RunJournalText, EveryPathSignatureAndFolderReadsBack) {
    JournalRecord record;
    record.folder = "C:\\Games\\Quake";
    record.also = {"C:\\QW\\client\t%"};
    record.steps = {
        {JournalStep::Kind::File, "C:\\A b\\tempdemo.dem", {}, FileSignature{12, 0xfedcba9876543210},
         FileIdentity{7, 0xffffffffffffffff}},
        {JournalStep::Kind::File, "/odd/\t%\r\nname", {}, std::nullopt, std::nullopt},
        {JournalStep::Kind::Rename, "C:\\H\\hexen.bak", "C:\\H\\HEXEN.RC", std::nullopt,
         FileIdentity{1, 2}},
        {JournalStep::Kind::Rename, "C:\\H\\hexen.bak", "C:\\H\\hexen.rc", FileSignature{9, 0x1234},
         FileIdentity{3, 4}},
        {JournalStep::Kind::Folder, "/tmp/tavorin-a\tb%", {}, std::nullopt, std::nullopt},
    };
    const auto back = ParseJournal(JournalText(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->folder, record.folder);
    EXPECT_EQ(back->also, record.also);
    EXPECT_FALSE(back->privateFolder);
    ASSERT_EQ(back->steps.size(), record.steps.size());
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
        EXPECT_EQ(back->steps[i].kind, record.steps[i].kind);
        EXPECT_EQ(back->steps[i].path, record.steps[i].path);
        EXPECT_EQ(back->steps[i].original, record.steps[i].original);
        EXPECT_EQ(back->steps[i].signature, record.steps[i].signature);
        EXPECT_EQ(back->steps[i].identity, record.steps[i].identity);
    }
    // An older version's journal still reads.
    const auto old = ParseJournal(
        "Tavorin run journal 1\ninstallation\tC:\\Q\nfile\t-\t-\tC:\\Q\\id1\\tempdemo.dem\n"
        "rename\tC:\\H\\hexen.rc\tC:\\H\\hexen.bak\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->steps.size(), 2u);
    // Anything not read whole is not read at all: nothing in it is obeyed.
    const std::string text = JournalText(record);
    for (const std::string& bad :
         {std::string(), text.substr(0, text.size() - 1), std::string("Tavorin run journal 2\n"),
          "Tavorin run journal 3\n" + text.substr(text.find('\n') + 1), text + "file\tsomething\n",
          std::string("something else\nfile\t-\t-\tC:\\x\n"), std::string("\0\0\0\0", 4)})
        EXPECT_FALSE(ParseJournal(bad)) << bad;
}

// What a journal may touch: staged names inside its folders, or its own private folder.
TEST(RunJournalRule, OnlyStagedNamesInsideTheJournalsFolders) {
    JournalRecord r;
    r.folder = "C:\\Quake";
    r.also = {"C:\\QW"};
    const auto file = [](const char* path) {
        return JournalStep{JournalStep::Kind::File, path, {}, std::nullopt, std::nullopt};
    };
    for (const char* ours : {"C:\\Quake\\id1\\tempdemo.dem", "C:\\quake\\ID1\\DEM_PLAY.CFG",
                             "C:\\Quake\\rogue\\pak3.pak", "C:\\QW\\id1\\tempdemo.qwd",
                             "C:\\Quake\\data1\\hexen.rc", "C:\\Quake\\baseq3\\demos\\tempdemo.dm_68"})
        EXPECT_TRUE(StepIsInItsFolders(r, file(ours), '\\')) << ours;
    for (const char* not_ours :
         {"C:\\Users\\me\\thesis.doc", "C:\\Quake\\id1\\config.cfg", "C:\\Quake\\id1\\pak10.pak",
          "C:\\Quake\\id1\\..\\..\\Windows\\tempdemo.dem", "C:\\Quake2\\baseq2\\tempdemo.dm2",
          "C:\\Quake", "C:\\Quake\\tempdemo.dem\\..\\pak0x.pak"})
        EXPECT_FALSE(StepIsInItsFolders(r, file(not_ours), '\\')) << not_ours;
    EXPECT_TRUE(StepIsInItsFolders(
        r, {JournalStep::Kind::Rename, "C:\\Quake\\data1\\hexen.bak", "C:\\Quake\\data1\\HEXEN.RC", {}, {}},
        '\\'));
    EXPECT_FALSE(StepIsInItsFolders(
        r, {JournalStep::Kind::Rename, "C:\\Quake\\data1\\hexen.bak", "C:\\Users\\me\\hexen.rc", {}, {}},
        '\\'));
    EXPECT_FALSE(StepIsInItsFolders(r, {JournalStep::Kind::Folder, "C:\\Quake", {}, {}, {}}, '\\'));
    // An installation folder set with a trailing separator.
    JournalRecord trailing;
    trailing.folder = "/games/quake/";
    EXPECT_TRUE(StepIsInItsFolders(trailing, file("/games/quake//id1/tempdemo.dem"), '/'));
    EXPECT_FALSE(StepIsInItsFolders(trailing, file("/games/quake//../tempdemo.dem"), '/'));
    JournalRecord mine;
    mine.folder = "/tmp/tavorin-x";
    mine.privateFolder = true;
    EXPECT_TRUE(StepIsInItsFolders(mine, {JournalStep::Kind::Folder, "/tmp/tavorin-x", {}, {}, {}}, '/'));
    EXPECT_TRUE(StepIsInItsFolders(mine, file("/tmp/tavorin-x/duel.dm2"), '/'));
    EXPECT_FALSE(StepIsInItsFolders(mine, file("/tmp/tavorin-x/a/duel.dm2"), '/'));
    EXPECT_FALSE(StepIsInItsFolders(mine, file("/home/me/duel.dm2"), '/'));
}

// A power cut during play: what did not reach the disk is lost, the player then puts their own
// hexen.rc back by hand, and the next start keeps it.
TEST(RunSafety, APowerCutLosesNoFileOfThePlayers) {
    Installations t;
    t.p.soonWritesLost = true;
    t.start.Command1 = "C:\\Demos\\a.dem";
    std::shared_ptr<const FakePlatform::DiskImage> cutAt;
    t.p.onWait = [&](const test::StartedProcess&) {
        t.p.powerCut();
        cutAt = t.p.image();
    };
    EXPECT_THROW(LaunchHexen2(t.start), ProgramEnded);
    t.p.restore(*cutAt);
    const std::string rc = "C:\\Hexen2\\data1\\hexen.rc", bak = "C:\\Hexen2\\data1\\hexen.bak";
    ASSERT_EQ(t.p.content(rc), "// our hexen.rc\r\n");
    // By hand: ours goes, the saved copy comes back in its place.
    t.p.deleteFile(rc);
    t.p.addFile(rc, t.p.content(bak));
    t.p.deleteFile(bak);
    t.p.addFile(rc + ".mine", "edited since");  // and a file of the player's beside it

    RecoverInterruptedRuns(t.p);
    EXPECT_EQ(t.p.content(rc), "// the player's own\r\n");
    EXPECT_FALSE(t.p.exists("C:\\Hexen2\\data1\\tempdemo.dem"));
    EXPECT_FALSE(t.p.exists("C:\\Hexen2\\data1\\dem_play.cfg"));
    EXPECT_TRUE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
}

// The player's own hexen.rc gets its name back at the next start when our copy could not be
// deleted at first (the game or a scanner still held it).
TEST(RunSafety, ARenameBackWaitsForTheFileInItsPlace) {
    Installations t;
    const Files before = t.disk();
    t.start.Command1 = "C:\\Demos\\a.dem";
    std::shared_ptr<const FakePlatform::DiskImage> killedAt;
    t.p.onWait = [&](const test::StartedProcess&) { killedAt = t.p.image(); };
    EXPECT_THROW(LaunchHexen2(t.start), ProgramEnded);
    t.p.restore(*killedAt);
    t.p.failOn("deleteFile", "hexen.rc", err::FileInUse);
    RecoverInterruptedRuns(t.p);
    EXPECT_EQ(t.p.content("C:\\Hexen2\\data1\\hexen.rc"), "// our hexen.rc\r\n");
    EXPECT_EQ(t.p.content("C:\\Hexen2\\data1\\hexen.bak"), "// the player's own\r\n");
    RecoverInterruptedRuns(t.p);
    EXPECT_EQ(t.disk(), before);
    EXPECT_TRUE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());

    // The same within the run: its own clean-up fails once, the next start finishes it.
    Installations u;
    const Files original = u.disk();
    u.start.Command1 = "C:\\Demos\\a.dem";
    for (int i = 0; i < kCleanUpTries; ++i) u.p.failOn("deleteFile", "hexen.rc", err::FileInUse);
    EXPECT_THROW(LaunchHexen2(u.start), LaunchRefused);
    EXPECT_TRUE(u.p.exists("C:\\Hexen2\\data1\\hexen.bak"));
    RecoverInterruptedRuns(u.p);
    EXPECT_EQ(u.disk(), original);
}

// A journal is obeyed only where it is sure to be ours: one that cannot be read is set aside
// whole, and steps naming anything but a staged name inside the journal's folders are left
// alone; either way the journal is kept (.bad) and named once.
TEST(RunSafety, AJournalIsObeyedOnlyWhereItIsOurs) {
    const std::string journal = "C:\\Users\\me\\AppData\\Local\\Tavorin\\tavorin-run-1.journal";
    const std::string outside =
        "Tavorin run journal 2\ninstallation\tC:\\Quake\n"
        "file\t-\t-\t-\tC:\\Quake\\id1\\tempdemo.dem\n"
        "file\t-\t-\t-\tC:\\Users\\me\\thesis.doc\n"
        "file\t-\t-\t-\tC:\\Quake\\id1\\config.cfg\n"
        "rename\t-\tC:\\Users\\me\\hexen.rc\tC:\\Quake\\id1\\hexen.bak\n";
    struct Case {
        const char* name;
        std::string text;
        bool stagedDemoGoes;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"damaged", "Tavorin run journal 2\ninstallation\tC:\\Quake\nfile\t-\t-\t-\tC:\\Qu", false},
        {"newer", "Tavorin run journal 9\ninstallation\tC:\\Quake\n", false},
        {"outside its folders", outside, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform p;
        p.addFile("C:\\Quake\\id1\\tempdemo.dem", "staged");
        p.addFile("C:\\Users\\me\\thesis.doc", "mine");
        p.addFile("C:\\Quake\\id1\\config.cfg", "mine");
        p.addFile("C:\\Quake\\id1\\hexen.bak", "mine");
        p.addFile(journal, c.text);
        RecoverInterruptedRuns(p);
        EXPECT_EQ(p.exists("C:\\Quake\\id1\\tempdemo.dem"), !c.stagedDemoGoes);
        EXPECT_EQ(p.content("C:\\Users\\me\\thesis.doc"), "mine");
        EXPECT_EQ(p.content("C:\\Quake\\id1\\config.cfg"), "mine");
        EXPECT_EQ(p.content("C:\\Quake\\id1\\hexen.bak"), "mine");
        EXPECT_FALSE(p.exists("C:\\Users\\me\\hexen.rc"));
        EXPECT_FALSE(p.exists(journal));
        EXPECT_EQ(p.content(journal + ".bad"), c.text);
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_NE(p.messages[0].text.find(journal + ".bad"), std::string::npos);
        RecoverInterruptedRuns(p);
        EXPECT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.content(journal + ".bad"), c.text);
    }
}

// Run state lives in the per-user state folder: a program folder and a settings folder nobody can
// write in stop no demo.
TEST(RunSafety, AReadOnlyProgramOrSettingsFolderStopsNoDemo) {
    for (bool separateSettings : {false, true}) {
        SCOPED_TRACE(separateSettings ? "settings folder" : "program folder");
        Installations t;
        const Files before = t.disk();
        if (separateSettings) {
            t.p.settingsFolderPath = "C:\\Users\\me\\Tavorin";
            t.p.addFile("C:\\Users\\me\\Tavorin\\tavorin.ini", "[Quake2]\r\n");
        }
        t.p.readOnlyFolders = {"C:\\Tavorin", "C:\\Users\\me\\Tavorin"};
        t.start.Command1 = "C:\\Demos\\a.dm2";
        EXPECT_THROW(LaunchQuake2(t.start), ProgramEnded);
        ASSERT_EQ(t.p.started.size(), 1u);
        EXPECT_TRUE(t.p.messages.empty());
        Files after = t.disk();
        after.erase("c:\\users\\me\\tavorin\\tavorin.ini");
        EXPECT_EQ(after, before);
    }
}

// A real start finds a lock that another process only looks at (tavorin-info) and waits for it a
// moment; a lock held by a run that plays is refused after about half a second.
TEST(RunSafety, AStartWaitsBrieflyForALockThatIsOnlyLookedAt) {
    Installations t;
    {
        StagedFiles probe(t.p, "C:\\Quake");  // to learn the lock's name
    }
    EXPECT_TRUE(t.p.heldLocks.empty());
    FakePlatform other;
    auto looked = RunJournal::Open(other, "C:\\Quake");
    ASSERT_TRUE(looked);
    t.p.heldLocks = other.heldLocks;
    int pausesLeft = 2;
    t.p.onPause = [&] {
        if (--pausesLeft == 0) t.p.heldLocks.clear();  // the look ends
    };
    EXPECT_NO_THROW(StagedFiles staged(t.p, "C:\\Quake"));
    EXPECT_EQ(t.p.pauses.size(), 2u);

    t.p.pauses.clear();
    t.p.onPause = nullptr;
    t.p.heldLocks = other.heldLocks;
    EXPECT_THROW(StagedFiles staged(t.p, "C:\\Quake"), LaunchRefused);
    unsigned waited = 0;
    for (unsigned ms : t.p.pauses) waited += ms;
    EXPECT_GE(waited, 400u);
    EXPECT_LE(waited, 600u);
}

// A record of an earlier run that is there but cannot be read now is kept whole: the launch stops
// with a message naming it, and the next one, when it reads, recovers it.
TEST(RunSafety, ARecordThatCannotBeReadNowIsNeverReplaced) {
    Installations t;
    std::string journal;
    {
        StagedFiles probe(t.p, "C:\\Quake");
        journal = *t.p.heldLocks.begin();
    }
    journal = journal.substr(0, journal.size() - 5) + ".journal";
    if (!t.p.exists(journal)) t.p.addFile(journal, "an earlier run's record");
    const std::string before = t.p.content(journal);
    t.p.failOn("openBinary", ".journal", err::FileInUse);
    try {
        StagedFiles staged(t.p, "C:\\Quake");
        ADD_FAILURE() << "staged";
    } catch (const LaunchRefused& e) {
        EXPECT_NE(std::string(e.what()).find("it cannot read "), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.p.content(journal), before);
    EXPECT_NO_THROW(StagedFiles staged(t.p, "C:\\Quake"));
}

// A staged file the game still holds when it ends is tried again for a while; one that stays is
// named, and its step waits in the journal for the next start.
TEST(RunSafety, ACleanUpThatFailsIsTriedAgainThenNamed) {
    for (int failures : {3, kCleanUpTries}) {
        SCOPED_TRACE(failures);
        Installations t;
        t.start.Command1 = "C:\\Demos\\a.dm2";
        for (int i = 0; i < failures; ++i) t.p.failOn("deleteFile", "tempdemo.dm2", err::FileInUse);
        if (failures < kCleanUpTries) {
            EXPECT_THROW(LaunchQuake2(t.start), ProgramEnded);
            EXPECT_FALSE(t.p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
            continue;
        }
        try {
            LaunchQuake2(t.start);
            ADD_FAILURE() << "no message";
        } catch (const LaunchRefused& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Tavorin could not remove C:\\Quake2\\baseq2\\tempdemo.dm2 after the "
                      "game (File in use). It tries again when it next starts; you may also "
                      "delete the file yourself.");
        }
        EXPECT_TRUE(t.p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
        EXPECT_FALSE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
    }
}

// A state folder that cannot be made (a home the player cannot write) is named, with its cause,
// and nothing is staged: no advice to reinstall.
TEST(RunSafety, AStateFolderThatCannotBeMadeIsNamed) {
    Installations t;
    t.p.failOn("stateFolder", "", err::AccessDenied);
    try {
        StagedFiles staged(t.p, "C:\\Quake");
        ADD_FAILURE() << "staged";
    } catch (const LaunchRefused& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Tavorin cannot play this demo: it cannot make the folder " +
                      t.p.stateFolder(false) +
                      " (Access denied), where it records what it places in game folders.\rPlease "
                      "make sure you can write to your home folder, then try again.");
    }
    EXPECT_TRUE(t.p.heldLocks.empty());
}

// A per-user folder that is the installation itself under another spelling (ezQuake installed in
// ~/.ezquake; a trailing separator, another letter case) is held already: no false "already
// playing". Another folder still takes a lock of its own.
TEST(RunSafety, TheSameFolderUnderAnotherSpellingIsLockedOnce) {
    Installations t;
    StagedFiles staged(t.p, "C:\\Games\\EzQuake");
    EXPECT_NO_THROW(staged.lockAlso("c:\\games\\ezquake\\"));
    EXPECT_EQ(t.p.heldLocks.size(), 1u);
    EXPECT_NO_THROW(staged.lockAlso("C:\\Users\\u\\Documents\\ezQuake"));
    EXPECT_NO_THROW(staged.lockAlso("C:\\Users\\u\\Documents\\EZQUAKE\\"));
    EXPECT_EQ(t.p.heldLocks.size(), 2u);
}

// Journals beside the settings file (older versions kept them there) are recovered once, from
// the state folder, and the old lock files go.
TEST(RunSafety, JournalsOfOlderVersionsAreMovedAndRecovered) {
    Installations t;
    t.p.addFile("C:\\Quake2\\baseq2\\tempdemo.dm2", "staged");
    t.p.addFile("C:\\Tavorin\\tavorin-run-0123456789abcdef.journal",
                "Tavorin run journal 1\ninstallation\tC:\\Quake2\n"
                "file\t-\t-\tC:\\Quake2\\baseq2\\tempdemo.dm2\n");
    t.p.addFile("C:\\Tavorin\\tavorin-run-0123456789abcdef.lock");
    t.p.addFile("C:\\Tavorin\\tavorin-run-fedcba9876543210.lock");
    RecoverInterruptedRuns(t.p);
    EXPECT_FALSE(t.p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
    EXPECT_TRUE(t.p.listFiles("C:\\Tavorin", "tavorin-run-*").empty());
    EXPECT_TRUE(t.p.listFiles(t.p.stateFolderPath, "*.journal").empty());
    EXPECT_TRUE(t.p.messages.empty());
}

// An old journal that cannot be deleted once moved is never obeyed again: a file the player has
// put at the staged name since stays.
TEST(RunSafety, AnOldJournalIsMovedOnceEvenWhenItCannotBeDeleted) {
    Installations t;
    t.p.addFile("C:\\Quake2\\baseq2\\tempdemo.dm2", "staged");
    const std::string old = "C:\\Tavorin\\tavorin-run-0123456789abcdef.journal";
    t.p.addFile(old, "Tavorin run journal 1\ninstallation\tC:\\Quake2\n"
                     "file\t-\t-\tC:\\Quake2\\baseq2\\tempdemo.dm2\n");
    t.p.failOn("deleteFile", "tavorin-run-0123456789abcdef.journal", err::AccessDenied);
    RecoverInterruptedRuns(t.p);
    EXPECT_FALSE(t.p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
    ASSERT_TRUE(t.p.exists(old));  // its delete failed
    t.p.addFile("C:\\Quake2\\baseq2\\tempdemo.dm2", "the player's own");
    RecoverInterruptedRuns(t.p);
    EXPECT_EQ(t.p.content("C:\\Quake2\\baseq2\\tempdemo.dm2"), "the player's own");
    EXPECT_FALSE(t.p.exists(old));  // deleted at the second try
}

}  // namespace
}  // namespace tavorin
