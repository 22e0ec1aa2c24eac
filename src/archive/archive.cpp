// The zip directory and the unpacking of gzip and zip members over zlib's inflate.
#include "archive/archive.h"

#include "platform/platform.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>

namespace tavorin::archive {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void fail(Fault fault) { throw ArchiveError(fault); }

// Reads exactly n bytes at the 0-based offset, or fails as a truncated archive.
void readExactly(BinaryFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t n) {
    if (file.readInto(offset + 1, buffer, n) != n) fail(Fault::Truncated);
}

// One inflate stream, ended whatever way the unpacking leaves.
class Inflater {
public:
    explicit Inflater(int windowBits) {
        if (inflateInit2(&stream_, windowBits) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream& operator*() { return stream_; }

private:
    z_stream stream_{};
};

// Inflates `available` bytes of input from the 0-based offset into out, never writing more than
// `stated` bytes. Returns the size written and whether input was left after the stream's end.
struct Inflated {
    std::uint64_t written = 0;
    bool inputLeft = false;
    std::uint32_t crc = 0;
};
Inflated inflateInto(BinaryFile& in, std::uint64_t offset, std::uint64_t available,
                     std::uint64_t stated, int windowBits, BinaryFile& out) {
    Inflater inflater(windowBits);
    z_stream& z = *inflater;
    auto input = std::make_unique<std::uint8_t[]>(kChunk);
    auto output = std::make_unique<std::uint8_t[]>(kChunk);
    Inflated result;
    result.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    for (;;) {
        if (z.avail_in == 0 && available > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, available));
            const std::size_t got = in.readInto(offset + 1, input.get(), want);
            if (got == 0) fail(Fault::Truncated);
            offset += got;
            available -= got;
            z.next_in = input.get();
            z.avail_in = static_cast<uInt>(got);
        }
        // One byte more than the stated size may still come: that byte proves the entry larger.
        const std::uint64_t room = stated - result.written + 1;
        z.next_out = output.get();
        z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(kChunk, room));
        const int rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = static_cast<std::size_t>(z.next_out - output.get());
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) fail(Fault::Corrupt);
        if (produced > 0) {
            if (result.written + produced > stated)
                fail(stated == kMaxUnpackedSize ? Fault::TooLarge : Fault::LargerThanStated);
            out.write(result.written + 1, output.get(), produced);
            result.written += produced;
            result.crc = static_cast<std::uint32_t>(
                crc32(result.crc, output.get(), static_cast<uInt>(produced)));
        }
        if (rc == Z_STREAM_END) {
            result.inputLeft = z.avail_in > 0 || available > 0;
            return result;
        }
        // No progress possible: the input is used up before the stream's end.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && available == 0) fail(Fault::Truncated);
    }
}

// Takes bytes and keeps none: for telling what is wrong with a gzip file without unpacking it.
class Discard : public BinaryFile {
public:
    std::uint64_t length() override { return 0; }
    std::vector<std::uint8_t> read(std::uint64_t, std::size_t) override { return {}; }
    void write(std::uint64_t, const std::uint8_t*, std::size_t) override {}
};

}  // namespace

ArchiveError::ArchiveError(Fault fault) : std::runtime_error(describe(fault)), fault_(fault) {}

const char* describe(Fault fault) {
    switch (fault) {
    case Fault::NotArchive: return "it is not an archive of a kind Tavorin knows";
    case Fault::Truncated: return "it is cut short";
    case Fault::Corrupt: return "its data is damaged";
    case Fault::LargerThanStated: return "a file in it is larger than the archive says";
    case Fault::Encrypted: return "the demo in it is encrypted";
    case Fault::TooLarge: return "the demo in it is larger than 1 GB";
    case Fault::Unsupported: return "it is packed in a way Tavorin cannot unpack";
    }
    return "it cannot be read";
}

std::vector<ZipEntry> readZipDirectory(BinaryFile& zip) {
    constexpr std::size_t kEndSize = 22;
    const std::uint64_t length = zip.length();
    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(length, kEndSize + 0xFFFF));
    std::size_t at = tailSize >= kEndSize ? tailSize - kEndSize + 1 : 0;
    const std::uint64_t tailStart = length - tailSize;
    std::vector<std::uint8_t> tail(tailSize);
    readExactly(zip, tailStart, tail.data(), tailSize);
    const std::uint8_t* end = nullptr;
    while (at-- > 0) {
        if (le32(&tail[at]) == 0x06054b50u) {
            end = &tail[at];
            break;
        }
    }
    if (!end) {
        // A zip that lost its end still begins with a local header.
        std::array<std::uint8_t, 4> head{};
        const bool local = zip.readInto(1, head.data(), 4) == 4 && le32(head.data()) == 0x04034b50u;
        fail(local ? Fault::Truncated : Fault::NotArchive);
    }
    const std::uint64_t endOffset = tailStart + at;
    const std::uint16_t disk = le16(end + 4), directoryDisk = le16(end + 6);
    const std::uint16_t onDisk = le16(end + 8), count = le16(end + 10);
    const std::uint32_t directorySize = le32(end + 12), directoryOffset = le32(end + 16);
    if (disk != 0 || directoryDisk != 0 || onDisk != count) fail(Fault::Unsupported);
    if (directorySize == kZip64Marker || directoryOffset == kZip64Marker) fail(Fault::Unsupported);
    if (std::uint64_t{directoryOffset} + directorySize > endOffset) fail(Fault::Truncated);

    std::vector<ZipEntry> entries;
    std::uint64_t pos = directoryOffset;
    const std::uint64_t directoryEnd = std::uint64_t{directoryOffset} + directorySize;
    for (std::uint16_t k = 0; k < count; ++k) {
        std::array<std::uint8_t, 46> h{};
        if (pos + h.size() > directoryEnd) fail(Fault::Corrupt);
        readExactly(zip, pos, h.data(), h.size());
        if (le32(h.data()) != 0x02014b50u) fail(Fault::Corrupt);
        ZipEntry e;
        e.flags = le16(&h[8]);
        e.method = le16(&h[10]);
        e.crc = le32(&h[16]);
        e.compressedSize = le32(&h[20]);
        e.size = le32(&h[24]);
        const std::uint16_t nameLength = le16(&h[28]);
        const std::uint64_t next = pos + h.size() + nameLength + le16(&h[30]) + le16(&h[32]);
        e.localHeader = le32(&h[42]);
        if (next > directoryEnd) fail(Fault::Corrupt);
        if (nameLength <= 1024) {
            e.name.resize(nameLength);
            readExactly(zip, pos + h.size(), reinterpret_cast<std::uint8_t*>(e.name.data()), nameLength);
        }
        entries.push_back(std::move(e));
        pos = next;
    }
    return entries;
}

namespace {

// Where the entry's data begins (0-based), once what the archive states of it is found sound.
std::uint64_t entryData(BinaryFile& zip, const ZipEntry& entry) {
    // Bit 0: encrypted; bit 6: strong encryption; method 99: AES.
    if ((entry.flags & 0x41) != 0 || entry.method == 99) fail(Fault::Encrypted);
    if (entry.size >= kZip64Marker || entry.compressedSize >= kZip64Marker ||
        entry.size > kMaxUnpackedSize)
        fail(Fault::TooLarge);
    if (entry.method != 0 && entry.method != 8) fail(Fault::Unsupported);

    std::array<std::uint8_t, 30> h{};
    readExactly(zip, entry.localHeader, h.data(), h.size());
    if (le32(h.data()) != 0x04034b50u) fail(Fault::Corrupt);
    const std::uint64_t data = entry.localHeader + h.size() + le16(&h[26]) + le16(&h[28]);
    if (data + entry.compressedSize > zip.length()) fail(Fault::Truncated);
    if (entry.method == 0) {
        if (entry.compressedSize > entry.size) fail(Fault::LargerThanStated);
        if (entry.compressedSize < entry.size) fail(Fault::Corrupt);
    }
    return data;
}

// The size a gzip file's trailer states, once its header is found; a stated size beyond what is
// unpacked is told apart (too large, or a damaged trailer) by decoding without keeping a byte.
std::uint32_t gzipStated(BinaryFile& gz) {
    const std::uint64_t length = gz.length();
    std::array<std::uint8_t, 4> word{};
    if (gz.readInto(1, word.data(), 2) != 2 || word[0] != 0x1f || word[1] != 0x8b)
        fail(Fault::NotArchive);
    if (length < 18) fail(Fault::Truncated);
    // The trailer states the size modulo 4 GB; a demo is far smaller, so it is the bound.
    readExactly(gz, length - 4, word.data(), 4);
    const std::uint32_t stated = le32(word.data());
    if (stated > kMaxUnpackedSize) {
        // A cut or damaged file states a size at random: decode without writing to tell which.
        Discard nowhere;
        inflateInto(gz, 0, length, kMaxUnpackedSize, MAX_WBITS + 16, nowhere);
        fail(Fault::Corrupt);  // the whole stream decoded, so the stated size is wrong
    }
    return stated;
}

}  // namespace

std::uint64_t unpackZipEntry(BinaryFile& zip, const ZipEntry& entry, BinaryFile& out) {
    const std::uint64_t data = entryData(zip, entry);
    std::uint64_t written = 0;
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (entry.method == 0) {
        auto buffer = std::make_unique<std::uint8_t[]>(kChunk);
        while (written < entry.size) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, entry.size - written));
            readExactly(zip, data + written, buffer.get(), n);
            out.write(written + 1, buffer.get(), n);
            crc = static_cast<std::uint32_t>(crc32(crc, buffer.get(), static_cast<uInt>(n)));
            written += n;
        }
    } else {
        const Inflated r = inflateInto(zip, data, entry.compressedSize, entry.size, -MAX_WBITS, out);
        written = r.written;
        crc = r.crc;
    }
    if (written != entry.size || crc != entry.crc) fail(Fault::Corrupt);
    return written;
}

std::uint64_t unpackGzip(BinaryFile& gz, BinaryFile& out) {
    const std::uint64_t length = gz.length();
    const std::uint32_t stated = gzipStated(gz);
    // zlib reads the gzip header and checks the trailer's CRC and size itself.
    const Inflated r = inflateInto(gz, 0, length, stated, MAX_WBITS + 16, out);
    if (r.inputLeft) fail(Fault::Unsupported);  // a second member, or data after the first
    if (r.written != stated) fail(Fault::Corrupt);
    return r.written;
}

// --- members read as they are inflated ---------------------------------------------------------

namespace {

class InflatingFile : public BinaryFile {
public:
    // windowBits 0: a stored entry, read in place. crc: the zip's, checked at the stream's end
    // (zlib checks a gzip's own trailer).
    InflatingFile(std::shared_ptr<BinaryFile> source, std::uint64_t offset, std::uint64_t available,
                  std::uint64_t stated, int windowBits, std::optional<std::uint32_t> crc)
        : source_(std::move(source)), offset_(offset), available_(available), stated_(stated),
          windowBits_(windowBits), crc_(crc) {
        if (windowBits_ != 0) {
            inflater_ = std::make_unique<Inflater>(windowBits_);
            input_ = std::make_unique<std::uint8_t[]>(kChunk);
            window_ = std::make_unique<std::uint8_t[]>(kChunk);
            start();
        }
    }

    std::uint64_t length() override { return stated_; }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        if (pos < 1 || pos > stated_) return {};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(n, stated_ - (pos - 1))));
        bytes.resize(readInto(pos, bytes.data(), bytes.size()));
        return bytes;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        if (pos < 1 || pos > stated_) return 0;
        std::uint64_t at = pos - 1;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, stated_ - at));
        if (windowBits_ == 0) {
            readExactly(*source_, offset_ + at, buffer, n);
            // Stored bytes are checked as a forward reader reads them through.
            if (at == checked_) {
                crcSoFar_ = static_cast<std::uint32_t>(crc32(at == 0 ? crc32(0, nullptr, 0) : crcSoFar_,
                                                             buffer, static_cast<uInt>(n)));
                checked_ += n;
                if (checked_ == stated_ && crc_ && *crc_ != crcSoFar_) fail(Fault::Corrupt);
            }
            return n;
        }
        std::size_t done = 0;
        while (done < n) {
            std::size_t take = 0;
            if (at < head_.size()) {
                take = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, head_.size() - at));
                std::copy_n(head_.data() + at, take, buffer + done);
            } else if (at >= windowStart_ && at < windowStart_ + windowSize_) {
                const auto from = static_cast<std::size_t>(at - windowStart_);
                take = std::min(n - done, windowSize_ - from);
                std::copy_n(window_.get() + from, take, buffer + done);
            } else {
                if (at < windowStart_) start();  // behind what was inflated: from the start again
                next();
                continue;
            }
            done += take;
            at += take;
        }
        return n;
    }
    void write(std::uint64_t, const std::uint8_t*, std::size_t) override {
        throw std::logic_error("an archive's member is only read");
    }

private:
    static constexpr std::size_t kHead = 256 * 1024;

    void start() {
        if (inflateReset(&**inflater_) != Z_OK) throw std::bad_alloc();
        z_stream& z = **inflater_;
        z.avail_in = 0;
        read_ = 0;
        produced_ = 0;
        windowStart_ = windowSize_ = 0;
        ended_ = false;
        crcSoFar_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    }

    // The next chunk into the window.
    void next() {
        if (ended_) fail(Fault::Corrupt);  // the stream ended short of the stated size
        z_stream& z = **inflater_;
        windowStart_ = produced_;
        windowSize_ = 0;
        // Once the stated size is reached, on to the stream's end, so that its checks are made
        // before the last bytes are handed out (into a spare byte, the window being in use).
        std::uint8_t spare = 0;
        while (windowSize_ == 0 || (produced_ == stated_ && !ended_)) {
            const bool atEnd = windowSize_ != 0;
            if (z.avail_in == 0 && read_ < available_) {
                const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, available_ - read_));
                const std::size_t got = source_->readInto(offset_ + read_ + 1, input_.get(), want);
                if (got == 0) fail(Fault::Truncated);
                read_ += got;
                z.next_in = input_.get();
                z.avail_in = static_cast<uInt>(got);
            }
            // One byte more than the stated size may still come: that byte proves the entry larger.
            std::uint8_t* const out = atEnd ? &spare : window_.get();
            z.next_out = out;
            z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(kChunk, stated_ - produced_ + 1));
            const int rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t got = static_cast<std::size_t>(z.next_out - out);
            if (rc == Z_MEM_ERROR) throw std::bad_alloc();
            if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR) fail(Fault::Corrupt);
            if (produced_ + got > stated_) fail(Fault::LargerThanStated);
            crcSoFar_ = static_cast<std::uint32_t>(crc32(crcSoFar_, window_.get(), static_cast<uInt>(got)));
            if (produced_ < kHead) {
                const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(got, kHead - produced_));
                if (head_.size() == produced_) head_.insert(head_.end(), window_.get(), window_.get() + keep);
            }
            produced_ += got;
            if (!atEnd) windowSize_ = got;
            if (rc == Z_STREAM_END) {
                ended_ = true;
                if (produced_ != stated_ || (crc_ && *crc_ != crcSoFar_)) fail(Fault::Corrupt);
                if (!crc_ && (z.avail_in > 0 || read_ < available_)) fail(Fault::Unsupported);
                return;
            }
            if (rc == Z_BUF_ERROR && z.avail_in == 0 && read_ == available_) fail(Fault::Truncated);
        }
    }

    std::shared_ptr<BinaryFile> source_;
    std::uint64_t offset_, available_, stated_;
    int windowBits_;
    std::optional<std::uint32_t> crc_;
    std::unique_ptr<Inflater> inflater_;
    std::unique_ptr<std::uint8_t[]> input_, window_;
    std::vector<std::uint8_t> head_;  // the first kHead bytes, as far as inflated
    std::uint64_t read_ = 0, produced_ = 0, windowStart_ = 0;
    std::size_t windowSize_ = 0;
    bool ended_ = false;
    std::uint32_t crcSoFar_ = 0;
    std::uint64_t checked_ = 0;  // a stored entry: how far its checksum is taken
};

}  // namespace

std::unique_ptr<BinaryFile> openZipEntry(std::shared_ptr<BinaryFile> zip, const ZipEntry& entry) {
    const std::uint64_t data = entryData(*zip, entry);
    if (entry.method == 0)
        return std::make_unique<InflatingFile>(std::move(zip), data, entry.size, entry.size, 0, entry.crc);
    return std::make_unique<InflatingFile>(std::move(zip), data, entry.compressedSize, entry.size,
                                           -MAX_WBITS, entry.crc);
}

std::unique_ptr<BinaryFile> openGzip(std::shared_ptr<BinaryFile> gz) {
    const std::uint32_t stated = gzipStated(*gz);
    const std::uint64_t length = gz->length();
    return std::make_unique<InflatingFile>(std::move(gz), 0, length, stated, MAX_WBITS + 16,
                                           std::nullopt);
}

}  // namespace tavorin::archive
