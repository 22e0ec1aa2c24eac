// The Quake, QuakeWorld, Hexen II and Half-Life launchers on the fake platform: configuration
// checks, staging, command lines, clean-up, and every failure leaving the game folders as before.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "core/tavorin.h"
#include "core/run_journal.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

#include <map>

namespace tavorin {
namespace {

using namespace std::string_literals;
using test::FakePlatform;
using test::ProgramEnded;

using Splash = test::NullSplash;

using Files = std::map<std::string, std::string>;  // lower-cased path -> content

// Bytes of a Quake demo that mention maps/e1m1.bsp; demo() swaps "e1m1" for another map name, so
// each case steers the folder choice by that name alone.
const std::string kQuakeDemo = "\x05\0\0\0\x0b\x0f\0\0\0maps/e1m1.bsp\0progs/player.mdl\0"s;
const std::string kOurPak = "PACK-ours";
// The startup script the Hexen II launcher puts in place of the player's own hexen.rc; the staged
// and logged contents are compared against it.
const std::string kOurRc = "// our hexen.rc\r\nexec config.cfg\r\n";
// Only the first 32 bytes reach the staged QuakeWorld copy (see looped()); the "ignored" tail
// shows that more is never read, and the "short trailer" case gives 31 bytes and must fail.
const std::string kTrailer = std::string(32, '\x7e') + "ignored";

// A QuakeWorld demo of the given version, or without "fullserverinfo", ending with its final frame.
std::string qwDemo(std::optional<int> version) {
    std::string d = "\0\0\0\0\x01\x06\x01\0\0\x01\0\0\0\x01\0\0\0\x0b"s;
    // With no version the byte is still 28, so std::nullopt differs from a version-28 demo only in
    // lacking "fullserverinfo": the client table expects qw24 for it but qw23 for 28.
    d += static_cast<char>(version.value_or(28));
    d += "\0\0\0qw\0Map\0"s;
    // A demo with a version says "fullserverinfo"; one without says plain "serverinfo", which is
    // how the no-version case is told apart.
    d += version ? " fullserverinfo \"\\maxclients\\8\"" : " serverinfo";
    return d +
           "\x10\x20\x30\x40\x01\x0f\0\0\0\xff\xff\xff\xff\x02"
           "EndOfDemo\0"s;
}

// A Tavorin start window over a fake disk holding the program folder's files.
struct Scene {
    // Every launcher reads its templates and data files from the program folder, so each scene
    // starts with all of them present; a failure case deletes the one it needs gone.
    Scene() {
        p.addFile("C:\\Tavorin\\tavorin.exe");
        p.addFile("C:\\Tavorin\\dem-cfg.txt", "playdemo tempdemo\r\n");
        p.addFile("C:\\Tavorin\\qwd-cfg.txt", "playdemo tempdemo\r\n");
        // The Quake mod list: a ">" heading names a game folder and the lines under it are that
        // folder's maps, up to ">End_Of_File". The empty heading over odd1 and the heading with
        // spaces and "+exec" over odd2 must never reach the command line.
        p.addFile("C:\\Tavorin\\q1-mods.txt",
                  ">id1\r\ne1m1\r\n>Hipnotic\r\nhip1m1\r\n>\r\nodd1\r\n>x +exec "
                  "y\r\nodd2\r\n>End_Of_File\r\n");
        p.addFile("C:\\Tavorin\\data\\tr-file1.bak", kOurPak);
        p.addFile("C:\\Tavorin\\data\\tr-file2.bak", kOurRc);
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", kTrailer);
        // The fake platform calls this while it waits on the started game, so during holds the
        // disk exactly as the game sees it; staged() compares it with before.
        p.onWait = [this](const test::StartedProcess&) { during = snapshot(); };
    }

    // Keys come from p.files(), which the Files alias notes as lower-cased, so expected paths in
    // the tests are written in lower case.
    Files snapshot() const {
        Files f;
        // The run journal is checked on its own (it is gone once a launch has ended).
        for (const std::string& path : p.files())
            if (!path.ends_with(".journal")) f[path] = p.content(path);
        return f;
    }
    // Files that exist during play but not before (or with other content).
    Files staged() const {
        Files out;
        for (const auto& [path, content] : during) {
            auto it = before.find(path);
            if (it == before.end() || it->second != content) out[path] = content;
        }
        return out;
    }
    // The launch ends the program after its clean-up.
    void play(LaunchFunction launch) {
        before = snapshot();
        // ProgramEnded is how a launch that finished normally, or stopped with a message, ends the
        // program; the checks after it run on the disk left behind.
        EXPECT_THROW(launch(start), ProgramEnded);
        EXPECT_EQ(snapshot(), before) << "something staged is left";
        EXPECT_EQ(p.openFiles, 0);
        // A leftover journal would make the next start try to undo this run again; none may remain
        // once a launch has ended.
        EXPECT_TRUE(p.listFiles(p.stateFolderPath, "*.journal").empty());
    }
    // The launch fails on its way to the error report, having undone what it staged.
    void fail(LaunchFunction launch) {
        before = snapshot();
        EXPECT_THROW(launch(start), PlatformError);
        EXPECT_EQ(snapshot(), before) << "something staged is left";
        // Empty means the failure came before any game was waited on.
        EXPECT_TRUE(p.waited.empty());
    }
    // line.rfind(prefix, 0) == 0 is a starts-with test; the verb and its space are cut off, so
    // "copy a -> b" yields "a -> b".
    std::vector<std::string> logOf(const std::string& verb) const {
        std::vector<std::string> out;
        for (const auto& line : p.log)
            if (line.rfind(verb + " ", 0) == 0) out.push_back(line.substr(verb.size() + 1));
        return out;
    }
    // The last started process, so after a restart into the options this is tavorin.exe rather
    // than a game; empty when nothing started.
    std::string commandLine() const {
        return p.started.empty() ? "" : p.started.back().commandLine;
    }

    FakePlatform p;
    Splash view;
    // Declared after p and view because it is built from both, and members are constructed in
    // declaration order.
    Tavorin start{p, view, {}};
    Files before, during;
};

// --- Quake ----------------------------------------------------------------------------------

struct QuakeScene : Scene {
    // id1 already holds pak0 and pak1, so the first free slot for our pak there is pak2; hipnotic
    // has only pak0 until a test adds more, and mymod is an empty folder.
    QuakeScene() {
        start.rec(Q).Exe = "quake.exe";
        start.rec(Q).Dir = "C:\\Quake";
        p.addFile("C:\\Quake\\quake.exe");
        p.addFile("C:\\Quake\\id1\\pak0.pak", "PACK0");
        p.addFile("C:\\Quake\\id1\\pak1.pak", "PACK1");
        p.addFile("C:\\Quake\\hipnotic\\pak0.pak", "PACKH");
        p.addFolder("C:\\Quake\\mymod");
        demo("e1m1");
    }
    void demo(const std::string& map) {
        std::string bytes = kQuakeDemo;
        // replace() copes with names of other lengths, such as hip1m1, and rewrites C:\Demos\a.dem
        // each time, so a later call replaces the previous demo.
        bytes.replace(bytes.find("e1m1"), 4, map);
        p.addFile("C:\\Demos\\a.dem", bytes);
        start.Command1 = "C:\\Demos\\a.dem";
    }
};

// Deriving from both the gtest fixture and the scene gives TEST_F bodies direct access to p, start
// and the helpers.
class Quake : public ::testing::Test, public QuakeScene {};

TEST_F(Quake, BaseGameMapPlaysWithOurPakInTheFirstFreeSlotOfId1) {
    play(LaunchQuake);
    // An id1 map puts no -game on the line; the game starts in its own folder and runs
    // dem_play.cfg, which holds the playdemo line.
    EXPECT_EQ(commandLine(), "quake.exe -nojoy -noipx +exec dem_play.cfg");
    EXPECT_EQ(p.started[0].folder, "C:\\Quake");
    EXPECT_EQ(staged(), (Files{{"c:\\quake\\id1\\dem_play.cfg", "playdemo tempdemo\r\n"},
                               {"c:\\quake\\id1\\tempdemo.dem", p.content("C:\\Demos\\a.dem")},
                               {"c:\\quake\\id1\\pak2.pak", kOurPak}}));
    // Staging order is template, demo, then our pak; clean-up in the next check removes the demo
    // first, then the template, then the pak.
    EXPECT_EQ(logOf("copy"), (std::vector<std::string>{
                                 "C:\\Tavorin\\dem-cfg.txt -> C:\\Quake\\id1\\dem_play.cfg",
                                 "C:\\Demos\\a.dem -> C:\\Quake\\id1\\tempdemo.dem",
                                 "C:\\Tavorin\\data\\tr-file1.bak -> C:\\Quake\\id1\\pak2.pak"}));
    EXPECT_EQ(logOf("delete"), (std::vector<std::string>{"C:\\Quake\\id1\\tempdemo.dem",
                                                         "C:\\Quake\\id1\\dem_play.cfg",
                                                         "C:\\Quake\\id1\\pak2.pak"}));
    // The start window is hidden once, for the whole launch.
    EXPECT_EQ(view.hidden, 1);
    EXPECT_TRUE(p.messages.empty());
}

TEST_F(Quake, ModMapPlaysInTheModFolderWithTheDemoStillInId1) {
    // An upper-case PAK1.PAK still occupies slot 1, so our pak must go to pak2: the slot search
    // ignores case.
    p.addFile("C:\\Quake\\hipnotic\\PAK1.PAK", "PACKH1");
    demo("hip1m1");
    play(LaunchQuake);
    // The "Hipnotic" heading becomes a lower-case " -game hipnotic", both in LoadGameDir and on
    // the command line.
    EXPECT_EQ(start.LoadGameDir, " -game hipnotic");
    EXPECT_EQ(commandLine(), "quake.exe -game hipnotic -nojoy -noipx +exec dem_play.cfg");
    const Files s = staged();
    // Only the pak moves into the mod folder; the demo and template stay in id1, three staged
    // files in all.
    EXPECT_EQ(s.count("c:\\quake\\hipnotic\\pak2.pak"), 1u);
    EXPECT_EQ(s.count("c:\\quake\\id1\\tempdemo.dem"), 1u);
    EXPECT_EQ(s.count("c:\\quake\\id1\\dem_play.cfg"), 1u);
    EXPECT_EQ(s.size(), 3u);
}

TEST_F(Quake, ChoosesTheGameFolderFromTheList) {
    struct Case {
        const char* map;
        // A non-empty preset from the chooser wins over the list: even hip1m1 then goes to mymod,
        // and, mymod being empty, our pak is expected there as pak1.pak.
        const char* preset;  // LoadGameDir set by the mod chooser
        const char* gameArgument;
        const char* pak;
    };
    const Case cases[] = {
        {"e1m1", "", "", "c:\\quake\\id1\\pak2.pak"},
        {"dm4", "", "", "c:\\quake\\id1\\pak2.pak"},                               // not listed
        {"hip1m1", " -game mymod", " -game mymod", "c:\\quake\\mymod\\pak1.pak"},  // chooser wins
        {"e1m1", " -game mymod", " -game mymod", "c:\\quake\\mymod\\pak1.pak"},
        // An empty or unsafe heading would put a bare or unsafe " -game " on the command line.
        {"odd1", "", "", "c:\\quake\\id1\\pak2.pak"},
        {"odd2", "", "", "c:\\quake\\id1\\pak2.pak"},
    };
    // One fixture serves every case: started is cleared so commandLine() reads this launch, and
    // demo() overwrites the previous demo.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map + " / "s + c.preset);
        p.started.clear();
        demo(c.map);
        start.LoadGameDir = c.preset;
        play(LaunchQuake);
        EXPECT_EQ(commandLine(),
                  "quake.exe"s + c.gameArgument + " -nojoy -noipx +exec dem_play.cfg");
        EXPECT_EQ(staged().count(c.pak), 1u);
    }
}

TEST_F(Quake, AllNinePakSlotsTakenStopsWithAMessage) {
    // With pak2 to pak9 added beside pak0 and pak1 there is no free slot left, so nothing may
    // start.
    for (int k = 2; k <= 9; ++k) p.addFile("C:\\Quake\\id1\\PAK" + std::to_string(k) + ".PAK");
    play(LaunchQuake);
    EXPECT_TRUE(p.started.empty());
    ASSERT_EQ(p.messages.size(), 1u);
    // The message names the id1 folder, followed by a space, as the full folder.
    EXPECT_NE(p.messages[0].text.find("C:\\Quake\\id1 "), std::string::npos) << p.messages[0].text;
    EXPECT_EQ(view.hidden, 1);
}

// Each case builds its own QuakeScene, so one case's deletion or forced error never leaks into the
// next.
TEST_F(Quake, FailuresLeaveNothingStaged) {
    struct Case {
        const char* what;
        std::function<void(QuakeScene&)> arrange;
    };
    const Case cases[] = {
        {"no template", [](QuakeScene& t) { t.p.deleteFile("C:\\Tavorin\\dem-cfg.txt"); }},
        {"no demo", [](QuakeScene& t) { t.start.Command1 = "C:\\Demos\\gone.dem"; }},
        {"no list, even with a chooser pick",
         [](QuakeScene& t) {
             // Without the list the launch fails even though the chooser already named a folder,
             // so the list is read in every case.
             t.p.deleteFile("C:\\Tavorin\\q1-mods.txt");
             t.start.LoadGameDir = " -game mymod";
         }},
        {"no pak of ours",
         [](QuakeScene& t) { t.p.deleteFile("C:\\Tavorin\\data\\tr-file1.bak"); }},
        {"mod folder missing", [](QuakeScene& t) { t.start.LoadGameDir = " -game nosuchmod"; }},
        {"no game", [](QuakeScene& t) { t.p.deleteFile("C:\\Quake\\quake.exe"); }},
        {"staged demo unreadable",
         [](QuakeScene& t) { t.p.failOn("openBinary", "tempdemo", err::FileInUse); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuakeScene t;
        c.arrange(t);
        t.fail(LaunchQuake);
    }
}

// Clearing the folder counts as not configured: the launch shows one message and restarts Tavorin
// into its options instead of copying anything.
TEST_F(Quake, NotConfiguredHandsOverToTheOptions) {
    start.rec(Q).Dir.clear();
    before = snapshot();
    EXPECT_THROW(LaunchQuake(start), ProgramEnded);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text,
              "You have not set any options for Quake demos yet. Please do so now.");
    // The restart shows up as the started process's command line.
    EXPECT_EQ(commandLine(), "C:\\Tavorin\\tavorin.exe");
    EXPECT_TRUE(logOf("copy").empty());
}

// --- QuakeWorld -----------------------------------------------------------------------------

struct QuakeWorldScene : Scene {
    // For example "qw22.exe" gives C:\QW22 in its own folder and C:\QW shared; the whole path is
    // upper-cased so it matches the spelling install() uses.
    static std::string clientDir(const std::string& exe, bool ownFolders) {
        std::string dir = ownFolders ? "C:\\" + exe.substr(0, 4) : "C:\\QW";
        for (char& ch : dir) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return dir;
    }
    // All four clients in one folder, or each in its own.
    void install(bool ownFolders) {
        const std::pair<Installation, const char*> clients[] = {
            {QW21, "qw21.exe"}, {QW22, "qw22.exe"}, {QW23, "qw23.exe"}, {QW24, "qw24.exe"}};
        for (auto [which, exe] : clients) {
            const std::string dir = clientDir(exe, ownFolders);
            start.rec(which).Exe = exe;
            start.rec(which).Dir = dir;
            p.addFile(dir + "\\" + exe);
            p.addFile(dir + "\\id1\\pak0.pak", "PACK0");
        }
    }
    void demo(std::optional<int> version) {
        p.addFile("C:\\Demos\\a.qwd", qwDemo(version));
        start.Command1 = "C:\\Demos\\a.qwd";
    }
    // What the client sees of the staged copy: the demo less its last 19 bytes, then the trailer.
    std::string looped(std::optional<int> version) const {
        const std::string d = qwDemo(version);
        return d.substr(0, d.size() - 19) + kTrailer.substr(0, 32);
    }
};

class QuakeWorld : public ::testing::Test, public QuakeWorldScene {};

TEST_F(QuakeWorld, EachVersionReachesItsClientInOneFolderAndInFour) {
    struct Case {
        std::optional<int> version;
        const char* exe;
    };
    // The table from demo to client: 25, 26 and 27 pick qw21, qw22 and qw23; 28 also picks qw23;
    // 29, 0 and a demo without fullserverinfo pick qw24.
    const Case cases[] = {{25, "qw21.exe"},          {26, "qw22.exe"}, {27, "qw23.exe"},
                          {28, "qw23.exe"},          {29, "qw24.exe"}, {0, "qw24.exe"},
                          {std::nullopt, "qw24.exe"}};
    // Every version is run with the clients sharing one folder and with each in its own, on a
    // fresh scene each time.
    for (bool ownFolders : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.exe) +
                         (ownFolders ? " in its own folder" : " in one folder"));
            QuakeWorldScene t;
            t.install(ownFolders);
            t.demo(c.version);
            t.play(LaunchQuakeWorld);
            const std::string dir = clientDir(c.exe, ownFolders);
            EXPECT_EQ(t.commandLine(), c.exe + " -nojoy +exec qwd_play.cfg"s);
            ASSERT_EQ(t.p.started.size(), 1u);
            EXPECT_EQ(t.p.started[0].folder, dir);
            // Staged paths are compared in lower case, like the snapshot keys.
            std::string id1 = dir + "\\id1\\";
            for (char& ch : id1)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // Only the template and the looped demo are staged, in the id1 of the client that
            // plays, whatever folder layout is used.
            EXPECT_EQ(t.staged(), (Files{{id1 + "qwd_play.cfg", "playdemo tempdemo\r\n"},
                                         {id1 + "tempdemo.qwd", t.looped(c.version)}}));
        }
    }
}

TEST_F(QuakeWorld, CleansUpInTheClientsFolderInOrder) {
    // With own folders, files are staged first in the qw24 folder and then copied on into the
    // client's folder when another client plays.
    install(true);
    demo(26);
    play(LaunchQuakeWorld);
    EXPECT_EQ(logOf("copy"), (std::vector<std::string>{
                                 "C:\\Tavorin\\qwd-cfg.txt -> C:\\QW24\\id1\\qwd_play.cfg",
                                 "C:\\Demos\\a.qwd -> C:\\QW24\\id1\\tempdemo.qwd",
                                 "C:\\QW24\\id1\\qwd_play.cfg -> C:\\QW22\\id1\\qwd_play.cfg",
                                 "C:\\QW24\\id1\\tempdemo.qwd -> C:\\QW22\\id1\\tempdemo.qwd"}));
    const auto deletes = logOf("delete");
    ASSERT_EQ(deletes.size(), 4u);
    // Clean-up in the client's folder ends the run: its demo is deleted before its template, after
    // the two files in qw24.
    EXPECT_EQ(deletes[2], "C:\\QW22\\id1\\tempdemo.qwd");
    EXPECT_EQ(deletes[3], "C:\\QW22\\id1\\qwd_play.cfg");
}

// A run killed while a client in its own folder plays: the journal names that folder too, so the
// next start takes back the copies there.
TEST_F(QuakeWorld, AKilledRunIsUndoneInTheClientsFolderToo) {
    install(true);
    demo(26);
    const Files original = snapshot();
    std::shared_ptr<const FakePlatform::DiskImage> killedAt;
    // The disk is captured at the moment the game runs, with every staged copy in place; restoring
    // that image afterwards stands for a run killed before its clean-up.
    p.onWait = [&](const test::StartedProcess&) { killedAt = p.image(); };
    EXPECT_THROW(LaunchQuakeWorld(start), ProgramEnded);
    p.restore(*killedAt);
    // Makes sure the restored image really holds the copy in the other client's folder, so
    // recovery has something there to undo.
    ASSERT_TRUE(p.exists("C:\\QW22\\id1\\tempdemo.qwd"));
    // Recovery works from the journal alone; the disk must come back to the state before the
    // launch, with no journal left and no message shown.
    RecoverInterruptedRuns(p);
    EXPECT_EQ(snapshot(), original);
    EXPECT_TRUE(p.listFiles(p.stateFolderPath, "*.journal").empty());
    EXPECT_TRUE(p.messages.empty());
}

TEST_F(QuakeWorld, OneFolderSpelledInAnotherCaseIsNotMovedOnto) {
    // Another case, or forward slashes (a path Windows takes as it is), name the same folder: a
    // copy onto the staged files themselves would lose them.
    for (const char* spelling : {"c:\\qw", "C:/QW"}) {
        SCOPED_TRACE(spelling);
        QuakeWorldScene t;
        t.install(false);
        // The qw23 folder is the same C:\QW, only spelled differently; had it been taken for
        // another folder, the copy would have been made onto the staged files themselves.
        t.start.rec(QW23).Dir = spelling;
        t.demo(28);
        t.play(LaunchQuakeWorld);
        // Two copies means staging went straight into the shared folder, with no second copy pair.
        EXPECT_EQ(t.logOf("copy").size(), 2u);
        EXPECT_EQ(t.commandLine(), "qw23.exe -nojoy +exec qwd_play.cfg");
    }
}

TEST_F(QuakeWorld, AVersionWhoseClientIsNotSetStopsWithoutARestart) {
    // Versions that need a client other than qw24: an unset client there stops the launch with a
    // message but without restarting into the options.
    const std::pair<int, Installation> cases[] = {{25, QW21}, {26, QW22}, {27, QW23}, {28, QW23}};
    for (auto [version, client] : cases) {
        SCOPED_TRACE(version);
        QuakeWorldScene t;
        t.install(true);
        t.start.rec(client).Dir.clear();
        t.demo(version);
        // No process starts, unlike the restart into the options when qw24 itself is unset.
        t.play(LaunchQuakeWorld);  // and nothing staged is left
        EXPECT_TRUE(t.p.started.empty());
        ASSERT_EQ(t.p.messages.size(), 1u);
        EXPECT_EQ(t.p.messages[0].text,
                  "You have not set all options for QuakeWorld demos yet. Please do so now.");
        EXPECT_EQ(t.view.hidden, 1);
    }
}

TEST_F(QuakeWorld, NotConfiguredHandsOverToTheOptions) {
    install(true);
    // Clearing qw24, the client every QuakeWorld launch stages through first, counts as not
    // configured and restarts into the options.
    start.rec(QW24).Dir.clear();
    demo(28);
    EXPECT_THROW(LaunchQuakeWorld(start), ProgramEnded);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text,
              "You have not set all options for QuakeWorld demos yet. Please do so now.");
    EXPECT_EQ(commandLine(), "C:\\Tavorin\\tavorin.exe");
}

TEST_F(QuakeWorld, FailuresLeaveNothingStagedInAnyFolder) {
    struct Case {
        const char* what;
        std::function<void(QuakeWorldScene&)> arrange;
    };
    const Case cases[] = {
        {"no trailer",
         [](QuakeWorldScene& t) { t.p.deleteFile("C:\\Tavorin\\data\\qwdloop.bin"); }},
        {"short trailer",
         [](QuakeWorldScene& t) {
             // A trailer one byte short of the 32 needed makes the launch fail.
             t.p.addFile("C:\\Tavorin\\data\\qwdloop.bin", std::string(31, 'x'));
         }},
        {"copy shorter than 19 bytes",
         [](QuakeWorldScene& t) { t.p.addFile("C:\\Demos\\a.qwd", std::string(18, 'x')); }},
        {"client folder without id1",
         [](QuakeWorldScene& t) { t.p.failOn("copyFile", "qw23\\id1", err::PathNotFound); }},
        {"no client program", [](QuakeWorldScene& t) { t.p.deleteFile("C:\\QW23\\qw23.exe"); }},
        {"2.4 folder without id1",
         [](QuakeWorldScene& t) {
             // Here staging already fails in qw24, before the demo reaches it.
             t.p.failOn("copyFile", "qw24\\id1\\tempdemo", err::PathNotFound);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuakeWorldScene t;
        t.install(true);
        t.demo(28);
        c.arrange(t);
        t.fail(LaunchQuakeWorld);
    }
}

// --- Hexen II -------------------------------------------------------------------------------

struct Hexen2Scene : Scene {
    // The player's own hexen.rc sits in both data1 and portals, the portals one with an extra
    // word, so the compared contents show which folder was used.
    Hexen2Scene() {
        start.rec(H2).Exe = "hexen2.exe";
        start.rec(H2).Dir = "C:\\Hexen2";
        // Every program name used by the cases exists in the game folder, in several spellings.
        for (const char* exe : {"hexen2.exe", "h2mp.exe", "H2MP.EXE", "h2mp", "glh2mp", "hexen2"})
            p.addFile("C:\\Hexen2\\"s + exe);
        p.addFile("C:\\Hexen2\\data1\\hexen.rc", kOwnRc);
        p.addFile("C:\\Hexen2\\portals\\hexen.rc", kOwnRc + "portals");
        p.addFile("C:\\Demos\\a.dem", "models/paladin.mdl maps/demo1.bsp"s);
        start.Command1 = "C:\\Demos\\a.dem";
    }
    // Initialized before the constructor body runs, although it is declared below it.
    const std::string kOwnRc = "// the player's own hexen.rc\r\nstartdemos demo1\r\n";
};

class Hexen2 : public ::testing::Test, public Hexen2Scene {};

TEST_F(Hexen2, PlaysWithOurStartupScriptAndPutsTheOwnOneBack) {
    struct Case {
        const char* exe;
        const char* folder;
        const char* options = " -nojoy -noipx +exec dem_play.cfg";
    };
    // Without ".exe" (Linux) the name less that ending counts; uHexen2 gets no "-noipx".
    const Case cases[] = {{"hexen2.exe", "data1"}, {"h2mp.exe", "portals"}, {"H2MP.EXE", "data1"},
                          {"h2mp", "portals"},     {"glh2mp", "portals"},
                          {"hexen2", "data1", " -nojoy +exec dem_play.cfg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        Hexen2Scene t;
        t.start.rec(H2).Exe = c.exe;
        t.play(LaunchHexen2);
        EXPECT_EQ(t.commandLine(), c.exe + std::string(c.options));
        EXPECT_EQ(t.p.started[0].folder, "C:\\Hexen2");
        const std::string f = "c:\\hexen2\\"s + c.folder + "\\";
        // The player's own script is kept as hexen.bak during play, so hexen.bak must hold what
        // hexen.rc held before.
        EXPECT_EQ(t.staged(), (Files{{f + "dem_play.cfg", "playdemo tempdemo\r\n"},
                                     {f + "tempdemo.dem", t.p.content("C:\\Demos\\a.dem")},
                                     {f + "hexen.rc", kOurRc},
                                     {f + "hexen.bak", t.before.at(f + "hexen.rc")}}));
        const std::string F = "C:\\Hexen2\\"s + c.folder + "\\";
        // The full order: stage template and demo, set the own script aside, put ours in, start
        // from the game folder, then undo in reverse, ending with the own script renamed back.
        EXPECT_EQ(t.p.log, (std::vector<std::string>{
                               "copy C:\\Tavorin\\dem-cfg.txt -> " + F + "dem_play.cfg",
                               "copy C:\\Demos\\a.dem -> " + F + "tempdemo.dem",
                               "rename " + F + "hexen.rc -> " + F + "hexen.bak",
                               "copy C:\\Tavorin\\data\\tr-file2.bak -> " + F + "hexen.rc",
                               "drive C", "cd C:\\Hexen2", "delete " + F + "tempdemo.dem",
                               "delete " + F + "dem_play.cfg", "delete " + F + "hexen.rc",
                               "rename " + F + "hexen.bak -> " + F + "hexen.rc"}));
    }
}

// The chooser's -game argument comes right after the program name and before the other options.
TEST_F(Hexen2, TheModChoosersFolderStandsAfterTheProgram) {
    start.LoadGameDir = " -game mymod";
    play(LaunchHexen2);
    EXPECT_EQ(commandLine(), "hexen2.exe -game mymod -nojoy -noipx +exec dem_play.cfg");
}

// uHexen2 ends at once on "-noipx"; every other program keeps the option.
TEST(Hexen2CommandLine, UHexen2GetsNoIpxOption) {
    // Names without .exe get no -noipx, the gl variants included; names with .exe keep it.
    const std::pair<const char*, const char*> cases[] = {
        {"hexen2", "hexen2 -nojoy +exec dem_play.cfg"},
        {"glhexen2", "glhexen2 -nojoy +exec dem_play.cfg"},
        {"hexen2.exe", "hexen2.exe -nojoy -noipx +exec dem_play.cfg"},
        {"glh2.exe", "glh2.exe -nojoy -noipx +exec dem_play.cfg"},
    };
    for (auto [exe, line] : cases) {
        SCOPED_TRACE(exe);
        Hexen2Scene t;
        // The scene lacks the gl programs, so each case adds its own.
        t.p.addFile("C:\\Hexen2\\"s + exe);
        t.start.rec(H2).Exe = exe;
        t.play(LaunchHexen2);
        EXPECT_EQ(t.commandLine(), line);
    }
}

// With no hexen.rc of the player's there is nothing to rename: ours is placed and then deleted,
// and no hexen.bak appears.
TEST_F(Hexen2, WithoutALooseHexenRcOursIsPutThereForThePlayOnly) {
    p.deleteFile("C:\\Hexen2\\data1\\hexen.rc");
    play(LaunchHexen2);
    EXPECT_EQ(staged().at("c:\\hexen2\\data1\\hexen.rc"), kOurRc);
    EXPECT_EQ(during.count("c:\\hexen2\\data1\\hexen.bak"), 0u);
    EXPECT_TRUE(logOf("rename").empty());
}

TEST_F(Hexen2, ALeftoverHexenBakStopsWithAMessageNamingWhatIsThereAndLosesNothing) {
    // A hexen.bak already there could only be overwritten, so the launch stops and names it, and
    // names hexen.rc as well, saying both exist, only when that file is there too.
    for (bool rcPresent : {true, false}) {
        SCOPED_TRACE(rcPresent ? "hexen.rc of the player" : "no hexen.rc");
        Hexen2Scene t;
        t.p.addFile("C:\\Hexen2\\data1\\hexen.bak", "an older script");
        if (!rcPresent) t.p.deleteFile("C:\\Hexen2\\data1\\hexen.rc");
        // Stopping with a message still ends through ProgramEnded, and play() checks nothing was
        // changed.
        t.play(LaunchHexen2);
        EXPECT_TRUE(t.p.started.empty());
        ASSERT_EQ(t.p.messages.size(), 1u);
        const std::string& text = t.p.messages[0].text;
        EXPECT_NE(text.find("C:\\Hexen2\\data1\\hexen.bak"), std::string::npos) << text;
        EXPECT_EQ(text.find("C:\\Hexen2\\data1\\hexen.rc") != std::string::npos, rcPresent)
            << text;
        EXPECT_EQ(text.find("both exist") != std::string::npos, rcPresent) << text;
        EXPECT_EQ(t.view.hidden, 1);
    }
}

TEST_F(Hexen2, AHiddenOrOddHexenRcIsNeverWrittenOver) {
    // A hidden script is the player's all the same: set aside and put back.
    p.addFile("C:\\Hexen2\\data1\\hexen.rc", kOwnRc, /*hidden=*/true);
    // The hidden script takes the same path as a visible one: renamed to hexen.bak during play and
    // renamed back afterwards.
    play(LaunchHexen2);
    EXPECT_EQ(staged().at("c:\\hexen2\\data1\\hexen.bak"), kOwnRc);
    EXPECT_EQ(p.content("C:\\Hexen2\\data1\\hexen.rc"), kOwnRc);

    // A link or folder at the name is in the way: nothing is staged.
    for (bool link : {true, false}) {
        Hexen2Scene t;
        t.p.deleteFile("C:\\Hexen2\\data1\\hexen.rc");
        // Both leave something at the hexen.rc name that is no plain file.
        if (link) t.p.addLink("C:\\Hexen2\\data1\\hexen.rc");
        else t.p.addFolder("C:\\Hexen2\\data1\\hexen.rc");
        t.before = t.snapshot();
        // Refused before any staging, so the disk is unchanged and no process starts.
        EXPECT_THROW(LaunchHexen2(t.start), LaunchRefused);
        EXPECT_EQ(t.snapshot(), t.before);
        EXPECT_TRUE(t.p.started.empty());
    }
}

// Every case ends with the own hexen.rc back in place; the cases cover failures both before and
// after it was set aside.
TEST_F(Hexen2, FailuresPutTheOwnStartupScriptBack) {
    struct Case {
        const char* what;
        std::function<void(Hexen2Scene&)> arrange;
    };
    const Case cases[] = {
        {"no template", [](Hexen2Scene& t) { t.p.deleteFile("C:\\Tavorin\\dem-cfg.txt"); }},
        {"no demo", [](Hexen2Scene& t) { t.start.Command1 = "C:\\Demos\\gone.dem"; }},
        {"rename refused",
         [](Hexen2Scene& t) { t.p.failOn("renameFile", "hexen.rc", err::AccessDenied); }},
        {"no replacement",
         [](Hexen2Scene& t) { t.p.deleteFile("C:\\Tavorin\\data\\tr-file2.bak"); }},
        {"replacement copy fails",
         [](Hexen2Scene& t) { t.p.failOn("copyFile", "tr-file2", err::DiskFull); }},
        {"no game", [](Hexen2Scene& t) { t.p.deleteFile("C:\\Hexen2\\hexen2.exe"); }},
        {"no game folder",
         [](Hexen2Scene& t) { t.p.failOn("setCurrentFolder", "hexen2", err::PathNotFound); }},
        // The clean-up's first deletion fails for good (the game still holds the demo): the
        // rest is undone before the message all the same.
        {"demo still in use",
         [](Hexen2Scene& t) {
             // Failing every one of the kCleanUpTries attempts makes the first clean-up deletion
             // fail for good rather than for just one retry.
             for (int i = 0; i < kCleanUpTries; ++i)
                 t.p.failOn("deleteFile", "tempdemo", err::FileInUse);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hexen2Scene t;
        c.arrange(t);
        t.before = t.snapshot();
        // This case ends in LaunchRefused after the game ran; the others end in PlatformError
        // before it.
        if (std::string(c.what) == "demo still in use") {
            EXPECT_THROW(LaunchHexen2(t.start), LaunchRefused);
            auto expected = t.before;
            // The expected disk is the original plus the one demo the game still holds, read back
            // from the disk as it now stands.
            expected["c:\\hexen2\\data1\\tempdemo.dem"] = t.p.content("C:\\Hexen2\\data1\\tempdemo.dem");
            EXPECT_EQ(t.snapshot(), expected);  // only the demo the game holds stays
            continue;
        }
        EXPECT_THROW(LaunchHexen2(t.start), PlatformError);
        EXPECT_EQ(t.snapshot(), t.before);
    }
}

// With no folder set there is nothing to stage, only the message and the restart into the options.
TEST_F(Hexen2, NotConfiguredHandsOverToTheOptions) {
    start.rec(H2).Dir.clear();
    EXPECT_THROW(LaunchHexen2(start), ProgramEnded);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text,
              "You have not set any options for Hexen 2 demos yet. Please do so now.");
    EXPECT_EQ(commandLine(), "C:\\Tavorin\\tavorin.exe");
    EXPECT_TRUE(logOf("copy").empty());
}

// --- Half-Life ------------------------------------------------------------------------------

struct HalfLifeScene : Scene {
    HalfLifeScene() {
        start.rec(HL).Exe = "hl.exe";
        start.rec(HL).Dir = "C:\\Half-Life";
        p.addFile("C:\\Half-Life\\hl.exe");
        p.addFolder("C:\\Half-Life\\valve");
        // The default demo records the tfc folder, so a plain launch gets -game tfc.
        demo("\\*gamedir\\tfc\"");
    }
    void demo(const std::string& marker) {
        // The marker follows the maxplayers entry of the recorded server info, so the cases can
        // set it to a good, missing or unsafe game-folder entry.
        p.addFile("C:\\Demos\\a.dem", "HLDEMO\0\x05\0\0\0 \\maxplayers\\8"s + marker + "\n\0"s);
        start.Command1 = "C:\\Demos\\a.dem";
    }
};

class HalfLife : public ::testing::Test, public HalfLifeScene {};

TEST_F(HalfLife, TheRecordedGameFolderGoesOnTheCommandLine) {
    struct Case {
        const char* marker;
        const char* chooser;  // GameDir picked in the mod chooser
        const char* gameArgument;
    };
    const Case cases[] = {
        {"\\*gamedir\\tfc\"", "", " -game tfc"},
        {"\\*gamedir\\valve\"", "", ""},
        {"\\*gamedir\\Valve\"", "", " -game Valve"},
        {"\\*gamedir\\valve\"", "cstrike", " -game cstrike"},
        {"\\*gamedir\\tfc\"", "cstrike", " -game tfc"},
        {"no marker", "cstrike", " -game cstrike"},
        // No folder known at all: no bare " -game " before the next argument.
        {"no marker", "", ""},
        {"\\*gamedir\\\"", "", ""},
        {"\\*gamedir\\tfc without its quote", "", ""},
        // Names that are no plain folder name count as none.
        {"\\*gamedir\\tfc +exec x\"", "", ""},
        {"\\*gamedir\\tfc\\more\"", "cstrike", " -game cstrike"},
        {"\\*gamedir\\-dev\"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker + " / "s + c.chooser);
        HalfLifeScene t;
        t.demo(c.marker);
        // GameDir and LoadGameDir are set together, as the chooser would set them.
        t.start.GameDir = c.chooser;
        t.start.LoadGameDir = *c.chooser ? " -game "s + c.chooser : "";
        t.play(LaunchHalfLife);
        EXPECT_EQ(t.commandLine(),
                  "hl.exe"s + c.gameArgument +
                      " -console -nointro -toconsole -zone 1024 +exec dem_play.cfg");
    }
}

TEST_F(HalfLife, StagesTheDemoFirstInValveAndCleansUpInOrder) {
    play(LaunchHalfLife);
    EXPECT_EQ(p.started[0].folder, "C:\\Half-Life");
    // Unlike the other games, the demo is staged before the template; clean-up still deletes the
    // demo first.
    EXPECT_EQ(p.log, (std::vector<std::string>{
                         "copy C:\\Demos\\a.dem -> C:\\Half-Life\\valve\\tempdemo.dem",
                         "copy C:\\Tavorin\\dem-cfg.txt -> C:\\Half-Life\\valve\\dem_play.cfg",
                         "drive C", "cd C:\\Half-Life", "delete C:\\Half-Life\\valve\\tempdemo.dem",
                         "delete C:\\Half-Life\\valve\\dem_play.cfg"}));
    EXPECT_EQ(staged().size(), 2u);
}

TEST_F(HalfLife, FailuresLeaveNothingStaged) {
    struct Case {
        const char* what;
        std::function<void(HalfLifeScene&)> arrange;
    };
    const Case cases[] = {
        {"no template", [](HalfLifeScene& t) { t.p.deleteFile("C:\\Tavorin\\dem-cfg.txt"); }},
        {"no game", [](HalfLifeScene& t) { t.p.deleteFile("C:\\Half-Life\\hl.exe"); }},
        {"staged demo unreadable",
         [](HalfLifeScene& t) { t.p.failOn("openBinary", "tempdemo", err::FileInUse); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HalfLifeScene t;
        c.arrange(t);
        t.fail(LaunchHalfLife);
    }
}

// Only the message and the absence of copies are checked here.
TEST_F(HalfLife, NotConfiguredHandsOverToTheOptions) {
    start.rec(HL).Dir.clear();
    EXPECT_THROW(LaunchHalfLife(start), ProgramEnded);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text,
              "You have not set any options for Half-Life demos yet. Please do so now.");
    EXPECT_TRUE(logOf("copy").empty());
}

}  // namespace
}  // namespace tavorin
