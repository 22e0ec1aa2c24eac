// The QuakeWorld probes: the loop trailer, the protocol version and its client; small fixtures,
// the block edges of the scans, and every real QuakeWorld demo in the corpus.
#include "formats/quakeworld/quakeworld_demo.h"

#include "formats/probe_support.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::bytesOf;
using test::FakePlatform;
using test::forEachCorpusDemo;
using test::kBlocks;

// The staged copy and the trailer file opened as the launcher opens them.
void appendTrailer(FakePlatform& p) {
    // The staged copy is opened for reading and writing because AppendLoopTrailer rewrites it,
    // while the trailer file is only read.
    auto copy = p.openBinary("C:\\QW\\id1\\tempdemo.qwd", OpenMode::ReadWrite);
    auto trailer = p.openBinary("C:\\Tavorin\\data\\qwdloop.bin", OpenMode::Read);
    AppendLoopTrailer(*copy, *trailer);
}

// Each test gets a fresh fake disk holding a 40-byte trailer of bytes 0xA0 upward, of which only
// the first 32 may ever reach the copy.
class LoopTrailer : public ::testing::Test {
protected:
    LoopTrailer() {
        for (int i = 0; i < 40; ++i) trailer.push_back(static_cast<std::uint8_t>(0xA0 + i));
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", trailer);
    }
    // Filler demo of the given size whose bytes cycle through 0 to 250, so a shifted or cut copy
    // fails the byte comparisons below.
    std::vector<std::uint8_t> demo(std::size_t size) {
        std::vector<std::uint8_t> d(size);
        for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>(i % 251);
        return d;
    }
    void append() { appendTrailer(p); }

    FakePlatform p;
    std::vector<std::uint8_t> trailer;
};

TEST_F(LoopTrailer, ReplacesTheLast19BytesWithTheFirst32OfTheTrailer) {
    const auto original = demo(1000);
    p.addFile("C:\\QW\\id1\\tempdemo.qwd", original);
    append();
    const auto copy = p.bytes("C:\\QW\\id1\\tempdemo.qwd");
    // 1000 - 19 + 32 = 1013: the first 981 bytes stay, then come 32 trailer bytes, and the
    // trailer's last 8 are left out.
    ASSERT_EQ(copy.size(), 1013u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 981, original.begin()));
    EXPECT_TRUE(std::equal(copy.begin() + 981, copy.end(), trailer.begin()));
    // Both handles must be closed again once the append is done.
    EXPECT_EQ(p.openFiles, 0);
}

// At exactly 19 bytes nothing of the demo survives, so the copy becomes the first 32 trailer bytes
// alone.
TEST_F(LoopTrailer, ACopyOf19BytesBecomesTheTrailer) {
    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(19));
    append();
    EXPECT_EQ(p.bytes("C:\\QW\\id1\\tempdemo.qwd"),
              std::vector<std::uint8_t>(trailer.begin(), trailer.begin() + 32));
}

TEST_F(LoopTrailer, RefusesAShortCopyOrAShortTrailer) {
    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(18));
    // Eighteen bytes cannot hold the 19 that are replaced: the append throws and the copy keeps
    // its bytes.
    EXPECT_THROW(append(), PlatformError);
    EXPECT_EQ(p.bytes("C:\\QW\\id1\\tempdemo.qwd"), demo(18));

    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(100));
    // A trailer of 31 bytes, one short of the 32 used, is refused in the same way.
    p.addFile("C:\\Tavorin\\data\\qwdloop.bin",
              std::vector<std::uint8_t>(trailer.begin(), trailer.begin() + 31));
    EXPECT_THROW(append(), PlatformError);
    EXPECT_EQ(p.bytes("C:\\QW\\id1\\tempdemo.qwd"), demo(100));

    p.addFile("C:\\QW\\id1\\tempdemo.qwd", demo(100));
    p.deleteFile("C:\\Tavorin\\data\\qwdloop.bin");
    // A missing trailer file throws too, and after all three failures no handle is left open.
    EXPECT_THROW(append(), PlatformError);
    EXPECT_EQ(p.openFiles, 0);
}

// --- QuakeWorld protocol --------------------------------------------------------------------

// Connection bytes, the server data (11, then the version), more bytes, then "fullserverinfo".
std::vector<std::uint8_t> qwDemo(std::uint8_t version) {
    // Index 17 holds the server-data byte 11 and index 18 the version; no other byte here is 11.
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
    // Versions 27 and 28 share the 2.3 client, while 29 and an unknown 0 fall to the 2.4 client,
    // as does no version at all.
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
        // Each case is scanned at every block size in kBlocks, so the result must not depend on
        // where block edges fall.
        for (std::size_t block : kBlocks) {
            ByteView view(bytes);
            EXPECT_EQ(ReadQuakeWorldProtocol(view, block), c.version)
                << c.bytes << " / block " << block;
        }
    }
}

TEST(ReadQuakeWorldProtocol, SearchesBackFarAcrossBlocks) {
    std::vector<std::uint8_t> bytes{0, 11, 26};
    // The version sits more than three scan blocks before "fullserverinfo", so the backward search
    // has to cross several blocks to reach it.
    bytes.resize(3 * kScanBlock + 5, 'x');
    const auto info = bytesOf("fullserverinfo");
    bytes.insert(bytes.end(), info.begin(), info.end());
    EXPECT_EQ(ReadQuakeWorldProtocol(bytes), 26);
}

TEST(Corpus, QuakeWorldProtocolsAndTrailer) {
    const std::map<std::string, int> versions{
        {"osm_demo4.qwd", 25},      {"osm_qwz_demo01.qwd", 28}, {"osm_qwz_demo09.qwd", 28},
        {"osm_qwz_demo20.qwd", 28}, {"osm_qwz_demo27.qwd", 28}, {"osm_qwz_demo31.qwd", 28},
    };
    // Each listed corpus demo is checked read whole and through a scan in 64-byte blocks.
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
        // With a 32-byte trailer of 'T's, the real demo grows by 13 and keeps all but its last 19
        // bytes.
        p.addFile("C:\\Tavorin\\data\\qwdloop.bin", std::string(32, 'T'));
        appendTrailer(p);
        const auto copy = p.bytes("C:\\QW\\id1\\tempdemo.qwd");
        ASSERT_EQ(copy.size(), bytes.size() + 13);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 19, copy.begin()));
        // The protocol is still found in the looped copy, because only the demo's end was
        // rewritten.
        EXPECT_EQ(ReadQuakeWorldProtocol(copy), version);
    });
}

}  // namespace
}  // namespace tavorin
