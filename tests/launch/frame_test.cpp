// The launch frame: configuration check, the not-configured hand-over, entering the game folder,
// running the game, the plain-folder-name test and the owner of staged files.
#include "launch/frame.h"

#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

using Splash = test::NullSplash;

// Fixture with a fake platform, a splash that only counts, and a Tavorin built on both with
// default settings. The tests read the fake's messages, started, waited, log and pauses
// afterwards.
class Frame : public ::testing::Test {
protected:
    FakePlatform p;
    Splash view;
    Tavorin start{p, view, {}};
};

TEST_F(Frame, NotConfiguredShowsTheLaunchersMessageAndStartsAFreshCopy) {
    // The restart needs the program's own executable to exist in the fake.
    p.addFile("C:\\Tavorin\\tavorin.exe");
    for (const LaunchCheck& check : launchChecks()) {
        p.messages.clear();
        p.started.clear();
        // Each unconfigured type shows its one message and starts a new copy of the program
        // without waiting for it. It then ends this run by throwing ProgramEnded.
        EXPECT_THROW(CheckConfigured(start, check.demoType), ProgramEnded) << check.demoType;
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].text, check.message);
        EXPECT_EQ(p.messages[0].kind, MessageKind::Ok);
        ASSERT_EQ(p.started.size(), 1u);
        EXPECT_EQ(p.started[0].commandLine, "C:\\Tavorin\\tavorin.exe");
        EXPECT_TRUE(p.waited.empty());
    }
    // The splash is hidden once per check, and the dispatch table has 11 entries.
    EXPECT_EQ(view.hidden, 11);
    EXPECT_TRUE(p.log.empty());  // nothing copied
}

TEST_F(Frame, MessagesAndRecordsFollowTheDispatchTable) {
    const auto& checks = launchChecks();
    ASSERT_EQ(checks.size(), 11u);
    // Entries are reached by index, so these checks pin the table's order. CIN reuses the Q2
    // record and the message of entry 4.
    EXPECT_EQ(checks[2].record, QW24);
    EXPECT_EQ(checks[6].demoType, "CIN");
    EXPECT_EQ(checks[6].record, Q2);
    EXPECT_STREQ(checks[6].message, checks[4].message);
    EXPECT_STREQ(checks[2].message,
                 "You have not set all options for QuakeWorld demos yet. Please do so now.");
    EXPECT_STREQ(checks[5].message,
                 "You have not set any options for Quake 3: Arena demos yet. Please do so now.");
}

TEST_F(Frame, ConfiguredRecordPassesEvenWithoutAnExecutable) {
    // Setting only the folder is enough for CheckConfigured to return that record without showing
    // any message.
    start.rec(Q2).Dir = "C:\\Quake2";
    EXPECT_EQ(&CheckConfigured(start, "CIN"), &start.rec(Q2));
    EXPECT_TRUE(p.messages.empty());
}

TEST_F(Frame, FailingRestartGoesToTheCaller) {
    // No tavorin.exe in the program folder: the error report follows the message.
    EXPECT_THROW(CheckConfigured(start, "KP"), PlatformError);
    EXPECT_EQ(p.messages.size(), 1u);
}

TEST_F(Frame, EntersDriveThenFolderAndWaitsForTheGame) {
    p.addFolder("D:\\Games\\Quake2");
    p.addFile("D:\\Games\\Quake2\\q2.exe");
    // The fake logs the drive change before the folder change. The game is started in that folder
    // and waited on by its id.
    EnterGameFolder(p, "D:\\Games\\Quake2");
    RunGameAndWait(p, "q2.exe +exec x.cfg");
    EXPECT_EQ(p.log, (std::vector<std::string>{"drive D", "cd D:\\Games\\Quake2"}));
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0].folder, "D:\\Games\\Quake2");
    EXPECT_EQ(p.waited, std::vector<ProcessId>{p.started[0].id});
    // A folder the fake doesn't hold throws PlatformError, and so does a command line whose
    // executable part is empty.
    EXPECT_THROW(EnterGameFolder(p, "E:\\Missing"), PlatformError);
    EXPECT_THROW(RunGameAndWait(p, " +exec x.cfg"), PlatformError);  // empty executable name
}

// Accepted cases use letters and digits, with '_', '-' or '.' inside the name. Rejected ones are
// empty, start with '-', '+' or '.', or hold a space, slash, backslash, quote, tab or non-ASCII
// byte.
TEST(PlainFolderName, AcceptsOnlyNamesSafeOnACommandLine) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"ctf", true},        {"rogue_2", true},   {"my-mod.v2", true}, {"A9", true},
        {"", false},          {"-game", false},    {"+exec", false},    {".hidden", false},
        {"..", false},        {"x +exec y", false}, {"a/b", false},     {"a\\b", false},
        {"a\"b", false},      {"caf\xc3\xa9", false}, {"a\tb", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainFolderName(c.name), c.plain) << c.name;
}

TEST(DotDot, ResolvedByNameOnlyWithBackslashes) {
    // The fake is built with a backslash or a slash as its separator, and only the backslash one
    // resolves ".." by name.
    EXPECT_TRUE(ResolvesDotDotByName(FakePlatform('\\')));
    EXPECT_FALSE(ResolvesDotDotByName(FakePlatform('/')));
}

// Two source files sit in the program folder, and one game file exists for a staging step to
// rename away.
class Staging : public ::testing::Test {
protected:
    void SetUp() override {
        p.addFile("C:\\Tavorin\\a.txt", "a");
        p.addFile("C:\\Tavorin\\b.txt", "b");
        p.addFile("C:\\Game\\base\\hexen.rc", "original");
    }
    FakePlatform p;
};

TEST_F(Staging, FailureUndoesEverythingInReverseOrder) {
    try {
        // staged lives inside the try, so its destructor runs during unwinding and undoes the
        // three steps that succeeded.
        StagedFiles staged(p, "C:\\Game");
        staged.copy("C:\\Tavorin\\a.txt", "C:\\Game\\base\\tempdemo.dem");
        staged.rename("C:\\Game\\base\\hexen.rc", "C:\\Game\\base\\hexen.bak");
        staged.copy("C:\\Tavorin\\b.txt", "C:\\Game\\base\\hexen.rc");
        // From here on a copyFile involving "missing" fails with FileNotFound.
        p.failOn("copyFile", "missing", err::FileNotFound);
        staged.copy("C:\\Tavorin\\missing", "C:\\Game\\base\\dem_play.cfg");
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), err::FileNotFound);  // the original error reaches the report
    }
    // The last three log entries are the undo, newest step first: delete the copied hexen.rc,
    // rename the backup back, then delete tempdemo.dem.
    const std::vector<std::string> tail(p.log.end() - 3, p.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "delete C:\\Game\\base\\hexen.rc",
                        "rename C:\\Game\\base\\hexen.bak -> C:\\Game\\base\\hexen.rc",
                        "delete C:\\Game\\base\\tempdemo.dem"}));
    EXPECT_EQ(p.content("C:\\Game\\base\\hexen.rc"), "original");
    EXPECT_FALSE(p.exists("C:\\Game\\base\\tempdemo.dem"));
    EXPECT_FALSE(p.exists("C:\\Game\\base\\hexen.bak"));
}

TEST_F(Staging, CleanUpRunsInTheLaunchersOrderAndLeavesNothingToUndo) {
    {
        StagedFiles staged(p, "C:\\Game");
        staged.copy("C:\\Tavorin\\a.txt", "C:\\Game\\base\\tempdemo.dem");
        staged.copy("C:\\Tavorin\\b.txt", "C:\\Game\\base\\dem_play.cfg");
        // Clearing the log leaves only cleanUp's deletions, which follow the order of the given
        // list. pending being empty means the destructor logs nothing more when the scope ends.
        p.log.clear();
        staged.cleanUp({"C:\\Game\\base\\tempdemo.dem", "C:\\Game\\base\\dem_play.cfg"});
        EXPECT_TRUE(staged.pending().empty());
    }
    EXPECT_EQ(p.log, (std::vector<std::string>{"delete C:\\Game\\base\\tempdemo.dem",
                                               "delete C:\\Game\\base\\dem_play.cfg"}));
}

TEST_F(Staging, FailedCleanUpStillRemovesTheRest) {
    try {
        StagedFiles staged(p, "C:\\Game");
        staged.copy("C:\\Tavorin\\a.txt", "C:\\Game\\base\\tempdemo.dem");
        staged.copy("C:\\Tavorin\\b.txt", "C:\\Game\\base\\dem_play.cfg");
        // One failure is armed per try, so every attempt on tempdemo.dem fails.
        for (int i = 0; i < kCleanUpTries; ++i)
            p.failOn("deleteFile", "tempdemo", err::FileInUse);  // the game still holds it
        staged.cleanUp({"C:\\Game\\base\\tempdemo.dem", "C:\\Game\\base\\dem_play.cfg"});
        FAIL();
    } catch (const LaunchRefused& e) {
        EXPECT_NE(std::string(e.what()).find("C:\\Game\\base\\tempdemo.dem"), std::string::npos);
    }
    // The file that kept failing is named in the LaunchRefused, yet the other file is still
    // deleted.
    EXPECT_FALSE(p.exists("C:\\Game\\base\\dem_play.cfg"));
    EXPECT_TRUE(p.exists("C:\\Game\\base\\tempdemo.dem"));  // left to the next start
    // There is a pause between tries and none after the last, so 3 tries would give 2 pauses.
    EXPECT_EQ(p.pauses.size(), static_cast<std::size_t>(kCleanUpTries - 1));
}

TEST_F(Staging, ReturningEarlyUndoesAndATakenNameIsNotOurs) {
    p.addFile("C:\\Game\\base\\pak1.pak", "someone else's");
    {
        StagedFiles staged(p, "C:\\Game");
        staged.copy("C:\\Tavorin\\a.txt", "C:\\Game\\base\\tempdemo.dem");
        // pak1.pak already exists and wasn't staged, so copying onto it is refused and it never
        // enters pending.
        EXPECT_THROW(staged.copy("C:\\Tavorin\\b.txt", "C:\\Game\\base\\pak1.pak"), LaunchRefused);
        EXPECT_EQ(staged.pending(), std::vector<std::string>{"C:\\Game\\base\\tempdemo.dem"});
    }
    // Leaving the scope without cleanUp undoes the pending copy, while the other file keeps its
    // content.
    EXPECT_FALSE(p.exists("C:\\Game\\base\\tempdemo.dem"));
    EXPECT_EQ(p.content("C:\\Game\\base\\pak1.pak"), "someone else's");
}

}  // namespace
}  // namespace tavorin
