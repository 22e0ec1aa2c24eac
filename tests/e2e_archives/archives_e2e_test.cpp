// End to end: the real program on Quake III demos named by protocol and on demos inside .gz files
// and .zip archives (made by gzip, zip and Python's zipfile); the demo chooser answered as a user
// would. The unpacked copy goes to the user's cache folder, never the temporary folder; after
// every run nothing is left in either, nor in the game folders.
#include "core/archive_demo.h"
#include "core/tavorin.h"
#include "e2e/e2e.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace tavorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
    return test::readFileBytes(std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/" + name);
}

enum class Answer { Second, Cancel };

// Waits for the demo chooser, then takes the second row with Down and Enter, or presses Escape.
bool answerDemoChooser(Answer answer, const std::atomic<bool>& stop) {
    while (!stop) {
#ifdef _WIN32
        HWND w = FindWindowA("TavorinDemoChooser", "Choose Demo");
        if (w && IsWindowVisible(w)) {
            HWND list = GetDlgItem(w, 301);
            if (answer == Answer::Cancel) {
                PostMessageA(GetDlgItem(w, 303), BM_CLICK, 0, 0);
            } else {
                PostMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
                Sleep(200);
                PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
            }
            return true;
        }
        Sleep(20);
#else
        std::string id = e2e::runCapture("xdotool search --onlyvisible --name '^Choose Demo$' 2>/dev/null");
        id = id.substr(0, id.find('\n'));
        if (!id.empty()) {
            const char* keys = answer == Answer::Cancel ? "Escape" : "Down Return";
            e2e::runCapture("xdotool windowfocus --sync " + id + " key --delay 100 " + keys + " 2>/dev/null");
            return true;
        }
        ::usleep(20000);
#endif
    }
    return false;
}

class ArchivesE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
        box.mkdir("tmp");
        // A temporary folder of its own, watched: the program must not write there. The cache
        // folder is the sandbox's on Linux, the user's own under Wine.
#ifdef _WIN32
        SetEnvironmentVariableA("TMP", box.path("tmp").c_str());
        SetEnvironmentVariableA("TEMP", box.path("tmp").c_str());
        char local[MAX_PATH] = {};
        GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
        cache = std::string(local) + "\\Tavorin\\cache";
#else
        ::setenv("TMPDIR", box.path("tmp").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", box.path("cache").c_str(), 1);
        cache = box.path("cache/tavorin");
#endif
        box.setLocation("Quake3", box.addGame("Quake3/" + e2e::exeName("quake3")));
        box.mkdir("games/Quake3/baseq3");
        box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
        box.mkdir("games/Quake2/baseq2");
        gamesBefore = box.filesUnder("games");
    }
    void TearDown() override {
#ifdef _WIN32
        SetEnvironmentVariableA("TMP", nullptr);
        SetEnvironmentVariableA("TEMP", nullptr);
#else
        ::unsetenv("TMPDIR");
        ::unsetenv("XDG_CACHE_HOME");
#endif
    }

    // Runs the program on a demo file put at demos/<name>.
    e2e::ProgramRun open(const std::string& name, const Bytes& bytes) {
        box.write("demos/" + name, bytes);
        auto run = box.run("\"" + box.path("demos/" + name) + "\"");
        EXPECT_FALSE(run.timedOut);
        return run;
    }

    // The private folders of unpacked demos in the cache folder.
    std::vector<std::filesystem::path> runFolders() const {
        std::vector<std::filesystem::path> found;
        if (!std::filesystem::is_directory(cache)) return found;
        for (const auto& entry : std::filesystem::directory_iterator(cache))
            if (entry.path().filename().string().rfind("run-", 0) == 0) found.push_back(entry.path());
        return found;
    }

    // Nothing of Tavorin's in the temporary or the cache folder, the game folders as they were.
    void expectNothingLeft() {
        expectNothingInTmp();
        EXPECT_EQ(runFolders(), std::vector<std::filesystem::path>{});
        EXPECT_EQ(box.filesUnder("games"), gamesBefore);
    }
    void expectNothingInTmp() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(box.path("tmp"))) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.rfind("tavorin", 0), 0u) << entry.path();
            EXPECT_NE(name.rfind("demo.", 0), 0u) << entry.path();
        }
    }

    // The run locks beside the settings: one per game installation, none per unpacked demo.
    std::size_t runLocks() const {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(box.programFolder())) {
            const std::string name = entry.path().filename().string();
            n += name.rfind("tavorin-run-", 0) == 0 && name.ends_with(".lock");
        }
        return n;
    }

    e2e::Sandbox box;
    std::vector<std::string> gamesBefore;
    std::string cache;
};

TEST_F(ArchivesE2E, QuakeIIIDemosNamedByProtocol) {
    struct Case {
        const char* name;
        const char* staged;  // below the game folder; empty: not played
    };
    const Case cases[] = {
        {"duel.dm_66", "baseq3/demos/tempdemo.dm_66"},
        {"duel.dm_67", "baseq3/demos/tempdemo.dm_67"},
        {"DUEL.DM_68", "baseq3/demos/tempdemo.dm_68"},
        {"duel.dm_71", "baseq3/demos/tempdemo.dm_71"},
        {"ql.dm_73", ""},
        {"ql.dm_91", ""},
    };
    std::size_t runs = 0;
    const Bytes demo = fixture("match.dm_68");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = open(c.name, demo);
        const auto games = box.gameRuns();
        if (*c.staged) {
            EXPECT_TRUE(run.messages.empty()) << run.messages.front();
            ASSERT_EQ(games.size(), ++runs);
            EXPECT_EQ(games.back().program, e2e::exeName("quake3"));
            EXPECT_EQ(games.back().seen.at(c.staged), demo);
            EXPECT_EQ(games.back().text("baseq3/dm3_play.cfg"), "set nextdemo quit\r\ndemo tempdemo\r\n");
        } else {
            EXPECT_EQ(run.messages, std::vector<std::string>{kCannotDetect});
            EXPECT_EQ(games.size(), runs);
        }
        expectNothingLeft();
    }
    // A staged copy opened by its association ends the program at once.
    box.write("games/Quake3/baseq3/demos/tempdemo.dm_68", demo);
    const auto run = box.run(box.path("games/Quake3/baseq3/demos/tempdemo.dm_68"));
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(box.gameRuns().size(), runs);
}

TEST_F(ArchivesE2E, TheOneDemoOfAGzipOrZipPlays) {
    struct Case {
        const char* archive;
        const char* demo;
        const char* staged;
    };
    const Case cases[] = {
        {"duel.dm2.gz", "duel.dm2", "baseq2/tempdemo.dm2"},
        {"stored.zip", "match.dm_68", "baseq3/demos/tempdemo.dm_68"},
        {"descriptor.zip", "duel.dm2", "baseq2/tempdemo.dm2"},
        // Named by us on disk: a demo in a folder of the archive, or named as Windows refuses.
        {"in-folder.zip", "duel.dm2", "baseq2/tempdemo.dm2"},
        {"device.zip", "duel.dm2", "baseq2/tempdemo.dm2"},
        {"question.zip", "duel.dm2", "baseq2/tempdemo.dm2"},
    };
    std::size_t runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const auto run = open(c.archive, fixture(c.archive));
        EXPECT_TRUE(run.messages.empty()) << run.messages.front();
        const auto games = box.gameRuns();
        ASSERT_EQ(games.size(), ++runs);
        // The Quake II launcher patches the copy's header; the rest is the demo's.
        const Bytes staged = games.back().seen.at(c.staged), demo = fixture(c.demo);
        ASSERT_EQ(staged.size(), demo.size());
        EXPECT_TRUE(std::equal(staged.end() - 2000, staged.end(), demo.end() - 2000));
        expectNothingLeft();
    }
    EXPECT_LE(runLocks(), 2u);  // Quake II's and Quake III's
}

TEST_F(ArchivesE2E, SeveralDemosAskWhichAndCancelChangesNothing) {
    box.run(box.path("demos/none.dm_73"));  // the first run starts the display the answers need
    for (Answer answer : {Answer::Cancel, Answer::Second}) {
        SCOPED_TRACE(answer == Answer::Cancel ? "Cancel" : "second row");
        box.write("demos/several.zip", fixture("several.zip"));
        std::atomic<bool> stop{false};
        bool shown = false;
        std::thread user([&] { shown = answerDemoChooser(answer, stop); });
        const auto run = box.run(box.path("demos/several.zip"));
        stop = true;
        user.join();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(run.timedOut);
        const auto games = box.gameRuns();
        if (answer == Answer::Cancel) {
            EXPECT_TRUE(run.messages.empty());
            EXPECT_TRUE(games.empty());
        } else {
            EXPECT_TRUE(run.messages.empty()) << run.messages.front();
            ASSERT_EQ(games.size(), 1u);
            EXPECT_EQ(games[0].seen.at("baseq3/demos/tempdemo.dm_68"), fixture("match.dm_68"));
        }
        expectNothingLeft();
    }
}

TEST_F(ArchivesE2E, WhatCannotBePlayedIsSaidAndLeavesNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"none.zip", kNoDemoInArchive},
        {"truncated.zip", archiveFaultMessage(archive::Fault::Truncated)},
        {"truncated.dem.gz", archiveFaultMessage(archive::Fault::Truncated)},
        {"corrupt.zip", archiveFaultMessage(archive::Fault::Corrupt)},
        {"corrupt.dem.gz", archiveFaultMessage(archive::Fault::Corrupt)},
        {"larger.zip", archiveFaultMessage(archive::Fault::LargerThanStated)},
        {"bomb.zip", archiveFaultMessage(archive::Fault::LargerThanStated)},
        {"trailing-dot.zip", kNoDemoInArchive},
        {"encrypted.zip", archiveFaultMessage(archive::Fault::Encrypted)},
        {"huge.zip", archiveFaultMessage(archive::Fault::TooLarge)},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const auto run = open(name, fixture(name));
        EXPECT_EQ(run.messages, std::vector<std::string>{message});
        EXPECT_TRUE(box.gameRuns().empty());
        expectNothingLeft();
        // Nothing was written beside the archive either.
        EXPECT_EQ(box.filesUnder("demos").size(), 1u);
        std::filesystem::remove(box.path(std::string("demos/") + name));
    }
}

// A run killed while its game plays an unpacked demo: the next start removes the private folder
// with the copy in it (and what was staged in the game folder).
TEST_F(ArchivesE2E, AKilledRunsUnpackedDemoGoesAtTheNextStart) {
    box.setGameUntil("release");
    box.write("demos/duel.dm2.gz", fixture("duel.dm2.gz"));
    const std::string archive = "\"" + box.path("demos/duel.dm2.gz") + "\"";
    box.startInBackground(archive);
    ASSERT_EQ(box.gameRuns(1).size(), 1u) << "the game did not start";
    box.killBackground();
    // The copy stayed in the cache folder for the whole game, named by us; none in the
    // temporary folder.
    const auto unpacked = runFolders();
    ASSERT_EQ(unpacked.size(), 1u);
    EXPECT_EQ(test::readFileBytes((unpacked[0] / "demo.dm2").string()), fixture("duel.dm2"));
    expectNothingInTmp();
    box.write("release", Bytes{'x'});  // the orphaned game ends too

    const auto next = box.run(archive);
    EXPECT_FALSE(next.timedOut);
    EXPECT_TRUE(next.messages.empty()) << next.messages.front();
    EXPECT_EQ(box.gameRuns().size(), 2u);
    expectNothingLeft();
    EXPECT_LE(runLocks(), 1u);  // Quake II's
}

}  // namespace
}  // namespace tavorin
