// The demo probes of the Quake, QuakeWorld and Half-Life launchers: tables of small fixtures, the
// block edges of the scans, and every real demo of these games in the corpus.
#include "launch/halflife_demo.h"
#include "engines/game_data.h"
#include "launch/quake_demo.h"
#include "launch/quakeworld_demo.h"

#include "support/fake_platform.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

namespace tavorin {
namespace {

using test::FakePlatform;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Block sizes that put block edges inside every window of the small fixtures, and the real one.
constexpr std::size_t kBlocks[] = {1, 2, 5, 13, 16, 17, kScanBlock};

// --- Quake map name -------------------------------------------------------------------------

TEST(ReadQuakeMapName, TakesTheNameBetweenMapsAndTheRightmostBspInReach) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        const char* name;
    };
    const Case cases[] = {
        {"\x05maps/e1m1.bsp\0maps/e1m2.bsp"s, "e1m1"},  // the first name ends the scan
        {"xxmaps/DM4.bsp", "dm4"},                      // lower-cased
        {"maps/dm4.BSP", ""},                           // ".bsp" is compared exactly
        {"MAPS/dm4.bsp", ""},
        {"maps/dm4.BSP maps/dm6.bsp", "dm6"},
        {"maps/abcdefgh.bsp", "abcdefgh"},  // eight characters reach
        {"maps/abcdefghi.bsp", ""},         // nine do not
        // After a "maps/" without a name the window stays 17 bytes wide, so the real map
        // name that follows is found.
        {"maps/abcdefghi.bsp maps/e2m1.bsp", "e2m1"},
        {"maps/x.bsp.bsp", "x.bsp"},  // the rightmost ".bsp" wins
        {"maps/.bsp", ""},            // a name has at least one character
        {"maps/a.bsp", "a"},
        {"maps/e1m1.bs", ""},  // bytes past the end never match
        {"maps/", ""},
        {"progs/player.mdl", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto bytes = bytesOf(c.bytes);
        for (std::size_t block : kBlocks) {
            ByteView view(bytes);
            EXPECT_EQ(ReadQuakeMapName(view, block), c.name) << c.bytes << " / block " << block;
        }
    }
}

TEST(ReadQuakeMapName, ReadsTheStagedCopyAndClosesIt) {
    FakePlatform p;
    p.addFile("C:\\Quake\\id1\\tempdemo.dem", std::string("xx maps/start.bsp"));
    EXPECT_EQ(ReadQuakeMapName(p, "C:\\Quake\\id1\\tempdemo.dem"), "start");
    EXPECT_EQ(p.openFiles, 0);
    EXPECT_THROW(ReadQuakeMapName(p, "C:\\Quake\\id1\\none.dem"), PlatformError);
}

TEST(ReadQuakeMapName, FindsANameAcrossTheRealBlockEdge) {
    std::vector<std::uint8_t> bytes(kScanBlock - 7, 'x');
    const auto tail = bytesOf("maps/e3m7.bsp");
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadQuakeMapName(bytes), "e3m7");
}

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

// --- QuakeWorld trailer ---------------------------------------------------------------------

class LoopTrailer : public ::testing::Test {
protected:
    LoopTrailer() {
        for (int i = 0; i < 40; ++i) trailer.push_back(static_cast<std::uint8_t>(0xA0 + i));
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", trailer);
    }
    std::vector<std::uint8_t> demo(std::size_t size) {
        std::vector<std::uint8_t> d(size);
        for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>(i % 251);
        return d;
    }
    void append() {
        AppendLoopTrailer(p, "C:\\QW\\id1\\tempdemo.qwd", "C:\\Tavorin\\data\\qwdloop.bin");
    }

    FakePlatform p;
    std::vector<std::uint8_t> trailer;
};

TEST_F(LoopTrailer, ReplacesTheLast19BytesWithTheFirst32OfTheTrailer) {
    const auto original = demo(1000);
    p.addFile("C:\\QW\\id1\\tempdemo.qwd", original);
    append();
    const auto copy = p.bytes("C:\\QW\\id1\\tempdemo.qwd");
    ASSERT_EQ(copy.size(), 1013u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 981, original.begin()));
    EXPECT_TRUE(std::equal(copy.begin() + 981, copy.end(), trailer.begin()));
    EXPECT_EQ(p.openFiles, 0);
}

TEST_F(LoopTrailer, ACopyOf19BytesBecomesTheTrailer) {
    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(19));
    append();
    EXPECT_EQ(p.bytes("C:\\QW\\id1\\tempdemo.qwd"),
              std::vector<std::uint8_t>(trailer.begin(), trailer.begin() + 32));
}

TEST_F(LoopTrailer, RefusesAShortCopyOrAShortTrailer) {
    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(18));
    EXPECT_THROW(append(), PlatformError);
    EXPECT_EQ(p.bytes("C:\\QW\\id1\\tempdemo.qwd"), demo(18));

    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(100));
    p.addFile("C:\\Tavorin\\data\\qwdloop.bin",
              std::vector<std::uint8_t>(trailer.begin(), trailer.begin() + 31));
    EXPECT_THROW(append(), PlatformError);
    EXPECT_EQ(p.bytes("C:\\QW\\id1\\tempdemo.qwd"), demo(100));

    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(100));
    p.deleteFile("C:\\Tavorin\\data\\qwdloop.bin");
    EXPECT_THROW(append(), PlatformError);
    EXPECT_EQ(p.openFiles, 0);
}

// --- QuakeWorld protocol --------------------------------------------------------------------

// Connection bytes, the server data (11, then the version), more bytes, then "fullserverinfo".
std::vector<std::uint8_t> qwDemo(std::uint8_t version) {
    std::vector<std::uint8_t> d{0, 0, 0, 0, 1, 6, 1,  0,       0, 1, 0,
                                0, 0, 1, 0, 0, 0, 11, version, 0, 0, 0};
    using namespace std::string_literals;
    const std::string rest = "qw\0Map\0 fullserverinfo \"\\maxclients\\8\""s;
    d.insert(d.end(), rest.begin(), rest.end());
    return d;
}

TEST(ReadQuakeWorldProtocol, ChoosesTheClientOfTheVersion) {
    struct Case {
        std::uint8_t version;
        Installation client;
    };
    const Case cases[] = {{25, QW21}, {26, QW22}, {27, QW23}, {28, QW23}, {29, QW24}, {0, QW24}};
    for (const Case& c : cases) {
        const auto version = ReadQuakeWorldProtocol(qwDemo(c.version));
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(QuakeWorldClient(version), c.client) << int(c.version);
    }
    EXPECT_EQ(QuakeWorldClient(std::nullopt), QW24);
}

TEST(ReadQuakeWorldProtocol, TakesTheNearestServerDataBeforeTheFirstFullServerInfo) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::optional<std::uint8_t> version;
    };
    const Case cases[] = {
        {"\x0b\x19..\x0b\x1c..fullserverinfo"s, 28},  // several bytes 11: the nearest
        {"..\x0b\x1a..fullserverinfo \x0b\x1b fullserverinfo"s, 26},  // only the first counts
        {"\x0b\x1b"
         "fullserverinfo"s,
         27},
        {"a\x1d...fullserverinfo"s, 0x1d},          // no byte 11: position 2
        {"a\x1d...fullserverinfo\x0b\x19"s, 0x1d},  // one after it does not count
        {"\x0b\x19 fullserverinf"s, std::nullopt},  // none: the 2.4 client
        {"\x0b\x19 FULLSERVERINFO"s, std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto bytes = bytesOf(c.bytes);
        for (std::size_t block : kBlocks) {
            ByteView view(bytes);
            EXPECT_EQ(ReadQuakeWorldProtocol(view, block), c.version)
                << c.bytes << " / block " << block;
        }
    }
}

TEST(ReadQuakeWorldProtocol, SearchesBackFarAcrossBlocks) {
    std::vector<std::uint8_t> bytes{0, 11, 26};
    bytes.resize(3 * kScanBlock + 5, 'x');
    const auto info = bytesOf("fullserverinfo");
    bytes.insert(bytes.end(), info.begin(), info.end());
    EXPECT_EQ(ReadQuakeWorldProtocol(bytes), 26);
}

// --- Half-Life game folder ------------------------------------------------------------------

TEST(ReadHalfLifeGameDir, TakesTheBytesBetweenTheFirstMarkerAndItsQuote) {
    using namespace std::string_literals;
    const std::string head = "HLDEMO\0"s;  // seven bytes: a marker may begin at position 8
    struct Case {
        std::string bytes;
        std::optional<std::string> dir;
    };
    const Case cases[] = {
        {head + "\\*gamedir\\tfc\"\n", "tfc"},  // marker at position 8
        {"HLDEMO"
         "\\*gamedir\\tfc\"",
         std::nullopt},  // at position 7: not seen
        {head + "..\\*gamedir\\valve\"", "valve"},
        {head + "\\*gamedir\\Valve\"", "Valve"},
        {head + "\\*gamedir\\\"", ""},             // quote right after the marker
        {head + "\\*gamedir\\tfc", std::nullopt},  // no quote
        {head + "\\*gamedir\\tfc\\map\\2fort\"", "tfc\\map\\2fort"},  // taken whole
        {head + "\\*gamedir\\" + std::string(22, 'a') + "\"", std::string(22, 'a')},
        {head + "\\*gamedir\\" + std::string(23, 'a') + "\"", std::nullopt},  // beyond reach
        {head + "\\*gamedir\\x \\*gamedir\\tfc\"", "x \\*gamedir\\tfc"},
        {head + "\\*gamedir\\" + std::string(30, 'a') + " \\*gamedir\\tfc\"", std::nullopt},
        {head + "\\*GAMEDIR\\tfc\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto bytes = bytesOf(c.bytes);
        for (std::size_t block : kBlocks) {
            ByteView view(bytes);
            EXPECT_EQ(ReadHalfLifeGameDir(view, block), c.dir) << c.bytes << " / block " << block;
        }
    }
}

// --- the corpus -----------------------------------------------------------------------------

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Every real demo found in the folder (the project's, and those of TAVORIN_CORPUS) must be in the
// table, so a new one cannot go untested.
template <class T>
void forEachCorpusDemo(
    const std::string& folder, const std::map<std::string, T>& expected,
    const std::function<void(const std::vector<std::uint8_t>&, const T&)>& check) {
    const auto files = test::corpusFiles(folder);
    ASSERT_FALSE(files.empty()) << folder;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        auto it = expected.find(fileName(path));
        ASSERT_NE(it, expected.end());
        check(test::readFileBytes(path), it->second);
    }
}

TEST(Corpus, QuakeMapNames) {
    const std::map<std::string, std::string> maps{
        {"librequake_demo1.dem", "lq_e1m4"}, {"librequake_demo1_lite.dem", "lq_e0m1"},
        {"librequake_demo2.dem", "lq_e2m5"}, {"librequake_demo3.dem", "lqdm3"},
        {"librequake_swamoy.dem", "swampy"}, {"librequake_swampy.dem", "swampy"},
        {"qfm_demo1.dem", "e1m3"},           {"qfm_demo1_p999.dem", "e1m3"},
        {"qfm_demo2.dem", "e1m4"},           {"qfm_demo3.dem", "e1m6"},
        {"qwtf_demo1.dem", "introseq"},      {"vektar_demo1.dem", "bg"},
    };
    forEachCorpusDemo<std::string>("quake", maps, [](const auto& bytes, const std::string& map) {
        EXPECT_EQ(ReadQuakeMapName(bytes), map);
        ByteView view(bytes);
        EXPECT_EQ(ReadQuakeMapName(view, 64), map);
    });
}

TEST(Corpus, QuakeWorldProtocolsAndTrailer) {
    const std::map<std::string, int> versions{
        {"osm_demo4.qwd", 25},      {"osm_qwz_demo01.qwd", 28}, {"osm_qwz_demo09.qwd", 28},
        {"osm_qwz_demo20.qwd", 28}, {"osm_qwz_demo27.qwd", 28}, {"osm_qwz_demo31.qwd", 28},
    };
    forEachCorpusDemo<int>("quakeworld", versions, [](const auto& bytes, const int& version) {
        EXPECT_EQ(ReadQuakeWorldProtocol(bytes), version);
        ByteView view(bytes);
        EXPECT_EQ(ReadQuakeWorldProtocol(view, 64), version);

        // The 19 bytes the trailer replaces are the final frame's length, out-of-band marker and
        // "EndOfDemo", after its time and the byte 1.
        const std::vector<std::uint8_t> end(bytes.end() - 19, bytes.end());
        EXPECT_EQ(end, bytesOf(std::string("\x0f\0\0\0\xff\xff\xff\xff\x02"
                                           "EndOfDemo\0",
                                           19)));
        FakePlatform p;
        p.addFile("C:\\QW\\id1\\tempdemo.qwd", bytes);
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", std::string(32, 'T'));
        AppendLoopTrailer(p, "C:\\QW\\id1\\tempdemo.qwd", "C:\\Tavorin\\data\\qwdloop.bin");
        const auto copy = p.bytes("C:\\QW\\id1\\tempdemo.qwd");
        ASSERT_EQ(copy.size(), bytes.size() + 13);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 19, copy.begin()));
        EXPECT_EQ(ReadQuakeWorldProtocol(copy), version);
    });
}

TEST(Corpus, HalfLifeGameDirs) {
    const std::map<std::string, std::optional<std::string>> dirs{
        {"basic.dem", "valve"},
        {"frame-types.dem", std::nullopt},
        {"won_1016.dem", "valve"},
        {"won_cool.dem", "tfc"},
    };
    forEachCorpusDemo<std::optional<std::string>>(
        "halflife", dirs, [](const auto& bytes, const std::optional<std::string>& dir) {
            EXPECT_EQ(ReadHalfLifeGameDir(bytes), dir);
            ByteView view(bytes);
            EXPECT_EQ(ReadHalfLifeGameDir(view, 64), dir);
        });
}

}  // namespace
}  // namespace tavorin
