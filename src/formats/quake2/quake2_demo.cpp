// The Quake II family's demo: the game-folder probe, the Quake II patch streamed in fixed-size
// chunks, and the facts (server data, map, players, length).
#include "formats/quake2/quake2_demo.h"

#include "core/folder_name.h"
#include "formats/reading.h"
#include "platform/memory_file.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace tavorin {
namespace {

// The first block: its length, then the server data (code 12, protocol, server count, attract
// loop, game folder, player number, level name).
constexpr std::size_t kServerDataOffset = 5;
constexpr std::size_t kGameDirOffset = kServerDataOffset + 4 + 4 + 1;
constexpr std::size_t kGameDirProbe = 9;
constexpr std::uint64_t kProtocolOffset = kServerDataOffset;
constexpr std::uint8_t kProtocol = 34;
constexpr std::uint64_t kSearchFrom = 7;  // the first offset the config string search looks at
// The zero ending the text before it, the config-string command and index 30 (maximum clients).
constexpr std::array<std::uint8_t, 4> kMaxClients{0x00, 0x0D, 0x1E, 0x00};
// A length field starting after the first one but before this offset overlaps the first block's
// header (its length, command and protocol byte): lowering it would change the protocol byte.
constexpr std::uint64_t kHeaderEnd = kProtocolOffset + 1;
constexpr std::uint32_t kEndMarker = 0xFFFFFFFFu;

// The first maximum-clients config string at offset 7 or later, found chunk by chunk whatever
// the chunk edges: a pattern begun at the end of one chunk is finished in the next ones.
class ConfigStringSearch {
public:
    // Looks at the stream's bytes [offset, offset + n); returns the offset of the value (the byte
    // after the pattern) once the pattern is whole.
    std::optional<std::uint64_t> next(const std::uint8_t* bytes, std::size_t n,
                                      std::uint64_t offset) {
        if (partial_ > 0) {
            const std::size_t need = kMaxClients.size() - partial_;
            const std::size_t have = std::min(need, n);
            if (std::equal(bytes, bytes + have, kMaxClients.begin() + partial_)) {
                if (have == need) return offset + need;
                partial_ += have;
                return std::nullopt;
            }
            partial_ = 0;  // no proper end of a pattern prefix begins the pattern again
        }
        const std::size_t first =
            offset >= kSearchFrom ? 0 : static_cast<std::size_t>(kSearchFrom - offset);
        if (first >= n) return std::nullopt;
        // The pattern's rarest byte, 0x1E, found with memchr; the others checked around it.
        for (std::size_t i = first + 2; i < n;) {
            const void* hit = std::memchr(bytes + i, kMaxClients[2], n - i);
            if (!hit) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
            if (bytes[i - 2] == kMaxClients[0] && bytes[i - 1] == kMaxClients[1]) {
                if (i + 1 == n) {
                    partial_ = 3;
                    return std::nullopt;
                }
                if (bytes[i + 1] == kMaxClients[3]) return offset + i + 2;
            }
            ++i;
        }
        if (n - first >= 2 && bytes[n - 2] == kMaxClients[0] && bytes[n - 1] == kMaxClients[1])
            partial_ = 2;
        else if (bytes[n - 1] == kMaxClients[0])
            partial_ = 1;
        return std::nullopt;
    }

private:
    std::size_t partial_ = 0;  // pattern bytes matched at the end of the bytes seen so far
};

// The walk over the block length fields from the demo's start, fed the bytes as they pass (as
// patched so far), up to the end marker.
class BlockWalk {
public:
    // Reads the length fields that lie in the stream's bytes [offset, offset + n); the walk must
    // have been fed every byte before offset.
    void feed(const std::uint8_t* bytes, std::size_t n, std::uint64_t offset) {
        while (on_) {
            const std::uint64_t at = next_ + got_;
            if (at >= offset + n) return;
            const auto i = static_cast<std::size_t>(at - offset);
            const std::size_t take = std::min<std::size_t>(4 - got_, n - i);
            std::copy_n(bytes + i, take, field_.begin() + static_cast<std::ptrdiff_t>(got_));
            got_ += take;
            if (got_ < 4) return;
            got_ = 0;
            const std::uint32_t length = formats::le32(field_.data());
            if (length == kEndMarker) {
                on_ = false;
                return;
            }
            block_ = Block{next_, length};
            next_ += 4 + static_cast<std::uint64_t>(length);
        }
    }

    struct Block {
        std::uint64_t at;  // offset of its length field
        std::uint32_t length;
    };
    // The block whose data holds the byte at `offset`, once every field before it has been read.
    std::optional<Block> holding(std::uint64_t offset) const {
        if (on_ && block_ && offset >= block_->at + 4 && offset < next_) return block_;
        return std::nullopt;
    }

    void stop() { on_ = false; }

private:
    bool on_ = true;
    std::uint64_t next_ = 0;  // where the next length field begins
    std::array<std::uint8_t, 4> field_{};
    std::size_t got_ = 0;  // bytes of that field read so far
    std::optional<Block> block_;
};

using namespace formats;

struct ServerData {
    long protocol = 0;
    std::string_view gameDir, level;
};

// The server data after its code; a field the message cuts short is left empty.
ServerData readServerData(Message& m) {
    ServerData d;
    d.protocol = m.s32();
    m.skip(4 + 1);  // server count, attract loop
    d.gameDir = m.text();
    m.skip(2);  // player number
    d.level = m.text();
    return d;
}

// Blocks of length and message, ten server frames a second, -1 at the end.
Timeline readQuake2(BinaryFile& file) {
    constexpr int kPlayerSkins = 1312;  // the player configuration strings, "name\model/skin"
    Stream in(file);
    ScratchBytes buffer(kMaxMessage);
    constexpr int kWorldModel = 33;     // the first model's string, "maps/<name>.bsp"
    Names names;
    MapSpans spans;
    long protocol = 0;
    bool ended = false;
    while (in.remaining() > 0) {
        const auto length = in.int32();
        if (!length) break;
        if (*length == -1) {
            ended = true;
            break;
        }
        if (*length < 0 || static_cast<std::size_t>(*length) > kMaxMessage) break;
        const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
        if (!bytes) break;
        Message m{bytes, static_cast<std::size_t>(*length)};
        bool go = true;
        while (go && m.more()) {
            switch (m.u8()) {
                case 1: case 2: m.skip(3); break;                 // muzzle flashes
                case 4: case 11: case 15: m.text(); break;        // layout, stufftext, centerprint
                case 5: m.skip(2 * 256); break;                   // inventory
                case 6: break;                                    // nop
                case 9: {                                         // sound
                    const std::uint8_t f = m.u8();
                    m.skip(1 + (f & 1 ? 1 : 0) + (f & 2 ? 1 : 0) + (f & 16 ? 1 : 0) +
                           (f & 8 ? 2 : 0) + (f & 4 ? 6 : 0));
                    break;
                }
                case 10: m.skip(1); m.text(); break;              // print
                case 12:                                          // serverdata: a map begins
                    protocol = readServerData(m).protocol;
                    spans.begin();
                    break;
                case 13: {                                        // configstring
                    const std::int32_t index = m.s16();
                    const std::string_view value = m.text();
                    if (m.bad) break;
                    if (index >= kPlayerSkins && index < kPlayerSkins + 256)
                        names.add(consoleName(value.substr(0, value.find('\\'))));
                    else if (index == kWorldModel)
                        spans.name(mapOfWorldModel(value));
                    break;
                }
                case 20: {                                        // frame
                    const std::int32_t frame = m.s32();
                    if (!m.bad) spans.see(frame / 10.0);
                    go = false;
                    break;
                }
                default: go = false; break;
            }
        }
    }
    // The frame and configuration-string layout read above is the original game's (34).
    if (protocol != 34) return {};
    return ended ? whole(names, spans) : cutShort(spans);
}

}  // namespace

std::string ServerGameDirOf(const std::vector<std::uint8_t>& probe) {
    if (probe.empty() || probe[0] == 0) return {};
    const std::size_t reach = std::min(probe.size(), kGameDirProbe);
    for (std::size_t i = 1; i < reach; ++i) {
        if (probe[i] == 0) {
            std::string name(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(i));
            return IsPlainFolderName(name) ? name : std::string();
        }
    }
    return {};
}

std::string ReadServerGameDir(BinaryFile& demo) {
    return ServerGameDirOf(demo.read(kGameDirOffset + 1, kGameDirProbe));
}

std::string ReadServerGameDir(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ReadServerGameDir(*file);
}

void CopyPatchedQuake2(BinaryFile& from, BinaryFile& to, std::size_t chunk) {
    const bool inPlace = &from == &to;
    const std::uint64_t length = from.length();
    ScratchBytes buffer(
        static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(chunk, length))));

    ConfigStringSearch search;
    BlockWalk walk;
    // Offsets of the maximum clients value, once found, and of the character dropped from it.
    constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::uint64_t value = kNone;
    std::uint64_t drop = kNone;
    bool decided = false;                // whether a character is dropped is known
    bool dropped = false;                // the output runs one byte behind the input
    std::uint8_t last = 0;               // the input's last byte, which the output keeps

    // The value sits in the first few kilobytes: small reads first, growing to the chunk, so
    // that what follows it goes to the layer's copy unread (a look at a demo reads it no further).
    std::size_t want = std::min<std::size_t>(buffer.size(), 16 * 1024);
    std::uint64_t offset = 0;
    while (offset < length) {
        const std::size_t n = from.readInto(
            offset + 1, buffer.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(want, length - offset)));
        want = std::min(buffer.size(), want * 2);
        if (n == 0) break;  // the file ended early
        std::uint8_t* const bytes = buffer.data();
        const std::uint64_t end = offset + n;
        last = bytes[n - 1];
        bool changed = false;
        auto set = [&](std::uint64_t at, std::uint8_t byte) {
            std::uint8_t& b = bytes[at - offset];
            if (b != byte) changed = true;
            b = byte;
        };

        if (value == kNone) value = search.next(bytes, n, offset).value_or(kNone);
        if (kProtocolOffset >= offset && kProtocolOffset < end) set(kProtocolOffset, kProtocol);
        if (value != kNone && !decided && value + 1 >= offset && value + 1 <= end) {
            // The value's first character, and the next one: a second character or the end.
            if (value >= offset) set(value, '1');
            if (value + 1 < end) {
                decided = true;
                if (bytes[value + 1 - offset] != 0) drop = value + 1;
            }
        }
        if (!decided || drop != kNone) {
            const std::uint64_t upTo = std::min(end, drop);
            if (upTo > offset) walk.feed(bytes, static_cast<std::size_t>(upTo - offset), offset);
        }

        std::size_t out = n;
        std::array<std::uint8_t, 4> written{};  // bytes of a lowered length written before
        std::size_t writtenCount = 0;
        std::uint64_t writtenAt = 0;
        if (drop < end) {
            const auto holder = walk.holding(drop);
            walk.stop();
            const auto i = static_cast<std::size_t>(drop - offset);
            std::memmove(bytes + i, bytes + i + 1, n - i - 1);
            out = n - 1;
            changed = true;
            if (holder && (holder->at == 0 || holder->at >= kHeaderEnd)) {
                const std::uint32_t lowered = holder->length - 1;
                for (std::uint64_t k = 0; k < 4; ++k) {
                    const auto byte = static_cast<std::uint8_t>(lowered >> (8 * k));
                    if (holder->at + k >= offset) {
                        bytes[holder->at + k - offset] = byte;
                    } else {
                        if (writtenCount == 0) writtenAt = holder->at + k;
                        written[writtenCount++] = byte;
                    }
                }
            }
            drop = kNone;
        }

        if (changed || dropped || !inPlace) to.write(offset + 1 - (dropped ? 1 : 0), bytes, out);
        if (writtenCount > 0) to.write(writtenAt + 1, written.data(), writtenCount);
        if (out < n) dropped = true;
        offset = end;
        if (decided && drop == kNone && !dropped && inPlace && offset > kProtocolOffset) break;
        if (decided && drop == kNone && !inPlace && offset > kProtocolOffset) {
            // Nothing further changes: the rest is the source's, one byte earlier where a
            // character was dropped, copied by the layer.
            const std::uint64_t copied =
                to.copyFrom(from, offset + 1, offset + 1 - (dropped ? 1 : 0), length - offset);
            if (dropped && copied > 0) {
                const auto final = from.read(offset + copied, 1);
                if (!final.empty()) last = final[0];
            }
            offset += copied;
            break;
        }
    }
    // The length stays: the last byte keeps its old value.
    if (dropped) to.write(offset, &last, 1);
}

void PatchQuake2Bytes(std::vector<std::uint8_t>& demo) {
    BytesFile file(demo);  // the streamed patch, over bytes
    CopyPatchedQuake2(file, file);
}

DemoFacts ReadQuake2Facts(BinaryFile& demo, bool quake2) {
    DemoFacts facts;
    std::vector<std::uint8_t> copied;
    const std::span<const std::uint8_t> head = headOf(demo, copied);
    ServerData d;
    if (head.size() > kServerDataOffset) {
        Message m{head.data() + kServerDataOffset, head.size() - kServerDataOffset};
        d = readServerData(m);
    }
    facts.protocol = d.protocol;
    // Texts read whole (a view into the message; none where it was cut short) and printable.
    const auto printable = [](std::string_view text) {
        return text.data() && text.size() <= 63 && std::all_of(text.begin(), text.end(), [](char c) {
                   return c >= 32 && c <= 126;
               });
    };
    if (printable(d.gameDir)) {
        facts.folder = std::string(d.gameDir);
        if (printable(d.level)) facts.title = std::string(d.level);
    }
    // Sin's, Kingpin's and Heretic II's messages are not read.
    tell(facts, quake2 ? readQuake2(demo) : Timeline{}, &demo);
    return facts;
}

}  // namespace tavorin
