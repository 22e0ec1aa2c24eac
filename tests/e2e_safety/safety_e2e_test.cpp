// End to end: two runs for one installation at once, a run killed during play, links and other
// entries at staged names, a full disk at each copy and hidden files of the player's: the real
// program with the test game, on both builds.
#include "e2e/e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavorin {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Disk = std::map<std::string, Bytes>;
namespace fs = std::filesystem;

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

struct Game {
    const char* name;
    const char* key;      // settings key
    const char* folder;   // below games/
    const char* exe;
    const char* demoName;
    const char* staged;   // the staged demo, below the game's folder
};
const Game kQuake{"Quake", "Quake1", "Quake", "quake", "q1.dem", "id1/tempdemo.dem"};
const Game kQuake2{"Quake II", "Quake2", "Quake2", "quake2", "q2.dm2", "baseq2/tempdemo.dm2"};
const Game kHexen2{"Hexen II", "Hexen2", "Hexen2", "hexen2", "h2.dem", "data1/tempdemo.dem"};

class SafetyE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
        for (const Game* g : {&kQuake, &kQuake2, &kHexen2})
            box.setLocation(g->key, box.addGame(g->folder + "/"s + e2e::exeName(g->exe)));
        box.write("games/Quake/id1/pak0.pak", "PACK the game's own"s);
        box.write("games/Quake/id1/autoexec.cfg", "the player's own\r\n"s);
        box.write("games/Quake2/baseq2/pak0.pak", "PACK the game's own"s);
        box.write("games/Quake2/baseq2/config.cfg", "the player's own\r\n"s);
        box.write("games/Hexen2/data1/hexen.rc", "the player's own hexen.rc\r\n"s);
        box.write("demos/q1.dem", bytesOf("\x05\0\0\0\x0b\x13\0\0\0maps/e1m1.bsp\0progs/player.mdl\0"s));
        std::string q2(64, '\0');
        q2[4] = 12;
        box.write("demos/q2.dm2", bytesOf(q2));
        box.write("demos/h2.dem", bytesOf("\x05\0\0\0\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s));
    }
    std::string demo(const Game& g) const { return box.path("demos/"s + g.demoName); }
    std::string gameFolder(const Game& g) const { return box.path("games/"s + g.folder); }
    // Every file below games/ and demos/ with its bytes, leaving out the test game's settings.
    Disk disk() const {
        Disk d;
        for (const char* top : {"games", "demos"})
            for (const std::string& f : box.filesUnder(top))
                if (f.find("testgame.cfg") == std::string::npos)
                    d[top + "/"s + f] = box.bytes(top + "/"s + f);
        return d;
    }
    // Starts a run in the background and waits until its game plays.
    void startPlaying(const Game& g) {
        box.setGameUntil("release");
        const std::size_t runs = box.gameRuns().size();
        box.startInBackground(demo(g));
        ASSERT_EQ(box.gameRuns(runs + 1).size(), runs + 1) << "the first game did not start";
    }
    void release() { box.write("release", "x"s); }

    e2e::Sandbox box;
};

TEST_F(SafetyE2E, ASecondRunForAnInstallationThatPlaysIsRefusedAndLosesNothing) {
    for (const Game* g : {&kQuake, &kQuake2, &kHexen2}) {
        SCOPED_TRACE(g->name);
        fs::remove(box.path("release"));
        const Disk before = disk();
        startPlaying(*g);
        const Disk during = disk();
        const std::size_t runs = box.gameRuns().size();
        const e2e::ProgramRun second = box.run(demo(*g));
        EXPECT_FALSE(second.timedOut);
        ASSERT_EQ(second.messages.size(), 1u);
        EXPECT_EQ(second.messages[0], "Tavorin is already playing a demo in " + gameFolder(*g) +
                                          ". Close the game, then try again.");
        EXPECT_EQ(box.gameRuns().size(), runs);
        EXPECT_EQ(disk(), during) << "the second run changed the first one's files";
        release();
        const e2e::ProgramRun first = box.finishBackground();
        EXPECT_TRUE(first.messages.empty());
        EXPECT_EQ(disk(), before);
    }
}

TEST_F(SafetyE2E, ARunKilledDuringPlayIsUndoneByTheNextStart) {
    for (const Game* g : {&kQuake, &kQuake2, &kHexen2}) {
        SCOPED_TRACE(g->name);
        fs::remove(box.path("release"));
        const Disk before = disk();
        startPlaying(*g);
        box.killBackground();
        EXPECT_TRUE(box.exists("games/"s + g->folder + "/" + g->staged));
        release();  // the orphaned game ends too
        // The next start plays the same demo: its own staging finds every name free again.
        const std::size_t runs = box.gameRuns().size();
        const e2e::ProgramRun next = box.run(demo(*g));
        EXPECT_TRUE(next.messages.empty()) << next.messages.front();
        const auto records = box.gameRuns(runs + 1);
        ASSERT_EQ(records.size(), runs + 1);
        if (g == &kQuake) {
            EXPECT_TRUE(records.back().sees("id1/pak1.pak"));  // the same slot
        }
        EXPECT_EQ(disk(), before);
    }
}

// Run state lives in the per-user state folder alone: a normal run leaves nothing new in the
// program (and settings) folder and nothing in the state folder; a killed run's journal is found
// there, and only there, by the next start.
TEST_F(SafetyE2E, RunStateLivesInTheStateFolderAlone) {
    const auto names = [&](const std::string& relative) {
        return box.filesUnder(relative);
    };
    // The journals in the state folder that name this sandbox's games (on Windows the folder is
    // shared with other sandboxes).
    const auto ourJournals = [&] {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(box.stateFolder(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("tavorin-run-", 0) != 0 || e.path().extension() != ".journal") continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            if (text.find(box.games()) != std::string::npos) found.push_back(name);
        }
        return found;
    };
    const std::vector<std::string> program = names("program");
    const Disk before = disk();
    const e2e::ProgramRun normal = box.run(demo(kHexen2));
    EXPECT_TRUE(normal.messages.empty()) << normal.messages.front();
    EXPECT_EQ(names("program"), program);
    EXPECT_EQ(disk(), before);
    EXPECT_TRUE(ourJournals().empty());
#ifndef _WIN32
    EXPECT_TRUE(names("state").empty()) << names("state").front();  // no journal, no lock
#endif

    startPlaying(kHexen2);
    box.killBackground();
    release();
    EXPECT_EQ(names("program"), program);
    ASSERT_EQ(ourJournals().size(), 1u);
    EXPECT_EQ(box.bytes("games/Hexen2/data1/hexen.bak"),
              bytesOf("the player's own hexen.rc\r\n"s));
    const e2e::ProgramRun next = box.run(demo(kHexen2));
    EXPECT_TRUE(next.messages.empty()) << next.messages.front();
    EXPECT_EQ(disk(), before);
    EXPECT_TRUE(ourJournals().empty());
#ifndef _WIN32
    EXPECT_TRUE(names("state").empty()) << names("state").front();
#endif
}

#ifndef _WIN32
// A link at a staged name (to a file elsewhere, dangling, or to the demo being opened) stops the
// launch with a message; nothing is written through it and nothing is staged. A link at a pak
// slot only takes the slot.
TEST_F(SafetyE2E, ALinkAtAStagedNameIsInTheWay) {
    struct Case {
        const Game& game;
        const char* at;      // below the game's folder
        std::string target;  // what the link points to
    };
    box.write("elsewhere/user.cfg", "the player's file elsewhere\r\n"s);
    const Case cases[] = {
        {kQuake, "id1/tempdemo.dem", box.path("elsewhere/user.cfg")},
        {kQuake, "id1/dem_play.cfg", box.path("elsewhere/user.cfg")},
        {kQuake2, "baseq2/tempdemo.dm2", box.path("demos/q2.dm2")},
        {kQuake2, "baseq2/dm2_play.cfg", box.path("elsewhere/gone.cfg")},
        {kHexen2, "data1/hexen.rc", box.path("elsewhere/user.cfg")},
        {kHexen2, "data1/tempdemo.dem", box.path("demos/h2.dem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const std::string link = box.path("games/"s + c.game.folder + "/" + c.at);
        if (c.game.folder == "Hexen2"s && c.at == "data1/hexen.rc"s) fs::remove(link);
        fs::create_symlink(c.target, link);
        const Disk before = disk();
        const std::size_t runs = box.gameRuns().size();
        const e2e::ProgramRun run = box.run(demo(c.game));
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_NE(run.messages[0].find(link + " is in the way"), std::string::npos)
            << run.messages[0];
        EXPECT_EQ(box.gameRuns().size(), runs);
        EXPECT_EQ(disk(), before);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.target);
        EXPECT_FALSE(fs::exists(box.path("elsewhere/gone.pak")));
        EXPECT_FALSE(fs::exists(box.path("elsewhere/gone.cfg")));
        fs::remove(link);
    }
    box.write("games/Hexen2/data1/hexen.rc", "the player's own hexen.rc\r\n"s);

    // A dangling link at a pak slot takes that slot like any entry: our pak goes to the next one,
    // and nothing is created where the link points.
    const std::string pakLink = box.path("games/Quake/id1/pak1.pak");
    fs::create_symlink(box.path("elsewhere/gone.pak"), pakLink);
    const std::size_t runs = box.gameRuns().size();
    const e2e::ProgramRun run = box.run(demo(kQuake));
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    const auto records = box.gameRuns(runs + 1);
    ASSERT_EQ(records.size(), runs + 1);
    EXPECT_TRUE(records.back().sees("id1/pak2.pak"));
    EXPECT_EQ(fs::read_symlink(pakLink), box.path("elsewhere/gone.pak"));
    EXPECT_FALSE(fs::exists(box.path("elsewhere/gone.pak")));
    EXPECT_FALSE(fs::exists(box.path("games/Quake/id1/pak2.pak")));
    fs::remove(pakLink);
}

// A full disk at each copy of a Quake launch (the script, the demo, our pak): the error report,
// and nothing of ours left, never an empty pak.
TEST_F(SafetyE2E, AFullDiskAtEachCopyLeavesNothing) {
    const std::string id1 = box.path("games/Quake/id1");
    std::string demoText(6000, 'x');  // two pages
    demoText.replace(0, 40, "\x05\0\0\0\x0b\x13\0\0\0maps/e1m1.bsp\0progs/player.mdl\0"s);
    box.write("demos/q1.dem", bytesOf(demoText));
    const Disk saved = disk();
    fs::remove_all(id1);
    fs::create_directories(id1);
    if (::mount("tavorin-e2e", id1.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root); the fake platform covers it";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{id1};
    box.write("games/Quake/id1/pak0.pak", saved.at("games/Quake/id1/pak0.pak"));
    // Fill the disk, then free as many pages as each case allows.
    std::vector<std::string> filler;
    for (int i = 0;; ++i) {
        const std::string f = id1 + "/fill" + std::to_string(i);
        FILE* out = std::fopen(f.c_str(), "wb");
        if (!out) break;
        const std::string page(4096, 'f');
        const bool full = std::fwrite(page.data(), 1, page.size(), out) != page.size() ||
                          std::fflush(out) != 0;
        std::fclose(out);
        if (full) {
            fs::remove(f);
            break;
        }
        filler.push_back(f);
    }
    ASSERT_GT(filler.size(), 4u);
    struct Case {
        const char* failing;
        int morePages;  // freed for this case
    };
    // The script takes a page, the demo two, the pak one: 0, 1 and 3 pages free.
    for (const Case c : {Case{"script", 0}, Case{"demo", 1}, Case{"pak", 2}}) {
        SCOPED_TRACE(c.failing);
        for (int i = 0; i < c.morePages; ++i) {
            fs::remove(filler.back());
            filler.pop_back();
        }
        const Disk before = disk();
        const e2e::ProgramRun run = box.run(demo(kQuake));
        ASSERT_EQ(run.messages.size(), 1u) << run.errorOutput;
        EXPECT_NE(run.messages[0].find("Error # 112"), std::string::npos) << run.messages[0];
        EXPECT_EQ(disk(), before) << "a part of a copy is left";
        for (const char* name : {"tempdemo.dem", "dem_play.cfg", "pak1.pak"})
            EXPECT_FALSE(fs::exists(id1 + "/" + name)) << name;
    }
}

// A pipe named like a demo is no demo: the usual report comes at once, nothing waits on it.
TEST_F(SafetyE2E, APipeNamedLikeADemoIsReportedAtOnce) {
    box.setLocation("Quake3", box.addGame("Quake3/" + e2e::exeName("quake3")));
    box.mkdir("games/Quake3/baseq3");
    for (const char* name : {"pipe.dem", "pipe.dm3", "pipe.dm2"}) {
        SCOPED_TRACE(name);
        const std::string path = box.path("demos/"s + name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        const Disk before = disk();
        const e2e::ProgramRun run = box.run(path, 15000);
        EXPECT_FALSE(run.timedOut);
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_NE(run.messages[0].find("Error # 5"), std::string::npos) << run.messages[0];
        EXPECT_EQ(disk(), before);
    }
}
#endif

#ifdef _WIN32
// Hidden files of the player's are files all the same: never written over, always put back.
TEST_F(SafetyE2E, HiddenFilesOfThePlayerAreNeverWrittenOver) {
    const std::string rc = box.path("games/Hexen2/data1/hexen.rc");
    SetFileAttributesA(rc.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::string pak = box.path("games/Quake/id1/pak1.pak");
    box.write("games/Quake/id1/pak1.pak", "PACK the player's hidden mod"s);
    SetFileAttributesA(pak.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const Disk before = disk();
    const e2e::ProgramRun hexen = box.run(demo(kHexen2));
    EXPECT_TRUE(hexen.messages.empty()) << hexen.messages.front();
    const e2e::ProgramRun quake = box.run(demo(kQuake));
    EXPECT_EQ(disk(), before);
    EXPECT_NE(GetFileAttributesA(rc.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_NE(GetFileAttributesA(pak.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}
#endif

}  // namespace
}  // namespace tavorin
