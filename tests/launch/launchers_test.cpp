// The Quake III: Arena, Quake II cinematic, HexenWorld and Quake II family launchers on the fake
// platform: staging order and paths, command line, clean-up, configuration check and the rollback
// of each failure.
#include "launch/launchers.h"

#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include <ostream>

#include <algorithm>
#include <functional>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

// Appends bytes one by one (a range insert trips a false bounds warning of GCC 12 at -O3).
template <typename Range>
void append(std::vector<std::uint8_t>& to, const Range& bytes) {
    // Each element is narrowed to one byte, so a std::string's chars go in as their raw byte
    // values and the source range is left as it was.
    for (auto b : bytes) to.push_back(static_cast<std::uint8_t>(b));
}
// A braced list such as {0, 0, 'q'} cannot deduce the template's Range, so this overload takes it
// as an initializer_list and forwards to the template with the type spelled out.
void append(std::vector<std::uint8_t>& to, std::initializer_list<std::uint8_t> bytes) {
    append<std::initializer_list<std::uint8_t>>(to, bytes);
}

using Splash = test::NullSplash;

// A Quake II-family demo: the server data naming gameDir, then a block holding the maximum
// clients config string.
std::vector<std::uint8_t> familyDemo(std::uint8_t code, const std::string& gameDir,
                                     const std::string& maxClients) {
    // The block opens with the code byte and fixed bytes; the byte right after the code ends up at
    // demo[5], which OnlyTheQuake2CopyIsPatched reads back to check the patch leaves it alone.
    std::vector<std::uint8_t> block{code, 34, 0, 0, 0, 1, 0, 0, 0, 0};
    // gameDir goes in zero-terminated; an empty gameDir leaves only the terminator, the demo
    // recorded in the base game that the kRows command lines assume.
    append(block, gameDir);
    block.push_back(0);
    append(block, {0, 0, 'q', '2', 'd', 'm', '1', 0});
    append(block, {0x0D, 0x1E, 0x00});
    // maxClients is zero-terminated too, and its length sets the block size: an empty gameDir with
    // "1" gives 24 bytes, "ctf" with "16" gives 10+3+1+8+3+2+1 = 28.
    append(block, maxClients);
    block.push_back(0);
    // The demo is a four-byte length, the block, then four trailing bytes left at 0xFF; for the
    // 24-byte block it is 32 bytes long.
    std::vector<std::uint8_t> demo(4 + block.size() + 4, 0xFF);
    // Only the low byte of the length is written and the other three are zeroed, so a block must
    // stay under 256 bytes for the length to be right.
    demo[0] = static_cast<std::uint8_t>(block.size());
    demo[1] = demo[2] = demo[3] = 0;
    std::copy(block.begin(), block.end(), demo.begin() + 4);
    return demo;
}

// One launcher's expectations on the fake Windows disk: where the demo is staged, which template
// becomes which script, and the exact command line the game is started with.
struct Row {
    const char* name;
    LaunchFunction run;
    Installation record;
    // The installation folder, which the launcher changes into and which the game must be started
    // in.
    const char* dir;
    const char* exe;
    const char* demoFile;     // Command1
    const char* stagedDemo;
    const char* templ;        // in the program folder
    const char* stagedScript;
    // When true the script is copied before the demo; only the HexenWorld row sets it, and the
    // staging test builds its expected log order from it.
    bool scriptFirst;
    const char* commandLine;  // for a demo recorded in the base game
};

// Both Quake3 rows use LaunchQuake3: the second shows a demo named by protocol extension (.DM_68)
// staged under that extension in lower case. The Quake II family lines hold "+game  " with two
// spaces because SetUp's demo names no game folder.
const Row kRows[] = {
    {"Quake3", LaunchQuake3, Q3, "C:\\Q3", "quake3.exe", "C:\\Demos\\a.dm3",
     "C:\\Q3\\baseq3\\demos\\tempdemo.dm3", "dm3-cfg.txt", "C:\\Q3\\baseq3\\dm3_play.cfg", false,
     "quake3.exe +set cheats 1 +exec dm3_play.cfg"},
    {"Quake3ByProtocol", LaunchQuake3, Q3, "C:\\Q3", "quake3.exe", "C:\\Demos\\a.DM_68",
     "C:\\Q3\\baseq3\\demos\\tempdemo.dm_68", "dm3-cfg.txt", "C:\\Q3\\baseq3\\dm3_play.cfg", false,
     "quake3.exe +set cheats 1 +exec dm3_play.cfg"},
    {"Cinematic", LaunchCinematic, Q2, "C:\\Quake2", "quake2.exe", "C:\\Demos\\a.cin",
     "C:\\Quake2\\baseq2\\tempdemo.cin", "cin-cfg.txt", "C:\\Quake2\\baseq2\\cin_play.cfg", false,
     "quake2.exe +exec cin_play.cfg"},
    {"HexenWorld", LaunchHexenWorld, HW, "C:\\HW", "hwcl.exe", "C:\\Demos\\a.qwd",
     "C:\\HW\\data1\\tempdemo.qwd", "qwd-cfg.txt", "C:\\HW\\data1\\qwd_play.cfg", true,
     "hwcl.exe -nojoy +exec qwd_play.cfg"},
    {"Quake2", LaunchQuake2, Q2, "C:\\Quake2", "quake2.exe", "C:\\Demos\\a.dm2",
     "C:\\Quake2\\baseq2\\tempdemo.dm2", "dm2-cfg.txt", "C:\\Quake2\\baseq2\\dm2_play.cfg", false,
     "quake2.exe +game  +exec dm2_play.cfg"},
    {"Sin", LaunchSin, SIN, "C:\\Sin", "sin.exe", "C:\\Demos\\a.dm2", "C:\\Sin\\base\\tempdemo.dm2",
     "dm2-cfg.txt", "C:\\Sin\\base\\dm2_play.cfg", false, "sin.exe +game  +exec dm2_play.cfg"},
    {"Heretic2", LaunchHeretic2, HER2, "C:\\H2R", "heretic2.exe", "C:\\Demos\\a.hd2",
     "C:\\H2R\\base\\tempdemo.hd2", "hd2-cfg.txt", "C:\\H2R\\base\\hd2_play.cfg", false,
     "heretic2.exe +set noudp 1 +set noipx 1 +game  +exec hd2_play.cfg"},
    {"Kingpin", LaunchKingpin, KP, "C:\\KP", "kingpin.exe", "C:\\Demos\\a.dm2",
     "C:\\KP\\main\\tempdemo.dm2", "dm2-cfg.txt", "C:\\KP\\main\\dm2_play.cfg", false,
     "kingpin.exe +set noudp 1 +set noipx 1 +game  +developer 1 +exec dm2_play.cfg"},
};

// Names the row in test output.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Returns the text before the last backslash; a path without one comes back whole, since rfind
// then yields npos.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

class Launch : public ::testing::TestWithParam<Row> {
protected:
    // Every template is added, not only the row's, so the launcher's own choice decides which one
    // is staged; Tavorin's executable is there for the restart in
    // NotConfiguredStagesNothingAndRestarts.
    void SetUp() override {
        const Row& r = GetParam();
        // Each template holds "script <its name>", so the staged script's text shows which
        // template was copied.
        for (const char* t : {"dm3-cfg.txt", "cin-cfg.txt", "qwd-cfg.txt", "dm2-cfg.txt",
                              "hd2-cfg.txt"})
            p.addFile(std::string("C:\\Tavorin\\") + t, std::string("script ") + t);
        p.addFile("C:\\Tavorin\\tavorin.exe");
        p.addFile(std::string(r.dir) + "\\" + r.exe);
        // The staging folders exist up front, so these launchers need create none; FamilyOnLinux
        // covers a folder that must be made.
        p.addFolder(folderOf(r.stagedDemo));
        p.addFolder(folderOf(r.stagedScript));
        // Code 12, no game folder and one client; the bytes are kept so the user's file can be
        // compared afterwards.
        demo = familyDemo(12, "", "1");
        p.addFile(r.demoFile, demo);
        start.Command1 = r.demoFile;
        // The record holds the program's full path, its file name and its folder.
        start.rec(r.record) = {std::string(r.dir) + "\\" + r.exe, r.exe, r.dir};
    }

    // Runs the launcher to its end; returns what the game saw of the staged files.
    std::vector<std::string> play() {
        std::vector<std::string> seen;
        // Runs while the launcher waits on the game: it records whether the demo is staged, the
        // script's text or "no script", and that the launcher holds no file open at that moment.
        p.onWait = [&](const test::StartedProcess&) {
            seen.push_back(p.exists(GetParam().stagedDemo) ? "demo" : "no demo");
            seen.push_back(p.exists(GetParam().stagedScript) ? p.content(GetParam().stagedScript)
                                                             : "no script");
            EXPECT_EQ(p.openFiles, 0);
        };
        // The launcher is expected not to return: a run that plays to its end throws ProgramEnded
        // here.
        EXPECT_THROW(GetParam().run(start), ProgramEnded);
        return seen;
    }

    void expectNothingStaged() {
        EXPECT_FALSE(p.exists(GetParam().stagedDemo));
        EXPECT_FALSE(p.exists(GetParam().stagedScript));
    }

    FakePlatform p;
    Splash view;
    // start is built from p and view, so both must be declared above it, as members are
    // constructed in declaration order.
    Tavorin start{p, view, {}};
    std::vector<std::uint8_t> demo;
};

TEST_P(Launch, StagesStartsInTheGameFolderWaitsAndCleansUp) {
    const Row& r = GetParam();
    // SetUp's files and folders may already be logged; clearing leaves only what the launcher
    // does.
    p.log.clear();
    const auto seen = play();
    EXPECT_EQ(seen, (std::vector<std::string>{"demo", std::string("script ") + r.templ}));

    const std::string copyDemo = std::string("copy ") + r.demoFile + " -> " + r.stagedDemo;
    const std::string copyScript =
        std::string("copy C:\\Tavorin\\") + r.templ + " -> " + r.stagedScript;
    std::vector<std::string> expected;
    if (r.scriptFirst)
        expected = {copyScript, copyDemo};
    else
        expected = {copyDemo, copyScript};
    // After both copies the log must show the drive and folder change into the installation, then
    // the demo deleted before the script, whatever the copy order was.
    expected.push_back(std::string("drive C"));
    expected.push_back(std::string("cd ") + r.dir);
    expected.push_back(std::string("delete ") + r.stagedDemo);
    expected.push_back(std::string("delete ") + r.stagedScript);
    EXPECT_EQ(p.log, expected);

    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0].commandLine, r.commandLine);
    EXPECT_EQ(p.started[0].folder, r.dir);
    EXPECT_EQ(p.waited.size(), 1u);
    // The splash is hidden exactly once, before the game runs.
    EXPECT_EQ(view.hidden, 1);
    EXPECT_TRUE(p.messages.empty());
    expectNothingStaged();
    EXPECT_EQ(p.bytes(r.demoFile), demo);  // the user's file is only copied
}

TEST_P(Launch, NotConfiguredStagesNothingAndRestarts) {
    start.rec(GetParam().record) = {"quake.exe", "", ""};  // a path without a separator
    EXPECT_THROW(GetParam().run(start), ProgramEnded);
    ASSERT_EQ(p.messages.size(), 1u);
    ASSERT_EQ(p.started.size(), 1u);
    // Instead of the game, Tavorin's own program is started again after a single message, and
    // nothing is staged.
    EXPECT_EQ(p.started[0].commandLine, "C:\\Tavorin\\tavorin.exe");
    expectNothingStaged();
}

// Any entry at a staged name is the user's (our own leftovers are undone at start-up from the
// journal): the launch stops before anything is changed.
TEST_P(Launch, AnEntryAtAStagedNameStopsTheLaunchAndStaysAsItWas) {
    // Kind 0 puts a plain file at the script name, 1 a hidden file at the demo name, 2 a link at
    // the script name and 3 a folder at the demo name; odd kinds use the demo name.
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        const std::string at = kind % 2 ? GetParam().stagedDemo : GetParam().stagedScript;
        const std::string other = kind % 2 ? GetParam().stagedScript : GetParam().stagedDemo;
        if (kind < 2) {
            p.addFile(at, "old", /*hidden=*/kind == 1);
        } else if (kind == 2) {
            p.addLink(at);
        } else {
            p.addFolder(at);
        }
        try {
            GetParam().run(start);
            ADD_FAILURE() << "played";
        } catch (const LaunchRefused& e) {
            EXPECT_NE(std::string(e.what()).find(at + " is in the way"), std::string::npos)
                << e.what();
        }
        // Only the two file kinds have content to compare; for the link and folder the checks that
        // follow suffice.
        if (kind < 2) {
            EXPECT_EQ(p.content(at), "old");
        }
        EXPECT_TRUE(p.started.empty());
        EXPECT_FALSE(p.exists(other));
        // The entry is removed before the next kind, except the folder of kind 3, which no later
        // pass meets; p.started is emptied so each kind starts fresh.
        if (kind < 3) p.deleteFile(at);
        p.started.clear();
    }
}

// Each failure reaches the caller (the error report) with everything staged removed again.
TEST_P(Launch, EveryFailureLeavesNothingStaged) {
    const Row& r = GetParam();
    struct Failure {
        const char* op;
        std::string part;
        long number;
    };
    // Each failure is matched by operation and a part of the path: the template and executable by
    // file name, the demo by full path, the folder change by the installation folder.
    const Failure failures[] = {
        {"copyFile", r.templ, err::FileNotFound},       // a template missing
        {"copyFile", r.demoFile, err::FileNotFound},    // the demo missing
        {"setCurrentFolder", r.dir, err::PathNotFound},
        {"startProcess", r.exe, err::FileNotFound},     // the game's executable missing
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(std::string(f.op) + " " + f.part);
        p.failOn(f.op, f.part, f.number);
        try {
            r.run(start);
            ADD_FAILURE() << "the launcher returned";
        } catch (const PlatformError& e) {
            // The number caught is the platform's own error, carried through the launcher's
            // rollback unchanged.
            EXPECT_EQ(e.number(), f.number);
        }
        expectNothingStaged();
        p.started.clear();
    }
    // The game still holds the demo for a moment: the clean-up tries again and succeeds.
    p.failOn("deleteFile", "tempdemo", err::FileInUse);
    EXPECT_THROW(r.run(start), test::ProgramEnded);
    expectNothingStaged();
}

TEST_P(Launch, AnEmptyExecutableNameFailsAfterStaging) {
    start.rec(GetParam().record).Exe = "";  // the stored path ended in a backslash
    // The empty name only fails at the start of the game, after staging; the PlatformError reaches
    // the caller and the staged files are removed again.
    EXPECT_THROW(GetParam().run(start), PlatformError);
    expectNothingStaged();
}

// Each instance is named by its row's name field instead of an index.
INSTANTIATE_TEST_SUITE_P(SevenLaunchers, Launch, ::testing::ValuesIn(kRows),
                         [](const auto& param) { return std::string(param.param.name); });

class Quake3 : public ::testing::Test {
protected:
    void SetUp() override {
        // Neither baseq3 nor demoq3 exists here; each test adds the folders it needs.
        p.addFile("C:\\Tavorin\\dm3-cfg.txt", "demo tempdemo");
        p.addFile("C:\\Demos\\a.dm3", "q3");
        p.addFile("C:\\Q3\\quake3.exe");
        start.Command1 = "C:\\Demos\\a.dm3";
        start.rec(Q3) = {"C:\\Q3\\quake3.exe", "quake3.exe", "C:\\Q3"};
    }
    FakePlatform p;
    Splash view;
    Tavorin start{p, view, {}};
};

TEST_F(Quake3, DemoVersionFolderInAnyCaseWinsAndItsDemosFolderIsCreatedAndKept) {
    // Both folders exist; the demo must land under demoq3 although it is spelled DemoQ3 and only
    // baseq3 already has a demos folder.
    p.addFolder("C:\\Q3\\baseq3\\demos");
    p.addFolder("C:\\Q3\\DemoQ3");
    std::string seen;
    p.onWait = [&](const test::StartedProcess& s) {
        seen = p.exists("C:\\Q3\\demoq3\\demos\\tempdemo.dm3") ? s.folder : "";
    };
    EXPECT_THROW(LaunchQuake3(start), ProgramEnded);
    EXPECT_EQ(seen, "C:\\Q3");  // the game starts in the installation folder
    EXPECT_TRUE(p.isFolder("C:\\Q3\\demoq3\\demos"));
    // The demos folder under demoq3 did not exist, so making it is the launcher's first logged
    // step, and it is still a folder after the run.
    EXPECT_EQ(p.log[0], "mkdir C:\\Q3\\demoq3\\demos");
    // The script is not placed in demoq3 beside the demo.
    EXPECT_FALSE(p.exists("C:\\Q3\\demoq3\\dm3_play.cfg"));
}

// A folder without the game's folders is not the game's (a launcher script copied elsewhere): the
// player is told so, with the folder, before anything is staged.
TEST_F(Quake3, WithoutAnyGameFolderThePlayerIsToldBeforeStaging) {
    try {
        LaunchQuake3(start);
        ADD_FAILURE() << "launched";
    } catch (const LaunchRefused& e) {
        // The message names the folder and both subfolders the launcher looks for, with \r between
        // its two sentences.
        EXPECT_EQ(std::string(e.what()),
                  "Tavorin cannot play this demo: C:\\Q3 holds neither a baseq3 nor a demoq3 "
                  "folder, so Quake III: Arena does not read its demos there.\rPlease choose the "
                  "game's program in the folder where the game is installed, in the options.");
    }
    EXPECT_TRUE(p.started.empty());
    // No file on the fake disk has tempdemo in its name, so the refusal came before any staging.
    for (const std::string& f : p.files()) EXPECT_EQ(f.find("tempdemo"), std::string::npos) << f;
}

class Family : public ::testing::Test {
protected:
    void SetUp() override {
        // Both templates hold "demomap"; the four data folders exist so staging needs no folder of
        // its own.
        p.addFile("C:\\Tavorin\\dm2-cfg.txt", "demomap");
        p.addFile("C:\\Tavorin\\hd2-cfg.txt", "demomap");
        for (const char* d : {"C:\\Quake2\\baseq2", "C:\\Sin\\base", "C:\\KP\\main", "C:\\H2R\\base"})
            p.addFolder(d);
        p.addFile("C:\\Quake2\\quake2.exe");
        p.addFile("C:\\Sin\\sin.exe");
        p.addFile("C:\\KP\\kingpin.exe");
        p.addFile("C:\\H2R\\heretic2.exe");
        start.rec(Q2) = {"C:\\Quake2\\quake2.exe", "quake2.exe", "C:\\Quake2"};
        start.rec(SIN) = {"C:\\Sin\\sin.exe", "sin.exe", "C:\\Sin"};
        start.rec(KP) = {"C:\\KP\\kingpin.exe", "kingpin.exe", "C:\\KP"};
        start.rec(HER2) = {"C:\\H2R\\heretic2.exe", "heretic2.exe", "C:\\H2R"};
        start.GameDir = "chosen";  // from the mod chooser: replaced by the demo's folder
    }
    // Plays the demo; returns the game's command line and the staged copy as the game saw it.
    std::pair<std::string, std::vector<std::uint8_t>> play(LaunchFunction run,
                                                           const std::vector<std::uint8_t>& bytes,
                                                           const std::string& staged) {
        p.addFile("C:\\Demos\\a.dm2", bytes);
        start.Command1 = "C:\\Demos\\a.dm2";
        std::vector<std::uint8_t> seen;
        // The staged bytes are read while the game runs, before the clean-up removes them.
        p.onWait = [&](const test::StartedProcess&) { seen = p.bytes(staged); };
        EXPECT_THROW(run(start), ProgramEnded);
        // Only the first started process is returned, so callers clear p.started between plays.
        return {p.started.at(0).commandLine, seen};
    }
    FakePlatform p;
    Splash view;
    Tavorin start{p, view, {}};
};

TEST_F(Family, TheDemosGameFolderGoesOntoTheCommandLineWhenPlain) {
    struct Case {
        const char* gameDir;
        const char* expected;
    } cases[] = {{"ctf", "ctf"}, {"abcdefgh", "abcdefgh"}, {"abcdefghi", ""}, {"x +exec y", ""},
                 {"-", ""}};
    for (const Case& c : cases) {
        p.started.clear();
        // Kingpin's demo is built with code 14 and "8" clients.
        const auto [line, seen] =
            play(LaunchKingpin, familyDemo(14, c.gameDir, "8"), "C:\\KP\\main\\tempdemo.dm2");
        EXPECT_EQ(line, std::string("kingpin.exe +set noudp 1 +set noipx 1 +game ") + c.expected +
                            " +developer 1 +exec dm2_play.cfg")
            << c.gameDir;
        EXPECT_EQ(start.GameDir, c.expected);
    }
}

TEST_F(Family, OnlyTheQuake2CopyIsPatched) {
    const auto original = familyDemo(12, "ctf", "16");
    auto [line, q2] = play(LaunchQuake2, original, "C:\\Quake2\\baseq2\\tempdemo.dm2");
    EXPECT_EQ(line, "quake2.exe +game ctf +exec dm2_play.cfg");
    EXPECT_EQ(q2.size(), original.size());
    // The Quake II copy keeps its size but its length byte drops by one, from 28 to 27 for this
    // "ctf"/"16" block, while the byte after the code stays 34.
    EXPECT_EQ(q2[0], original[0] - 1);
    EXPECT_EQ(q2[5], 34);
    p.started.clear();
    auto [sinLine, sin] = play(LaunchSin, familyDemo(13, "", "16"), "C:\\Sin\\base\\tempdemo.dm2");
    // The Sin copy, code 13, is staged byte for byte as the original.
    EXPECT_EQ(sin, familyDemo(13, "", "16"));
    EXPECT_EQ(sinLine, "sin.exe +game  +exec dm2_play.cfg");
}

TEST_F(Family, AFailingPatchLeavesNothingStaged) {
    p.addFile("C:\\Demos\\a.dm2", familyDemo(12, "", "16"));
    start.Command1 = "C:\\Demos\\a.dm2";
    // Opening the staged copy to patch it fails; afterwards neither staged file exists and no game
    // was started.
    p.failOn("openBinary", "tempdemo", err::AccessDenied);
    EXPECT_THROW(LaunchQuake2(start), PlatformError);
    EXPECT_FALSE(p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
    EXPECT_FALSE(p.exists("C:\\Quake2\\baseq2\\dm2_play.cfg"));
    EXPECT_TRUE(p.started.empty());
}

TEST_F(Family, AQuake2CopyThatFailsPartWayLeavesNothing) {
    p.addFile("C:\\Demos\\a.dm2", familyDemo(12, "ctf", "16"));
    start.Command1 = "C:\\Demos\\a.dm2";
    // A write to the staged copy fails part-way; besides nothing staged, the player's demo keeps
    // its bytes.
    p.failOn("write", "tempdemo", err::DiskFull);
    EXPECT_THROW(LaunchQuake2(start), PlatformError);
    EXPECT_FALSE(p.exists("C:\\Quake2\\baseq2\\tempdemo.dm2"));
    EXPECT_FALSE(p.exists("C:\\Quake2\\baseq2\\dm2_play.cfg"));
    EXPECT_TRUE(p.started.empty());
    EXPECT_EQ(p.bytes("C:\\Demos\\a.dm2"), familyDemo(12, "ctf", "16"));
}

// POSIX resolves "demos/../tempdemo.dm2" only through an existing demos folder.
TEST(FamilyOnLinux, CreatesTheFolderTheScriptPassesThrough) {
    struct Case {
        LaunchFunction run;
        Installation record;
        const char* dir;
        const char* created;
        const char* extension;
    } cases[] = {
        {LaunchQuake2, Q2, "/g/q2", "/g/q2/baseq2/demos", ".dm2"},
        {LaunchHeretic2, HER2, "/g/h2r", "/g/h2r/base/demos", ".hd2"},
        {LaunchCinematic, Q2, "/g/q2", "/g/q2/baseq2/video", ".cin"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh platform with '/' as separator, so a folder made in one case
        // cannot satisfy the next.
        FakePlatform p('/');
        Splash view;
        Tavorin start{p, view, {}};
        // Templates are looked up in the program folder, set here to a POSIX path.
        p.programFolderPath = "/opt/tavorin";
        for (const char* t : {"dm2-cfg.txt", "hd2-cfg.txt", "cin-cfg.txt"})
            p.addFile(std::string("/opt/tavorin/") + t, "x");
        // base is the created folder minus its last part, /g/q2/baseq2 for /g/q2/baseq2/demos;
        // only base exists before the launch.
        const std::string base = std::string(c.created).substr(0, std::string(c.created).rfind('/'));
        p.addFolder(base);
        p.addFile(std::string(c.dir) + "/game");
        p.addFile(std::string("/d/a") + c.extension, familyDemo(12, "", "1"));
        start.Command1 = std::string("/d/a") + c.extension;
        start.rec(c.record) = {std::string(c.dir) + "/game", "game", c.dir};
        EXPECT_THROW(c.run(start), ProgramEnded);
        // The demos or video folder exists after the run: the script reaches the staged file
        // through it, and it is kept.
        EXPECT_TRUE(p.isFolder(c.created)) << c.created;
        // The program is named "game", so only the start of the command line is checked.
        EXPECT_EQ(p.started.at(0).commandLine.substr(0, 5), "game ");
        // The staged file in base is removed when the run ends.
        EXPECT_FALSE(p.exists(base + "/tempdemo" + c.extension));
    }
}

}  // namespace
}  // namespace tavorin
