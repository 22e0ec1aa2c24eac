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
    if (it == entries.end()) throw std::runtime_error("no entry " + name);
    return *it;
}

TEST(Gzip, UnpacksWhatGzipPacked) {
    MemoryFile gz(fixture("duel.dm2.gz")), out;
    EXPECT_EQ(unpackGzip(gz, out), fixture("duel.dm2").size());
    EXPECT_EQ(out.bytes(), fixture("duel.dm2"));
}

TEST(Zip, ListsAndUnpacksStoredDeflatedAndDescribedEntries) {
    struct Case {
        const char* archive;
        const char* entry;
        const char* demo;
    };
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
        EXPECT_EQ(e.size, fixture(c.demo).size());
        EXPECT_EQ(unpackZipEntry(zip, e, out), e.size);
        EXPECT_EQ(out.bytes(), fixture(c.demo));
    }
    MemoryFile several(fixture("several.zip")), stored(fixture("stored.zip")),
        described(fixture("descriptor.zip"));
    EXPECT_EQ(readZipDirectory(several).size(), 4u);
    EXPECT_EQ(readZipDirectory(stored)[0].method, 0);
    EXPECT_EQ(readZipDirectory(described)[0].flags & 8, 8);  // followed by a data descriptor
}

// Unpacks the archive's one demo; the fault it gives, and the output never beyond 4 KB where
// the archive says so.
Fault faultOf(const std::string& name, std::uint64_t* written = nullptr) {
    MemoryFile in(fixture(name)), out;
    try {
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            unpackGzip(in, out);
        } else {
            const auto entries = readZipDirectory(in);
            unpackZipEntry(in, entries.back(), out);
        }
    } catch (const ArchiveError& e) {
        if (written) *written = out.bytes().size();
        return e.fault();
    }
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
        EXPECT_LE(written, 4096u) << name;
    }
}

TEST(Archives, EmptyAndTinyInputs) {
    for (const Bytes& bytes : {Bytes{}, Bytes{0x1f}, Bytes{0x1f, 0x8b}, Bytes{'P', 'K', 5, 6}}) {
        MemoryFile in(bytes), out;
        EXPECT_THROW(unpackGzip(in, out), ArchiveError);
        EXPECT_THROW(readZipDirectory(in), ArchiveError);
    }
    // An empty archive made by a tool: no entries at all.
    Bytes empty(22, 0);
    empty[0] = 'P', empty[1] = 'K', empty[2] = 5, empty[3] = 6;
    MemoryFile in(empty);
    EXPECT_TRUE(readZipDirectory(in).empty());
}

}  // namespace
}  // namespace tavorin::archive
