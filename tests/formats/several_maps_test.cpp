// Demos that play several maps, written from each family's format: the map shown is the first,
// every map is listed in order, and the length is the sum of each map's span, as each engine
// restarts its clock at a new map (Quake's and Hexen II's server time at 1.0, Quake II's frame
// number at 0, Quake III's game state); QuakeWorld's demo clock is the client's, which runs on.
#include "formats/fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tavorin {
namespace {

using test::Bytes;
using test::Put;

// --- Quake and Hexen II ---------------------------------------------------------------------------

using test::quakeDemo;

Bytes quakeServerInfo(long protocol, std::uint8_t gameType, const std::string& map, Bytes extra = {}) {
    return Put().u8(11).s32(protocol).u8(8).u8(gameType).bytes(extra).text("The Level")
        .text("maps/" + map + ".bsp").text("progs/player.mdl").text("").text("misc/null.wav").text("").b;
}

Bytes quakeTime(float t) { return Put().u8(7).f32(t).b; }
Bytes quakeName(std::uint8_t slot, const std::string& name) { return Put().u8(13).u8(slot).text(name).b; }
const Bytes kQuakeDisconnect{2};

// --- Quake II: blocks of length and message, -1 at the end ---------------------------------------

Bytes quake2Demo(std::initializer_list<Bytes> messages) {
    Put p;
    for (const Bytes& m : messages) p.s32(static_cast<std::int64_t>(m.size())).bytes(m);
    return p.s32(-1).b;
}

Bytes quake2Map(const std::string& map) {
    return Put().u8(12).s32(34).s32(7).u8(0).text("").s16(0).text("The Level")
        .u8(13).s16(33).text("maps/" + map + ".bsp")
        .u8(13).s16(1312).text("Ranger\\male/grunt").b;
}

Bytes quake2Frame(std::int32_t frame) { return Put().u8(20).s32(frame).s32(frame - 1).u8(0).b; }

TEST(SeveralMaps, TheFirstIsShownAllAreListedAndTheLengthSumsTheirSpans) {
    struct Case {
        const char* what;
        const char* type;
        Bytes demo;
        std::vector<std::string> maps;
        std::vector<std::string> players;
        double seconds;
    };
    const Case cases[] = {
        {"Quake: a map, then start", "Q1",
         quakeDemo({quakeServerInfo(15, 0, "e1m1"), quakeName(0, "ranger"), quakeTime(1.0f),
                    quakeTime(31.5f), quakeServerInfo(15, 0, "start"), quakeTime(1.0f),
                    quakeTime(19.0f), kQuakeDisconnect}),
         {"e1m1", "start"}, {"ranger"}, 30.5 + 18.0},
        {"Quake: the same map again in a row is one map", "Q1",
         quakeDemo({quakeServerInfo(666, 0, "dm4"), quakeTime(1.0f), quakeTime(3.0f),
                    quakeServerInfo(666, 0, "dm4"), quakeTime(1.0f), quakeTime(2.0f),
                    kQuakeDisconnect}),
         {"dm4"}, {}, 3.0},
        {"Hexen II's mission pack in deathmatch: the king of the hill before the title", "H2",
         quakeDemo({quakeServerInfo(19, 1, "demo1", Put().s16(0).b), quakeTime(1.0f),
                    quakeTime(11.0f), quakeServerInfo(19, 1, "demo2", Put().s16(0).b),
                    quakeTime(1.0f), quakeTime(6.0f), kQuakeDisconnect}),
         {"demo1", "demo2"}, {}, 15.0},
        {"Quake II: the frame number starts again", "Q2",
         quake2Demo({quake2Map("q2dm1"), quake2Frame(10), quake2Frame(300), quake2Map("q2dm2"),
                     quake2Frame(1), quake2Frame(251)}),
         {"q2dm1", "q2dm2"}, {"Ranger"}, 29.0 + 25.0},
        {"QuakeWorld: the client's clock runs on from map to map", "QW",
         test::quakeWorldDemo({{0.5f, test::quakeWorldServerData("qw")},
                               {0.6f, test::quakeWorldModels("dm2")},
                               {0.7f, test::quakeWorldUserInfo(0, "\\name\\alice")},
                               {40.0f, test::quakeWorldServerData("qw")},
                               {41.0f, test::quakeWorldModels("dm4")},
                               {60.5f, {1}}}),
         {"dm2", "dm4"}, {"alice"}, 60.0},
        {"Quake III: a new game state", "Q3",
         test::quake3Demo({test::quake3GameState("q3dm17", {"n\\Alice\\t\\0"}), test::quake3Snapshot(1000),
                     test::quake3Snapshot(61000), test::quake3GameState("q3dm6", {"n\\Alice\\t\\0"}),
                     test::quake3Snapshot(500), test::quake3Snapshot(28500)}),
         {"q3dm17", "q3dm6"}, {"Alice"}, 60.0 + 28.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DemoFacts f = test::factsOf(c.demo, c.type);
        EXPECT_EQ(f.map, c.maps.front());
        EXPECT_EQ(f.maps, c.maps);
        EXPECT_EQ(f.players, c.players);
        ASSERT_TRUE(f.duration.has_value());
        EXPECT_NEAR(*f.duration, c.seconds, 1e-3);
    }
}

}  // namespace
}  // namespace tavorin
