// Quake III facts written from the format (messages coded as the engine codes them).
#include "formats/fixtures.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::quake3Command;
using test::quake3Demo;
using test::quake3GameState;
using test::quake3Snapshot;

// Clients on the spectators' team (3: a duel's TV relays) watch; one who joins a team later played.
TEST(Quake3Facts, SpectatorsApartFromPlayers) {
    const auto demo = quake3Demo({
        quake3GameState("q3dm17", {"n\\Alice\\t\\0", "n\\TV-One\\t\\3", "n\\Bob\\t\\0",
                                   "n\\TV-Two\\t\\3", "n\\Late\\t\\3"}),
        quake3Snapshot(1000),
        quake3Command("cs 548 \"n\\Late\\t\\0\""),
        quake3Snapshot(5000),
    });
    const DemoFacts f = test::factsOf(demo, "Q3");
    EXPECT_EQ(f.players, (std::vector<std::string>{"Alice", "Bob", "Late"}));
    EXPECT_EQ(f.spectators, (std::vector<std::string>{"TV-One", "TV-Two"}));
    EXPECT_NEAR(f.duration.value_or(-1), 4.0, 1e-6);
}

// A sound demo whose server info leaves the protocol out (as many servers' do): its game state
// still names its clients in Quake III's layout.
TEST(Quake3Facts, PlayersWhereTheServerInfoNamesNoProtocol) {
    const auto demo = quake3Demo({
        quake3GameState("q3dm6", {"n\\One\\t\\1", "n\\Two\\t\\2", "n\\Three\\t\\1", "n\\Four\\t\\2"},
                        "\\sv_hostname\\noname\\g_gametype\\4"),
        quake3Snapshot(2000),
        quake3Snapshot(2500),
    });
    const DemoFacts f = test::factsOf(demo, "Q3");
    EXPECT_EQ(f.players, (std::vector<std::string>{"One", "Two", "Three", "Four"}));
    EXPECT_EQ(f.map, "q3dm6");
    EXPECT_NEAR(f.duration.value_or(-1), 0.5, 1e-6);
}

// Quake III 1.1x (.dm3): the messages are plain, with no reliable acknowledge before their
// commands, and a snapshot gives the client's command sequence before the server time.
TEST(Quake3Facts, PlainMessagesOfTheFirstReleases) {
    using test::Put;
    Put demo;
    std::int32_t sequence = 100;
    const auto message = [&](const test::Bytes& plain) {
        demo.s32(++sequence).s32(static_cast<std::int64_t>(plain.size())).bytes(plain);
    };
    message(Put().u8(2).s32(5)
                .u8(3).s16(0).text("\\sv_hostname\\lan\\mapname\\Q3DM6\\protocol\\45")
                .u8(3).s16(544).text("n\\Sarge\\t\\0")
                .u8(3).s16(545).text("n\\QTV\\t\\3")
                .u8(8).b);
    message(Put().u8(7).s32(12).s32(202550).u8(0).b);
    message(Put().u8(5).s32(6).text("cs 546 \"n\\fatal^41^7ty\\t\\0\"").u8(7).s32(13).s32(203050).u8(0).b);
    message(Put().u8(7).s32(24).s32(1119550).u8(0).b);
    demo.s32(-1).s32(-1);
    const DemoFacts f = test::factsOf(demo.b, "Q3");
    EXPECT_EQ(f.map, "Q3DM6");
    EXPECT_EQ(f.players, (std::vector<std::string>{"Sarge", "fatal1ty"}));
    EXPECT_EQ(f.spectators, std::vector<std::string>{"QTV"});
    EXPECT_NEAR(f.duration.value_or(-1), 917.0, 1e-6);
}

}  // namespace
}  // namespace tavorin
