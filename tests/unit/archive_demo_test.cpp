// Demos inside .gz files and .zip archives, from the command line to the launcher, on the fake
// platform: what the launcher gets, what the user is told, and that nothing unpacked stays.
#include "core/archive_demo.h"
#include "core/run_journal.h"
#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"
#include "support/test_paths.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <new>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;
using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
    return test::readFileBytes(std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/" + name);
}

struct FakeDemoChooser : DemoChooser {
    std::optional<std::size_t> answer;
    std::vector<std::vector<ArchiveDemo>> shown;
    std::optional<std::size_t> choose(const std::vector<ArchiveDemo>& demos) override {
        shown.push_back(demos);
        return answer;
    }
};

// What the launcher saw when it was called.
struct Launch {
    std::string type, path;
    Bytes bytes;
};
Launch* lastLaunch = nullptr;
FakePlatform* launchPlatform = nullptr;
std::function<void()> duringLaunch;

void record(Tavorin& start) {
    lastLaunch->type = start.DemoType;
    lastLaunch->path = start.Command1;
    lastLaunch->bytes = launchPlatform->bytes(start.Command1);
    if (duringLaunch) duringLaunch();
    start.platform().endProgram();
}

const std::array<LauncherRow, 3> kRecording{{
    {"Q1", "LaunchQuake", record}, {"Q2", "LaunchQuake2", record}, {"Q3", "LaunchQuake3", record}}};

class ArchiveDemos : public ::testing::Test {
protected:
    void SetUp() override {
        lastLaunch = &launch;
        launchPlatform = &p;
        start.demoChooser = &chooser;
        p.addFolder("C:\\Tavorin");  // where the run journals live
    }
    void TearDown() override { duringLaunch = nullptr; }

    // Opens the fixture as C:\Demos\<name> (or under `as`) and runs the timer to its end.
    void open(const std::string& fixtureName, const std::string& as = {}) {
        const std::string path = "C:\\Demos\\" + (as.empty() ? fixtureName : as);
        p.addFile(path, fixture(fixtureName));
        p.commandLineText = "\"" + path + "\"";
        EXPECT_THROW(start.Timer1_Timer(), ProgramEnded);
    }
    // A new scene for the next case of a table; start keeps its reference to the same platform.
    void fresh() {
        p.~FakePlatform();
        new (&p) FakePlatform();
        p.addFolder("C:\\Tavorin");
        launch = {};
    }
    // Nothing is left in the temporary folder, no journal of it, and no file is open.
    void expectNothingLeft() {
        for (const std::string& f : p.files()) EXPECT_EQ(f.find("c:\\cache\\"), std::string::npos) << f;
        EXPECT_FALSE(p.exists("C:\\Cache\\run-1"));
        EXPECT_EQ(p.listFiles(p.stateFolderPath, "*.journal"), std::vector<std::string>{});
        EXPECT_EQ(p.openFiles, 0);
    }
    std::string messages() const {
        std::string all;
        for (const auto& m : p.messages) all += m.text + "|";
        return all;
    }

    FakePlatform p;
    test::NullSplash splash;
    Tavorin start{p, splash, kRecording};
    FakeDemoChooser chooser;
    Launch launch;
};

TEST_F(ArchiveDemos, TheOneDemoOfAnArchivePlaysFromAPrivateCopy) {
    struct Case {
        const char* archive;
        const char* as;
        const char* demo;      // the fixture it holds
        const char* unpacked;  // the copy's name
        const char* type;
    };
    // The copy is named by us: an entry in a folder, or named as no file system takes it, plays.
    for (const Case& c : {Case{"duel.dm2.gz", "", "duel.dm2", "demo.dm2", "Q2"},
                          Case{"duel.dm2.gz", "Final.DM2.GZ", "duel.dm2", "demo.dm2", "Q2"},
                          Case{"one.zip", "", "e1m1.dem", "demo.dem", "Q1"},
                          Case{"stored.zip", "Match.ZIP", "match.dm_68", "demo.dm_68", "Q3"},
                          Case{"descriptor.zip", "", "duel.dm2", "demo.dm2", "Q2"},
                          Case{"in-folder.zip", "", "duel.dm2", "demo.dm2", "Q2"},
                          Case{"folder.zip", "", "e1m1.dem", "demo.dem", "Q1"},
                          Case{"dotdot.zip", "", "e1m1.dem", "demo.dem", "Q1"},
                          Case{"device.zip", "", "duel.dm2", "demo.dm2", "Q2"},
                          Case{"question.zip", "", "duel.dm2", "demo.dm2", "Q2"}}) {
        SCOPED_TRACE(std::string(c.archive) + " as " + c.as);
        fresh();
        open(c.archive, c.as);
        EXPECT_EQ(messages(), "");
        EXPECT_EQ(launch.type, c.type);
        EXPECT_EQ(launch.path, std::string("C:\\Cache\\run-1\\") + c.unpacked);
        EXPECT_EQ(launch.bytes, fixture(c.demo));
        EXPECT_TRUE(chooser.shown.empty());
        expectNothingLeft();
    }
}

TEST_F(ArchiveDemos, SeveralDemosAreOfferedAndThePickPlays) {
    chooser.answer = 1;
    open("several.zip");
    ASSERT_EQ(chooser.shown.size(), 1u);
    const auto& list = chooser.shown[0];
    ASSERT_EQ(list.size(), 3u);  // readme.txt is no demo
    EXPECT_EQ(list[0].name, "duel.dm2");
    EXPECT_EQ(list[0].size, fixture("duel.dm2").size());
    EXPECT_EQ(list[1].name, "match.dm_68");
    EXPECT_EQ(list[2].name, "e1m1.dem");
    EXPECT_EQ(launch.type, "Q3");
    EXPECT_EQ(launch.bytes, fixture("match.dm_68"));
    EXPECT_GE(splash.hidden, 1);  // out of the chooser's way
    EXPECT_EQ(splash.shownAgain, 1);  // and back while the pick unpacks
    expectNothingLeft();
}

TEST_F(ArchiveDemos, CancellingTheChooserEndsWithNothingDone) {
    open("several.zip");
    EXPECT_EQ(chooser.shown.size(), 1u);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(launch.type, "");
    for (const std::string& line : p.log) EXPECT_EQ(line.find("mkdir"), std::string::npos) << line;
    expectNothingLeft();
}

TEST_F(ArchiveDemos, WhatCannotBePlayedIsSaidAndLeavesNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"none.zip", kNoDemoInArchive},
        {"truncated.zip", archiveFaultMessage(archive::Fault::Truncated)},
        {"truncated.dem.gz", archiveFaultMessage(archive::Fault::Truncated)},
        {"corrupt.zip", archiveFaultMessage(archive::Fault::Corrupt)},
        {"corrupt.dem.gz", archiveFaultMessage(archive::Fault::Corrupt)},
        {"larger.zip", archiveFaultMessage(archive::Fault::LargerThanStated)},
        {"bomb.zip", archiveFaultMessage(archive::Fault::LargerThanStated)},
        {"trailing-dot.zip", kNoDemoInArchive},  // "duel.dm2." names no demo
        {"encrypted.zip", archiveFaultMessage(archive::Fault::Encrypted)},
        {"huge.zip", archiveFaultMessage(archive::Fault::TooLarge)},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        fresh();
        open(name);
        EXPECT_EQ(messages(), message + "|");
        EXPECT_EQ(launch.type, "");
        expectNothingLeft();
    }
    EXPECT_EQ(archiveFaultMessage(archive::Fault::Truncated),
              "Tavorin cannot play a demo from this archive: it is cut short.");
}

TEST_F(ArchiveDemos, AGzipWhoseNameIsNoDemoIsNotUnpacked) {
    open("duel.dm2.gz", "notes.txt.gz");
    EXPECT_EQ(messages(), std::string(kCannotDetect) + "|");
    EXPECT_TRUE(p.log.empty());
}

TEST_F(ArchiveDemos, FailuresAfterUnpackingStillRemoveTheCopy) {
    // The launcher fails: the error report, and the copy goes.
    duringLaunch = [] { throw PlatformError(err::AccessDenied); };
    open("one.zip");
    EXPECT_EQ(launch.type, "Q1");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_NE(p.messages[0].text.find("Error # 5: Access denied"), std::string::npos);
    expectNothingLeft();
}

TEST_F(ArchiveDemos, FailuresWhileUnpackingRemoveWhatWasMade) {
    for (const char* op : {"openBinary", "createPrivateFolder"}) {
        SCOPED_TRACE(op);
        fresh();
        p.failOn(op, std::string(op) == "openBinary" ? "run-1" : "", err::DiskFull);
        open("duel.dm2.gz");
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_NE(p.messages[0].text.find("Error # 112: Disk full"), std::string::npos);
        EXPECT_EQ(launch.type, "");
        expectNothingLeft();
    }
}

// A run killed while its game plays an unpacked demo: the next start removes the copy and the
// private folder, unless the player has put a file of their own there since; a copy that cannot
// go yet (still open) waits, folder and all, for the start after.
TEST_F(ArchiveDemos, AKilledRunsUnpackedDemoGoesAtTheNextStart) {
    enum class Then { Nothing, PlayerReplacesTheCopy, CopyStillInUse };
    for (Then then : {Then::Nothing, Then::PlayerReplacesTheCopy, Then::CopyStillInUse}) {
        SCOPED_TRACE(static_cast<int>(then));
        fresh();
        std::shared_ptr<const FakePlatform::DiskImage> killedAt;
        duringLaunch = [&] { killedAt = p.image(); };
        open("one.zip");
        ASSERT_TRUE(killedAt);
        p.restore(*killedAt);  // the disk as the killed run left it
        const std::string copy = "C:\\Cache\\run-1\\demo.dem";
        ASSERT_TRUE(p.exists(copy));
        if (then == Then::PlayerReplacesTheCopy) {
            p.deleteFile(copy);
            p.addFile(copy, "the player's own");
        }
        if (then == Then::CopyStillInUse) p.failOn("deleteFile", "demo.dem", err::FileInUse);

        p.commandLineText = "";
        EXPECT_NO_THROW(start.Form_Load());
        if (then == Then::PlayerReplacesTheCopy) {
            EXPECT_EQ(p.content(copy), "the player's own");
            EXPECT_EQ(p.listFiles(p.stateFolderPath, "*.journal"), std::vector<std::string>{});
            continue;
        }
        if (then == Then::CopyStillInUse) {
            EXPECT_TRUE(p.exists(copy));
            EXPECT_FALSE(p.listFiles(p.stateFolderPath, "*.journal").empty());
            EXPECT_NO_THROW(start.Form_Load());
        }
        expectNothingLeft();
    }
}

// The uninstaller's "--recover": what a killed run left goes, and the program ends at once
// without a window or a message.
TEST_F(ArchiveDemos, RecoverUndoesAKilledRunAndEndsSilently) {
    std::shared_ptr<const FakePlatform::DiskImage> killedAt;
    duringLaunch = [&] { killedAt = p.image(); };
    open("one.zip");
    ASSERT_TRUE(killedAt);
    p.restore(*killedAt);
    ASSERT_TRUE(p.exists("C:\\Cache\\run-1\\demo.dem"));
    p.messages.clear();
    p.commandLineText = " --recover ";
    ASSERT_TRUE(isRecoverCommand(p.commandLineText));
    EXPECT_THROW(RecoverAndEnd(p), ProgramEnded);
    EXPECT_TRUE(p.messages.empty());
    expectNothingLeft();
    for (const char* other : {"", "--recover x", "-recover", "\"--recover\"", "C:\\--recover"})
        EXPECT_FALSE(isRecoverCommand(other)) << other;
}

// The next start leaves alone the unpacked demo of a run that still plays it (its lock is held).
TEST_F(ArchiveDemos, AnUnpackedDemoInPlayIsNotRecovered) {
    bool stillThere = false;
    duringLaunch = [&] {
        RecoverInterruptedRuns(p);
        stillThere = p.bytes(launch.path) == fixture("e1m1.dem");
    };
    open("one.zip");
    EXPECT_TRUE(stillThere);
    expectNothingLeft();
}

TEST(ArchiveNames, ArchivesAndDemosByTheirEnds) {
    for (const char* yes : {"a.gz", "C:\\x\\B.ZIP", "d.dm2.Gz"}) EXPECT_TRUE(isArchivePath(yes)) << yes;
    for (const char* no : {"a.tgz", "a.zip.dem", "gz", "a.7z"}) EXPECT_FALSE(isArchivePath(no)) << no;
    for (const char* yes : {"a.dem", "a.QWD", "a.dm2", "a.cin", "a.dm3", "a.hd2", "a.dm_66", "a.DM_71"})
        EXPECT_TRUE(isDemoName(yes)) << yes;
    for (const char* no : {"a.txt", "a.dm_73", "adem", "a.dm_", "a.dem.gz"}) EXPECT_FALSE(isDemoName(no)) << no;
    const std::pair<const char*, const char*> copies[] = {
        {"duel.dm2", "demo.dm2"}, {"demos/Duel.DM2", "demo.dm2"}, {"con.dm_68", "demo.dm_68"},
        {"a?.QWD", "demo.qwd"},   {"c:\\x\\..\\e1m1.dem", "demo.dem"}};
    for (const auto& [entry, copy] : copies) EXPECT_EQ(unpackedNameOf(entry), copy) << entry;
}

}  // namespace
}  // namespace tavorin
