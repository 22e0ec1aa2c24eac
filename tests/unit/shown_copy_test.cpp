// A copy whose bytes are read and shown on a helper thread while the caller writes them: every
// byte in order, and a failure on either side ends it with that failure, never a hang.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace tavorin {
namespace {

// A file in memory that fails reads or writes from a given offset on, and copies with seen
// through the helper.
class MemoryFile : public BinaryFile {
public:
    explicit MemoryFile(std::string text = {}) : bytes(std::move(text)) {}
    std::uint64_t length() override { return bytes.size(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        if (pos < 1 || pos > bytes.size()) return 0;
        if (failReadsFrom && pos - 1 + n > *failReadsFrom) throw PlatformError(err::Unexpected);
        n = std::min<std::size_t>(n, bytes.size() - (pos - 1));
        std::copy_n(bytes.data() + (pos - 1), n, buffer);
        return n;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (failWritesFrom && pos - 1 + n > *failWritesFrom) {
            // Late enough that the helper has filled every buffer and waits for one.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            throw PlatformError(err::DiskFull);
        }
        if (bytes.size() < pos - 1 + n) bytes.resize(pos - 1 + n);
        std::copy_n(data, n, bytes.data() + (pos - 1));
    }
    std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        return seen ? copyShownBeside(from, fromPos, pos, n, seen)
                    : BinaryFile::copyFrom(from, fromPos, pos, n);
    }

    std::string bytes;
    std::optional<std::uint64_t> failReadsFrom, failWritesFrom;
};

std::string Noise(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 11;
    for (char& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return s;
}

TEST(ShownCopy, EveryByteIsWrittenAndShownOnceInOrderAtAnyOffsets) {
    const std::string source = Noise(3 * 1024 * 1024 + 12345);
    struct Case {
        std::uint64_t fromPos, pos, n, copied;
    } cases[] = {
        {1, 1, source.size(), source.size()},                    // whole, in place
        {16386, 16385, source.size() - 16385, source.size() - 16385},  // one byte towards the start
        {2, 70000, 2'000'000, 2'000'000},                        // a range, away from any slot edge
        {3'000'000, 1, 500'000, source.size() - 2'999'999},      // the source ends first
    };
    for (const Case& c : cases) {
        MemoryFile from(source), to(std::string(c.pos - 1, 'x'));
        std::string seen;
        std::size_t calls = 0;
        EXPECT_EQ(to.copyFrom(from, c.fromPos, c.pos, c.n,
                              [&](const std::uint8_t* data, std::size_t n) {
                                  seen.append(reinterpret_cast<const char*>(data), n);
                                  ++calls;
                              }),
                  c.copied);
        const std::string expected = source.substr(c.fromPos - 1, c.copied);
        EXPECT_EQ(seen, expected) << "from " << c.fromPos;
        EXPECT_EQ(to.bytes, std::string(c.pos - 1, 'x') + expected) << "from " << c.fromPos;
        EXPECT_GT(calls, 1u);
    }
}

TEST(ShownCopy, AFailureOnEitherSideEndsTheCopyWithIt) {
    const std::string source = Noise(4 * 1024 * 1024);
    {
        MemoryFile from(source), to;
        to.failWritesFrom = 1'500'000;  // the disk fills while the helper reads ahead
        try {
            to.copyFrom(from, 1, 1, source.size(), [](const std::uint8_t*, std::size_t) {});
            ADD_FAILURE() << "a full disk was not reported";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), err::DiskFull);
        }
        EXPECT_LE(to.bytes.size(), 1'500'000u);
        EXPECT_EQ(to.bytes, source.substr(0, to.bytes.size()));
    }
    {
        MemoryFile from(source), to;
        from.failReadsFrom = 2'000'000;  // the source cannot be read further
        std::uint64_t shown = 0;
        try {
            to.copyFrom(from, 1, 1, source.size(),
                        [&](const std::uint8_t*, std::size_t n) { shown += n; });
            ADD_FAILURE() << "a failed read was not reported";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.number(), err::Unexpected);
        }
        EXPECT_EQ(to.bytes, source.substr(0, to.bytes.size()));
        EXPECT_LE(to.bytes.size(), shown);
        EXPECT_LE(shown, 2'000'000u);
    }
}

}  // namespace
}  // namespace tavorin
