// Start-up, the command line and the dispatch to one launcher.
#include "core/tavorin.h"
#include "core/version.h"
#include "support/fake_platform.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

// Each call is recorded as a string, so tests can check the order: loading gives "topmost" and
// then "timer 1000", and any path that shows a message or the options window should end with
// "hide".
struct FakeSplash : SplashView {
    std::vector<std::string> calls;
    void makeTopmost() override { calls.push_back("topmost"); }
    void hide() override { calls.push_back("hide"); }
    void startTimer(int ms) override { calls.push_back("timer " + std::to_string(ms)); }
    void stopTimer() override { calls.push_back("stop"); }
};

// Stands in for the mod-folder dialog. An empty pick ends the program through the fake platform;
// the cancel test shows that nothing after Form_Load's call then runs. Otherwise the pick becomes
// GameDir.
struct FakeChooser : ModChooser {
    std::string pick;  // empty: the user cancels
    int shown = 0;
    // This must be set before showModal runs, because a cancel ends the program through it; SetUp
    // points it at the fixture's fake.
    Platform* platform = nullptr;
    void showModal(Tavorin& start) override {
        ++shown;
        if (pick.empty()) platform->endProgram();
        start.GameDir = pick;
    }
};

// Records load and show, so tests can tell that start-up only loads the window and that it is
// shown only when there is no demo.
struct FakeOptions : OptionsWindow {
    std::vector<std::string> calls;
    void load() override { calls.push_back("load"); }
    void showModeless() override { calls.push_back("show"); }
};

// The table rows hold the recordLaunch functions, which capture nothing, so the log and the action
// they share live at namespace scope. SetUp clears them and TearDown resets the action.
std::vector<std::string> launched;
std::function<void(Tavorin&)> launchAction;

// Logs the name at index I, then runs launchAction. For example, recordLaunch<4> logs
// "LaunchQuake2". The index must match the row the function is placed in.
template <int I>
void recordLaunch(Tavorin& start) {
    static constexpr const char* names[] = {"LaunchQuake", "LaunchHexen2", "LaunchQuakeWorld",
                                            "LaunchHexenWorld", "LaunchQuake2", "LaunchQuake3",
                                            "LaunchCinematic", "LaunchSin", "LaunchHalfLife",
                                            "LaunchHeretic2", "LaunchKingpin"};
    launched.push_back(names[I]);
    if (launchAction) launchAction(start);
}

// The rows are in the same order as recordLaunch's names, so each row logs its own launcher name
// when Tavorin dispatches to it.
const std::array<LauncherRow, 11> kRecording{{
    {"Q1", "LaunchQuake", recordLaunch<0>},       {"H2", "LaunchHexen2", recordLaunch<1>},
    {"QW", "LaunchQuakeWorld", recordLaunch<2>},  {"HW", "LaunchHexenWorld", recordLaunch<3>},
    {"Q2", "LaunchQuake2", recordLaunch<4>},      {"Q3", "LaunchQuake3", recordLaunch<5>},
    {"CIN", "LaunchCinematic", recordLaunch<6>},  {"SIN", "LaunchSin", recordLaunch<7>},
    {"HL", "LaunchHalfLife", recordLaunch<8>},    {"HER2", "LaunchHeretic2", recordLaunch<9>},
    {"KP", "LaunchKingpin", recordLaunch<10>},
}};

// The fakes are declared before start, so they exist when Tavorin is built with references to p
// and splash.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        launched.clear();
        // By default a launcher ends the program as a real one would. ALauncherThatReturns clears
        // this to see what Tavorin does on its own.
        launchAction = [](Tavorin& s) { s.platform().endProgram(); };  // launchers end the program
        chooser.platform = &p;
        start.modChooser = &chooser;
        start.options = &options;
    }
    // Clearing the action stops a lambda set by one test from surviving into tests that do not use
    // this fixture.
    void TearDown() override { launchAction = nullptr; }

    // Runs the load event and, unless it ended the program, the timer.
    void run(const std::string& commandLine) {
        // Form_Load reads the command line, so it has to be set first.
        p.commandLineText = commandLine;
        // Ending the program leaves both calls by throwing ProgramEnded. Catching it lets the test
        // inspect the fakes afterwards.
        try {
            start.Form_Load();
            start.Timer1_Timer();
        } catch (const ProgramEnded&) {
        }
    }

    FakePlatform p;
    FakeSplash splash;
    FakeChooser chooser;
    FakeOptions options;
    Tavorin start{p, splash, kRecording};
};

// Only eight demos are real files. The .dm3, .cin and .hd2 cases have no file, so extension alone
// picks those launchers. The others are told apart by content: "progs/" or "models/" text,
// "HLDEMO", or the fifth byte of a .dm2.
TEST_F(Startup, EachDetectableTypeReachesItsLauncher) {
    p.addFile("C:\\d\\q1.dem", "..progs/..");
    p.addFile("C:\\d\\h2.dem", "..models/..");
    p.addFile("C:\\d\\hl.dem", "HLDEMO");
    p.addFile("C:\\d\\qw.qwd", "..progs/..");
    p.addFile("C:\\d\\hw.qwd", "..models/..");
    p.addFile("C:\\d\\q2.dm2", std::string("\0\0\0\0\x0c", 5));
    p.addFile("C:\\d\\sin.dm2", std::string("\0\0\0\0\x0d", 5));
    p.addFile("C:\\d\\kp.dm2", std::string("\0\0\0\0\x0e", 5));
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\d\\q1.dem", "LaunchQuake"},       {"C:\\d\\h2.dem", "LaunchHexen2"},
        {"C:\\d\\qw.qwd", "LaunchQuakeWorld"},  {"C:\\d\\hw.qwd", "LaunchHexenWorld"},
        {"C:\\d\\q2.dm2", "LaunchQuake2"},      {"C:\\d\\x.dm3", "LaunchQuake3"},
        {"C:\\d\\x.cin", "LaunchCinematic"},    {"C:\\d\\sin.dm2", "LaunchSin"},
        {"C:\\d\\hl.dem", "LaunchHalfLife"},    {"C:\\d\\x.hd2", "LaunchHeretic2"},
        {"C:\\d\\kp.dm2", "LaunchKingpin"},
    };
    // run appends to launched, so the log is cleared on each pass. Each path must reach exactly
    // one launcher and show no message.
    for (auto [path, launcher] : cases) {
        launched.clear();
        run(path);
        EXPECT_EQ(launched, std::vector<std::string>{launcher}) << path;
        EXPECT_TRUE(p.messages.empty()) << path;
    }
}

// Form_Load alone arms the 1000 ms timer and loads the settings. The Quake2 path splits into the
// folder "C:\Q2". Nothing is launched or asked, and the program does not end; that waits for the
// timer.
TEST_F(Startup, LoadReadsSettingsLoadsOptionsAndArmsTheTimer) {
    p.addFile("C:\\Tavorin\\tavorin.ini", "[Tavorin]\r\nQuake2=C:\\Q2\\quake2.exe\r\n");
    p.commandLineText = "C:\\d\\x.dm3";
    start.Form_Load();
    EXPECT_EQ(splash.calls, (std::vector<std::string>{"topmost", "timer 1000"}));
    EXPECT_EQ(options.calls, std::vector<std::string>{"load"});
    EXPECT_EQ(start.rec(Q2).Dir, "C:\\Q2");
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_FALSE(p.ended);
}

// An empty line and a bare "-mod " both mean NoDemo. The pick is set so that the chooser, shown
// for "-mod ", does not end the program.
TEST_F(Startup, NoDemoShowsTheOptionsWindow) {
    for (const char* line : {"", "-mod "}) {
        options.calls.clear();
        splash.calls.clear();
        chooser.pick = "ctf";
        run(line);
        EXPECT_EQ(start.DemoType, "NoDemo");
        EXPECT_EQ(options.calls, (std::vector<std::string>{"load", "show"}));
        EXPECT_EQ(splash.calls.back(), "hide");
        EXPECT_TRUE(p.messages.empty());
        EXPECT_FALSE(p.ended);
        EXPECT_TRUE(launched.empty());
    }
}

// After the five-character "-mod " prefix, the rest is the demo. GameDir "ctf" becomes " -game
// ctf", and the .dm3 ending picks Quake 3.
TEST_F(Startup, ModPrefixAsksForAFolderFirst) {
    chooser.pick = "ctf";
    run("-mod C:\\d\\x.dm3");
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_EQ(start.GameDir, "ctf");
    EXPECT_EQ(start.LoadGameDir, " -game ctf");
    EXPECT_EQ(start.Command1, "C:\\d\\x.dm3");
    EXPECT_EQ(launched, std::vector<std::string>{"LaunchQuake3"});
}

// An empty pick cancels. The program ends before the splash or the options window is touched.
TEST_F(Startup, CancelInTheModChooserEndsBeforeAnythingElse) {
    run("-mod C:\\d\\x.dm3");
    EXPECT_TRUE(p.ended);
    EXPECT_TRUE(splash.calls.empty());
    EXPECT_TRUE(options.calls.empty());
    EXPECT_TRUE(launched.empty());
}

// "-MOD" does not count as the prefix, so the whole line is the path.
TEST_F(Startup, OnlyAnExactLowerCasePrefixCounts) {
    run("-MOD C:\\d\\x.dm3");
    EXPECT_EQ(chooser.shown, 0);
    EXPECT_EQ(start.Command1, "-MOD C:\\d\\x.dm3");
    EXPECT_EQ(launched, std::vector<std::string>{"LaunchQuake3"});  // the last three characters decide

    launched.clear();
    chooser.pick = "x";
    // "-mode" still starts with "-mod", so five characters are cut and the leading blank of "
    // C:\d\y.dm3" stays.
    run("-mode C:\\d\\y.dm3");  // the first five characters go, whatever the fifth is
    EXPECT_EQ(chooser.shown, 1);
    EXPECT_EQ(start.Command1, " C:\\d\\y.dm3");
}

// With nothing after "-mod", the start-up fails with error 87. That is shown in the full report,
// whose lines are joined by lone CRs.
TEST_F(Startup, ExactlyModEndsInTheErrorReport) {
    chooser.pick = "ctf";
    run("-mod");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text,
              std::string("An unexpected error has occurred.\rError # 87: Invalid argument\r") +
                  "Try reinstalling Tavorin before emailing " + kSupportEmail + " to report this error.");
    EXPECT_EQ(splash.calls.back(), "hide");
    EXPECT_TRUE(p.ended);
}

// Any tempdemo name is ignored without a message: any extension, any case, quoted or not. Options
// are never loaded, so this check comes before that. With -mod, the chooser is shown first.
TEST_F(Startup, AStagedCopyEndsSilentlyAtStartUp) {
    for (const char* line : {"C:\\Q\\id1\\tempdemo.dem", "C:\\Q2\\baseq2\\TEMPDEMO.DM2",
                             "\"C:\\Q\\id1\\tempdemo.qwd\"", "tempdemo.xyz",
                             "C:\\Q3\\baseq3\\demos\\tempdemo.dm_68", "C:\\Q3\\TEMPDEMO.DM_73"}) {
        options.calls.clear();
        run(line);
        EXPECT_TRUE(p.ended) << line;
        EXPECT_TRUE(options.calls.empty()) << line;
        EXPECT_TRUE(p.messages.empty()) << line;
    }
    chooser.pick = "ctf";
    run("-mod C:\\Q\\id1\\tempdemo.dem");
    EXPECT_EQ(chooser.shown, 1);  // after the mod chooser
    EXPECT_TRUE(p.messages.empty());
    EXPECT_TRUE(launched.empty());
}

// Quotes are stripped only when both ends have one.
TEST_F(Startup, AQuotedPathIsTakenWithoutItsQuotes) {
    p.addFile("C:\\My Demos\\duel.dem", "progs/");
    run("\"C:\\My Demos\\duel.dem\"");
    EXPECT_EQ(start.Command1, "C:\\My Demos\\duel.dem");
    EXPECT_EQ(launched, std::vector<std::string>{"LaunchQuake"});

    launched.clear();
    chooser.pick = "ctf";
    run("-mod \"C:\\My Demos\\duel.dem\"");
    EXPECT_EQ(start.Command1, "C:\\My Demos\\duel.dem");

    // The last three characters are now em", which match no type. So the cannot-detect message
    // comes, not the missing-demo one.
    run("C:\\My Demos\\duel.dem\"");  // a quote at one end only stays
    EXPECT_EQ(start.Command1, "C:\\My Demos\\duel.dem\"");
    EXPECT_EQ(p.messages.back().text, kCannotDetect);
}

// Content that matches no type gives a single OK-kind message, hides the splash and ends the
// program.
TEST_F(Startup, AnUnrecognisedDemoShowsTheMessageAndEnds) {
    p.addFile("C:\\d\\odd.dem", "nothing to see");
    run("C:\\d\\odd.dem");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, "Cannot detect demo type. This does not appear to be a valid demo file.");
    EXPECT_EQ(p.messages[0].kind, MessageKind::Ok);
    EXPECT_EQ(splash.calls.back(), "hide");
    EXPECT_TRUE(p.ended);
    EXPECT_TRUE(launched.empty());
}

// A missing demo gives one message naming the path, without the error-report wording.
TEST_F(Startup, AMissingDemoIsNamedWithoutTheErrorReport) {
    run("C:\\d\\missing.dem");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text,
              "The demo C:\\d\\missing.dem does not exist. It may have been moved or deleted.");
    EXPECT_TRUE(p.ended);
    EXPECT_TRUE(launched.empty());
}

// A launcher's error is wrapped in the full report, which contains its number and text.
TEST_F(Startup, ALauncherFailureReachesTheTrap) {
    launchAction = [](Tavorin&) { throw PlatformError(err::AccessDenied); };
    run("C:\\d\\x.hd2");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_NE(p.messages[0].text.find("Error # 5: Access denied"), std::string::npos);
    EXPECT_TRUE(p.ended);
}

// A launcher that returns still leads to the end of the program, with no message.
TEST_F(Startup, ALauncherThatReturnsEndsTheProgramWithoutAMessage) {
    launchAction = nullptr;
    run("C:\\d\\x.dm3");
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_TRUE(p.messages.empty());
    EXPECT_TRUE(p.ended);
}

// A failure while loading shows only the bare error line. A launcher failure (above) gets the full
// report instead.
TEST_F(Startup, AStartUpFailureIsAPlainMessage) {
    struct FailingOptions : OptionsWindow {
        void load() override { throw PlatformError(err::FileNotFound); }
        void showModeless() override {}
    } failing;
    start.options = &failing;
    run("C:\\d\\x.dm3");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, "Error # 2: File not found");
    EXPECT_TRUE(p.ended);
    EXPECT_TRUE(launched.empty());
}

// Non-negative numbers get a blank after "#"; a negative number's sign takes its place.
TEST(ErrorReport, NegativeNumbersHaveNoBlank) {
    EXPECT_EQ(errorLine(-5, "x"), "Error #-5: x");
    EXPECT_EQ(errorLine(0, "x"), "Error # 0: x");
}

}  // namespace
}  // namespace tavorin
