// The Quake map-name probe: a table of small fixtures, the block edges of its scan, and every real
// Quake demo in the corpus.
#include "formats/quake/quake_demo.h"

#include "formats/probe_support.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::bytesOf;
using test::FakePlatform;
using test::forEachCorpusDemo;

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
        test::expectAtEveryBlockSize(
            c.bytes, [](BinaryFile& f, std::size_t block) { return ReadQuakeMapName(f, block); },
            c.name);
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

}  // namespace
}  // namespace tavorin
