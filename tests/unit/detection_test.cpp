// Which game recorded a demo.
#include "core/detection.h"
#include "support/fake_platform.h"
#include "support/test_paths.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

std::string detect(const std::string& name, const std::string& bytes) {
    FakePlatform p;
    p.addFile("C:\\d\\" + name, bytes);
    std::string type = DetectDemoType(p, "C:\\d\\" + name);
    EXPECT_EQ(p.openFiles, 0) << "the demo must be closed before a launcher copies it";
    return type;
}

TEST(DemoExtension, IsTheLastThreeCharactersLowerCased) {
    EXPECT_EQ(demoExtension("C:\\DUEL.DEM"), "dem");
    EXPECT_EQ(demoExtension("xcin"), "cin");
    EXPECT_EQ(demoExtension("a.dem2"), "em2");
    EXPECT_EQ(demoExtension("dm"), "dm");
    EXPECT_EQ(demoExtension(""), "");
    EXPECT_EQ(demoExtension("\"C:\\x.dem\""), "em\"");
}

TEST(DetectDemoType, ScansDemAndQwdFilesForTheFirstPattern) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    };
    const Case cases[] = {
        {"a.dem", "xx progs/player.mdl models/x", "Q1"},
        {"a.dem", "xx models/paladin.mdl progs/x", "H2"},
        {"a.dem", "junk HLDEMO then progs/", "HL"},
        {"a.dem", "HLDEMO\0\0\0\0", "HL"},
        {"a.qwd", "HLDEMO progs/", "QW"},
        {"a.qwd", "models/ progs/", "HW"},
        {"a.qwd", "HLDEMO only", ""},
        {"a.dem", "models! Progs/ progs", ""},
        {"a.dem", "tail progs/", "Q1"},     // the last 6 bytes are enough for "progs/"
        {"a.dem", "tail models", ""},       // "models/" needs all 7 bytes inside the file
        {"a.dem", "", ""},
        {"UPPER.DEM", "progs/", "Q1"},
        {"a.dem", "progs/models/", "Q1"},  // overlapping candidates: the lower start wins
        {"a.dem", "xmodels/progs/", "H2"},
        // A Source-engine demo names "models/" but is none of ours.
        {"a.dem", std::string("HL2DEMO\0\3\0\0\0models/props/x.mdl", 30), ""},
        {"a.dem", "xHL2DEMO models/", "H2"},  // only at the start
        {"a.qwd", "HL2DEMO models/", "HW"},   // and only for dem files
    };
    for (const Case& c : cases) EXPECT_EQ(detect(c.name, c.bytes), c.type) << c.bytes;
}

TEST(DetectDemoType, FindsAPatternAcrossTheScanBlocks) {
    // The scan reads blocks of 64 KiB, then twice as large each time up to 256 KiB: a pattern
    // straddling any block edge still counts, and so does one inside any block.
    for (std::size_t edge :
         {64u << 10, 100u << 10, 192u << 10, 300u << 10, 448u << 10, 960u << 10, 1984u << 10}) {
        std::string bytes(edge, 'x');
        bytes.replace(edge - 3, 3, "mod");
        bytes += "els/ progs/";
        EXPECT_EQ(detect("big.dem", bytes), "H2") << edge;
    }
    std::string later(3 << 20, 'y');
    later += "progs/";
    EXPECT_EQ(detect("later.qwd", later), "QW");
}

// The search takes 64 bytes a step where it can and compares the rest one by one: a pattern at any
// place in a step or across two, after decoys that share its first or last byte, is found first.
TEST(DetectDemoType, FindsTheFirstPatternAtAnyPlaceAmongDecoys) {
    const std::string decoys = "m/p/Hxmodelsprogs\\HLDEMmodels.progs!HLDEMx/O";
    for (std::size_t at = 0; at < 200; ++at) {
        std::string bytes;
        while (bytes.size() < at) bytes += decoys;
        bytes.resize(at);
        const std::string tail = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
        EXPECT_EQ(detect("a.dem", bytes + "progs/" + "models/" + tail), "Q1") << at;
        EXPECT_EQ(detect("a.dem", bytes + "HLDEMO" + "progs/"), "HL") << at;
        EXPECT_EQ(detect("a.qwd", bytes + "HLDEMO" + tail + "models/" + tail), "HW") << at;
        EXPECT_EQ(detect("a.dem", bytes + "model/" + tail), "") << at;
    }
}

TEST(DetectDemoType, ProbesTheFifthByteOfDm2Files) {
    auto dm2 = [](int byte) { return std::string("\x10\0\0\0", 4) + static_cast<char>(byte) + "rest"; };
    EXPECT_EQ(detect("a.dm2", dm2(12)), "Q2");
    EXPECT_EQ(detect("a.DM2", dm2(13)), "SIN");
    EXPECT_EQ(detect("a.dm2", dm2(14)), "KP");
    EXPECT_EQ(detect("a.dm2", dm2(15)), "");
    EXPECT_EQ(detect("a.dm2", std::string("\x0c\x0c\x0c\x0c", 4)), "");  // shorter than 5 bytes
}

TEST(DetectDemoType, ExtensionsAloneNeedNoFile) {
    FakePlatform p;
    EXPECT_EQ(DetectDemoType(p, "C:\\missing.cin"), "CIN");
    EXPECT_EQ(DetectDemoType(p, "C:\\missingxcin"), "CIN");
    EXPECT_EQ(DetectDemoType(p, "C:\\missing.HD2"), "HER2");
    EXPECT_EQ(DetectDemoType(p, "C:\\missing.dm3"), "Q3");
    EXPECT_EQ(DetectDemoType(p, "C:\\missing.dem2"), "");
    EXPECT_EQ(DetectDemoType(p, ""), "");
}

TEST(DetectDemoType, AnEmptyFileIsNoDemoWhateverItsName) {
    for (const char* name : {"a.dm3", "a.DM_68", "a.dm_66", "a.cin", "a.hd2", "a.dem", "a.qwd", "a.dm2"})
        EXPECT_EQ(detect(name, ""), "") << name;
    // One byte is enough for the types an extension gives by itself.
    EXPECT_EQ(detect("a.dm3", "x"), "Q3");
    EXPECT_EQ(detect("a.dm_68", "x"), "Q3");
    EXPECT_EQ(detect("a.cin", "x"), "CIN");
}

TEST(DetectDemoType, QuakeIIIDemosNamedByProtocolAreServedForFourNumbers) {
    FakePlatform p;
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\d\\duel.dm_66", "Q3"},  {"C:\\d\\duel.dm_67", "Q3"},
        {"C:\\d\\duel.dm_68", "Q3"},  {"C:\\d\\DUEL.DM_68", "Q3"},
        {"C:\\d\\duel.dm_71", "Q3"},  {"C:\\d\\ql.dm_73", ""},
        {"C:\\d\\ql.dm_90", ""},      {"C:\\d\\ql.dm_91", ""},
        {"C:\\d\\x.dm_068", ""},      {"C:\\d\\x.dm_", ""},
        {"C:\\d\\x.dm_6a", ""},       {"C:\\d.dm_68\\x", ""},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(DetectDemoType(p, path), type) << path;
    EXPECT_EQ(protocolExtension("C:\\a.b\\Duel.Dm_71"), "dm_71");
    EXPECT_EQ(protocolExtension("C:\\a.dm_68x"), "");
}

TEST(DetectDemoType, AMissingScannedFileFails) {
    FakePlatform p;
    for (const char* path : {"C:\\missing.dem", "C:\\missing.qwd", "C:\\missing.dm2"}) {
        try {
            DetectDemoType(p, path);
            ADD_FAILURE() << path;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), err::FileNotFound);
        }
    }
}

TEST(DetectDemoType, RecognisesTheRealDemosOfTheCorpus) {
    FakePlatform p;
    struct Folder {
        const char* name;
        const char* type;
    };
    for (const Folder& f : {Folder{"quake", "Q1"}, Folder{"quakeworld", "QW"},
                            Folder{"halflife", "HL"}, Folder{"quake2", "Q2"}}) {
        for (const std::string& file : test::corpusFiles(f.name)) {
            std::string name = "C:\\demo." + demoExtension(file);
            p.addFile(name, test::readFileBytes(file));
            // This LibreQuake demo names no model under progs/ (nor models/): by the rules it
            // is not recognised.
            const bool noModels = file.find("librequake_demo2.dem") != std::string::npos;
            EXPECT_EQ(DetectDemoType(p, name), noModels ? "" : f.type) << file;
        }
    }
    // Formats we do not serve, with extensions some of them share.
    for (const std::string& file : test::corpusFiles("other")) {
        std::string name = "C:\\other." + demoExtension(file);
        p.addFile(name, test::readFileBytes(file));
        const std::string type = DetectDemoType(p, name);
        if (file.find("invalid-magic") != std::string::npos)
            EXPECT_NE(type, "HL") << file;
        else
            EXPECT_EQ(type, "") << file;
    }
}

}  // namespace
}  // namespace tavorin
