// The gzip and zip readers on real archives (tests/data/archives, made by make_archives.sh).
#include "archive/archive.h"
#include "platform/memory_file.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavorin::archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes fixture(const std::string& name) {
    return test::readFileBytes(std::string(TAVORIN_SOURCE_DIR) + "/tests/data/archives/" + name);
}

const ZipEntry& entryNamed(const std::vector<ZipEntry>& entries, const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ZipEntry& e) { return e.name == name; });
    // Throwing here, instead of returning a reference to nothing, makes a fixture that lacks the
    // entry fail the test with the entry's name.
    if (it == entries.end()) throw std::runtime_error("no entry " + name);
    return *it;
}

TEST(Gzip, UnpacksWhatGzipPacked) {
    MemoryFile gz(fixture("duel.dm2.gz")), out;
    // unpackGzip returns the count of bytes it wrote, which must match the plain fixture's size,
    // and the bytes themselves must match too.
    EXPECT_EQ(unpackGzip(gz, out), fixture("duel.dm2").size());
    EXPECT_EQ(out.bytes(), fixture("duel.dm2"));
}

TEST(Zip, ListsAndUnpacksStoredDeflatedAndDescribedEntries) {
    struct Case {
        const char* archive;
        const char* entry;
        const char* demo;
    };
    // Each case names the archive, the entry to find in its directory, and the plain fixture its
    // bytes must equal; the last three entries hold duel.dm2 or e1m1.dem under names the file
    // system would refuse or place elsewhere.
    for (const Case& c : {Case{"one.zip", "e1m1.dem", "e1m1.dem"},
                          Case{"stored.zip", "match.dm_68", "match.dm_68"},
                          Case{"descriptor.zip", "duel.dm2", "duel.dm2"},
                          Case{"several.zip", "duel.dm2", "duel.dm2"},
                          Case{"several.zip", "match.dm_68", "match.dm_68"},
                          Case{"several.zip", "e1m1.dem", "e1m1.dem"},
                          // The name is only listed: one in a folder, or one no file system
                          // takes, unpacks as any other.
                          Case{"folder.zip", "demos/e1m1.dem", "e1m1.dem"},
                          Case{"dotdot.zip", "../e1m1.dem", "e1m1.dem"},
                          Case{"question.zip", "a?.dm2", "duel.dm2"}}) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.entry);
        MemoryFile zip(fixture(c.archive)), out;
        const auto entries = readZipDirectory(zip);
        const ZipEntry& e = entryNamed(entries, c.entry);
        // The size listed in the directory must already be the demo's size before anything is
        // unpacked.
        EXPECT_EQ(e.size, fixture(c.demo).size());
        EXPECT_EQ(unpackZipEntry(zip, e, out), e.size);
        EXPECT_EQ(out.bytes(), fixture(c.demo));
    }
    MemoryFile several(fixture("several.zip")), stored(fixture("stored.zip")),
        described(fixture("descriptor.zip"));
    // several.zip lists four entries, one more than the three cases above take from it.
    EXPECT_EQ(readZipDirectory(several).size(), 4u);
    // Method 0 is a stored entry, copied without deflate.
    EXPECT_EQ(readZipDirectory(stored)[0].method, 0);
    EXPECT_EQ(readZipDirectory(described)[0].flags & 8, 8);  // followed by a data descriptor
}

// Unpacks the archive's one demo; the fault it gives, and the output never beyond 4 KB where
// the archive says so.
Fault faultOf(const std::string& name, std::uint64_t* written = nullptr) {
    MemoryFile in(fixture(name)), out;
    try {
        // Only a name ending in ".gz" goes to the gzip reader; any other name, a plain demo
        // included, is read as a zip, and its last listed entry is the one unpacked.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            unpackGzip(in, out);
        } else {
            const auto entries = readZipDirectory(in);
            unpackZipEntry(in, entries.back(), out);
        }
    } catch (const ArchiveError& e) {
        // The output size is recorded only when the reader fails, so the caller can check how far
        // it got.
        if (written) *written = out.bytes().size();
        return e.fault();
    }
    // An archive that unpacks without an ArchiveError is itself a test failure, reported by its
    // name.
    throw std::runtime_error(name + " unpacked");
}

TEST(Archives, DamagedOrHostileOnesFailWithTheirReason) {
    const std::pair<const char*, Fault> cases[] = {
        {"truncated.zip", Fault::Truncated},  {"truncated.dem.gz", Fault::Truncated},
        {"corrupt.zip", Fault::Corrupt},      {"corrupt.dem.gz", Fault::Corrupt},
        {"larger.zip", Fault::LargerThanStated}, {"bomb.zip", Fault::LargerThanStated},
        {"encrypted.zip", Fault::Encrypted},  {"huge.zip", Fault::TooLarge},
        {"e1m1.dem", Fault::NotArchive},      {"duel.dm2", Fault::NotArchive},
    };
    for (const auto& [name, fault] : cases) {
        std::uint64_t written = 0;
        EXPECT_EQ(faultOf(name, &written), fault) << name;
        // Every case, the plain demos included, must stop after writing at most 4096 bytes.
        EXPECT_LE(written, 4096u) << name;
    }
}

TEST(Archives, EmptyAndTinyInputs) {
    // Each input is shorter than a 22-byte zip end record: nothing, one or both gzip magic bytes,
    // or just the four-byte end-record signature. Both readers must reject each one.
    for (const Bytes& bytes : {Bytes{}, Bytes{0x1f}, Bytes{0x1f, 0x8b}, Bytes{'P', 'K', 5, 6}}) {
        MemoryFile in(bytes), out;
        EXPECT_THROW(unpackGzip(in, out), ArchiveError);
        EXPECT_THROW(readZipDirectory(in), ArchiveError);
    }
    // An empty archive made by a tool: no entries at all.
    Bytes empty(22, 0);
    // The other 18 bytes stay zero, so the record lists no entries and no directory; the reader
    // must return an empty list, not an error.
    empty[0] = 'P', empty[1] = 'K', empty[2] = 5, empty[3] = 6;
    MemoryFile in(empty);
    EXPECT_TRUE(readZipDirectory(in).empty());
}

// --- members read as they are inflated ------------------------------------------------------------

std::uint32_t crc32Of(const Bytes& bytes) {
    // A bitwise reflected CRC-32 with the polynomial gzip uses. The register starts at all ones
    // and is inverted at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A gzip file of deflate's stored blocks: a member beyond the kept start, without a compressor.
Bytes storedGzip(const Bytes& data) {
    // The gzip header: magic, method 8 (deflate), no flags, zero time, extra flags 0, OS 3.
    Bytes gz{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    // The `at == 0` test still emits one block for empty data. A block holds at most 65535 bytes,
    // so 1536 KB (1572864 bytes) becomes 24 full blocks and a last one of 24 bytes.
    for (std::size_t at = 0; at < data.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        // Only the block that reaches the end of the data gets the final-block bit; stored type 00
        // leaves the rest of that byte zero.
        gz.push_back(at + n >= data.size() ? 1 : 0);
        const auto len = static_cast<std::uint16_t>(n);
        // LEN and its ones' complement NLEN, each little-endian.
        for (std::uint16_t v : {len, static_cast<std::uint16_t>(~len)}) {
            gz.push_back(static_cast<std::uint8_t>(v));
            gz.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        gz.insert(gz.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + n));
        // An empty block is already final, so the loop stops here instead of repeating at the same
        // offset.
        if (n == 0) break;
    }
    // The trailer is the CRC-32 of the data and then its size, each as four little-endian bytes.
    for (std::uint32_t v : {crc32Of(data), static_cast<std::uint32_t>(data.size())})
        for (int k = 0; k < 4; ++k) gz.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    return gz;
}

// The demo readers read forwards, the launch looks at the start again, Half-Life's reader reads
// its directory at the end first: every order gives the unpacked bytes.
TEST(ArchiveMembers, ReadAsTheyAreInflatedTheyGiveTheUnpackedBytesInAnyOrder) {
    Bytes large(1536 * 1024);
    // 7*i alone repeats every 256 bytes. The i/4099 term shifts it every 4099 bytes, so a block
    // read from the wrong offset gives different bytes.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    struct Case {
        std::string archive;  // a fixture, or "" for the large one made here
        const char* entry;    // of a zip; null for a gzip
        Bytes demo;
    };
    const Case cases[] = {{"one.zip", "e1m1.dem", fixture("e1m1.dem")},
                          {"stored.zip", "match.dm_68", fixture("match.dm_68")},
                          {"descriptor.zip", "duel.dm2", fixture("duel.dm2")},
                          {"several.zip", "duel.dm2", fixture("duel.dm2")},
                          {"duel.dm2.gz", nullptr, fixture("duel.dm2")},
                          {"", nullptr, large}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.empty() ? "1.5 MB gzip" : c.archive);
        auto in = std::make_shared<MemoryFile>(c.archive.empty() ? storedGzip(large) : fixture(c.archive));
        std::unique_ptr<BinaryFile> member;
        if (c.entry)
            member = openZipEntry(in, entryNamed(readZipDirectory(*in), c.entry));
        else
            member = openGzip(in);
        // ASSERT ends the whole test here, because the reads below rely on the length.
        ASSERT_EQ(member->length(), c.demo.size());
        const auto slice = [&](std::uint64_t pos, std::size_t n) {
            // Positions are 1-based; the start and the count are clamped to the demo. For example,
            // pos = size - 10 with n = 300000 gives the last 11 bytes.
            const auto from = c.demo.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(pos - 1, c.demo.size()));
            return Bytes(from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, c.demo.end() - from)));
        };
        Bytes whole;
        // Reads forwards in 7777-byte steps; each read starts where the one before it stopped.
        for (std::uint64_t pos = 1; pos <= c.demo.size(); pos += 7777) {
            const Bytes part = member->read(pos, 7777);
            whole.insert(whole.end(), part.begin(), part.end());
        }
        EXPECT_TRUE(whole == c.demo);
        const std::uint64_t middle = c.demo.size() / 2 + 3, last = c.demo.size() - 10;
        // After the end, the reads go back to the start and to the middle, so the member must
        // serve earlier positions again.
        for (std::uint64_t pos : {std::uint64_t{1}, middle, last, std::uint64_t{5}, middle})
            EXPECT_TRUE(member->read(pos, 300000) == slice(pos, 300000)) << pos;
        // A read one past the last byte returns nothing and does not fail.
        EXPECT_TRUE(member->read(c.demo.size() + 1, 10).empty());
    }
}

// Damage tells as unpacking tells it, when the damaged part is read (or, what the archive states,
// when the member is opened).
TEST(ArchiveMembers, DamageShowsAsUnpackingShowsIt) {
    for (const char* name : {"truncated.zip", "truncated.dem.gz", "corrupt.zip", "corrupt.dem.gz",
                             "larger.zip", "bomb.zip", "encrypted.zip", "huge.zip"}) {
        // The fault from a full unpack is the reference that reading through the member must
        // match.
        const Fault unpacked = faultOf(name);
        auto in = std::make_shared<MemoryFile>(fixture(name));
        try {
            const bool gz = std::string(name).ends_with(".gz");
            // Opening can itself throw for faults the archive states; the catch below takes those
            // too.
            auto member = gz ? openGzip(in) : openZipEntry(in, readZipDirectory(*in).back());
            // The steps run up to one past the length, so a read at the end is included. Getting
            // past this loop without an ArchiveError means the damage went unnoticed.
            for (std::uint64_t pos = 1; pos <= member->length() + 1; pos += 4096) member->read(pos, 4096);
            ADD_FAILURE() << name << " read whole";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.fault(), unpacked) << name;
        }
    }
}

}  // namespace
}  // namespace tavorin::archive
