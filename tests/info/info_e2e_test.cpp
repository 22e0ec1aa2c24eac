// tavorin-info end to end: the built program over a sandbox of game installations, natively and
// under Wine; every game folder byte for byte as before, its JSON read back, its plain text.
#include "e2e.h"
#include "json_reader.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace tavorin {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using e2e::Sandbox;
using e2e::exeName;

e2e::Printed runInfo(Sandbox& box, const std::vector<std::string>& args) {
    return box.output("tavorin-info", args);
}

// Every entry below the folder: files with their bytes, folders with their modification time (a
// file made and removed again, such as a probe of whether the folder can be written, changes it)
// unless only the contents count (after a real run, which stages and removes its files).
std::map<std::string, std::string> tree(const std::string& folder, bool folderTimes = true) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        if (it->is_directory()) {
            out[rel + "/"] =
                folderTimes ? std::to_string(it->last_write_time().time_since_epoch().count()) : "";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            out[rel] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        }
    }
    return out;
}

std::set<std::string> entryNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : tree(folder)) names.insert(name);
    return names;
}

std::string pak(const std::vector<std::string>& names) {
    auto int32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string d = "PACK" + int32(12) + int32(static_cast<std::uint32_t>(64 * names.size()));
    for (const auto& n : names) d += n + std::string(56 - n.size(), '\0') + int32(0) + int32(0);
    return d;
}

std::string familyDemo(char code) {
    auto d = test::readFileBytes(test::corpusPath("quake2/libq2_testduel.dm2"));
    d[4] = static_cast<std::uint8_t>(code);
    d[14] = 0;  // the game folder cut to nothing: the base game
    return {d.begin(), d.end()};
}

struct Case {
    const char* demo;      // below demos/
    const char* type;
    const char* outcome;
    std::string command;   // for a demo that plays: after the executable's name
    const char* message;   // a part of the message shown instead
};

class InfoEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* games[][4] = {
            {"Quake1", "Quake/quake", "id1", nullptr},
            {"Quake2", "Quake2/quake2", "baseq2", nullptr},
            {"Hexen2", "Hexen2/h2", "data1", nullptr},
            {"QW-2.4", "QW/qwcl", "id1", nullptr},
            {"HW", "HexenWorld/hwcl", "data1", nullptr},
            {"Quake3", "Quake3/quake3", "baseq3", nullptr},
            {"Sin", "Sin/sin", "base", nullptr},
            {"HL", "HalfLife/hl", "valve", nullptr},
            {"Heretic2", "Heretic2/heretic2", "base", nullptr},
        };
        for (const auto& g : games) {
            box.setLocation(g[0], box.addGame(exeName(g[1])));
            box.mkdir("games/" + std::string(g[1]).substr(0, std::string(g[1]).find('/')) + "/" +
                      g[2]);
        }
        box.write("games/Quake/id1/pak0.pak", pak({"maps/lqdm3.bsp", "progs/player.mdl"}));
        // Every slot of the hipnotic folder taken.
        for (int k = 1; k <= 9; ++k)
            box.write("games/Quake/hipnotic/pak" + std::to_string(k) + ".pak", "theirs");
        // A Hexen II startup script set aside by an interrupted run, and a new one in its place.
        box.write("games/Hexen2/data1/hexen.rc", "// the user's new one");
        box.write("games/Hexen2/data1/hexen.bak", "// the user's old one");

        box.copyIn(test::corpusPath("quake/librequake_demo3.dem"), "demos/lqdm3.dem");
        box.write("demos/hip.dem", "\x0b\x0f\0\0\0maps/hip1m1.bsp\0progs/player.mdl\0"s);
        box.write("demos/h2.dem", "\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s);
        box.copyIn(test::corpusPath("quake2/libq2_testduel.dm2"), "demos/duel.dm2");
        box.copyIn(test::corpusPath("quakeworld/osm_demo4.qwd"), "demos/ctf.qwd");
        box.write("demos/hw.qwd", "..models/paladin.mdl..maps/demo1.bsp....................."s);
        box.write("demos/arena.dm3", "a Quake III demo");
        box.write("demos/arena.dm_68", "a Quake III demo named by its protocol");
        box.write("demos/intro.cin", "a cinematic");
        box.write("demos/sin.dm2", familyDemo(13));
        box.write("demos/kp.dm2", familyDemo(14));
        box.write("demos/h2r.hd2", familyDemo(12));
        // A real Half-Life demo whose header and server info name the folder tfc.
        const auto hl = test::readFileBytes(test::corpusPath("halflife/basic.dem"));
        std::string tfc(hl.begin(), hl.end());
        tfc.replace(276, 6, "tfc\0\0\0"s);
        const auto at = tfc.find("*gamedir\\valve\"");
        if (at != std::string::npos) tfc.replace(at + 9, 6, "tfc\"\0\0"s);
        box.write("demos/tfc.dem", tfc);
        box.copyIn(test::corpusPath("other/hldemo-rs_invalid-magic.dem"), "demos/bad.dem");
        before = tree(box.games());
        programBefore = entryNames(box.path("program"));
        settingsBefore = tree(box.path("program")).at("tavorin.ini");
    }

    Sandbox box;
    std::map<std::string, std::string> before;
    // The program folder, where the settings and a real run's journal and lock live (by name: its
    // programs are too big to show in a failure).
    std::set<std::string> programBefore;
    std::string settingsBefore;
};

TEST_F(InfoEndToEnd, EveryTypeAndOutcomeWithTheGameFoldersUnchanged) {
    const std::vector<Case> cases{
        {"lqdm3.dem", "Q1", "plays", exeName("quake") + " -nojoy -noipx +exec dem_play.cfg", ""},
        {"hip.dem", "Q1", "message", "", "all nine pak slots"},
        {"h2.dem", "H2", "message", "", "both exist"},
        {"duel.dm2", "Q2", "plays", exeName("quake2") + " +game opentdm +exec dm2_play.cfg", ""},
        {"ctf.qwd", "QW", "message", "",
         "You have not set all options for QuakeWorld demos yet. Please do so now."},
        {"hw.qwd", "HW", "plays", exeName("hwcl") + " -nojoy +exec qwd_play.cfg", ""},
        {"arena.dm3", "Q3", "plays", exeName("quake3") + " +set cheats 1 +exec dm3_play.cfg", ""},
        {"arena.dm_68", "Q3", "plays", exeName("quake3") + " +set cheats 1 +exec dm3_play.cfg", ""},
        {"intro.cin", "CIN", "plays", exeName("quake2") + " +exec cin_play.cfg", ""},
        {"sin.dm2", "SIN", "plays", exeName("sin") + " +game  +exec dm2_play.cfg", ""},
        {"kp.dm2", "KP", "message", "",
         "You have not set any options for Kingpin demos yet. Please do so now."},
        {"h2r.hd2", "HER2", "plays",
         exeName("heretic2") + " +set noudp 1 +set noipx 1 +game  +exec hd2_play.cfg", ""},
        {"tfc.dem", "HL", "plays",
         exeName("hl") + " -game tfc -console -nointro -toconsole -zone 1024 +exec dem_play.cfg",
         ""},
    };
    std::vector<std::string> args{"--json"};
    for (const Case& c : cases) args.push_back(box.path("demos/"s + c.demo));
    const e2e::Printed out = runInfo(box, args);
    EXPECT_EQ(out.exit, 0) << out.text;

    std::istringstream lines(out.text);
    std::string line;
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(lines, line)) << "no object for " << c.demo;
        const test::Json j = test::parseJson(line);
        EXPECT_EQ(test::undocumentedFields(j), "") << line;
        EXPECT_EQ(j["file"].text, box.path("demos/"s + c.demo));
        EXPECT_EQ(j["type"].text, c.type) << c.demo;
        EXPECT_EQ(j["run"]["outcome"].text, c.outcome) << line;
        if (!c.command.empty()) {
            EXPECT_EQ(j["run"]["command"].text, c.command) << c.demo;
            EXPECT_FALSE(j["run"]["placed"].items.empty());
        } else {
            ASSERT_EQ(j["run"]["messages"].items.size(), 1u) << line;
            EXPECT_NE(j["run"]["messages"].items[0].text.find(c.message), std::string::npos)
                << line;
            EXPECT_TRUE(j["run"]["command"].isNull());
        }
    }
    EXPECT_FALSE(std::getline(lines, line)) << "one object per demo";
    EXPECT_EQ(tree(box.games()), before);
    EXPECT_EQ(entryNames(box.path("program")), programBefore);
    EXPECT_EQ(tree(box.path("program")).at("tavorin.ini"), settingsBefore);
}

TEST_F(InfoEndToEnd, PlainTextNamesThePlacedFilesAndTheMapAndIsNotColouredInAFile) {
    const std::string demo = box.path("demos/lqdm3.dem");
    const e2e::Printed out = runInfo(box, {demo});
    EXPECT_EQ(out.exit, 0);
    EXPECT_EQ(out.text.find('\033'), std::string::npos);
    EXPECT_EQ(out.text.substr(0, demo.size() + 1), demo + "\n");
    const std::string id1 = box.path("games/Quake/id1");
    const char sep = e2e::separator();
    for (const std::string& expected :
         {"  type          Q1 - Quake\n"s, "  map           lqdm3\n"s,
          "  places        " + id1 + sep + "dem_play.cfg  (new, from " +
              box.path("program/dem-cfg.txt") + ")\n",
          "                " + id1 + sep + "pak1.pak  (pak slot 1, new, from " +
              box.path("program/data/tr-file1.bak") + ")\n",
          "  enters        " + box.path("games/Quake") + "\n",
          "  map file      present  maps/lqdm3.bsp  " + id1 + sep + "pak0.pak\n"}) {
        EXPECT_NE(out.text.find(expected), std::string::npos) << expected << "in:\n" << out.text;
    }
    EXPECT_EQ(tree(box.games()), before);
}

// An archive's demos are each looked at, as the library does; nothing is left unpacked.
TEST_F(InfoEndToEnd, SaysWhatEachDemoInsideAnArchiveIs) {
    box.copyIn(std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/several.zip", "demos/several.zip");
    const std::string zip = box.path("demos/several.zip");
    const e2e::Printed out = runInfo(box, {zip});
    EXPECT_EQ(out.exit, 0) << out.text;
    for (const std::string& expected :
         {zip + ": duel.dm2\n  type          Q2 - Quake II\n",
          zip + ": match.dm_68\n  type          Q3 - Quake III: Arena\n",
          zip + ": e1m1.dem\n  type          Q1 - Quake\n"}) {
        EXPECT_NE(out.text.find(expected), std::string::npos) << expected << "in:\n" << out.text;
    }
    EXPECT_EQ(tree(box.games()), before);
}

TEST_F(InfoEndToEnd, ExitStatusSaysNotRecognisedUnreadableAndBadArguments) {
    const e2e::Printed bad = runInfo(box, {box.path("demos/bad.dem")});
    EXPECT_EQ(bad.exit, 1);
    EXPECT_NE(bad.text.find("not recognised"), std::string::npos) << bad.text;
    EXPECT_EQ(runInfo(box, {box.path("demos/lqdm3.dem"), box.path("demos/none.dem")}).exit, 2);
    EXPECT_EQ(runInfo(box, {}).exit, 2);
    EXPECT_EQ(runInfo(box, {"-mod"}).exit, 2);
    // A name the mod chooser refuses (blanks, a console command) is refused here too.
    EXPECT_EQ(runInfo(box, {"-mod", "a +exec x", box.path("demos/lqdm3.dem")}).exit, 2);
    EXPECT_EQ(runInfo(box, {"-mod", "+exec", box.path("demos/lqdm3.dem")}).exit, 2);
    EXPECT_EQ(runInfo(box, {"-mod", "hipnotic", box.path("demos/lqdm3.dem")}).exit, 0);
    EXPECT_EQ(runInfo(box, {"--colour", box.path("demos/lqdm3.dem")}).exit, 2);
    EXPECT_EQ(tree(box.games()), before);
}

#ifndef _WIN32
// On a disk that tells letter case apart, names resolve as on Windows: a loose HEXEN.RC is set
// aside for the time of play, and tavorin-info says just what the real run does.
TEST(InfoLetterCase, ALooseHexenRcGetsTheSameVerdictFromInfoAndFromARealRun) {
    if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
    Sandbox box;
    box.setLocation("Hexen2", box.addGame("Hexen2/" + exeName("h2")));
    box.write("games/Hexen2/data1/HEXEN.RC", "// the user's");
    box.write("demos/h2.dem", "\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s);
    const auto before = tree(box.games());
    const auto contentsBefore = tree(box.games(), false);

    const e2e::Printed info = runInfo(box, {"--json", box.path("demos/h2.dem")});
    const test::Json j = test::parseJson(info.text);
    EXPECT_EQ(j["run"]["outcome"].text, "plays") << info.text;
    EXPECT_TRUE(j["run"]["messages"].items.empty()) << info.text;
    EXPECT_EQ(tree(box.games()), before);

    const e2e::ProgramRun run = box.run(box.path("demos/h2.dem"));
    EXPECT_TRUE(run.messages.empty()) << run.messages.front();
    const auto games = box.gameRuns();
    ASSERT_EQ(games.size(), 1u) << "the game did not start";
    std::istringstream said(j["run"]["command"].text);
    std::vector<std::string> words;
    for (std::string w; said >> w;) words.push_back(w);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(std::vector<std::string>(words.begin() + 1, words.end()),
              std::vector<std::string>(games[0].words.begin() + 1, games[0].words.end()));
    // Ours in its place while the game plays; the user's back afterwards.
    EXPECT_TRUE(games[0].sees("data1/hexen.rc"));
    EXPECT_FALSE(games[0].sees("data1/HEXEN.RC"));
    EXPECT_EQ(tree(box.games(), false), contentsBefore);
}
#endif

}  // namespace
}  // namespace tavorin
