// End to end: game folders and settings spelled in another letter case than the disk's play as
// they do on Windows, where names match in any case.
#include "e2e/e2e.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace tavorin {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::string>;

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string upper(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class LetterCaseE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = e2e::unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    // Runs the demo; the one game start it caused, with no message and nothing left behind.
    e2e::GameRun play(const std::string& name, const Bytes& bytes) {
        box.write("demos/" + name, bytes);
        const auto before = box.filesUnder("games");
        const std::size_t runsBefore = box.gameRuns().size();
        const e2e::ProgramRun outcome = box.run(box.path("demos/" + name));
        EXPECT_FALSE(outcome.timedOut);
        // The streamed front() is evaluated only when the check fails, that is when messages is
        // non-empty.
        EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
        EXPECT_EQ(box.filesUnder("games"), before) << "something staged is left";
        const auto runs = box.gameRuns();
        EXPECT_EQ(runs.size(), runsBefore + 1) << "the game did not start";
        // An empty GameRun when nothing started lets the checks that follow fail instead of
        // reading a record from an earlier run.
        return runs.size() == runsBefore ? e2e::GameRun{} : runs.back();
    }
    static Words arguments(const e2e::GameRun& game) {
        return game.words.empty() ? Words{} : Words(game.words.begin() + 1, game.words.end());
    }
    static Words split(const std::string& text) {
        Words words;
        std::istringstream in(text);
        // Splits on any run of whitespace, so extra spaces never give empty words.
        for (std::string w; in >> w;) words.push_back(w);
        return words;
    }
    // The files the game saw below its folder, other programs in it aside.
    static Words seen(const e2e::GameRun& game) {
        Words names;
        for (const auto& [name, content] : game.seen)
            if (name.find('/') != std::string::npos) names.push_back(name);
        return names;
    }

    e2e::Sandbox box;
};

TEST_F(LetterCaseE2E, QuakeIIIPlaysFromADemoQ3Folder) {
    box.setLocation("Quake3", box.addGame("Quake3/" + e2e::exeName("quake3")));
    // Only the mixed-case DemoQ3 folder exists, and the staged files must go there as spelled.
    box.mkdir("games/Quake3/DemoQ3");
    const e2e::GameRun game = play("duel.dm3", bytesOf("a Quake III demo"));
    EXPECT_EQ(arguments(game), split("+set cheats 1 +exec dm3_play.cfg"));
    EXPECT_EQ(seen(game), (Words{"DemoQ3/demos/tempdemo.dm3", "DemoQ3/dm3_play.cfg"}));
#ifndef _WIN32
    // On a case-sensitive disk a lower-case demoq3 would be a second folder, so none may be made.
    EXPECT_FALSE(box.exists("games/Quake3/demoq3"));  // no second folder beside it
#endif
}

TEST_F(LetterCaseE2E, QuakeIIIUsesAnExistingDemosFolderOfAnyCase) {
    box.setLocation("Quake3", box.addGame("Quake3/" + e2e::exeName("quake3")));
    // The existing DEMOS folder is used in capitals, while the script goes straight into baseq3.
    box.mkdir("games/Quake3/baseq3/DEMOS");
    const e2e::GameRun game = play("duel.dm3", bytesOf("a Quake III demo"));
    EXPECT_EQ(seen(game), (Words{"baseq3/DEMOS/tempdemo.dm3", "baseq3/dm3_play.cfg"}));
}

TEST_F(LetterCaseE2E, QuakeModFolderOfTheListIsFoundAsTheDiskSpellsIt) {
    box.setLocation("Quake1", box.addGame("Quake/" + e2e::exeName("quake")));
    // ID1 and CTF are spelled in capitals on disk, while the mod list below writes them in lower
    // case.
    box.write("games/Quake/ID1/pak0.pak", "PACK0"s);
    box.write("games/Quake/CTF/pak0.pak", "PACKC"s);
    // The list puts map ctf1 under >ctf, so this demo must be sent to the CTF folder.
    box.write("program/q1-mods.txt", ">id1\r\ne1m1\r\n>ctf\r\nctf1\r\n>End_Of_File\r\n"s);
    const Bytes demo = bytesOf("\x05\0\0\0\x0b\x0f\0\0\0maps/ctf1.bsp\0progs/player.mdl\0"s);
    const e2e::GameRun game = play("ctf.dem", demo);
    EXPECT_EQ(arguments(game), split("-game ctf -nojoy -noipx +exec dem_play.cfg"));
    // Staged names keep the disk's capitals, and the pak takes CTF's free pak1.
    EXPECT_EQ(seen(game), (Words{"CTF/pak0.pak", "CTF/pak1.pak", "ID1/dem_play.cfg",
                                 "ID1/pak0.pak", "ID1/tempdemo.dem"}));
    EXPECT_EQ(game.seen.at("ID1/tempdemo.dem"), demo);
    EXPECT_EQ(game.seen.at("CTF/pak1.pak"), box.bytes("program/data/tr-file1.bak"));
}

TEST_F(LetterCaseE2E, QuakeIIAndHexenIIInstallsWithCapitalisedFolders) {
    box.setLocation("Quake2", box.addGame("Quake2/" + e2e::exeName("quake2")));
    // BaseQ2 in mixed case must receive both the script and the demo.
    box.mkdir("games/Quake2/BaseQ2");
    const Bytes duel = test::readFileBytes(test::corpusPath("quake2/libq2_testduel.dm2"));
    const e2e::GameRun q2 = play("duel.dm2", duel);
    // This corpus duel leads to "+game opentdm", while staging still goes to BaseQ2.
    EXPECT_EQ(arguments(q2), split("+game opentdm +exec dm2_play.cfg"));
    EXPECT_EQ(seen(q2), (Words{"BaseQ2/dm2_play.cfg", "BaseQ2/tempdemo.dm2"}));

    // A second game in the same sandbox; play has already checked that the Quake II run left
    // nothing under games/.
    box.setLocation("Hexen2", box.addGame("Hexen2/" + e2e::exeName("hexen2")));
    box.write("games/Hexen2/Data1/pak0.pak", "PACK0"s);
    const e2e::GameRun h2 =
        play("h2.dem", bytesOf("\x05\0\0\0\x0b\x13\0\0\0maps/demo1.bsp\0models/paladin.mdl\0"s));
    // Data1/hexen.rc is seen although the test wrote none, so it was staged in Data1 as the disk
    // spells it.
    EXPECT_EQ(seen(h2), (Words{"Data1/dem_play.cfg", "Data1/hexen.rc", "Data1/pak0.pak",
                               "Data1/tempdemo.dem"}));
}

TEST_F(LetterCaseE2E, ASavedGamePathInAnotherCasePlays) {
    // As the options window accepts and saves it: folder and program in capitals.
    box.addGame("quake/" + e2e::exeName("quake"));
    box.write("games/quake/id1/pak0.pak", "PACK0"s);
    // The saved path spells both in capitals, so on a case-sensitive disk it names nothing as
    // written, and the program must find quake itself.
    box.setLocation("Quake1", box.path("games/QUAKE/" + upper(e2e::exeName("quake"))));
    const e2e::GameRun game =
        play("e1m3.dem", bytesOf("\x05\0\0\0\x0b\x0f\0\0\0maps/e1m3.bsp\0progs/player.mdl\0"s));
    EXPECT_EQ(arguments(game), split("-nojoy -noipx +exec dem_play.cfg"));
    EXPECT_EQ(seen(game), (Words{"id1/dem_play.cfg", "id1/pak0.pak", "id1/pak1.pak",
                                 "id1/tempdemo.dem"}));
}

}  // namespace
}  // namespace tavorin
