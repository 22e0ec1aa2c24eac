// The Quake launcher's look-ups beside its demo probe: the mod folder of a map (q1-mods.txt) and
// the free pak slot.
#include "engines/game_data.h"
#include "launch/quake_mods.h"

#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

// --- q1-mods.txt ----------------------------------------------------------------------------

TEST(LookUpQuakeMod, GivesTheHeadingInForceAtTheMapsLine) {
    const std::vector<std::string> list{">id1",    "e1m1", "",  ">Hipnotic", "hip1m1",
                                        ">> ctf ", "ctf1", ">", "blank1",    ">End_Of_File"};
    struct Case {
        const char* map;
        const char* heading;
    };
    const Case cases[] = {
        {"e1m1", "id1"},
        {"hip1m1", "hipnotic"},   // headings are lower-cased
        {"ctf1", "> ctf "},       // the rest of the line, not trimmed
        {"blank1", ""},           // a heading line with nothing after ">"
        {"dm4", "end_of_file"},   // not listed: the last heading
        {"E1M1", "end_of_file"},  // map lines match exactly
        {"", "id1"},              // no map name: the first empty line
    };
    for (const Case& c : cases) EXPECT_EQ(LookUpQuakeMod(list, c.map), c.heading) << c.map;

    EXPECT_EQ(LookUpQuakeMod({"start", ">rogue", "r1m1"}, "start"), "");  // before any heading
    EXPECT_EQ(LookUpQuakeMod({"start", ">rogue"}, ""), "rogue");          // no empty line
    EXPECT_EQ(LookUpQuakeMod({}, "e1m1"), "");
}

TEST(LookUpQuakeMod, ReadsTheListFromItsFile) {
    FakePlatform p;
    p.addFile("C:\\Tavorin\\q1-mods.txt",
              std::string(">id1\r\ne1m1\r\n>ROGUE\r\nr1m1\r\n>End_Of_File\r\n"));
    EXPECT_EQ(LookUpQuakeMod(p, "C:\\Tavorin\\q1-mods.txt", "r1m1"), "rogue");
    EXPECT_THROW(LookUpQuakeMod(p, "C:\\Tavorin\\missing.txt", "r1m1"), PlatformError);
}

// --- pak slots ------------------------------------------------------------------------------

TEST(FindFreePakSlot, AnyEntryOfTheNameInAnyCaseTakesTheSlot) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> others;  // folders, or hidden files when ending in "!"
        std::optional<int> slot;
    };
    const Case cases[] = {
        {{"pak0.pak"}, {}, 1},  // pak0 is never a slot
        {{"pak0.pak", "pak1.pak", "PAK2.PAK"}, {}, 3},
        // A copy to the name would land on a hidden file, or fail on a folder.
        {{"PAK2.PAK"}, {"pak1.pak"}, 3},
        {{"pak2.pak"}, {"pak1.pak!"}, 3},
        {{}, {"Pak1.Pak!", "pak2.pak"}, 3},
        {{"pak1.pak", "pak3.pak", "pak10.pak"}, {}, 2},
        {{"pak1.pak.bak", "xpak1.pak"}, {}, 1},
        {{"pak1.pak", "pak2.pak", "pak3.pak", "pak4.pak", "pak5.pak", "pak6.pak", "pak7.pak",
          "pak8.pak", "Pak9.Pak"},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        FakePlatform p;
        p.addFolder("C:\\Quake\\id1");
        for (const auto& f : c.files) p.addFile("C:\\Quake\\id1\\" + f);
        for (const auto& o : c.others) {
            if (o.back() == '!')
                p.addFile("C:\\Quake\\id1\\" + o.substr(0, o.size() - 1), "", true);
            else
                p.addFolder("C:\\Quake\\id1\\" + o);
        }
        EXPECT_EQ(FindFreePakSlot(p, "C:\\Quake\\id1\\"), c.slot)
            << testing::PrintToString(c.files);
    }
}

}  // namespace
}  // namespace tavorin
