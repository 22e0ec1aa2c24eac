// The library form on the fake platform and a fake view: what a scan lists and says of each demo,
// filter and order, the commands, cancelling, and the index reused and refreshed.
#include "ui/library/library_form.h"

#include "core/library_command.h"
#include "core/run_journal.h"

#include "formats/fixtures.h"
#include "support/fake_platform.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tavorin::library {
namespace {

using test::FakePlatform;

class FakeView : public LibraryView {
public:
    void rowsChanged() override { ++changes; }
    void progressChanged(std::size_t d, std::size_t t, bool s) override {
        done = d;
        total = t;
        scanning = s;
    }
    void post(std::function<void()> work) override {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back(std::move(work));
    }
    void copyText(const std::string& text) override { copied = text; }
    // Runs the oldest posted work; false when there is none.
    bool runOne() {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (posted.empty()) return false;
            work = std::move(posted.front());
            posted.pop_front();
        }
        work();
        return true;
    }
    void runPosted() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (posted.empty()) return;
                work = std::move(posted.front());
                posted.pop_front();
            }
            work();
        }
    }
    std::mutex lock;
    std::deque<std::function<void()>> posted;
    int changes = 0;
    std::size_t done = 0, total = 0;
    bool scanning = false;
    std::string copied;
};

std::string bytes(const std::string& relative) {
    const auto b = test::readFileBytes(test::corpusPath(relative));
    return {b.begin(), b.end()};
}

// A pak file holding these names.
std::string pak(const std::vector<std::string>& names) {
    auto int32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string d = "PACK" + int32(12) + int32(static_cast<std::uint32_t>(64 * names.size()));
    for (const auto& n : names) d += n + std::string(56 - n.size(), '\0') + int32(0) + int32(0);
    return d;
}

// The program folder, Quake set up with the map of one demo, and a folder of demos.
struct Library {
    FakePlatform p;
    FakeView view;
    int reads = 0;  // rows read from files, not from the index

    Library() {
        for (const char* t : {"dem", "qwd", "dm2", "dm3", "cin", "hd2"})
            p.addFile(std::string("C:\\Tavorin\\") + t + "-cfg.txt", "script");
        p.addFile("C:\\Tavorin\\tavorin.exe");
        p.addFile("C:\\Tavorin\\q1-mods.txt", ">id1\r\ne1m1\r\n>End_Of_File\r\n");
        p.addFile("C:\\Tavorin\\data\\tr-file1.bak", "PACK-ours");
        p.addFile("C:\\Tavorin\\data\\tr-file2.bak", "// our hexen.rc");
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", std::string(32, '\x7e'));
        p.addFile("C:\\Tavorin\\tavorin.ini", "[Tavorin]\r\nQuake1=C:\\Games\\Quake\\quake.exe\r\n");
        p.addFile("C:\\Games\\Quake\\quake.exe");
        p.addFile("C:\\Games\\Quake\\id1\\pak0.pak", pak({"maps/lqdm3.bsp"}));
        p.addFile("C:\\Demos\\a.dem", bytes("quake/librequake_demo3.dem"));
        p.addFile("C:\\Demos\\Older\\b.dem", bytes("quake/vektar_demo1.dem"));
        p.addFile("C:\\Demos\\duel.dm2", bytes("quake2/libq2_testduel.dm2"));
        p.addFile("C:\\Demos\\junk.dem", "not a demo at all");
        p.addFile("C:\\Demos\\notes.txt", "not listed");
        // A .gz of something else (settings, logs) is no demo: not listed at all.
        p.addFile("C:\\Demos\\settings.json.gz", "not listed");
        const auto gz = test::readFileBytes(std::string(TAVORIN_SOURCE_DIR) +
                                            "/tests/data/archives/duel.dm2.gz");
        p.addFile("C:\\Demos\\packed.dm2.gz", gz);
        p.setModified("C:\\Demos\\a.dem", 1700000000);
        p.setModified("C:\\Demos\\Older\\b.dem", 1600000000);
    }
    // The form shows C:\Demos, all read; two demos lie outside it, to be dropped on it.
    void openBesideOutsideDemos(LibraryForm& form) {
        p.addFile("C:\\Elsewhere\\one.dm2", bytes("quake2/libq2_testduel.dm2"));
        p.addFile("C:\\More\\two.dem", bytes("quake/librequake_demo3.dem"));
        form.open("C:\\Demos");
        finish(form);
    }
    RowReaderFactory counting() {
        return [this] {
            struct Counting : RowReader {
                Counting(Platform& p, int& n) : inner(makeExaminingReader(p)), reads(n) {}
                LibraryRow read(const FolderEntry& f) override {
                    ++reads;
                    return inner->read(f);
                }
                std::unique_ptr<RowReader> inner;
                int& reads;
            };
            return std::make_unique<Counting>(p, reads);
        };
    }
    void finish(LibraryForm& form) {
        form.waitForScan();
        view.runPosted();
    }
    std::map<std::string, std::size_t> byName(const LibraryForm& form) {
        std::map<std::string, std::size_t> rows;
        for (std::size_t i = 0; i < form.rowCount(); ++i)
            rows[form.cell(i, Column::File)] = i;
        return rows;
    }
};

// The Players column shows the players; those who only watched follow apart.
TEST(LibraryForm, PlayersAreShownApartFromSpectators) {
    Library lib;
    lib.p.addFile("C:\\Watched\\tv.qwd",
                  test::quakeWorldDemo({{0.5f, test::quakeWorldServerData("qw")},
                                        {0.6f, test::quakeWorldModels("dm2")},
                                        {0.7f, test::quakeWorldUserInfo(0, "\\name\\alice")},
                                        {0.8f, test::quakeWorldUserInfo(1, "\\name\\[TV]relay\\*spectator\\1")},
                                        {0.9f, test::quakeWorldUserInfo(2, "\\name\\bob")},
                                        {9.0f, {1}}}));
    LibraryForm form(lib.p, lib.view, lib.counting());
    form.open("C:\\Watched\\");
    lib.finish(form);
    ASSERT_EQ(form.rowCount(), 1u);
    EXPECT_EQ(form.cell(0, Column::Players), "alice, bob  (watching: [TV]relay)");
}

TEST(LibraryForm, AScanListsTheFoldersDemosWithTheirFactsAndTheDryRunsVerdict) {
    Library lib;
    LibraryForm form(lib.p, lib.view, lib.counting());
    EXPECT_EQ(form.countText(), "Add a folder of demos, or drop demos or folders here.");
    form.open("C:\\Demos\\");
    lib.finish(form);
    EXPECT_FALSE(lib.view.scanning);
    EXPECT_EQ(form.countText(), "5 of 5 demos");
    EXPECT_EQ(lib.view.done, 5u);
    EXPECT_EQ(lib.view.total, 5u);
    ASSERT_EQ(form.rowCount(), 5u);  // subfolders and archives in, other files out
    auto rows = lib.byName(form);
    const std::map<std::string, std::string> status{
        {"a.dem", "plays"},
        {"b.dem", "map missing: maps/bg.bsp"},
        {"duel.dm2", "Quake II is not set up"},
        {"junk.dem", "not a demo Tavorin plays"},
        {"packed.dm2.gz", "Quake II is not set up"},
    };
    for (const auto& [name, verdict] : status) {
        ASSERT_TRUE(rows.count(name)) << name;
        EXPECT_EQ(form.cell(rows[name], Column::Status), verdict) << name;
    }
    const std::size_t duel = rows["duel.dm2"];
    EXPECT_EQ(form.cell(duel, Column::Game), "Quake II");
    EXPECT_EQ(form.cell(duel, Column::Map), "q2rdm2");
    EXPECT_EQ(form.cell(duel, Column::Mod), "opentdm");
    EXPECT_EQ(form.cell(duel, Column::Title), "The Chastity Belt Duel  -  by JaLisK0");
    EXPECT_EQ(form.cell(duel, Column::Players),
              "shloo, claire, lolek?-papuga, Ro11, fonsinho, ckdkek, DirkNight");
    EXPECT_EQ(form.cell(duel, Column::Length), "5:19");
    EXPECT_EQ(form.cell(rows["a.dem"], Column::Players), "player");
    EXPECT_EQ(form.cell(rows["junk.dem"], Column::Game), "");
    // The folder is remembered (without its trailing separator) and the index written.
    EXPECT_EQ(lib.p.content("C:\\Tavorin\\library-folders.txt"), "C:\\Demos\n");
    EXPECT_NE(lib.p.content(lib.p.cacheFolderPath + "\\library-index.txt").find("C:\\Demos\\a.dem\t"),
              std::string::npos);
}

// A zip of other things (a readme, settings) is no demo: no row, and it is not read again at
// the next opening.
TEST(LibraryForm, AZipIsListedOnlyWhenItHoldsADemo) {
    Library lib;
    const std::string archives = std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/";
    lib.p.addFile("C:\\Zips\\none.zip", test::readFileBytes(archives + "none.zip"));
    lib.p.addFile("C:\\Zips\\one.zip", test::readFileBytes(archives + "one.zip"));
    for (int opening : {1, 2}) {
        lib.reads = 0;
        LibraryForm form(lib.p, lib.view, lib.counting());
        form.open(opening == 1 ? "C:\\Zips" : "");
        lib.finish(form);
        EXPECT_EQ(lib.reads, opening == 1 ? 2 : 0) << opening;
        ASSERT_EQ(form.rowCount(), 1u) << opening;
        EXPECT_EQ(form.cell(0, Column::File), "one.zip");
        EXPECT_EQ(form.cell(0, Column::Game), "Quake");
        EXPECT_EQ(form.countText(), "1 of 1 demos");
    }
}

// An archive's demo is read as it is inflated: a scan makes no folder and no file (a copy left by
// a killed scan stayed for good), and a Cancel is never held up by an unpacking.
TEST(LibraryForm, AnArchivesDemoIsReadWithoutUnpackingItToDisk) {
    Library lib;
    const std::string archives = std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/";
    lib.p.addFile("C:\\Demos\\several.zip", test::readFileBytes(archives + "several.zip"));
    lib.p.addFile("C:\\Demos\\corrupt.zip", test::readFileBytes(archives + "corrupt.zip"));
    LibraryForm form(lib.p, lib.view);
    form.open("C:\\Demos");
    lib.finish(form);
    auto rows = lib.byName(form);
    EXPECT_EQ(form.cell(rows["packed.dm2.gz"], Column::Game), "Quake II");
    EXPECT_EQ(form.cell(rows["several.zip"], Column::Game), "Quake II");  // its first demo
    EXPECT_EQ(form.cell(rows["several.zip"], Column::Status), "Quake II is not set up");
    EXPECT_EQ(form.cell(rows["corrupt.zip"], Column::Status), "archive: its data is damaged");
    for (const std::string& step : lib.p.log)
        EXPECT_TRUE(step.rfind("mkdir", 0) != 0 && step.rfind("create", 0) != 0) << step;
}

TEST(LibraryForm, TheFilterMatchesAnyColumnAndEveryColumnSorts) {
    Library lib;
    LibraryForm form(lib.p, lib.view);
    form.open("C:\\Demos");
    lib.finish(form);
    const auto files = [&] {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < form.rowCount(); ++i) names.push_back(form.cell(i, Column::File));
        return names;
    };
    const struct {
        const char* filter;
        std::vector<std::string> rows;
    } filters[] = {
        {"QUAKE II", {"duel.dm2", "packed.dm2.gz"}},  // game, any letter case
        {"bg.bsp", {"b.dem"}},                        // status
        {"claire", {"duel.dm2"}},                     // players
        {"lqdm3", {"a.dem"}},                         // map
        {"", {"a.dem", "b.dem", "duel.dm2", "junk.dem", "packed.dm2.gz"}},
    };
    for (const auto& f : filters) {
        form.setFilter(f.filter);
        EXPECT_EQ(files(), f.rows) << f.filter;
    }
    // Numbers by value, texts without regard to case, both ways.
    form.sortBy(Column::Date, true);
    EXPECT_EQ(files()[3], "b.dem");  // the others' time is 0 in the fake
    EXPECT_EQ(files()[4], "a.dem");
    form.sortBy(Column::Length, false);
    EXPECT_EQ(files()[0], "duel.dm2");  // 5:19, then a.dem's 0:30... b.dem's 1:18 before it
    form.sortBy(Column::Size, true);
    EXPECT_EQ(files().front(), "junk.dem");
    for (int c = 0; c < kColumns; ++c) {
        for (bool up : {true, false}) {
            form.sortBy(static_cast<Column>(c), up);
            ASSERT_EQ(form.rowCount(), 5u);
            for (std::size_t i = 1; i < form.rowCount(); ++i) {
                const auto& a = form.row(i - 1);
                const auto& b = form.row(i);
                if (static_cast<Column>(c) == Column::Size) {
                    EXPECT_EQ(up, a.size <= b.size);
                }
                if (static_cast<Column>(c) == Column::Game && a.game != b.game) {
                    EXPECT_EQ(up, a.game < b.game);
                }
            }
        }
    }
}

TEST(LibraryForm, PlayStartsANewTavorinWithThePathAsADoubleClickDoes) {
    Library lib;
    LibraryForm form(lib.p, lib.view);
    form.open("C:\\Demos");
    lib.finish(form);
    auto rows = lib.byName(form);
    form.play(rows["b.dem"]);
    ASSERT_EQ(lib.p.started.size(), 1u);
    EXPECT_EQ(lib.p.started[0].commandLine, "\"C:\\Tavorin\\tavorin.exe\" \"C:\\Demos\\Older\\b.dem\"");
    form.playWithMod(rows["a.dem"]);
    EXPECT_EQ(lib.p.started[1].commandLine, "\"C:\\Tavorin\\tavorin.exe\" -mod \"C:\\Demos\\a.dem\"");
    form.showInFolder(rows["a.dem"]);
    EXPECT_EQ(lib.p.shownInFolder, std::vector<std::string>{"C:\\Demos\\a.dem"});
    form.copyDetails(rows["duel.dm2"]);
    EXPECT_NE(lib.view.copied.find("Path: C:\\Demos\\duel.dm2\n"), std::string::npos);
    EXPECT_NE(lib.view.copied.find("Status: Quake II is not set up\n"), std::string::npos);
}

// A reader that holds its first file until released, as a long demo or a slow disk does.
struct Blocking : RowReader {
    Blocking(Platform& p, std::promise<void>& s, std::shared_future<void> r)
        : inner(makeExaminingReader(p)), started(s), release(std::move(r)) {}
    LibraryRow read(const FolderEntry& f) override {
        if (first) {
            first = false;
            started.set_value();
            release.wait();
        }
        return inner->read(f);
    }
    void stopWhen(std::function<bool()> stopped) override { inner->stopWhen(std::move(stopped)); }
    std::unique_ptr<RowReader> inner;
    std::promise<void>& started;
    std::shared_future<void> release;
    bool first = true;
};

// Cancel reaches the file being read: it is neither shown nor kept, and nothing after it is read.
TEST(LibraryForm, CancelStopsTheScanAndTheFileItIsReading) {
    Library lib;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    LibraryForm form(lib.p, lib.view, [&] {
        return std::make_unique<Blocking>(lib.p, started, released);
    });
    form.open("C:\\Demos");
    started.get_future().wait();
    EXPECT_TRUE(form.scanning());
    form.cancelScan();  // returns at once: the window never waits for a file's reading
    release.set_value();
    lib.finish(form);
    EXPECT_FALSE(lib.view.scanning);
    EXPECT_EQ(form.rowCount(), 0u);
    EXPECT_EQ(lib.view.done, 0u);
    EXPECT_EQ(lib.view.total, 5u);
    EXPECT_FALSE(lib.p.exists(lib.p.cacheFolderPath + "\\library-index.txt"));
}

// The window's end, a Rescan and a drop never wait for the scan's thread: with a file being read
// that never ends, each returns, and the cancelled thread ends later on its own without touching
// the form that is gone. Paths dropped together are one scan.
TEST(LibraryForm, NothingTheWindowDoesWaitsForAScanAndADropIsOneScan) {
    Library lib;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    std::atomic<int> made{0};  // readers made: one a scan, with one worker
    {
        LibraryForm form(lib.p, lib.view, [&]() -> std::unique_ptr<RowReader> {
            if (made++ == 0) return std::make_unique<Blocking>(lib.p, started, released);
            return makeExaminingReader(lib.p);
        });
        form.open("C:\\Demos");
        started.get_future().wait();
        lib.p.addFile("C:\\One\\one.dm2", bytes("quake2/libq2_testduel.dm2"));
        lib.p.addFile("C:\\Two\\two.dem", bytes("quake/librequake_demo3.dem"));
        form.addPaths({"C:\\One", "C:\\Two"});  // while the first scan is held
        // The held scan is not waited for: the drop's scan ends meanwhile.
        for (int i = 0; i < 1000 && form.scanning(); ++i) {
            lib.view.runPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        lib.view.runPosted();
        EXPECT_FALSE(form.scanning());
        EXPECT_EQ(made, 2);
        EXPECT_EQ(form.totalRows(), 7u);
        form.rescan();
    }  // the form goes while the first scan's file is still being read
    release.set_value();
    LibraryForm::waitForAllScans();
    lib.view.runPosted();  // what the ended scans posted does nothing: the form is gone
}

TEST(LibraryForm, TheIndexIsReusedAndAChangedNewOrRemovedFileRefreshed) {
    Library lib;
    {
        LibraryForm form(lib.p, lib.view, lib.counting());
        form.open("C:\\Demos");
        lib.finish(form);
        EXPECT_EQ(lib.reads, 5);
    }
    {
        // The next opening: the remembered folder, every row from the index.
        lib.reads = 0;
        LibraryForm form(lib.p, lib.view, lib.counting());
        form.open("");
        lib.finish(form);
        EXPECT_EQ(lib.reads, 0);
        EXPECT_EQ(form.rowCount(), 5u);
        EXPECT_EQ(form.cell(lib.byName(form)["duel.dm2"], Column::Players).substr(0, 13),
                  "shloo, claire");
    }
    // A file changed (its time), one new, one gone.
    lib.p.setModified("C:\\Demos\\a.dem", 1700000500);
    lib.p.addFile("C:\\Demos\\New\\c.dem", bytes("quake/librequake_swamoy.dem"));
    lib.p.deleteFile("C:\\Demos\\junk.dem");
    lib.reads = 0;
    LibraryForm form(lib.p, lib.view, lib.counting());
    form.open("");
    lib.finish(form);
    EXPECT_EQ(lib.reads, 2);
    auto rows = lib.byName(form);
    EXPECT_EQ(form.rowCount(), 5u);
    EXPECT_TRUE(rows.count("c.dem"));
    EXPECT_FALSE(rows.count("junk.dem"));
    EXPECT_EQ(lib.p.content(lib.p.cacheFolderPath + "\\library-index.txt").find("junk.dem"),
              std::string::npos);
    // Rescan reads everything again.
    lib.reads = 0;
    form.rescan();
    lib.finish(form);
    EXPECT_EQ(lib.reads, 5);
    // So does a change to the settings, which the verdicts depend on: Quake II set up.
    lib.p.addFile("C:\\Tavorin\\tavorin.ini", "[Tavorin]\r\nQuake1=C:\\Games\\Quake\\quake.exe\r\n"
                  "Quake2=C:\\Games\\Quake2\\quake2.exe\r\n");
    lib.reads = 0;
    LibraryForm again(lib.p, lib.view, lib.counting());
    again.open("");
    lib.finish(again);
    EXPECT_EQ(lib.reads, 5);
    EXPECT_NE(again.cell(lib.byName(again)["duel.dm2"], Column::Status), "Quake II is not set up");
}

// A demo started from the library holds its game's lock while a scan reads: "already playing" is
// true of that moment, not of the files, and the next opening judges them again.
TEST(LibraryForm, ARunInProgressIsNeverKeptAsAFilesVerdict) {
    Library lib;
    FakePlatform other;
    other.addFolder("C:\\Tavorin");
    auto journal = RunJournal::Open(other, "C:\\Games\\Quake");
    ASSERT_EQ(other.heldLocks.size(), 1u);
    const std::string lock = *other.heldLocks.begin();
    lib.p.heldLocks = other.heldLocks;
    lib.p.addFile(lock, "");
    {
        LibraryForm form(lib.p, lib.view, lib.counting());
        form.open("C:\\Demos");
        lib.finish(form);
        EXPECT_EQ(form.cell(lib.byName(form)["a.dem"], Column::Status).rfind("Tavorin is already playing", 0), 0u);
    }
    // The game ended.
    lib.p.heldLocks.clear();
    lib.p.deleteFile(lock);
    lib.reads = 0;
    LibraryForm form(lib.p, lib.view, lib.counting());
    form.open("");
    lib.finish(form);
    EXPECT_EQ(form.cell(lib.byName(form)["a.dem"], Column::Status), "plays");
    EXPECT_EQ(form.cell(lib.byName(form)["b.dem"], Column::Status), "map missing: maps/bg.bsp");
    EXPECT_EQ(lib.reads, 2);  // the two Quake demos alone are judged again
}

// A verdict rests on the game folders as they were: the map installed since, the demo plays,
// and only that demo is judged again.
TEST(LibraryForm, AVerdictIsJudgedAgainWhenTheGameFoldersItRestsOnChange) {
    Library lib;
    {
        LibraryForm form(lib.p, lib.view, lib.counting());
        form.open("C:\\Demos");
        lib.finish(form);
        EXPECT_EQ(form.cell(lib.byName(form)["b.dem"], Column::Status), "map missing: maps/bg.bsp");
    }
    const struct {
        const char* change;
        std::function<void()> make;
        const char* status;
    } changes[] = {
        {"the map as a loose file", [&] { lib.p.addFile("C:\\Games\\Quake\\id1\\maps\\bg.bsp", "BSP"); }, "plays"},
        {"the map gone again", [&] { lib.p.deleteFile("C:\\Games\\Quake\\id1\\maps\\bg.bsp"); },
         "map missing: maps/bg.bsp"},
        {"the map in a new pak", [&] { lib.p.addFile("C:\\Games\\Quake\\id1\\pak1.pak", pak({"maps/bg.bsp"})); },
         "plays"},
    };
    for (const auto& c : changes) {
        c.make();
        lib.reads = 0;
        LibraryForm form(lib.p, lib.view, lib.counting());
        form.open("");
        lib.finish(form);
        EXPECT_EQ(form.cell(lib.byName(form)["b.dem"], Column::Status), c.status) << c.change;
        EXPECT_EQ(form.cell(lib.byName(form)["a.dem"], Column::Status), "plays") << c.change;
        EXPECT_LE(lib.reads, 2) << c.change;  // the Quake demos whose map was looked for
        // Nothing changed since: all from the index.
        lib.reads = 0;
        LibraryForm again(lib.p, lib.view, lib.counting());
        again.open("");
        lib.finish(again);
        EXPECT_EQ(lib.reads, 0) << c.change;
    }
}

TEST(LibraryForm, DroppedFilesAndFoldersAreAdded) {
    Library lib;
    LibraryForm form(lib.p, lib.view);
    lib.openBesideOutsideDemos(form);
    form.addPath("C:\\Elsewhere\\one.dm2");
    lib.finish(form);
    form.addPath("C:\\More");
    lib.finish(form);
    EXPECT_EQ(form.rowCount(), 7u);
    EXPECT_EQ(form.folders(), (std::vector<std::string>{"C:\\Demos", "C:\\More"}));
    EXPECT_EQ(lib.p.content("C:\\Tavorin\\library-folders.txt"), "C:\\Demos\nC:\\More\n");
}

// Paths added one after the other: each starts a scan that replaces the one before. A file
// dropped alone stays in the later scans, and a replaced scan's end, run on the window's thread
// meanwhile, does not end the scan that reads on.
TEST(LibraryForm, PathsAddedInTurnAreAllAddedAndScanningLastsToTheEnd) {
    Library lib;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    // The last scan holds the one file only it reads.
    struct HoldsOne : RowReader {
        HoldsOne(Platform& p, std::promise<void>& s, std::shared_future<void> r)
            : inner(makeExaminingReader(p)), started(s), release(std::move(r)) {}
        LibraryRow read(const FolderEntry& f) override {
            if (f.path == "C:\\More\\two.dem") {
                started.set_value();
                release.wait();
            }
            return inner->read(f);
        }
        std::unique_ptr<RowReader> inner;
        std::promise<void>& started;
        std::shared_future<void> release;
    };
    LibraryForm form(lib.p, lib.view, [&] { return std::make_unique<HoldsOne>(lib.p, started, released); });
    lib.openBesideOutsideDemos(form);
    form.addPath("C:\\Elsewhere\\one.dm2");
    form.addPath("C:\\More");
    started.get_future().wait();
    for (int i = 0; i < 50; ++i) {
        lib.view.runPosted();
        EXPECT_TRUE(lib.view.scanning);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    release.set_value();
    lib.finish(form);
    EXPECT_FALSE(lib.view.scanning);
    EXPECT_EQ(form.rowCount(), 7u);
}

TEST(LibraryCommandLine, LibraryWithOrWithoutAFolder) {
    const struct {
        const char* line;
        std::optional<std::string> folder;
    } cases[] = {
        {"--library", ""},
        {"--library   ", ""},
        {"--library C:\\My Demos", "C:\\My Demos"},
        {"--library \"C:\\My Demos\"", "C:\\My Demos"},
        {"--library /home/me/demos ", "/home/me/demos"},
        {"--libraryx", std::nullopt},
        {"C:\\demos\\--library.dem", std::nullopt},
        {"-mod --library", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tavorin::libraryFolderOf(c.line), c.folder) << c.line;
}

}  // namespace
}  // namespace tavorin::library
