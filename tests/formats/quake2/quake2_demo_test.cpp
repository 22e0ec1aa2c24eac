// The Quake II family's game folder probe and the Quake II patch, on small fixtures and on real
// demos.
#include "formats/quake2/quake2_demo.h"

#include "formats/probe_support.h"
#include "platform/memory_file.h"
#include "support/fake_platform.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace tavorin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends bytes one by one (a range insert trips a false bounds warning of GCC 12 at -O3).
template <typename Range>
void append(std::vector<std::uint8_t>& to, const Range& bytes) {
    for (auto b : bytes) to.push_back(static_cast<std::uint8_t>(b));
}
void append(std::vector<std::uint8_t>& to, std::initializer_list<std::uint8_t> bytes) {
    append<std::initializer_list<std::uint8_t>>(to, bytes);
}

using test::bytesOf;

const Bytes kPattern{0x00, 0x0D, 0x1E, 0x00};

TEST(ServerGameDir, TakesPlainNamesOfOneToEightCharacters) {
    struct Case {
        std::string probe;
        const char* expected;
    } cases[] = {
        {std::string("\0\0\0The E", 9), ""},  // base game
        {std::string("ctf\0\0xyzw", 9), "ctf"},
        {std::string("abcdefgh\0", 9), "abcdefgh"},
        {"abcdefghi", ""},                  // 9 or more characters
        {std::string("x +e\0abc", 8), ""},  // would add a command to the game's command line
        {std::string("+map\0", 5), ""},
        {std::string("ctf", 3), ""},  // the file ends inside the name
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerGameDirOf(bytesOf(c.probe)), c.expected) << c.probe;
}

TEST(ServerGameDir, RealDemos) {
    // Every real demo found must be here, so a new one cannot go untested.
    const std::map<std::string, std::string> gameDirs{
        {"libq2_testduel.dm2", "opentdm"}, {"test10.dm2", ""},
        {"q2demo-go_test.dm2", ""},        {"myr.dm2", "opentdm"},
        {"mission64_demo1.dm2", "baseq64"},
    };
    test::forEachCorpusDemo<std::string>(
        "quake2", gameDirs, [](const Bytes& demo, const std::string& dir) {
            EXPECT_EQ(ServerGameDirOf(Bytes(demo.begin() + 14, demo.begin() + 23)), dir);
        });
}

TEST(ServerGameDir, ReadsTheStagedFileAndClosesIt) {
    test::FakePlatform p;
    Bytes demo(14, 1);
    const Bytes name = bytesOf(std::string("rogue\0", 6));
    append(demo, name);
    p.addFile("C:\\d.dm2", demo);
    EXPECT_EQ(ReadServerGameDir(p, "C:\\d.dm2"), "rogue");
    EXPECT_EQ(p.openFiles, 0);
}

// A demo of blocks, each a 4-byte length and its bytes, then the end marker.
Bytes blocks(const std::vector<Bytes>& parts, bool endMarker = true) {
    Bytes out;
    for (const Bytes& b : parts) {
        const auto n = static_cast<std::uint32_t>(b.size());
        append(out, {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                               std::uint8_t(n >> 24)});
        append(out, b);
    }
    if (endMarker) append(out, {0xFF, 0xFF, 0xFF, 0xFF});
    return out;
}

// Server data recorded in gameDir by player 0 (which puts zero pairs near the config string).
Bytes serverData(const std::string& gameDir, std::size_t padding = 0) {
    Bytes b{12, 31, 0, 0, 0, 0x10, 0x27, 0, 0, 0};
    append(b, gameDir);
    append(b, {0, 0, 0});
    b.insert(b.end(), padding, 'x');
    const Bytes map = bytesOf("The Edge");
    append(b, map);
    b.push_back(0);
    return b;
}

Bytes configString(const std::string& value) {
    Bytes b{0x0D, 0x1E, 0x00};
    append(b, value);
    b.push_back(0);
    return b;
}

Bytes join(Bytes a, const Bytes& b) {
    append(a, b);
    return a;
}

Bytes patched(Bytes demo) {
    PatchQuake2Bytes(demo);
    return demo;
}

TEST(PatchQuake2, OneCharacterValuesAreRewrittenInPlace) {
    for (const char* value : {"1", "8"}) {
        const Bytes demo = blocks({join(serverData(""), configString(value)), {1, 2, 3}});
        Bytes expected = demo;
        expected[5] = 34;
        const Bytes cs = configString(value);
        const auto at = std::search(demo.begin() + 7, demo.end(), cs.begin(), cs.end());
        expected[static_cast<std::size_t>(at - demo.begin()) + 3] = '1';
        EXPECT_EQ(patched(demo), expected) << value;
    }
}

TEST(PatchQuake2, LongerValuesLoseOneCharacterAndTheirBlockOneByte) {
    struct Case {
        const char* gameDir;
        const char* value;
        const char* result;
        std::size_t padding;  // makes the first block 256 bytes long: a length whose low byte is 0
    } cases[] = {
        {"", "16", "1", 0},
        {"ctf", "16", "1", 0},  // the old search stopped inside the folder name
        {"", "128", "18", 0},
        {"abcdefgh", "32", "1", 256 - 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Bytes first = join(serverData(c.gameDir, c.padding), configString(c.value));
        const Bytes second{0x0B, 1, 2, 3};
        const Bytes demo = blocks({first, second});
        Bytes cut = first;
        const Bytes cs = configString(c.value);
        const auto value = std::search(cut.begin(), cut.end(), cs.begin(), cs.end()) + 3;
        cut.erase(value, value + static_cast<std::ptrdiff_t>(std::string(c.value).size()));
        const std::string r = c.result;
        cut.insert(value, r.begin(), r.end());
        cut[1] = 34;
        Bytes expected = blocks({cut, second});
        expected.push_back(demo.back());  // the length stays; the last byte keeps its value
        EXPECT_EQ(patched(demo), expected);
        if (c.padding) {
            EXPECT_EQ(patched(demo)[0], 0xFF);
        }
    }
}

TEST(PatchQuake2, TheConfigStringInALaterBlockShortensThatBlock) {
    const Bytes demo = blocks({serverData("ctf"), {0x0B, 0, 0}, configString("16")});
    const Bytes out = patched(demo);
    ASSERT_EQ(out.size(), demo.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(demo.begin(), demo.begin() + 4));
    const std::size_t third = 4 + serverData("ctf").size() + 4 + 3;
    EXPECT_EQ(out[third], demo[third] - 1);
    EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(third) + 4, out.end() - 1),
              join(configString("1"), {0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(PatchQuake2, OnlyTheProtocolByteWhereThereIsNothingElseToDo) {
    const Bytes noPattern = blocks({serverData("")});
    const Bytes endsInPattern = join(blocks({serverData("")}, false), {0x00, 0x0D, 0x1E});
    const Bytes endsBeforeValue = join(blocks({serverData("")}, false), {0x00, 0x0D, 0x1E, 0x00});
    for (const Bytes& demo : {noPattern, endsInPattern, endsBeforeValue}) {
        Bytes expected = demo;
        expected[5] = 34;
        EXPECT_EQ(patched(demo), expected);
    }
    // A value past the last block that the walk reaches: the value is cut, no length changes.
    const Bytes loose = join(blocks({serverData("")}, false), {0x00, 0x0D, 0x1E, 0x00, '1', '6', 0});
    const Bytes out = patched(loose);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(loose.begin(), loose.begin() + 4));
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{'1', 0, 0}));
    // Tiny files are never grown.
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(patched(Bytes(n, 0)).size(), n);
}

TEST(PatchQuake2, PatchesTheFileInPlace) {
    test::FakePlatform p;
    const Bytes demo = blocks({join(serverData(""), configString("16"))});
    p.addFile("C:\\tempdemo.dm2", demo);
    const auto patchInPlace = [&] {
        auto file = p.openBinary("C:\\tempdemo.dm2", OpenMode::ReadWrite);
        CopyPatchedQuake2(*file, *file);
    };
    patchInPlace();
    EXPECT_EQ(p.bytes("C:\\tempdemo.dm2"), patched(demo));
    EXPECT_EQ(p.openFiles, 0);
    patchInPlace();  // already patched: nothing more changes
    EXPECT_EQ(p.bytes("C:\\tempdemo.dm2"), patched(demo));
}

// The block lengths of a demo, up to its end marker.
std::vector<std::uint32_t> walk(const Bytes& b) {
    std::vector<std::uint32_t> lengths;
    for (std::size_t at = 0; at + 4 <= b.size();) {
        const std::uint32_t n = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
        if (n == 0xFFFFFFFFu) break;
        lengths.push_back(n);
        at += 4 + n;
    }
    return lengths;
}

TEST(PatchQuake2, RealDemosStayWholeAndAskForOneClient) {
    const auto files = test::corpusFiles("quake2");
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Bytes demo = test::readFileBytes(file);
        const Bytes out = patched(demo);
        ASSERT_EQ(out.size(), demo.size());
        EXPECT_EQ(out[5], 34);
        const auto before = walk(demo), after = walk(out);
        ASSERT_EQ(before.size(), after.size());  // every block still ends where the next begins
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i]) {
                EXPECT_EQ(after[i], before[i] - 1);
                ++changed;
            }
        const Bytes marker{0x00, 0x0D, 0x1E, 0x00};
        const auto at = std::search(demo.begin() + 7, demo.end(), marker.begin(), marker.end());
        ASSERT_NE(at, demo.end());
        const std::size_t value = static_cast<std::size_t>(at - demo.begin()) + 4;
        EXPECT_EQ(out[value], '1');
        if (demo[value + 1] == 0) {  // one character: nothing else changes
            EXPECT_EQ(changed, 0u);
            Bytes expected = demo;
            expected[5] = 34;
            expected[value] = '1';
            EXPECT_EQ(out, expected);
        } else {
            EXPECT_EQ(changed, 1u);
            EXPECT_TRUE(std::equal(demo.begin() + static_cast<std::ptrdiff_t>(value) + 2, demo.end(),
                                   out.begin() + static_cast<std::ptrdiff_t>(value) + 1));
        }
    }
}


// The streamed patch meets the edges of its chunks at every place: run with every chunk size from
// one byte to the whole file, copied into a new file and in place.
Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// The demo patched by hand: protocol 34, the value cut to "1" (its second character dropped,
// the last byte kept), and the length field at `holder` lowered by one.
Bytes cutByHand(Bytes demo, std::optional<std::size_t> holder) {
    demo[5] = 34;
    const auto at = std::search(demo.begin() + 7, demo.end(), kPattern.begin(), kPattern.end());
    const std::size_t value = static_cast<std::size_t>(at - demo.begin()) + 4;
    demo[value] = '1';
    const std::uint8_t last = demo.back();
    demo.erase(demo.begin() + static_cast<std::ptrdiff_t>(value) + 1);
    demo.push_back(last);
    if (holder) {
        std::uint8_t* f = &demo[*holder];
        const std::uint32_t n = (f[0] | f[1] << 8 | f[2] << 16 | std::uint32_t(f[3]) << 24) - 1;
        for (int i = 0; i < 4; ++i) f[i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    return demo;
}

TEST(StreamedPatch, ChunkEdgesAnywhere) {
    const Bytes first = join(serverData("ctf"), configString("16"));
    const Bytes third = blocks({serverData(""), {0x0B, 0, 0}, configString("32")});
    const std::size_t thirdField = 4 + serverData("").size() + 4 + 3;
    Bytes pastEnd = blocks({serverData(""), configString("16")}, false);
    pastEnd[4 + serverData("").size()] = 0x40;  // the last block claims more than the file holds
    const Bytes afterMarker =
        join(blocks({serverData("")}), join({0x00, 0x00, 0x00, 0x00}, configString("16")));
    const Bytes atEnd = join(blocks({serverData("")}, false), {0, 0x0D, 0x1E, 0, '1', '6'});
    Bytes oneChar = blocks({join(serverData(""), configString("8"))});
    oneChar[5] = 34;
    oneChar[oneChar.size() - 6] = '1';
    struct Case {
        const char* name;
        Bytes demo;
        Bytes expected;
    } cases[] = {
        {"config string in the first block", blocks({first, {1, 2}}),
         cutByHand(blocks({first, {1, 2}}), 0)},
        {"block headers before it", third, cutByHand(third, thirdField)},
        {"block length past the end of the file", pastEnd,
         cutByHand(pastEnd, 4 + serverData("").size())},
        {"end marker reached first", afterMarker, cutByHand(afterMarker, std::nullopt)},
        {"one character", blocks({join(serverData(""), configString("8"))}), oneChar},
        // The pattern itself is read as a length field there, and lowered.
        {"value at the end of the file", atEnd, cutByHand(atEnd, 4 + serverData("").size())},
        // A first block of 0 or 1 bytes puts a length field over the protocol byte: never lowered.
        {"first block of 0 bytes", fromHex("00000000 00000000 000d1e00 313600"),
         fromHex("00000000 00220000 000d1e00 310000")},
        {"first block of 1 byte", fromHex("01000000 0c000000 00000d1e 00313600"),
         fromHex("01000000 0c220000 00000d1e 00310000")},
        {"first block of 2 bytes", fromHex("02000000 0c000a00 00000d1e 00313600"),
         fromHex("02000000 0c220900 00000d1e 00310000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(patched(c.demo), c.expected);
        for (std::size_t chunk = 1; chunk <= c.demo.size() + 1; ++chunk) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            test::FakePlatform p;
            p.addFile("C:\\d.dm2", c.demo);
            p.copyFileThrough("C:\\d.dm2", "C:\\copy.dm2", [&](BinaryFile& from, BinaryFile& to) {
                CopyPatchedQuake2(from, to, chunk);
            });
            EXPECT_EQ(p.bytes("C:\\copy.dm2"), c.expected);
            EXPECT_EQ(p.bytes("C:\\d.dm2"), c.demo);
            {
                auto file = p.openBinary("C:\\d.dm2", OpenMode::ReadWrite);
                CopyPatchedQuake2(*file, *file, chunk);
            }
            EXPECT_EQ(p.bytes("C:\\d.dm2"), c.expected);
        }
    }
}

// A copy's target that tells what our code wrote from what it left to the layer to copy.
class CountingFile : public BytesFile {
public:
    using BytesFile::BytesFile;
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        written += n;
        BytesFile::write(pos, data, n);
    }
    std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        bytes.resize(from.readInto(fromPos, bytes.data(), bytes.size()));
        BytesFile::write(pos, bytes.data(), bytes.size());
        if (seen) seen(bytes.data(), bytes.size());
        copied += bytes.size();
        return bytes.size();
    }
    std::uint64_t written = 0, copied = 0;
};

// A long demo's copy: only the first chunk passes through our code, the rest is the layer's copy
// (inside the system where it can), moved by a dropped character or not; the bytes are those of
// the patch in place.
TEST(StreamedPatch, OnlyTheChangedStartPassesThroughUs) {
    Bytes data(3 * 1024 * 1024 + 11);
    std::uint32_t x = 3;
    for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (const char* value : {"16", "8"}) {
        SCOPED_TRACE(value);
        Bytes demo = blocks({join(serverData("ctf"), configString(value)), data});
        MemoryFile from(demo);
        Bytes copy;
        CountingFile to(copy);
        CopyPatchedQuake2(from, to);
        EXPECT_EQ(copy, patched(demo));
        EXPECT_LE(to.written, kQuake2PatchChunk + 1);  // the last byte kept after a drop
        EXPECT_EQ(to.written + to.copied, demo.size());  // each byte placed once
    }
}

TEST(StreamedPatch, ACopyIsWholeOrAbsent) {
    test::FakePlatform p;
    const Bytes demo = blocks({join(serverData(""), configString("16")), Bytes(5000, 7)});
    p.addFile("C:\\d.dm2", demo);
    p.addFile("C:\\q2\\tempdemo.dm2", "not ours");
    const auto body = [](BinaryFile& from, BinaryFile& to) { CopyPatchedQuake2(from, to, 1024); };
    try {
        p.copyFileThrough("C:\\d.dm2", "C:\\q2\\tempdemo.dm2", body);  // never over a file
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), err::FileExists);
    }
    EXPECT_EQ(p.bytes("C:\\q2\\tempdemo.dm2"), bytesOf("not ours"));
    p.deleteFile("C:\\q2\\tempdemo.dm2");
    p.copyFileThrough("C:\\d.dm2", "C:\\q2\\tempdemo.dm2", body);
    EXPECT_EQ(p.bytes("C:\\q2\\tempdemo.dm2"), patched(demo));
    p.deleteFile("C:\\q2\\tempdemo.dm2");

    p.failOn("write", "tempdemo", err::DiskFull);  // the disk fills part-way
    try {
        p.copyFileThrough("C:\\d.dm2", "C:\\q2\\tempdemo.dm2", body);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), err::DiskFull);
    }
    EXPECT_FALSE(p.exists("C:\\q2\\tempdemo.dm2"));
    EXPECT_EQ(p.openFiles, 0);
    EXPECT_EQ(p.bytes("C:\\d.dm2"), demo);
}

}  // namespace
}  // namespace tavorin
