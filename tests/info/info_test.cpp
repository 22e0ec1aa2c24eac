// tavorin-info on the fake platform: the dry run gives what the real launch does (command, folder,
// every staged file with its bytes) while the fake disk stays untouched; the outcomes that stop a
// launch; what the game needs; the JSON and plain output; the corpus's facts.
#include "info/archive_look.h"
#include "info/dry_run_platform.h"
#include "info/in_order.h"
#include "info/info.h"
#include "json_reader.h"

#include "core/detection.h"
#include "core/run_journal.h"
#include "core/tavorin.h"
#include "launch/frame.h"
#include "launch/launchers.h"
#include "formats/quake2/quake2_demo.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"
#include "support/test_paths.h"
#include "ui/modchooser/mod_chooser_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace tavorin {
namespace {

using namespace std::string_literals;
using info::DemoReport;
using info::Examiner;
using test::FakePlatform;

using Files = std::map<std::string, std::string>;  // lower-cased path -> content

// Copies bytes read from disk into a std::string byte for byte, with no encoding, so binary
// content can be compared and concatenated like text.
std::string str(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }
// Reads a corpus file by its path below the corpus root and returns its bytes as a string, the
// form that the fake disk's addFile takes.
std::string corpus(const std::string& relative) {
    return str(test::readFileBytes(test::corpusPath(relative)));
}
// Lower-cases letters one char at a time. The cast to unsigned char keeps std::tolower defined for
// bytes above 127. Used where the launcher and the report may spell a path in different letter
// case.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A Quake II-engine demo of the base game for the server-data code `code`, from a real one (its
// game folder, at offset 14, cut to nothing).
std::string familyDemo(char code) {
    // Everything after the two patched bytes stays the real recording's bytes.
    std::string d = corpus("quake2/libq2_testduel.dm2");
    // The byte at offset 4 takes the code. The rows below pass 12, 13 and 14.
    d[4] = code;
    // A NUL at offset 14 ends the folder string at its first character, so the demo names no mod
    // folder.
    d[14] = '\0';
    return d;
}

// A real Half-Life demo recorded, as its header and its server info say, in the folder tfc.
std::string tfcDemo() {
    std::string d = corpus("halflife/basic.dem");
    // The header's folder field at offset 276 is overwritten in place with six bytes, "tfc" and
    // three NULs, so the file keeps its length and every later offset.
    d.replace(276, 6, "tfc\0\0\0"s);
    const auto at = d.find("*gamedir\\valve\"");
    // The text "*gamedir\" is nine characters long, so at + 9 is the start of the six bytes
    // valve". They become tfc" and two NULs, again keeping the length. If the server info text is
    // not found, only the header changes.
    if (at != std::string::npos) d.replace(at + 9, 6, "tfc\"\0\0"s);
    return d;
}

// A pak file holding these names.
std::string pak(const std::vector<std::string>& names) {
    // Little-endian 32-bit encoding, lowest byte first, used for the pak header and directory
    // integers.
    auto int32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // Header: the magic, the directory's offset 12 (right after this 12-byte header) and its
    // length, 64 bytes per entry. For two names the directory spans bytes 12 to 139.
    std::string d = "PACK" + int32(12) + int32(static_cast<std::uint32_t>(64 * names.size()));
    // Each entry is a zero-padded 56-byte name followed by a zero offset and a zero length, 64
    // bytes in all. No file data follows. Names are expected to be shorter than 56 bytes.
    for (const auto& n : names) d += n + std::string(56 - n.size(), '\0') + int32(0) + int32(0);
    return d;
}

// A zip archive's central directory and end record holding these names (no file data needed).
std::string zip(const std::vector<std::string>& names) {
    // Writes v as n little-endian bytes. n is 2 or 4 here.
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string dir;
    // Each central-directory record is the signature, 24 zero bytes, the name length at offset 28,
    // 16 more zero bytes, then the name: 46 fixed bytes, the zip central-directory header size,
    // with every other field zero.
    for (const auto& n : names)
        dir += le(0x02014b50, 4) + std::string(24, '\0') +
               le(static_cast<std::uint32_t>(n.size()), 2) + std::string(16, '\0') + n;
    // These 24 bytes sit where local file headers would be, so the directory starts at a non-zero
    // offset and the end record's offset field is really exercised.
    const std::string lead = "local headers stand here";
    // The end record holds: the signature; four zero bytes for the disk numbers; the entry count
    // twice; the directory's size; its offset, lead.size(), since it follows the lead at once; and
    // a zero comment length. Example: for {"duel.dm2"} the directory is 54 bytes at offset 24.
    return lead + dir + le(0x06054b50, 4) + std::string(4, '\0') +
           le(static_cast<std::uint32_t>(names.size()), 2) +
           le(static_cast<std::uint32_t>(names.size()), 2) +
           le(static_cast<std::uint32_t>(dir.size()), 4) +
           le(static_cast<std::uint32_t>(lead.size()), 4) + le(0, 2);
}

// The program folder and one configured installation per game on a fake Windows disk.
struct Disk {
    // Tests read its log, started, messages and openFiles afterwards to show that nothing was done
    // to the disk.
    FakePlatform p;
    Disk() {
        // One configuration script per demo type. Each holds its own text, so a staged copy can be
        // traced back to its source.
        for (const char* t : {"dem", "qwd", "dm2", "dm3", "cin", "hd2"})
            p.addFile("C:\\Tavorin\\"s + t + "-cfg.txt", "script "s + t);
        p.addFile("C:\\Tavorin\\tavorin.exe");
        // The hipnotic heading precedes hip1m1, which the map cases below rely on. CRLF line
        // endings, as on Windows.
        p.addFile("C:\\Tavorin\\q1-mods.txt",
                  ">id1\r\ne1m1\r\n>hipnotic\r\nhip1m1\r\n>End_Of_File\r\n");
        // The program's own pak and hexen.rc. Their contents differ from any user file on these
        // disks, so staged bytes can be told apart.
        p.addFile("C:\\Tavorin\\data\\tr-file1.bak", "PACK-ours");
        p.addFile("C:\\Tavorin\\data\\tr-file2.bak", "// our hexen.rc");
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", std::string(32, '\x7e'));
    }
    // Rewrites tavorin.ini from scratch with one key=value line per entry; std::map orders the
    // keys alphabetically. An empty map leaves only the section header, which is the unconfigured
    // case.
    void configure(std::map<std::string, std::string> locations) {
        std::string ini = "[Tavorin]\r\n";
        for (const auto& [k, v] : locations) ini += k + "=" + v + "\r\n";
        p.addFile("C:\\Tavorin\\tavorin.ini", ini);
    }
    // Maps every path the fake disk lists to its content. Comparing two snapshots catches any file
    // added, removed or changed.
    Files snapshot() const {
        Files f;
        for (const std::string& path : p.files()) f[path] = p.content(path);
        return f;
    }
};

// One demo type's whole setup: its settings key and program, the folders made beside the program,
// where its demo lies and how its bytes are made.
struct Row {
    const char* type;
    const char* key;       // settings key
    const char* exe;
    std::vector<const char*> folders;  // made below the game folder
    const char* demoPath;
    // Called in setUp, so the corpus file is read when a test sets up, not when the table is
    // built.
    std::string (*demo)();
};

// One row per demo type. CIN shares the Quake2 key and program. SIN, HER2 and KP use familyDemo
// with codes 13, 12 and 14. HL uses the demo rewritten to the tfc folder.
const Row kRows[] = {
    {"Q1", "Quake1", "C:\\Games\\Quake\\quake.exe", {"id1"}, "C:\\Demos\\a.dem",
     [] { return corpus("quake/librequake_demo3.dem"); }},
    {"H2", "Hexen2", "C:\\Games\\Hexen2\\h2.exe", {"data1"}, "C:\\Demos\\a.dem",
     [] { return "\x0b\x13\0\0\0 maps/demo1.bsp\0models/paladin.mdl\0"s; }},
    {"QW", "QW-2.4", "C:\\Games\\QW\\qwcl.exe", {"id1"}, "C:\\Demos\\a.qwd",
     [] { return corpus("quakeworld/osm_qwz_demo01.qwd"); }},
    {"HW", "HW", "C:\\Games\\HW\\hwcl.exe", {"data1"}, "C:\\Demos\\a.qwd",
     [] { return "..models/paladin.mdl..maps/demo1.bsp.. and its final frame...."s; }},
    {"Q2", "Quake2", "C:\\Games\\Quake2\\quake2.exe", {"baseq2"}, "C:\\Demos\\duel.dm2",
     [] { return corpus("quake2/libq2_testduel.dm2"); }},
    {"Q3", "Quake3", "C:\\Games\\Q3\\quake3.exe", {"baseq3"}, "C:\\Demos\\a.dm3",
     [] { return "a Quake III demo"s; }},
    {"CIN", "Quake2", "C:\\Games\\Quake2\\quake2.exe", {"baseq2"}, "C:\\Demos\\a.cin",
     [] { return "a cinematic"s; }},
    {"SIN", "Sin", "C:\\Games\\Sin\\sin.exe", {"base"}, "C:\\Demos\\a.dm2",
     [] { return familyDemo(13); }},
    {"HL", "HL", "C:\\Games\\HL\\hl.exe", {"valve"}, "C:\\Demos\\a.dem",
     [] { return tfcDemo(); }},
    {"HER2", "Heretic2", "C:\\Games\\H2R\\heretic2.exe", {"base"}, "C:\\Demos\\a.hd2",
     [] { return familyDemo(12); }},
    {"KP", "KP", "C:\\Games\\KP\\kingpin.exe", {"main"}, "C:\\Demos\\a.dm2",
     [] { return familyDemo(14); }},
};

// Builds the same disk for the real launch and for the dry run, so any difference between the two
// comes from the platform alone.
void setUp(Disk& d, const Row& r) {
    std::map<std::string, std::string> locations{{r.key, r.exe}};
    // The QuakeWorld demo's protocol (28) picks the 2.3 client, here in the same folder.
    if (std::string(r.type) == "QW") locations["QW-2.3"] = r.exe;
    d.configure(locations);
    d.p.addFile(r.exe);
    // The game folder is the program path up to its last backslash, e.g. C:\Games\Quake for
    // C:\Games\Quake\quake.exe.
    const std::string dir = std::string(r.exe).substr(0, std::string(r.exe).rfind('\\'));
    for (const char* f : r.folders) d.p.addFolder(dir + "\\" + f);
    // Hexen II sets the user's startup script aside for the time of play.
    if (std::string(r.type) == "H2") d.p.addFile(dir + "\\data1\\hexen.rc", "// the user's");
    d.p.addFile(r.demoPath, r.demo());
}

// The dry-run platform, reading back every staged file (through its own overlay) as the game
// starts.
struct ReadingDryRun : info::DryRunPlatform {
    using DryRunPlatform::DryRunPlatform;
    // Paths to read back at process start, filled by the test with the files the real launch
    // staged.
    std::vector<std::string> toRead;
    // What each path held at that moment, keyed as in toRead.
    Files read;
    // Reads at the moment the game would start, the moment the real launch's onWait snapshot
    // stands for, so both sides compare the same state.
    ProcessId startProcess(const std::string& commandLine, const std::string& program) override {
        for (const std::string& path : toRead) {
            auto f = openBinary(path, OpenMode::Read);
            // Positions are 1-based, so read(1, length) returns the whole file from its first
            // byte.
            read[path] = str(f->read(1, static_cast<std::size_t>(f->length())));
        }
        return DryRunPlatform::startProcess(commandLine, program);
    }
    using DryRunPlatform::startProcess;
};

class EveryType : public ::testing::TestWithParam<Row> {};

// Compares the launch on a real fake disk with the same launch over the dry-run overlay, then with
// the report, file by file and byte by byte.
TEST_P(EveryType, TheDryRunIsTheRealLaunchWithoutTouchingTheDisk) {
    const Row& r = GetParam();

    // The real launch on one disk: its command, folder and the files standing during play.
    Disk real;
    setUp(real, r);
    const Files before = real.snapshot();
    Files during;
    // onWait runs while the fake waits on the started game, so this snapshot holds the files
    // present during play.
    real.p.onWait = [&](const test::StartedProcess&) { during = real.snapshot(); };
    test::NullSplash view;
    Tavorin start(real.p, view, launcherTable());
    start.LoadIniFile();
    start.Command1 = r.demoPath;
    start.DemoType = r.type;
    // Runs each launcher row of this type. The real launch ends the program, which the fake
    // signals by throwing ProgramEnded.
    for (const LauncherRow& row : launcherTable()) {
        if (row.demoType == r.type) {
            EXPECT_THROW(row.run(start), test::ProgramEnded);
        }
    }
    // Exactly one game started, so started[0] below is the launch to match.
    ASSERT_EQ(real.p.started.size(), 1u);
    Files staged;
    // Staged means new, or changed in content, between before and during play.
    for (const auto& [path, content] : during) {
        if (path.find("tavorin-run-") != std::string::npos) continue;  // the run's own bookkeeping
        auto it = before.find(path);
        if (it == before.end() || it->second != content) staged[path] = content;
    }

    // The same launch over the dry run on an identical disk: the same bytes read back.
    Disk dry;
    setUp(dry, r);
    {
        // The overlay lives over dry.p only inside this block, which ends before the checks on
        // dry.p.
        ReadingDryRun platform(dry.p);
        for (const auto& [path, content] : staged) platform.toRead.push_back(path);
        Tavorin again(platform, view, launcherTable());
        again.LoadIniFile();
        again.Command1 = r.demoPath;
        again.DemoType = r.type;
        for (const LauncherRow& row : launcherTable()) {
            if (row.demoType == r.type) {
                row.run(again);  // returns where the game would start
                EXPECT_TRUE(platform.lookEnded());
            }
        }
        // The same paths and the same bytes as the real run had during play, each read through the
        // overlay.
        EXPECT_EQ(platform.read, staged);
    }

    // tavorin-info's report says the same, and the disk is as it was.
    Examiner examiner(dry.p);
    const DemoReport report = examiner.examine(r.demoPath, std::nullopt);
    EXPECT_EQ(report.exit, 0);
    EXPECT_EQ(report.type, r.type);
    ASSERT_TRUE(report.run);
    EXPECT_EQ(report.run->outcome, "plays");
    // The command line must match character for character. The folder is matched only up to letter
    // case.
    EXPECT_EQ(report.run->command, real.p.started[0].commandLine);
    EXPECT_EQ(lower(report.run->enters), lower(real.p.started[0].folder));
    // Every path the report shows, whether copied into place or the target of a rename.
    std::set<std::string> shown;
    for (const auto& placed : report.run->placed) shown.insert(lower(placed.path));
    for (const auto& renamed : report.run->renamed) shown.insert(lower(renamed.to));
    std::set<std::string> expected;
    // The run journal beside the settings file is bookkeeping, not a place the report shows.
    for (const auto& [path, content] : staged)
        if (path.find("tavorin-run-") == std::string::npos) expected.insert(path);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(report.run->messages.empty());
    for (const auto& placed : report.run->placed) {
        // Every file placed over one of the user's names the file it stands in for.
        const std::string name = lower(placed.path.substr(placed.path.rfind('\\') + 1));
        // A path present before the launch, or hexen.rc, is a name the user already had, so the
        // report must name the replaced file. Fresh names replace nothing.
        if (before.count(lower(placed.path)) || name == "hexen.rc")
            EXPECT_EQ(lower(placed.replaces), name) << placed.path;
        else
            EXPECT_EQ(placed.replaces, "") << placed.path;
    }
    // Here the program comes first among the needs, and it is present because setUp created it.
    ASSERT_FALSE(report.needs.empty());
    EXPECT_EQ(report.needs[0].what, "program");
    EXPECT_EQ(report.needs[0].state, "present");

    // The examination only read the disk: same files and bytes, no log entries, no process
    // started, no message shown, and every opened file closed.
    EXPECT_EQ(dry.snapshot(), before);
    // gtest builds the streamed message only when the expectation fails, so front() is reached
    // only on a non-empty log.
    EXPECT_TRUE(dry.p.log.empty()) << dry.p.log.front();
    EXPECT_TRUE(dry.p.started.empty());
    EXPECT_TRUE(dry.p.messages.empty());
    EXPECT_EQ(dry.p.openFiles, 0);
}

// Each instance is named after its demo type, e.g.
// Info/EveryType.TheDryRunIsTheRealLaunchWithoutTouchingTheDisk/Q2.
INSTANTIATE_TEST_SUITE_P(Info, EveryType, ::testing::ValuesIn(kRows),
                         [](const auto& p) { return std::string(p.param.type); });

// --- the launches that stop -----------------------------------------------------------------

struct Stop {
    const char* name;
    void (*scene)(Disk&);
    const char* demoPath;
    // The mod option handed to examine; nullopt for none.
    std::optional<std::string> mod;
    // The report's expected run outcome: "message", "ends" or "error" in the rows below.
    const char* outcome;
    const char* message;  // a part of the one message shown; nullptr for none
    // Whether the report should name the program as started again; true only for the unconfigured
    // row.
    bool restarts;
};

const Stop kStops[] = {
    {"NotConfigured",
     [](Disk& d) {
         // An empty configuration: no installation for any type.
         d.configure({});
         d.p.addFile("C:\\Demos\\a.dm2", corpus("quake2/libq2_testduel.dm2"));
     },
     "C:\\Demos\\a.dm2", std::nullopt, "message",
     "You have not set any options for Quake 2 demos yet. Please do so now.", true},
    {"PakSlotsFull",
     [](Disk& d) {
         d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"}});
         d.p.addFile("C:\\Games\\Quake\\quake.exe");
         // All nine slots pak1 to pak9 are taken, spelled in upper case, so the slot search must
         // ignore letter case to see them.
         for (int k = 1; k <= 9; ++k)
             d.p.addFile("C:\\Games\\Quake\\id1\\PAK" + std::to_string(k) + ".pak", "theirs");
         d.p.addFile("C:\\Demos\\a.dem", corpus("quake/librequake_demo3.dem"));
     },
     "C:\\Demos\\a.dem", std::nullopt, "message",
     "all nine pak slots (pak1.pak to pak9.pak) in C:\\Games\\Quake\\id1 are taken", false},
    {"HexenRcInTheWay",
     [](Disk& d) {
         d.configure({{"Hexen2", "C:\\Games\\Hexen2\\h2.exe"}});
         d.p.addFile("C:\\Games\\Hexen2\\h2.exe");
         // Both the user's script and the name it would be set aside to already exist.
         d.p.addFile("C:\\Games\\Hexen2\\data1\\hexen.rc", "// the user's new one");
         d.p.addFile("C:\\Games\\Hexen2\\data1\\hexen.bak", "// the user's old one");
         d.p.addFile("C:\\Demos\\a.dem", "\x0b\x13\0\0\0 maps/demo1.bsp\0models/x.mdl\0"s);
     },
     "C:\\Demos\\a.dem", std::nullopt, "message",
     "hexen.bak and C:\\Games\\Hexen2\\data1\\hexen.rc both exist", false},
    {"QuakeWorldClientMissing",
     [](Disk& d) {
         d.configure({{"QW-2.4", "C:\\Games\\QW\\qwcl.exe"}});
         d.p.addFile("C:\\Games\\QW\\qwcl.exe");
         d.p.addFolder("C:\\Games\\QW\\id1");
         // Protocol 25: the 2.1 client, which is not set.
         d.p.addFile("C:\\Demos\\a.qwd", corpus("quakeworld/osm_demo4.qwd").substr(0, 65536));
     },
     "C:\\Demos\\a.qwd", std::nullopt, "message",
     "You have not set all options for QuakeWorld demos yet. Please do so now.", false},
    {"StagedCopyEndsAtOnce",
     [](Disk& d) {
         d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"}});
         d.p.addFile("C:\\Games\\Quake\\quake.exe");
         // The demo already sits at id1\tempdemo.dem. The expected outcome is "ends", with no
         // message.
         d.p.addFile("C:\\Games\\Quake\\id1\\tempdemo.dem", corpus("quake/librequake_demo3.dem"));
     },
     "C:\\Games\\Quake\\id1\\tempdemo.dem", std::nullopt, "ends", nullptr, false},
    {"AnotherRunIsPlaying",
     [](Disk& d) {
         d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"}});
         d.p.addFile("C:\\Games\\Quake\\quake.exe");
         d.p.addFolder("C:\\Games\\Quake\\id1");
         d.p.addFile("C:\\Demos\\a.dem", corpus("quake/librequake_demo3.dem"));
         // A real run holds the installation's lock, whose file it made.
         FakePlatform other;
         other.addFolder("C:\\Tavorin");
         // Opening the journal takes exactly one lock for that installation. The journal stays
         // open until the lambda returns.
         auto journal = RunJournal::Open(other, "C:\\Games\\Quake");
         ASSERT_EQ(other.heldLocks.size(), 1u);
         // Copying the held lock and creating its file makes d look as if another run holds
         // C:\Games\Quake.
         d.p.heldLocks = other.heldLocks;
         d.p.addFile(*other.heldLocks.begin(), "");
     },
     "C:\\Demos\\a.dem", std::nullopt, "message", "already playing a demo in C:\\Games\\Quake",
     false},
    {"ModFolderMissing",
     [](Disk& d) {
         d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"}});
         d.p.addFile("C:\\Games\\Quake\\quake.exe");
         d.p.addFolder("C:\\Games\\Quake\\id1");
         d.p.addFile("C:\\Demos\\a.dem", corpus("quake/librequake_demo3.dem"));
     },
     "C:\\Demos\\a.dem", "rogue", "error", "Error # 3: Path not found", false},
};

class Stops : public ::testing::TestWithParam<Stop> {};

// For each stop: the report gives the outcome and message, and it shows nothing placed, renamed or
// started, on an unchanged disk.
TEST_P(Stops, TheMessageIsShownAndNothingIsLeftPlaced) {
    const Stop& s = GetParam();
    Disk d;
    s.scene(d);
    const Files before = d.snapshot();
    Examiner examiner(d.p);
    const DemoReport report = examiner.examine(s.demoPath, s.mod);
    // A stopped launch still reports exit 0, since the demo itself was recognised.
    EXPECT_EQ(report.exit, 0);
    ASSERT_TRUE(report.run);
    EXPECT_EQ(report.run->outcome, s.outcome);
    if (s.message) {
        ASSERT_EQ(report.run->messages.size(), 1u);
        // The table fixes only part of the message, so a substring is looked for.
        EXPECT_NE(report.run->messages[0].find(s.message), std::string::npos)
            << report.run->messages[0];
    } else {
        EXPECT_TRUE(report.run->messages.empty());
    }
    // restarts holds the program's path when the row says the launch starts it again, and is empty
    // otherwise.
    EXPECT_EQ(report.run->restarts, s.restarts ? "C:\\Tavorin\\tavorin.exe" : "");
    EXPECT_TRUE(report.run->placed.empty());
    EXPECT_TRUE(report.run->renamed.empty());
    EXPECT_TRUE(report.run->command.empty());
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.p.log.empty());
    EXPECT_TRUE(d.p.messages.empty());
    EXPECT_TRUE(d.p.started.empty());
}

INSTANTIATE_TEST_SUITE_P(Info, Stops, ::testing::ValuesIn(kStops),
                         [](const auto& p) { return std::string(p.param.name); });

// Picks the first free pak slot, then shows that a user file at a staged name, in any letter case,
// stops the launch.
TEST(InfoDryRun, APakSlotIsNamedAndAFileInTheWayStopsTheLaunch) {
    Disk d;
    d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"}});
    d.p.addFile("C:\\Games\\Quake\\quake.exe");
    d.p.addFile("C:\\Games\\Quake\\id1\\pak1.pak", "theirs");
    d.p.addFile("C:\\Demos\\a.dem", corpus("quake/librequake_demo3.dem"));
    DemoReport r = Examiner(d.p).examine("C:\\Demos\\a.dem", std::nullopt);
    // Three files are placed: the configuration script first, the pak last.
    ASSERT_EQ(r.run->placed.size(), 3u);
    EXPECT_EQ(r.run->placed[0].path, "C:\\Games\\Quake\\id1\\dem_play.cfg");
    EXPECT_EQ(r.run->placed[0].from, "C:\\Tavorin\\dem-cfg.txt");
    for (const auto& placed : r.run->placed) EXPECT_EQ(placed.replaces, "") << placed.path;
    // pak1.pak is the user's, so the pak takes the next free slot, 2. None of the three placed
    // files replaces a user file.
    EXPECT_EQ(r.run->placed[2].path, "C:\\Games\\Quake\\id1\\pak2.pak");
    EXPECT_EQ(r.run->placed[2].slot, 2);
    EXPECT_EQ(r.run->command, "quake.exe -nojoy -noipx +exec dem_play.cfg");

    // A file of the user's at a staged name, in another letter case: the launch says so and
    // leaves nothing placed.
    d.p.addFile("C:\\Games\\Quake\\id1\\Dem_Play.cfg", "left over");
    const Files before = d.snapshot();
    // Examined again on the changed disk. The first examination left nothing behind to clash with.
    r = Examiner(d.p).examine("C:\\Demos\\a.dem", std::nullopt);
    EXPECT_EQ(r.run->outcome, "message");
    ASSERT_EQ(r.run->messages.size(), 1u);
    // The message names the path as the launcher spells it, not as the user's file is spelled.
    EXPECT_EQ(r.run->messages[0], InTheWayMessage("C:\\Games\\Quake\\id1\\dem_play.cfg"));
    EXPECT_TRUE(r.run->placed.empty());
    EXPECT_TRUE(r.run->command.empty());
    EXPECT_EQ(d.snapshot(), before);
}

// Quake III demos take their protocol from the extension: 68 plays, and 73 is refused.
TEST(InfoDryRun, QuakeThreeDemosNamedByProtocol) {
    Disk d;
    d.configure({{"Quake3", "C:\\Games\\Q3\\quake3.exe"}});
    d.p.addFile("C:\\Games\\Q3\\quake3.exe");
    d.p.addFolder("C:\\Games\\Q3\\baseq3");
    d.p.addFile("C:\\Demos\\duel.DM_68", "a Quake III demo");
    d.p.addFile("C:\\Demos\\duel.dm_73", "a Quake Live demo");
    const Files before = d.snapshot();
    Examiner examiner(d.p);

    // The upper-case extension DM_68 is still read as protocol 68.
    const DemoReport played = examiner.examine("C:\\Demos\\duel.DM_68", std::nullopt);
    EXPECT_EQ(played.exit, 0);
    EXPECT_EQ(played.type, "Q3");
    EXPECT_EQ(played.facts.protocol.value_or(-1), 68);
    ASSERT_TRUE(played.run);
    EXPECT_EQ(played.run->outcome, "plays");
    ASSERT_FALSE(played.run->placed.empty());
    // The demo is staged under baseq3\demos with its protocol kept in the extension.
    EXPECT_EQ(lower(played.run->placed[0].path), "c:\\games\\q3\\baseq3\\demos\\tempdemo.dm_68");
    ASSERT_FALSE(played.needs.empty());
    // The last need, the map, cannot be checked for Quake III (see the Needs cases).
    EXPECT_EQ(played.needs.back().state, "cannot tell");

    const DemoReport unplayed = examiner.examine("C:\\Demos\\duel.dm_73", std::nullopt);
    // Protocol 73 is refused at detection: exit 1, no type, and the reason names the protocol.
    EXPECT_EQ(unplayed.exit, 1);
    EXPECT_EQ(unplayed.type, "");
    EXPECT_NE(unplayed.reason.find("protocol 73"), std::string::npos) << unplayed.reason;
    EXPECT_EQ(d.snapshot(), before);
}

TEST(InfoDryRun, AnEmptyFileIsNoDemoAndNothingIsStaged) {
    Disk d;
    d.configure({{"Quake3", "C:\\Games\\Q3\\quake3.exe"}});
    d.p.addFile("C:\\Games\\Q3\\quake3.exe");
    d.p.addFolder("C:\\Games\\Q3\\baseq3");
    // The snapshot is taken before the loop adds and deletes each file, so the final compare shows
    // nothing else remained.
    const Files before = d.snapshot();
    Examiner examiner(d.p);
    for (const char* path : {"C:\\Demos\\empty.dm3", "C:\\Demos\\empty.dm_68"}) {
        d.p.addFile(path, "");
        // Both the plain .dm3 extension and the protocol extension get the same refusal.
        const DemoReport r = examiner.examine(path, std::nullopt);
        EXPECT_EQ(r.exit, 1) << path;
        EXPECT_EQ(r.type, "") << path;
        EXPECT_NE(r.reason.find("empty"), std::string::npos) << r.reason;
        // Unlike an archive, an empty file still gets a run part, whose outcome is the message.
        ASSERT_TRUE(r.run) << path;
        EXPECT_EQ(r.run->outcome, "message");
        EXPECT_TRUE(r.run->placed.empty());
        d.p.deleteFile(path);
    }
    EXPECT_EQ(d.snapshot(), before);
}

TEST(InfoDryRun, ArchivesAreNotUnpacked) {
    Disk d;
    d.configure({{"Quake2", "C:\\Games\\Quake2\\quake2.exe"}});
    d.p.addFile("C:\\Games\\Quake2\\quake2.exe");
    // A zip whose directory lists a demo, and a file that starts with the gzip magic bytes 1f 8b
    // but holds no real stream.
    d.p.addFile("C:\\Demos\\duel.zip", zip({"duel.dm2"}));
    d.p.addFile("C:\\Demos\\duel.dm2.GZ", "\x1f\x8b not really");
    const Files before = d.snapshot();
    Examiner examiner(d.p);
    for (const char* path : {"C:\\Demos\\duel.zip", "C:\\Demos\\duel.dm2.GZ"}) {
        const DemoReport r = examiner.examine(path, std::nullopt);
        EXPECT_EQ(r.exit, 1) << path;
        EXPECT_NE(r.reason.find("cannot tell"), std::string::npos) << r.reason;
        // No run part at all, so nothing is staged or attempted.
        EXPECT_FALSE(r.run) << path;
        // For these, the plain text leaves out the detection message.
        EXPECT_EQ(info::FormatText(r, false).find("Cannot detect"), std::string::npos);
    }
    // A path that does not exist gives exit 2, unlike the exit 1 of an unknown file.
    EXPECT_EQ(examiner.examine("C:\\Demos\\none.zip", std::nullopt).exit, 2);
    EXPECT_EQ(d.snapshot(), before);
    EXPECT_TRUE(d.p.log.empty());
}

// Named to tavorin-info, an archive's demos are each looked at as they are inflated, as the library
// does, and nothing is unpacked; an archive holding none, or damaged, gets one report saying so.
TEST(InfoArchives, EachDemoInsideIsLookedAtAsTheLibraryDoes) {
    Disk d;
    d.configure({{"Quake2", "C:\\Games\\Quake2\\quake2.exe"}});
    d.p.addFile("C:\\Games\\Quake2\\quake2.exe");
    d.p.addFolder("C:\\Games\\Quake2\\baseq2");
    // Real archives from the source tree, read from the host disk and put onto the fake one.
    const std::string archives = std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/";
    for (const char* name : {"several.zip", "duel.dm2.gz", "none.zip", "corrupt.zip"})
        d.p.addFile(std::string("C:\\Demos\\") + name, str(test::readFileBytes(archives + name)));
    const Files before = d.snapshot();
    Examiner examiner(d.p);
    // ExamineNamed returns one report per demo found inside an archive, or a single report when it
    // finds none or cannot read it.
    const auto look = [&](const std::string& name) {
        return ExamineNamed(d.p, examiner, "C:\\Demos\\" + name, std::nullopt);
    };

    const auto several = look("several.zip");
    ASSERT_EQ(several.size(), 3u);  // its text file is no demo
    // Reports come in the archive's order, each named "archive: inner name".
    const std::pair<const char*, const char*> inside[] = {
        {"C:\\Demos\\several.zip: duel.dm2", "Q2"},
        {"C:\\Demos\\several.zip: match.dm_68", "Q3"},
        {"C:\\Demos\\several.zip: e1m1.dem", "Q1"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(several[i].file, inside[i].first);
        EXPECT_EQ(several[i].type, inside[i].second) << several[i].file;
        EXPECT_EQ(several[i].exit, 0) << several[i].file;
    }
    // Only the first is checked to play; Quake II is configured with its base folder.
    ASSERT_TRUE(several[0].run);
    EXPECT_EQ(several[0].run->outcome, "plays");

    const auto gz = look("duel.dm2.gz");
    ASSERT_EQ(gz.size(), 1u);
    EXPECT_EQ(gz[0].file, "C:\\Demos\\duel.dm2.gz: duel.dm2");
    EXPECT_EQ(gz[0].type, "Q2");

    const auto none = look("none.zip");
    ASSERT_EQ(none.size(), 1u);
    // An archive with no demo gives exit 1 with a reason that says so. A damaged one gives exit 2,
    // as a missing file does.
    EXPECT_EQ(none[0].exit, 1);
    EXPECT_NE(none[0].reason.find("no demo"), std::string::npos) << none[0].reason;
    const auto corrupt = look("corrupt.zip");
    ASSERT_EQ(corrupt.size(), 1u);
    EXPECT_EQ(corrupt[0].exit, 2);
    // Nothing was made on the disk.
    EXPECT_EQ(d.snapshot(), before);
}

// Walks the overlay through copy, write, rename, delete and folder changes, and checks that p
// keeps its own state throughout.
TEST(InfoDryRun, OverlayReadsCopiesAsTheirSourceAndWritesOnTop) {
    FakePlatform p;
    p.addFile("C:\\a.bin", "abcdef");
    p.addFolder("C:\\g");
    info::DryRunPlatform dry(p);
    // The copy exists only in the overlay; p never gets C:\g\b.bin.
    dry.copyFile("C:\\a.bin", "C:\\g\\b.bin");
    {
        // Opened in another letter case, which the Windows-style fake resolves to the same overlay
        // file.
        auto f = dry.openBinary("C:\\g\\B.BIN", OpenMode::ReadWrite);
        // Writing three bytes at 1-based position 5 overwrites e and f and adds one byte: abcdef
        // becomes abcdXYZ, and the length goes from 6 to 7.
        f->write(5, reinterpret_cast<const std::uint8_t*>("XYZ"), 3);
        EXPECT_EQ(str(f->read(1, 100)), "abcdXYZ");
    }
    dry.renameFile("C:\\g\\b.bin", "C:\\g\\c.bin");
    // lookUpEntry gives "" for a name that is no longer present.
    EXPECT_EQ(dry.lookUpEntry("C:\\g\\b.bin"), "");
    EXPECT_EQ(str(dry.openBinary("C:\\g\\c.bin", OpenMode::Read)->read(1, 100)), "abcdXYZ");
    EXPECT_EQ(dry.findFirstFile("C:\\g\\c.*"), "c.bin");
    // Copying into a folder that exists neither in the overlay nor on p fails, as it would on
    // disk.
    EXPECT_THROW(dry.copyFile("C:\\a.bin", "C:\\missing\\x"), PlatformError);
    // Renaming onto a name that already exists fails.
    EXPECT_THROW(dry.renameFile("C:\\a.bin", "C:\\g\\c.bin"), PlatformError);
    // The source is deleted in the overlay only; p still holds it, as checked below.
    dry.deleteFile("C:\\a.bin");
    EXPECT_THROW(dry.openBinary("C:\\a.bin", OpenMode::Read), PlatformError);
    EXPECT_EQ(str(dry.openBinary("C:\\g\\c.bin", OpenMode::Read)->read(1, 100)), "abcdXYZ")
        << "a copy keeps its bytes when its source goes";
    dry.createFolder("C:\\g\\demos");
    dry.setCurrentFolder("C:\\g\\demos");
    EXPECT_THROW(dry.setCurrentFolder(""), PlatformError);
    // Ending the program is signalled by throwing DryRunEnded.
    EXPECT_THROW(dry.endProgram(), info::DryRunEnded);
    // After all of the above, p holds exactly what it had, and nothing new.
    EXPECT_EQ(p.content("C:\\a.bin"), "abcdef");
    EXPECT_FALSE(p.exists("C:\\g\\c.bin"));
    EXPECT_FALSE(p.exists("C:\\g\\demos"));
    EXPECT_TRUE(p.log.empty());
}

// --- what the game needs --------------------------------------------------------------------

struct NeedCase {
    const char* name;
    void (*scene)(Disk&);
    const char* demoPath;
    const char* what;
    const char* state;
    // Where the need was found, as the disk spells it. A missing folder names the path that was
    // looked for; a missing or untold map gives "".
    const char* where;
};

// Configures Quake, Quake II and Quake III with their base folders. Adds a Quake demo of the given
// bytes, the real Quake II duel and a two-byte .dm3 file.
void quakeWith(Disk& d, const std::string& demo) {
    d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"}, {"Quake2", "C:\\Games\\Q2\\quake2.exe"},
                 {"Quake3", "C:\\Games\\Q3\\quake3.exe"}});
    d.p.addFile("C:\\Games\\Quake\\quake.exe");
    d.p.addFolder("C:\\Games\\Quake\\id1");
    d.p.addFile("C:\\Games\\Q2\\quake2.exe");
    d.p.addFolder("C:\\Games\\Q2\\baseq2");
    d.p.addFile("C:\\Games\\Q3\\quake3.exe");
    d.p.addFolder("C:\\Games\\Q3\\baseq3");
    d.p.addFile("C:\\Demos\\a.dem", demo);
    d.p.addFile("C:\\Demos\\a.dm2", corpus("quake2/libq2_testduel.dm2"));
    d.p.addFile("C:\\Demos\\a.dm3", "q3");
}
// A short Quake demo naming the map hip1m1, which the mods list in Disk places under hipnotic.
const std::string kHipDemo = "\x0b\x0f\0\0\0maps/hip1m1.bsp\0progs/player.mdl\0"s;

const NeedCase kNeeds[] = {
    {"MapInTheSecondPak",
     [](Disk& d) {
         quakeWith(d, corpus("quake/librequake_demo3.dem"));
         d.p.addFile("C:\\Games\\Quake\\id1\\pak0.pak", pak({"progs/player.mdl"}));
         // The map is in the second pak under an upper-case name. where gives PAK1.PAK as the disk
         // spells it.
         d.p.addFile("C:\\Games\\Quake\\id1\\PAK1.PAK", pak({"maps/start.bsp", "MAPS/LQDM3.BSP"}));
     },
     "C:\\Demos\\a.dem", "map", "present", "C:\\Games\\Quake\\id1\\PAK1.PAK"},
    {"PaksAfterAGapAreNotRead",
     [](Disk& d) {
         quakeWith(d, corpus("quake/librequake_demo3.dem"));
         d.p.addFile("C:\\Games\\Quake\\id1\\pak0.pak", pak({"progs/player.mdl"}));
         // With pak1 absent, Quake's search does not reach pak3, so the map counts as missing.
         d.p.addFile("C:\\Games\\Quake\\id1\\pak3.pak", pak({"maps/lqdm3.bsp"}));
     },
     "C:\\Demos\\a.dem", "map", "missing", ""},
    {"LooseMapInTheModFolderFirst",
     [](Disk& d) {
         quakeWith(d, kHipDemo);
         // The same map exists loose in hipnotic and inside id1's pak0. The mod folder wins.
         d.p.addFile("C:\\Games\\Quake\\hipnotic\\maps\\hip1m1.bsp", "bsp");
         d.p.addFile("C:\\Games\\Quake\\id1\\pak0.pak", pak({"maps/hip1m1.bsp"}));
     },
     "C:\\Demos\\a.dem", "map", "present", "C:\\Games\\Quake\\hipnotic\\maps\\hip1m1.bsp"},
    {"ModFolderPresent",
     [](Disk& d) {
         quakeWith(d, kHipDemo);
         d.p.addFolder("C:\\Games\\Quake\\hipnotic");
     },
     "C:\\Demos\\a.dem", "folder", "present", "C:\\Games\\Quake\\hipnotic"},
    {"MapInAPk3OfTheBase",
     [](Disk& d) {
         quakeWith(d, "");
         // The duel names opentdm as its folder (see kCorpus); here that folder exists.
         d.p.addFolder("C:\\Games\\Q2\\opentdm");
         d.p.addFile("C:\\Games\\Q2\\baseq2\\pak0.pak", pak({"maps/q2dm1.bsp"}));
         // A pk3 is read as a zip directory. The folder entry "textures/" is listed next to the
         // map.
         d.p.addFile("C:\\Games\\Q2\\baseq2\\pak0.pk3", zip({"textures/", "maps/q2rdm2.bsp"}));
     },
     "C:\\Demos\\a.dm2", "map", "present", "C:\\Games\\Q2\\baseq2\\pak0.pk3"},
    {"ModFolderOfADuelMissing", [](Disk& d) { quakeWith(d, ""); }, "C:\\Demos\\a.dm2", "folder",
     "missing", "C:\\Games\\Q2\\opentdm"},
    {"MissionPackMapInPortalsPak3",
     [](Disk& d) {
         // The mission-pack program. Its map is found in portals\pak3.pak although data1 holds
         // only pak0.
         d.configure({{"Hexen2", "C:\\Games\\Hexen2\\h2mp.exe"}});
         d.p.addFile("C:\\Games\\Hexen2\\h2mp.exe");
         d.p.addFile("C:\\Games\\Hexen2\\data1\\pak0.pak", pak({"maps/demo1.bsp"}));
         d.p.addFile("C:\\Games\\Hexen2\\portals\\pak3.pak", pak({"maps/keep1.bsp"}));
         d.p.addFile("C:\\Demos\\a.dem", "\x0b\x13\0\0\0maps/keep1.bsp\0models/paladin.mdl\0"s);
     },
     "C:\\Demos\\a.dem", "map", "present", "C:\\Games\\Hexen2\\portals\\pak3.pak"},
    {"QuakeIIReadsPak2WithoutPak1",
     [](Disk& d) {
         quakeWith(d, "");
         // Unlike Quake above, a gap at pak1 does not stop Quake II from reading pak2.
         d.p.addFile("C:\\Games\\Q2\\baseq2\\pak0.pak", pak({"maps/q2dm1.bsp"}));
         d.p.addFile("C:\\Games\\Q2\\baseq2\\pak2.pak", pak({"maps/q2rdm2.bsp"}));
     },
     "C:\\Demos\\a.dm2", "map", "present", "C:\\Games\\Q2\\baseq2\\pak2.pak"},
    {"QuakeThreeMapsCannotBeTold", [](Disk& d) { quakeWith(d, ""); }, "C:\\Demos\\a.dm3", "map",
     "cannot tell", ""},
};

class Needs : public ::testing::TestWithParam<NeedCase> {};

TEST_P(Needs, AreFoundWhereTheGameLooks) {
    const NeedCase& c = GetParam();
    Disk d;
    c.scene(d);
    // The first need of the case's kind is the one checked.
    const DemoReport r = Examiner(d.p).examine(c.demoPath, std::nullopt);
    const auto it = std::find_if(r.needs.begin(), r.needs.end(),
                                 [&](const info::Need& n) { return n.what == c.what; });
    ASSERT_NE(it, r.needs.end());
    EXPECT_EQ(it->state, c.state);
    EXPECT_EQ(it->where, c.where);
    EXPECT_TRUE(d.p.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Info, Needs, ::testing::ValuesIn(kNeeds),
                         [](const auto& p) { return std::string(p.param.name); });

// --- letter case ----------------------------------------------------------------------------

// A Linux disk whose look-ups resolve letter case, as the POSIX layer does: game folders spelled
// otherwise than the launchers write them.
struct CaseScene {
    const char* name;
    const char* key;
    const char* exe;
    const char* onDisk;  // a file or folder below the game folder, as the disk spells it
    bool isFile;
    const char* demoPath;
    std::string (*demo)();
};

const CaseScene kCaseScenes[] = {
    {"LooseHexenRc", "Hexen2", "/games/hexen2/h2", "data1/HEXEN.RC", true, "/demos/a.dem",
     [] { return "\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s; }},
    {"QuakeId1", "Quake1", "/games/quake/quake", "ID1", false, "/demos/a.dem",
     [] { return corpus("quake/librequake_demo3.dem"); }},
    {"QuakeIIBaseQ2", "Quake2", "/games/q2/quake2", "BaseQ2", false, "/demos/a.dm2",
     [] { return corpus("quake2/libq2_testduel.dm2"); }},
};

// Linux layout: program folder /opt/tavorin, LF line endings, and only the scripts that these
// three scenes need.
void setUpCase(FakePlatform& p, const CaseScene& c) {
    p.programFolderPath = "/opt/tavorin";
    for (const char* t : {"dem", "dm2"}) p.addFile("/opt/tavorin/"s + t + "-cfg.txt", "script");
    p.addFile("/opt/tavorin/q1-mods.txt", ">id1\ne1m1\n>End_Of_File\n");
    p.addFile("/opt/tavorin/data/tr-file1.bak", "PACK-ours");
    p.addFile("/opt/tavorin/data/tr-file2.bak", "// our hexen.rc");
    p.addFile("/opt/tavorin/tavorin.ini", "[Tavorin]\n"s + c.key + "=" + c.exe + "\n");
    p.addFile(c.exe);
    // The game folder is the program path up to its last slash, e.g. /games/q2 for
    // /games/q2/quake2.
    const std::string game = std::string(c.exe).substr(0, std::string(c.exe).rfind('/'));
    if (c.isFile)
        p.addFile(game + "/" + c.onDisk, "// the user's");
    else
        p.addFolder(game + "/" + c.onDisk);
    p.addFile(c.demoPath, c.demo());
}

class LetterCase : public ::testing::TestWithParam<CaseScene> {};

TEST_P(LetterCase, TheDryRunResolvesNamesAsTheRealLaunchDoes) {
    const CaseScene& c = GetParam();
    // With '/' as the separator, the fake behaves as the case-resolving POSIX layer described
    // above.
    FakePlatform real('/');
    setUpCase(real, c);
    test::NullSplash view;
    Tavorin start(real, view, launcherTable());
    start.LoadIniFile();
    start.Command1 = c.demoPath;
    // Here the type comes from detection rather than from the table.
    start.DemoType = DetectDemoType(real, c.demoPath);
    for (const LauncherRow& row : launcherTable()) {
        if (row.demoType == start.DemoType) {
            EXPECT_THROW(row.run(start), test::ProgramEnded);
        }
    }
    ASSERT_EQ(real.started.size(), 1u);
    EXPECT_TRUE(real.messages.empty()) << real.messages[0].text;

    FakePlatform disk('/');
    setUpCase(disk, c);
    const std::vector<std::string> before = disk.files();
    const DemoReport r = Examiner(disk).examine(c.demoPath, std::nullopt);
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.run->outcome, "plays");
    EXPECT_TRUE(r.run->messages.empty()) << r.run->messages[0];
    EXPECT_EQ(r.run->command, real.started[0].commandLine);
    // Matched exactly, with no lower-casing: the dry run must resolve the same spelling as the
    // real launch.
    EXPECT_EQ(r.run->enters, real.started[0].folder);
    if (c.isFile) {
        // The user's file is set aside under its own spelling, ours takes the name.
        ASSERT_EQ(r.run->renamed.size(), 1u);
        // Set aside under its on-disk spelling HEXEN.RC, while the new name is written in lower
        // case.
        EXPECT_EQ(r.run->renamed[0].from, "/games/hexen2/data1/HEXEN.RC");
        EXPECT_EQ(r.run->renamed[0].to, "/games/hexen2/data1/hexen.bak");
        const auto rc = std::find_if(r.run->placed.begin(), r.run->placed.end(),
                                     [](const auto& p) { return p.path.ends_with("hexen.rc"); });
        ASSERT_NE(rc, r.run->placed.end());
        // replaces gives the user's spelling, not the launcher's.
        EXPECT_EQ(rc->replaces, "HEXEN.RC");
    }
    EXPECT_EQ(disk.files(), before);
    EXPECT_TRUE(disk.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Info, LetterCase, ::testing::ValuesIn(kCaseScenes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(InfoDryRun, OverlayKeysNamesByTheSpellingTheDiskResolves) {
    FakePlatform p('/');
    p.addFile("/g/Data1/HEXEN.RC", "theirs");
    info::DryRunPlatform dry(p);
    // The overlay finds the file under a spelling the disk resolves.
    EXPECT_EQ(dry.entryKind("/g/data1/hexen.rc"), EntryKind::File);
    // Renamed in the overlay only; p keeps its file, as checked at the end.
    dry.renameFile("/g/data1/HEXEN.RC", "/g/data1/hexen.bak");
    // Gone in any spelling, then free for a new file as written.
    EXPECT_EQ(dry.entryKind("/g/DATA1/hexen.rc"), EntryKind::None);
    EXPECT_FALSE(dry.entryExists("/g/data1/Hexen.Rc"));
    // The copy is created under the name as written, hexen.rc.
    dry.copyToNewFile("/g/data1/hexen.bak", "/g/data1/hexen.rc");
    // lookUpEntry returns the stored spelling for whatever case is asked.
    EXPECT_EQ(dry.lookUpEntry("/g/DATA1/HEXEN.RC"), "hexen.rc");
    EXPECT_EQ(dry.lookUpEntry("/g/data1/Hexen.Bak"), "hexen.bak");
    EXPECT_EQ(dry.listFiles("/g/data1", "*"), (std::vector<std::string>{"hexen.bak", "hexen.rc"}));
    // A folder created as Data1/Maps is found again through data1/maps and DATA1/MAPS.
    dry.createFolder("/g/Data1/Maps");
    dry.copyToNewFile("/g/data1/hexen.bak", "/g/data1/maps/x.bsp");
    EXPECT_EQ(dry.listFiles("/g/DATA1/MAPS", "*.bsp"), (std::vector<std::string>{"x.bsp"}));
    EXPECT_EQ(p.content("/g/Data1/HEXEN.RC"), "theirs");
    EXPECT_TRUE(p.log.empty());
}

// A hidden folder (ezQuake's ~/.ezquake, which the engine searches as a game folder itself) takes
// the staged files as the real copy does: the look said "Path not found" where the run played.
TEST(InfoDryRun, AHiddenFolderTakesCopiesAsOnDisk) {
    FakePlatform p('/');
    p.addFile("/opt/tavorin/qwd-cfg.txt", "script");
    p.addFolder("/home/u/.ezquake", true);
    info::DryRunPlatform dry(p);
    // The copy into the dot-folder succeeds and the file then exists in the overlay. A folder that
    // is not on the disk still fails.
    EXPECT_NO_THROW(dry.copyToNewFile("/opt/tavorin/qwd-cfg.txt", "/home/u/.ezquake/qwd_play.cfg"));
    EXPECT_EQ(dry.entryKind("/home/u/.ezquake/qwd_play.cfg"), EntryKind::File);
    EXPECT_THROW(dry.copyToNewFile("/opt/tavorin/qwd-cfg.txt", "/home/u/.missing/qwd_play.cfg"),
                 PlatformError);
}

// A Quake II demo whose maximum clients value loses a character ("16" -> "1"): everything after
// it moves one byte towards the start.
std::vector<std::uint8_t> longQuake2Demo() {
    std::vector<std::uint8_t> first{12, 31, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 'c', 't', 'f', 0, 0, 0};
    // A range-for over a std::string does not include its terminating NUL, so the 0 that follows
    // is pushed explicitly.
    for (char c : "The Edge"s) first.push_back(static_cast<std::uint8_t>(c));
    first.insert(first.end(), {0, 0x0D, 0x1E, 0x00, '1', '6', 0});
    std::vector<std::uint8_t> d;
    // Each block is written as a 4-byte little-endian length, followed by its bytes.
    auto block = [&](const std::vector<std::uint8_t>& b) {
        const auto n = static_cast<std::uint32_t>(b.size());
        for (int k = 0; k < 4; ++k) d.push_back(static_cast<std::uint8_t>(n >> (8 * k)));
        d.insert(d.end(), b.begin(), b.end());
    };
    block(first);
    // 300000 pseudo-random bytes from a linear congruential generator with a fixed seed, so every
    // run gets the same data. Bits 16 to 23 of each state are kept. This is far longer than the 7-
    // and 4096-byte chunks, so the one-byte shift crosses many chunk boundaries.
    std::vector<std::uint8_t> noise(300000);
    std::uint32_t x = 12345;
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    block(noise);
    d.insert(d.end(), 4, 0xFF);
    return d;
}

TEST(InfoDryRun, APatchedCopyReadsBackAsTheRealCopyWhateverTheChunks) {
    const auto real = test::readFileBytes(test::corpusPath("quake2/libq2_testduel.dm2"));
    for (const auto& demo : {longQuake2Demo(), real}) {
        std::vector<std::uint8_t> expected = demo;
        // The expected copy is the whole demo patched in one buffer. Each chunked copy must match
        // it byte for byte.
        PatchQuake2Bytes(expected);
        // A tiny chunk, a middling one and the library's own chunk size.
        for (std::size_t chunk : {std::size_t{7}, std::size_t{4096}, kQuake2PatchChunk}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            FakePlatform p;
            p.addFile("C:\\d.dm2", demo);
            p.addFolder("C:\\g");
            info::DryRunPlatform dry(p);
            // copyFileThrough hands the open source and target files to the lambda; the target
            // lives in the overlay.
            dry.copyFileThrough("C:\\d.dm2", "C:\\g\\copy.dm2",
                                [&](BinaryFile& from, BinaryFile& to) {
                                    CopyPatchedQuake2(from, to, chunk);
                                });
            auto copy = dry.openBinary("C:\\g\\copy.dm2", OpenMode::Read);
            ASSERT_EQ(copy->length(), expected.size());
            EXPECT_TRUE(copy->read(1, expected.size()) == expected);
            // The last recorded step is a write.
            EXPECT_EQ(dry.steps.back().kind, info::DryRunStep::Write);
            // The source bytes on p are unchanged.
            EXPECT_TRUE(p.bytes("C:\\d.dm2") == demo);
            EXPECT_TRUE(p.log.empty());
        }
    }
}

TEST(InfoModOption, IsCheckedByTheModChooserItself) {
    FakePlatform p;
    p.addFile("C:\\Tavorin\\tavorin.exe");
    // Options with a space, a leading + or -, a parent-folder name or a quote are all refused with
    // the same message.
    for (const char* refused : {"a +exec x", "a b", "+set", "-x", "..", "q\"x"})
        EXPECT_EQ(info::ModChooserRefusal(p, refused), kNotAPlainFolderName) << refused;
    for (const char* taken : {"hipnotic", "ctf-2.1", "Rogue_x"})
        EXPECT_EQ(info::ModChooserRefusal(p, taken), "") << taken;
    // Empty is refused too, though this test does not fix the message.
    EXPECT_NE(info::ModChooserRefusal(p, ""), "");
    EXPECT_TRUE(p.log.empty());
    EXPECT_TRUE(p.messages.empty());
}

// --- the two outputs ------------------------------------------------------------------------

std::vector<DemoReport> someReports() {
    Disk d;
    quakeWith(d, corpus("quake/librequake_demo3.dem"));
    // Reconfigured so the QuakeWorld program path holds a space and quotes, which the JSON must
    // escape.
    d.configure({{"Quake1", "C:\\Games\\Quake\\quake.exe"},
                 {"QW-2.4", "C:\\Games\\QW\\qw \"odd\".exe"}});
    d.p.addFile("C:\\Demos\\a.qwd", corpus("quakeworld/osm_qwz_demo01.qwd"));
    d.p.addFile("C:\\Demos\\x.txt", "text");
    d.p.addFile("C:\\Demos\\h.dem", corpus("halflife/frame-types.dem"));
    Examiner e(d.p);
    // Five reports, in order: a Quake demo, a QuakeWorld demo, a Half-Life demo examined with mod
    // tfc, a text file and a missing file. Their exit codes are 0, 0, 0, 1 and 2.
    return {e.examine("C:\\Demos\\a.dem", std::nullopt),
            e.examine("C:\\Demos\\a.qwd", std::nullopt), e.examine("C:\\Demos\\h.dem", "tfc"),
            e.examine("C:\\Demos\\x.txt", std::nullopt),
            e.examine("C:\\Demos\\none.dem", std::nullopt)};
}

TEST(InfoOutput, JsonReadsBackWithExactlyTheDocumentedFields) {
    const auto reports = someReports();
    const std::vector<int> exits{0, 0, 0, 1, 2};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::string line = info::FormatJson(reports[i]);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const test::Json j = test::parseJson(line);
        // undocumentedFields names any key outside the test's known field tables; empty means
        // there are none.
        EXPECT_EQ(test::undocumentedFields(j), "") << line;
        EXPECT_EQ(j["file"].text, reports[i].file);
        EXPECT_EQ(j["exit"].number, exits[i]);
    }
    const test::Json quake = test::parseJson(info::FormatJson(reports[0]));
    EXPECT_EQ(quake["type"].text, "Q1");
    EXPECT_EQ(quake["map"].text, "lqdm3");
    // Map lqdm3 and protocol 999, as listed for this file in kCorpus.
    EXPECT_EQ(quake["protocol"].number, 999);
    EXPECT_EQ(quake["run"]["command"].text, "quake.exe -nojoy -noipx +exec dem_play.cfg");
    // The third placed item is the pak. No pak exists in id1 on this disk, so it takes slot 1,
    // against slot 2 when pak1 is taken.
    EXPECT_EQ(quake["run"]["placed"].items.at(2)["slot"].number, 1);
    const test::Json qw = test::parseJson(info::FormatJson(reports[1]));
    EXPECT_EQ(qw["installation"]["path"].text, "C:\\Games\\QW\\qw \"odd\".exe");
    // Protocol 28 picks the 2.3 client, and only QW-2.4 is configured, so configured is false.
    EXPECT_EQ(qw["client"]["key"].text, "QW-2.3");
    EXPECT_FALSE(qw["client"]["configured"].flag);
    const test::Json unknown = test::parseJson(info::FormatJson(reports[3]));
    EXPECT_TRUE(unknown["type"].isNull());
    // An undetected file has a null type in JSON and the detection message as its one run message.
    EXPECT_EQ(unknown["run"]["messages"].items.at(0).text, kCannotDetect);
}

TEST(InfoOutput, EveryJsonFieldIsDocumentedInTheReadme) {
    const std::string readme =
        str(test::readFileBytes(std::string(TAVORIN_SOURCE_DIR) + "/README.md"));
    // A field counts as documented if the readme shows it in backticks, as run.name, as a name.
    // prefix, or followed by a comma or closing brace, as in an example object.
    auto documented = [&](const std::string& name) {
        return readme.find("`" + name + "`") != std::string::npos ||
               readme.find("`run." + name + "`") != std::string::npos ||
               readme.find("`" + name + ".") != std::string::npos ||
               readme.find(name + ",") != std::string::npos ||
               readme.find(name + "}") != std::string::npos;
    };
    // Each of the six field tables held by the test JSON reader.
    for (const auto* fields : {&test::kReportFields, &test::kInstallationFields, &test::kRunFields,
                               &test::kPlacedFields, &test::kRenamedFields, &test::kNeedFields})
        for (const std::string& name : *fields) EXPECT_TRUE(documented(name)) << name;
}

TEST(InfoOutput, PlainTextIsAlignedAndColouredOnlyWhenAsked) {
    for (const DemoReport& r : someReports()) {
        const std::string text = info::FormatText(r, false);
        EXPECT_EQ(text.find('\033'), std::string::npos);
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        // The first line is the bare file name.
        EXPECT_EQ(line, r.file);
        while (std::getline(lines, line)) {
            // Every later line starts with a two-space indent. Its label is padded so that index
            // 15 is a space and the value starts at index 16; the length check ensures index 16
            // exists.
            ASSERT_GE(line.size(), 17u) << line;
            EXPECT_EQ(line.substr(0, 2), "  ");
            EXPECT_NE(line[16], ' ') << "value column: " << line;
            EXPECT_EQ(line[15], ' ') << line;
        }
    }
    // With colour on, "present" is preceded by the ANSI escape ESC[32m, green.
    EXPECT_NE(info::FormatText(someReports()[0], true).find("\033[32mpresent"), std::string::npos);
}

// --- the corpus ---------------------------------------------------------------------------

struct Expected {
    const char* type;
    // -1 where the demo gives no protocol.
    long protocol;
    const char* map;
    const char* folder;  // nullptr: the format names none
};

// What each real demo holds (protocol, map, game folder), as read from its bytes.
const std::map<std::string, Expected> kCorpus{
    {"halflife/basic.dem", {"HL", 5, "c1a0", "valve"}},
    {"halflife/frame-types.dem", {"HL", 5, "c1a0", "valve"}},
    {"halflife/won_1016.dem", {"HL", 4, "c2a1", "valve"}},
    {"halflife/won_cool.dem", {"HL", 4, "subtransit", "tfc"}},
    {"quake/librequake_demo1.dem", {"Q1", 15, "lq_e1m4", nullptr}},
    {"quake/librequake_demo1_lite.dem", {"Q1", 15, "lq_e0m1", nullptr}},
    {"quake/librequake_demo3.dem", {"Q1", 999, "lqdm3", nullptr}},
    {"quake/librequake_swamoy.dem", {"Q1", 666, "swampy", nullptr}},
    {"quake/librequake_swampy.dem", {"Q1", 666, "swampy", nullptr}},
    {"quake/qfm_demo1.dem", {"Q1", 15, "e1m3", nullptr}},
    {"quake/qfm_demo1_p999.dem", {"Q1", 999, "e1m3", nullptr}},
    {"quake/qfm_demo2.dem", {"Q1", 15, "e1m4", nullptr}},
    {"quake/qfm_demo3.dem", {"Q1", 15, "e1m6", nullptr}},
    {"quake/qwtf_demo1.dem", {"Q1", 15, "introseq", nullptr}},
    {"quake/vektar_demo1.dem", {"Q1", 15, "bg", nullptr}},
    {"quake2/libq2_testduel.dm2", {"Q2", 34, "q2rdm2", "opentdm"}},
    {"quake2/mission64_demo1.dm2", {"Q2", 56, "titlemap", "baseq64"}},
    {"quake2/myr.dm2", {"Q2", 34, "koldduel1", "opentdm"}},
    {"quake2/q2demo-go_test.dm2", {"Q2", 34, "q2dm1", ""}},
    {"quake2/test10.dm2", {"Q2", 34, "q2dm1", ""}},
    {"quake3/udt_duel.dm3", {"Q3", -1, "Q3DM6", nullptr}},
    // Quake III: the map of the server info, which decoded whole reads as the server set it
    // (host "WCG SCREEN SERVER", "Q3 1.30 win-x86 Aug 20 2001", protocol 66, ...).
    {"quake3/udt_2001 - Duel 3 (WCG).dm_66", {"Q3", 66, "pro-q3tourney4", nullptr}},
    {"quake3/udt_2002 - Duel 3 (Quakecon).dm_67", {"Q3", 67, "ospdm8", nullptr}},
    {"quake3/udt_osp_chat.dm_68", {"Q3", 68, "cpm3a", nullptr}},
    {"quake3/udt_truncated.dm_68", {"Q3", 68, "vpldm3", nullptr}},
    {"quakeworld/osm_demo4.qwd", {"QW", 25, "ctf2m1", "ctf"}},
    {"quakeworld/osm_qwz_demo01.qwd", {"QW", 28, "dm2", "qw"}},
    {"quakeworld/osm_qwz_demo09.qwd", {"QW", 28, "e1m2", "qw"}},
    {"quakeworld/osm_qwz_demo20.qwd", {"QW", 28, "basarena", "arena"}},
    {"quakeworld/osm_qwz_demo27.qwd", {"QW", 28, "trick1", "qw"}},
    {"quakeworld/osm_qwz_demo31.qwd", {"QW", 28, "dm4", "qw"}},
};

// Files of the corpus no game Tavorin plays recorded: a Source engine demo (HL2DEMO), a Half-Life
// demo whose mark is spoilt, Quake III demos of protocols no engine Tavorin starts plays.
const std::set<std::string> kNotDemos{
    "other/iipdp_demo.dem", "other/hldemo-rs_invalid-magic.dem", "quake3/duel.dm_73",
    "quake3/udt_duel.dm_48", "quake3/udt_gameplay_default_online.dm_90"};

TEST(InfoCorpus, EveryRealDemoGetsItsTypeMapAndFolder) {
    namespace fs = std::filesystem;
    int seen = 0;
    for (const char* folder : {"halflife", "other", "quake", "quake2", "quake3", "quakeworld"}) {
        for (const std::string& path : test::corpusFiles(folder)) {
            const std::string name = std::string(folder) + "/" + fs::path(path).filename().string();
            Disk d;
            // No installation is configured, so each report shows only what the file itself holds.
            d.configure({});
            const std::string demo = "C:\\Demos\\" + fs::path(path).filename().string();
            d.p.addFile(demo, str(test::readFileBytes(path)));
            const DemoReport r = Examiner(d.p).examine(demo, std::nullopt);
            const auto it = kCorpus.find(name);
            if (kNotDemos.count(name)) {
                EXPECT_EQ(r.exit, 1) << name;
                EXPECT_EQ(r.type, "") << name;
                continue;
            }
            // For a corpus file in neither table, the report must agree with plain detection: exit
            // 0 if a type is found, 1 if not.
            if (it == kCorpus.end()) {
                // Not a demo of ours: what the detection says, and no more.
                EXPECT_EQ(r.type, DetectDemoType(d.p, demo)) << name;
                EXPECT_EQ(r.exit, r.type.empty() ? 1 : 0) << name;
                continue;
            }
            ++seen;
            const Expected& e = it->second;
            EXPECT_EQ(r.exit, 0) << name;
            EXPECT_EQ(r.type, e.type) << name;
            EXPECT_EQ(r.facts.map, e.map) << name;
            EXPECT_EQ(r.facts.protocol.value_or(-1), e.protocol) << name;
            // Folder presence must match: nullptr expects none, and "" expects a folder that is
            // present but empty.
            EXPECT_EQ(r.facts.folder.has_value(), e.folder != nullptr) << name;
            if (e.folder && r.facts.folder) {
                EXPECT_EQ(*r.facts.folder, e.folder) << name;
            }
        }
    }
    // The project's own demos at least; the whole table with the full corpus.
    EXPECT_GE(seen, 5);
    // TAVORIN_CORPUS set and non-empty means the full corpus is present, so every table row must
    // have been seen.
    if (const char* more = std::getenv("TAVORIN_CORPUS"); more && *more) {
        EXPECT_EQ(seen, static_cast<int>(kCorpus.size()));
    }
}


// Demos looked at side by side come out in the order asked for, each worker with its own state;
// a failure stops the rest and is thrown once every result before it was taken.
TEST(InOrder, ResultsInOrderAndAFailureAtItsTurn) {
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        for (const std::size_t failing : {std::size_t{50}, std::size_t{1000}}) {
            std::vector<std::size_t> taken;
            // Counts the states made. The count must not exceed the number of workers.
            std::atomic<int> states{0};
            // state belongs to the worker running the item, so it is incremented without a lock.
            const auto work = [&](int& state, std::size_t i) {
                ++state;
                // Later items often finish first.
                std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 300));
                if (i == failing) throw std::runtime_error("item " + std::to_string(i));
                return i * 2;
            };
            const auto run = [&] {
                // Runs 200 items over the given workers. The third argument makes a worker's
                // state, the fourth does one item, and the fifth takes each result in index order.
                info::InOrder<std::size_t>(
                    200, workers,
                    [&] {
                        ++states;
                        return std::make_unique<int>(0);
                    },
                    work, [&](std::size_t i, std::size_t result) {
                        EXPECT_EQ(result, i * 2);
                        taken.push_back(i);
                    });
            };
            // A failure at item 50 lies within the 200 items and must throw. Item 1000 never
            // occurs, so that run completes.
            if (failing < 200) {
                EXPECT_THROW(run(), std::runtime_error);
            } else {
                run();
            }
            // With a failure at 50, exactly items 0 to 49 are taken before the exception is
            // thrown; with none, all 200 are.
            const std::size_t expected = std::min<std::size_t>(failing, 200);
            ASSERT_EQ(taken.size(), expected);
            for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
            EXPECT_LE(states.load(), static_cast<int>(workers));
        }
    }
}

}  // namespace
}  // namespace tavorin
