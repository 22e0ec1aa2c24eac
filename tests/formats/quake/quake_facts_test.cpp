// Quake and Hexen II facts written from the formats: Hexen II's commands read with its own table.
#include "formats/fixtures.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::Bytes;
using test::Put;

// svc_intermission (30) carries its kind in Hexen II, and 34 is svc_particle2 (a position, two
// vectors, a colour, a count and an effect: 34 bytes), not a text; read with Quake's table, the
// kind 7 is taken for a time and the particles' bytes for a name.
TEST(Hexen2Facts, CommandsAreReadWithHexenIIsTable) {
    const Bytes serverInfo = Put().u8(11).s32(18).u8(8).u8(0).text("The Cathedral")
        .text("maps/cath.bsp").text("").text("").b;
    Put particles;
    particles.u8(34).s16(0).s16(0).s16(0);
    particles.u8(0).u8(13).u8(0).raw("ghost").u8(0);  // what Quake's table would take for a name
    while (particles.b.size() < 1 + 34) particles.u8(0);
    const Bytes demo = test::quakeDemo({
        serverInfo,
        Put().u8(13).u8(0).text("paladin").u8(7).f32(1.0f).b,
        Put().u8(7).f32(2.0f).bytes(particles.b).b,
        Put().u8(30).u8(7).u8(7).f32(20.0f).u8(37).u8(0).u8(2).u8(13).u8(1).text("crusader").b,
        Put().u8(2).b,
    });
    const DemoFacts f = test::factsOf(demo, "H2");
    EXPECT_EQ(f.protocol, 18);
    EXPECT_EQ(f.map, "cath");
    EXPECT_EQ(f.players, (std::vector<std::string>{"paladin", "crusader"}));
    EXPECT_NEAR(f.duration.value_or(-1), 19.0, 1e-6);
}

}  // namespace
}  // namespace tavorin
