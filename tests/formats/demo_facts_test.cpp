// Map, players and length of real demos, against figures read from their bytes by hand (a separate
// throwaway reading of each message stream, the "maps/<name>.bsp" strings and the Half-Life header
// and directory; DeFRaG names its recordings after the map), and damaged copies.
#include "formats/fixtures.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tavorin {
namespace {

using test::factsOf;

constexpr double kCannotTell = -1;

struct Expected {
    const char* file;  // below the demo folders
    const char* type;
    const char* map;
    std::vector<std::string> players;  // {"?"}: cannot tell
    double seconds;                    // kCannotTell: cannot tell
    // Those only ever seen watching: QuakeWorld's "*spectator" user info (read from the raw user
    // info strings), Quake III's spectators' team "t\3" (the TV relays of the tournaments).
    std::vector<std::string> spectators = {};
};

// Makes the first block's length absurd (for QuakeWorld, the first block's kind unknown).
void corruptFirstBlock(std::vector<std::uint8_t>& bytes, const std::string& type) {
    if (type == "QW") {
        bytes.at(4) = 9;
        return;
    }
    std::size_t at = type == "Q2" ? 0 : type == "Q3" ? 4 : type == "HL" ? 540 : 0;
    if (type == "Q1") at = static_cast<std::size_t>(
                          std::find(bytes.begin(), bytes.end(), '\n') - bytes.begin()) + 1;
    for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = i == 3 ? 0x7f : 0xff;
}

const std::vector<std::string> kUnknown{"?"};

const std::vector<Expected> kDemos = {
    // Quake and Hexen II: svc_time stamps, svc_updatename; the length field after the cd line.
    {"quake/librequake_demo2.dem", "Q1", "lq_e2m5", {"player"}, 30.380},
    {"quake/librequake_demo3.dem", "Q1", "lqdm3", {"player"}, 30.228},
    {"quake/librequake_swamoy.dem", "Q1", "swampy", {"misslav"}, 0.0},
    {"quake/vektar_demo1.dem", "Q1", "bg", {"eukos"}, 78.342},
    {"quake/librequake_demo1.dem", "Q1", "lq_e1m4", {"player"}, 30.002},
    {"quake/librequake_demo1_lite.dem", "Q1", "lq_e0m1", {"player"}, 60.280},
    {"quake/librequake_swampy.dem", "Q1", "swampy", {"misslav"}, 2.356},
    {"quake/qfm_demo1.dem", "Q1", "e1m3", {"player"}, 63.952},
    {"quake/qfm_demo1_p999.dem", "Q1", "e1m3", {"Romero?"}, 50.895},
    {"quake/qfm_demo2.dem", "Q1", "e1m4", {"player"}, 116.418},
    {"quake/qfm_demo3.dem", "Q1", "e1m6", {"player"}, 76.992},
    {"quake/qwtf_demo1.dem", "Q1", "introseq", {"bro", "VomitGod", "Token", "Jon", "Scuba", "Examiner"},
     258.581},
    // QuakeWorld: frame times, the names of the user-info strings.
    {"quakeworld/osm_qwz_demo01.qwd", "QW", "dm2", {"qwcl-2.30"}, 1.696},
    {"quakeworld/osm_demo4.qwd", "QW", "ctf2m1",
     {"sWePoodel", "[sWe] ;>", "Got Milk?-USA!", "North Bend, WA", "[sWe]Capten", "CornBoy!",
      "SnoopEMB", "[sWe] :)", "asu-omed", "[sWe]SJ", "[sWe]Tremendous", "vit-EMB"},
     1300.547,
     {"DeAth_DoG (D_P)", "[QuakeTV]Methabol", "[QuakeTV]Mike!", "Mars"}},
    {"quakeworld/osm_qwz_demo09.qwd", "QW", "e1m2",
     {"nme.ok", " ParadokS", "nme.diablo", "nme.Chamdin", " Gamer", " chAmp", "panic", " Goljat"},
     14.128, {"dahmer", "RigorMortis", "bassqhcam"}},
    {"quakeworld/osm_qwz_demo27.qwd", "QW", "trick1",
     {"mani", "[otas]povohat", "FoaD psikaar", "[otas]miyagi", "PChavoc", "trash", "list& sc",
      "[dc]hogwash"},
     260.276, {"sprk[dc]cam", "bpro", "vb/shmoko", "unnamed"}},
    {"quakeworld/osm_qwz_demo20.qwd", "QW", "basarena", {"slebe", " Goljat"}, 108.404},
    {"quakeworld/osm_qwz_demo31.qwd", "QW", "dm4", {"-==E}|{UK==-", "wisel"}, 1740.474, {"Default"}},
    // Quake II: server frames at ten a second, the player configuration strings.
    {"quake2/libq2_testduel.dm2", "Q2", "q2rdm2",
     {"shloo", "claire", "lolek?-papuga", "Ro11", "fonsinho", "ckdkek", "DirkNight"}, 319.8},
    {"quake2/myr.dm2", "Q2", "koldduel1", {"stg", "myrmidon^", "unnamed", "Player", "kw4snY"}, 981.7},
    {"quake2/q2demo-go_test.dm2", "Q2", "q2dm1", {"claire"}, 2.2},
    {"quake2/test10.dm2", "Q2", "q2dm1", {"claire"}, 0.6},
    // KMQuake2's protocol 56 lays its strings out otherwise: not read.
    {"quake2/mission64_demo1.dm2", "Q2", "titlemap", kUnknown, kCannotTell},
    // Quake III: the game state's player strings and "cs" commands, snapshot server times.
    {"quake3/puremotion_df.cpm_00.10.600_eS-Rody.russia.dm_68", "Q3", "puremotion", {"eS-Rody"}, 13.016},
    {"quake3/runkull2_df.vq3_01.05.904_XunderBIRD.Germany.dm_68", "Q3", "runkull2", {"XunderBIRD"}, 69.184},
    // Its player's name is "^1*" (the run's name "uN-DeaD!WiNTeR" is DeFRaG's own "dfn" key).
    {"quake3/un-dead029_df.vq3_00.16.912_uN-DeaD!WiNTeR.ru.dm_68", "Q3", "un-dead029", {"*"}, 19.024},
    {"quake3/mega_wood[mdf.cpm]_without_time_hint_(kreator.Germany).dm_68", "Q3", "mega_wood",
     {"kiddy.se", "rlx|Kreator", "dS-linear"}, 18.264, {"h3x", "mj.ur0pb", "-O-ElcO", "geek"}},
    {"quake3/udt_2001 - Duel 3 (WCG).dm_66", "Q3", "pro-q3tourney4",
     {"ZeRo4", "n^LeXeR "}, 917.0, {"WCG-TV[Lyc0s]", "WCG-TV[RuFF]"}},
    {"quake3/udt_2002 - Duel 3 (Quakecon).dm_67", "Q3", "ospdm8",
     {"fatal1ty", "czm"}, 695.277, {"GTV-djWHEAT", "GTV-speakeasy.net", "GTV-\x73pec", "GTV-OSPizME"}},
    {"quake3/udt_osp_chat.dm_68", "Q3", "cpm3a", {"myT"}, 17.523},
    // Quake III 1.17's plain messages (read by a separate throwaway reader of the plain bytes).
    {"quake3/udt_duel.dm3", "Q3", "Q3DM6", {"Blue", "fatal1ty"}, 917.0, {"AA1: Porjector3", "QTV", "AA1: Projector4"}},
    // Cut short by its publisher: no end of recording, so nothing is told.
    {"quake3/udt_truncated.dm_68", "Q3", "vpldm3", kUnknown, kCannotTell},
    // Half-Life: the directory's segment times; the names are not read.
    {"halflife/basic.dem", "HL", "c1a0", kUnknown, 2.886},
    {"halflife/won_1016.dem", "HL", "c2a1", kUnknown, 30.993},
    {"halflife/won_cool.dem", "HL", "subtransit", kUnknown, 57.530},
    // Trimmed: its directory points past the file's end.
    {"halflife/frame-types.dem", "HL", "c1a0", kUnknown, kCannotTell},
};

void expectCannotTell(const DemoFacts& t, const std::string& what) {
    EXPECT_FALSE(t.players.has_value()) << what;
    EXPECT_FALSE(t.duration.has_value()) << what;
}

TEST(DemoFacts, RealDemosAgainstFiguresReadByHand) {
    int seen = 0;
    for (const Expected& e : kDemos) {
        const std::string path = test::corpusPath(e.file);
        if (path.empty() || !std::filesystem::exists(path)) continue;
        ++seen;
        const auto bytes = test::readFileBytes(path);
        const DemoFacts t = factsOf(bytes, e.type);
        EXPECT_EQ(t.map, e.map) << e.file;
        if (e.players == kUnknown) {
            EXPECT_FALSE(t.players.has_value()) << e.file;
        } else {
            ASSERT_TRUE(t.players.has_value()) << e.file;
            EXPECT_EQ(*t.players, e.players) << e.file;
            EXPECT_EQ(t.spectators, e.spectators) << e.file;
        }
        if (e.seconds == kCannotTell) {
            EXPECT_FALSE(t.duration.has_value()) << e.file;
        } else {
            ASSERT_TRUE(t.duration.has_value()) << e.file;
            EXPECT_NEAR(*t.duration, e.seconds, 0.002) << e.file;
        }

        // Damaged copies: cut in half, the end cut off, the first block's length made absurd.
        auto half = bytes;
        half.resize(bytes.size() / 2);
        expectCannotTell(factsOf(half, e.type), std::string(e.file) + " cut in half");
        auto shorter = bytes;
        shorter.resize(bytes.size() - 100);
        expectCannotTell(factsOf(shorter, e.type), std::string(e.file) + " its end cut off");
        auto corrupt = bytes;
        corruptFirstBlock(corrupt, e.type);
        expectCannotTell(factsOf(corrupt, e.type), std::string(e.file) + " length corrupted");
    }
    // The project's own demos at least; the whole table with the full corpus.
    EXPECT_GE(seen, 7);
    if (const char* more = std::getenv("TAVORIN_CORPUS"); more && *more) {
        EXPECT_EQ(seen, static_cast<int>(kDemos.size()));
    }
}

// A user info sent again (clients do at each changed key) adds nothing, yet a message holding a
// known name beside a new one, or a name key after another key, still names its player; a name
// in printed text names nobody.
TEST(DemoFacts, QuakeWorldUserInfoSentAgainAndNewNamesBesideKnownOnes) {
    using test::quakeWorldUserInfo;
    const test::Bytes demo = test::quakeWorldDemo({
        {1.0f, quakeWorldUserInfo(0, "\\name\\alice\\team\\red")},
        {2.0f, quakeWorldUserInfo(0, "\\name\\alice\\chat\\1")},
        {3.0f, test::Put().bytes(quakeWorldUserInfo(0, "\\name\\alice"))
                   .bytes(quakeWorldUserInfo(1, "\\name\\bob")).b},
        {4.0f, test::Put().u8(8).u8(2).text("\\name\\carol").b},  // a print
        {5.0f, quakeWorldUserInfo(2, "\\team\\blue\\name\\dave")},
        {6.0f, {}},  // the recording ends here
    });
    const DemoFacts t = factsOf(demo, "QW");
    ASSERT_TRUE(t.players.has_value());
    EXPECT_EQ(*t.players, (std::vector<std::string>{"alice", "bob", "dave"}));
    ASSERT_TRUE(t.duration.has_value());
    EXPECT_NEAR(*t.duration, 5.0, 1e-6);
}

// DeFRaG names each recording after the map it ran on: figures independent of this reader.
TEST(DemoFacts, QuakeThreeMapsFromTheServerInfoEvenWhereTheRestBreaks) {
    const std::pair<const char*, const char*> cases[] = {
        {"quake3/puremotion_df.cpm_00.10.600_eS-Rody.russia.dm_68", "puremotion"},
        {"quake3/runkull2_df.vq3_01.05.904_XunderBIRD.Germany.dm_68", "runkull2"},
    {"quake3/mega_wood[mdf.cpm]_without_time_hint_(kreator.Germany).dm_68", "mega_wood"},
        {"quake3/un-dead029_df.vq3_00.16.912_uN-DeaD!WiNTeR.ru.dm_68", "un-dead029"},
    };
    int seen = 0;
    for (auto [file, map] : cases) {
        const std::string path = test::corpusPath(file);
        if (path.empty() || !std::filesystem::exists(path)) continue;
        ++seen;
        auto bytes = test::readFileBytes(path);
        EXPECT_EQ(factsOf(bytes, "Q3").map, map) << file;
        // Cut in half: no players nor length, but the game state at the start still reads whole.
        bytes.resize(bytes.size() / 2);
        const DemoFacts half = factsOf(bytes, "Q3");
        expectCannotTell(half, file);
        EXPECT_EQ(half.map, map) << file;
        // The first message's length made absurd: nothing at all.
        corruptFirstBlock(bytes, "Q3");
        EXPECT_EQ(factsOf(bytes, "Q3").map, "") << file;
    }
    EXPECT_GE(seen, 1);  // the project carries one
}

TEST(DemoFacts, FormatsAndFamiliesNotRead) {
    EXPECT_EQ(FormatDemoLength(std::nullopt), "cannot tell");
    EXPECT_EQ(FormatDemoLength(7.9), "0:07");
    EXPECT_EQ(FormatDemoLength(1300.547), "21:40");
    EXPECT_EQ(FormatDemoLength(3723.0), "1:02:03");
    EXPECT_EQ(FormatDemoPlayers(std::nullopt), "cannot tell");
    EXPECT_EQ(FormatDemoPlayers(std::vector<std::string>{}), "none");
    EXPECT_EQ(FormatDemoPlayers(std::vector<std::string>{"a", "b c"}), "a, b c");
    // Empty and tiny files, and the families whose layout is not read, tell nothing.
    for (const char* type : {"Q1", "H2", "QW", "Q2", "Q3", "HL", "HW", "SIN", "KP", "HER2", "CIN"}) {
        expectCannotTell(factsOf({}, type), type);
        expectCannotTell(factsOf({'1', '\n', 1}, type), type);
    }
}

}  // namespace
}  // namespace tavorin
