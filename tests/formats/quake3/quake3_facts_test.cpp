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

}  // namespace
}  // namespace tavorin
