// QuakeWorld facts written from the format: the extension headers ezQuake and FTE put before the
// protocol in the server data.
#include "formats/fixtures.h"
#include "formats/quakeworld/quakeworld_demo.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::Put;

TEST(QuakeWorldFacts, ExtensionHeadersArePassedOverToTheProtocolAndFolder) {
    struct Case {
        std::vector<const char*> extensions;
        const char* folder;
    };
    const Case cases[] = {{{}, "qw"}, {{"FTEX"}, "qw"}, {{"FTEX", "FTE2"}, "arena"},
                          {{"MVD1"}, "qw"}, {{"FTEX", "FTE2", "MVD1"}, "fortress"}};
    for (const Case& c : cases) {
        Put serverData;
        serverData.u8(11);
        for (const char* e : c.extensions) serverData.raw(e).s32(0x00008001);
        serverData.s32(28).s32(3).text(c.folder).u8(0).text("The Level");
        for (int i = 0; i < 10; ++i) serverData.f32(1.0f);
        // The server info follows in its message, as "fullserverinfo", by which the launcher
        // picks the client.
        serverData.u8(9).text("fullserverinfo \"\\maxclients\\8\"\n");
        const auto demo = test::quakeWorldDemo({{0.5f, serverData.b},
                                                {0.6f, test::quakeWorldModels("dm6")},
                                                {0.7f, test::quakeWorldUserInfo(0, "\\name\\bob")},
                                                {3.5f, {1}}});
        SCOPED_TRACE(c.folder);
        const DemoFacts f = test::factsOf(demo, "QW");
        EXPECT_EQ(f.protocol, 28);
        EXPECT_EQ(f.folder, c.folder);
        EXPECT_EQ(f.extensions, std::vector<std::string>(c.extensions.begin(), c.extensions.end()));
        EXPECT_EQ(f.map, "dm6");
        EXPECT_EQ(f.players, std::vector<std::string>{"bob"});
        EXPECT_NEAR(f.duration.value_or(-1), 3.0, 1e-6);
        // Only the 2.4 client knows extensions; the version byte the launcher reads then is none
        // of the older clients'.
        EXPECT_EQ(QuakeWorldClient(f.qwVersion), c.extensions.empty() ? QW23 : QW24);
    }
}

// With FTE's extensions a player's coordinates take four bytes each: what follows them in
// QuakeWorld's layout is inside them, and is never taken for a user info.
TEST(QuakeWorldFacts, CommandsWhoseLayoutFteChangesEndWhatIsRead) {
    Put frame;
    // playerinfo: number, flags, then the origin's twelve bytes and the frame number, in which
    // QuakeWorld's layout (six bytes of origin) would find a user info, its text after them.
    frame.u8(42).u8(0).s16(0);
    frame.raw(std::string(7, '\0')).u8(40).u8(1).s32(0);
    frame.text("\\name\\ghost");
    for (const std::initializer_list<const char*> extensions :
         {std::initializer_list<const char*>{"FTEX"}, {"FTE2"}, {"FTEX", "MVD1"}}) {
        const auto demo = test::quakeWorldDemo({
            {0.5f, test::quakeWorldServerData("qw", extensions)},
            {0.6f, test::quakeWorldUserInfo(0, "\\name\\alice")},
            {0.7f, frame.b},
            {2.0f, {1}},
        });
        EXPECT_EQ(test::factsOf(demo, "QW").players, std::vector<std::string>{"alice"});
    }
}

// "*spectator" in a user info: watching, whatever the key's place; one who joins later played.
TEST(QuakeWorldFacts, SpectatorsApartFromPlayers) {
    const auto demo = test::quakeWorldDemo({
        {0.5f, test::quakeWorldServerData("qw")},
        {0.6f, test::quakeWorldUserInfo(0, "\\name\\alice\\team\\red")},
        {0.7f, test::quakeWorldUserInfo(1, "\\*spectator\\1\\name\\[TV]relay")},
        {0.8f, test::quakeWorldUserInfo(2, "\\name\\carol\\*spectator\\1")},
        {0.9f, test::quakeWorldUserInfo(3, "\\name\\dave\\*spectator\\0")},
        {5.0f, test::quakeWorldUserInfo(2, "\\name\\carol")},
        {9.5f, {1}},
    });
    const DemoFacts f = test::factsOf(demo, "QW");
    EXPECT_EQ(f.players, (std::vector<std::string>{"alice", "carol", "dave"}));
    EXPECT_EQ(f.spectators, std::vector<std::string>{"[TV]relay"});
}

}  // namespace
}  // namespace tavorin
