// Players and length: each format's message stream walked once, block by block, through one read
// buffer and one message buffer. Only the commands that come before the facts wanted in a message
// are understood; at any other command the rest of that message is passed over whole, so nothing
// is ever read out of a misunderstood byte.
#include "core/demo_timeline.h"

#include "core/q3_huffman.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

namespace tavorin {
namespace {

// Every message of every format fits: Quake's largest (protocol 666) is 64000 bytes.
constexpr std::size_t kMaxMessage = 65536;
constexpr std::size_t kReadBuffer = 256 * 1024;
// A bound on the names kept, so that a hostile file cannot grow the list without end.
constexpr std::size_t kMaxNames = 256;

// The file read forwards through one buffer, or in place where it is held in memory.
class Stream {
public:
    explicit Stream(BinaryFile& file)
        : file_(file), length_(file.length()), data_(file.inMemory()),
          buffer_(data_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kReadBuffer, length_))) {
        if (data_)
            have_ = static_cast<std::size_t>(length_);
        else
            data_ = buffer_.data();
    }

    std::uint64_t remaining() const { return length_ - position_; }

    bool read(std::uint8_t* to, std::size_t n) {
        if (n <= have_ - at_) [[likely]] {  // within the buffer
            std::memcpy(to, data_ + at_, n);
            at_ += n;
            position_ += n;
            return true;
        }
        return readSlow(to, n);
    }
    // The next n bytes: in place when the buffer holds them, else copied into `spare` (of at
    // least n bytes); nothing when the file ends first.
    const std::uint8_t* take(std::size_t n, std::uint8_t* spare) {
        if (n <= have_ - at_) {
            const std::uint8_t* at = data_ + at_;
            at_ += n;
            position_ += n;
            return at;
        }
        return read(spare, n) ? spare : nullptr;
    }
    bool skip(std::uint64_t n) {
        if (n > remaining()) return false;
        if (n <= have_ - at_) {
            at_ += static_cast<std::size_t>(n);
        } else {
            at_ = have_ = 0;  // in memory, the whole file is within reach: never here
        }
        position_ += n;
        return true;
    }
    bool readSlow(std::uint8_t* to, std::size_t n) {
        if (n > remaining()) return false;
        while (n > 0) {
            if (at_ == have_) {
                at_ = 0;
                have_ = file_.readInto(position_ + 1, buffer_.data(), buffer_.size());
                if (have_ == 0) return false;
            }
            const std::size_t take = std::min(n, have_ - at_);
            std::memcpy(to, data_ + at_, take);
            to += take;
            at_ += take;
            position_ += take;
            n -= take;
        }
        return true;
    }
    std::optional<std::int32_t> int32() {
        std::uint8_t b[4];
        if (!read(b, 4)) return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) |
                                         static_cast<std::uint32_t>(b[1]) << 8 |
                                         static_cast<std::uint32_t>(b[2]) << 16 |
                                         static_cast<std::uint32_t>(b[3]) << 24);
    }
    std::optional<float> float32() {
        auto v = int32();
        if (!v) return std::nullopt;
        float f;
        std::memcpy(&f, &*v, 4);
        return f;
    }

private:
    BinaryFile& file_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
    const std::uint8_t* data_;
    ScratchBytes buffer_;
    std::size_t at_ = 0, have_ = 0;
};

// A message of plain little-endian fields; a read past its end sets `bad` and yields zeros.
struct Message {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool bad = false;

    bool more() const { return !bad && at < size; }
    bool need(std::size_t n) {
        if (bad || size - at < n) bad = true;
        return !bad;
    }
    void skip(std::size_t n) {
        if (need(n)) at += n;
    }
    std::uint8_t u8() { return need(1) ? data[at++] : 0; }
    std::int32_t s16() {
        if (!need(2)) return 0;
        const auto v = static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
    std::int32_t s32() {
        if (!need(4)) return 0;
        const std::uint32_t v = static_cast<std::uint32_t>(data[at]) |
                                static_cast<std::uint32_t>(data[at + 1]) << 8 |
                                static_cast<std::uint32_t>(data[at + 2]) << 16 |
                                static_cast<std::uint32_t>(data[at + 3]) << 24;
        at += 4;
        return static_cast<std::int32_t>(v);
    }
    float f32() {
        const std::int32_t v = s32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // A NUL-ended text, in place (texts only passed over cost no copy).
    std::string_view text() {
        if (bad) return {};
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) {
            bad = true;
            return {};
        }
        const auto n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (data + at));
        const std::string_view s(reinterpret_cast<const char*>(data + at), n);
        at += n + 1;
        return s;
    }
};

// Names in the order they first appear, each once.
class Names {
public:
    void add(const std::string& name) {
        if (name.empty() || names_.size() >= kMaxNames) return;
        for (const auto& n : names_)
            if (n == name) return;
        names_.push_back(name);
    }
    std::vector<std::string> take() { return std::move(names_); }

private:
    std::vector<std::string> names_;
};

// A Quake-family name as the console prints it: the high bit (the coloured half of the font)
// dropped, control glyphs left out.
std::string consoleName(std::string_view raw) {
    std::string out;
    for (char ch : raw) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(ch) & 0x7f);
        if (c >= 32 && c < 127) out += static_cast<char>(c);
    }
    return out;
}

// The value of `key` in an info string ("\k\v\k\v"; Quake III's own leave out the first "\").
std::optional<std::string> infoValue(std::string_view info, std::string_view key) {
    std::size_t at = !info.empty() && info[0] == '\\' ? 1 : 0;
    while (at <= info.size()) {
        const std::size_t keyEnd = info.find('\\', at);
        if (keyEnd == std::string_view::npos) return std::nullopt;
        std::size_t valueEnd = info.find('\\', keyEnd + 1);
        if (valueEnd == std::string_view::npos) valueEnd = info.size();
        if (info.substr(at, keyEnd - at) == key)
            return std::string(info.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        at = valueEnd + 1;
    }
    return std::nullopt;
}

bool finite(float f) { return std::isfinite(f); }

// The span from the first to the last time seen.
struct Span {
    std::optional<double> first, last;
    void see(double t) {
        if (!first) first = t;
        last = t;
    }
    std::optional<double> length() const {
        if (!first || *last < *first) return std::nullopt;
        return *last - *first;
    }
};

// --- Quake and Hexen II: cd track line, then blocks of length, view angles and one message ------

DemoTimeline readQuake(BinaryFile& file, bool hexen) {
    Stream in(file);
    // The cd track: an optional minus and digits, then a line end.
    for (int i = 0;; ++i) {
        std::uint8_t c;
        if (i > 12 || !in.read(&c, 1)) return {};
        if (c == '\n') break;
        if (!(c == '-' || (c >= '0' && c <= '9'))) return {};
    }
    ScratchBytes buffer(kMaxMessage);
    Names names;
    Span time;
    long protocol = 15, flags = 0;
    bool ended = false;
    while (in.remaining() > 0) {
        const auto length = in.int32();
        if (!length || *length < 0 || static_cast<std::size_t>(*length) > kMaxMessage ||
            !in.skip(12))
            return {};
        const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
        if (!bytes) return {};
        Message m{bytes, static_cast<std::size_t>(*length)};
        ended = m.size > 0 && m.data[0] == 2;  // svc_disconnect: the recording was stopped
        const std::size_t angle = (flags & 4) ? 4 : (flags & 2) ? 2 : 1;
        bool go = true;
        while (go && m.more()) {
            switch (m.u8()) {
                case 1: break;                                   // nop
                case 3: m.skip(5); break;                        // updatestat
                case 4: m.skip(4); break;                        // version
                case 5: m.skip(2); break;                        // setview
                case 7: {                                        // time
                    const float t = m.f32();
                    if (!m.bad) {
                        if (!finite(t)) return {};
                        time.see(t);
                    }
                    break;
                }
                case 8: case 9: case 26: case 31: case 34: m.text(); break; // texts
                case 10: m.skip(3 * angle); break;               // setangle
                case 11:                                         // serverinfo: its protocol
                    protocol = m.s32();
                    if (!hexen && protocol == 999) flags = m.s32();
                    go = false;
                    break;
                case 12: m.skip(1); m.text(); break;             // lightstyle
                case 13: {                                       // updatename
                    m.skip(1);
                    const std::string_view name = m.text();
                    if (!m.bad) names.add(consoleName(name));
                    break;
                }
                case 14: m.skip(3); break;                       // updatefrags
                case 17: m.skip(2); break;                       // updatecolors
                case 24: case 25: m.skip(1); break;              // setpause, signonnum
                case 27: case 28: case 30: case 33: break;       // counters, intermission
                case 32: m.skip(2); break;                       // cdtrack
                default: go = false; break;                      // anything else ends the message
            }
        }
    }
    (void)protocol;
    if (!ended) return {};
    DemoTimeline out;
    out.players = names.take();
    out.seconds = time.length();
    return out;
}

// --- QuakeWorld: blocks of frame time, kind, then a user command, a message or a sequence ------

// The raw name values a QuakeWorld demo's messages have already given: a message whose every
// possible name is among them can add none, and is not parsed again (clients send their user info
// again each time a key changes, as often as every chat line).
class SeenNames {
public:
    void add(const std::string& raw) {
        if (raw_.size() < kMaxNames && std::find(raw_.begin(), raw_.end(), raw) == raw_.end())
            raw_.push_back(raw);
    }
    // Whether every value an info string in the message could give its key "name" (a value that
    // follows "name\", up to the next "\" or the string's end) was seen already.
    // A message holding more of them than a server sends at once is left to the parse, so that
    // a crafted one costs no more than its parse.
    bool allSeen(std::string_view message) const {
        constexpr std::string_view kKey = "name\\";
        constexpr int kMaxLooked = 64;
        int looked = 0;
        for (std::size_t at = message.find(kKey); at != std::string_view::npos;
             at = message.find(kKey, at + 1)) {
            if (++looked > kMaxLooked) return false;
            const std::size_t from = at + kKey.size();
            std::size_t end = from;
            while (end < message.size() && message[end] != '\\' && message[end] != '\0') ++end;
            if (end == message.size()) return false;  // cut short: left to the parse
            const std::string_view value = message.substr(from, end - from);
            if (std::find(raw_.begin(), raw_.end(), value) == raw_.end()) return false;
        }
        return true;
    }

private:
    std::vector<std::string> raw_;
};

void quakeWorldMessage(Message& m, std::array<std::string, 32>& slots, Names& names,
                       SeenNames& seen) {
    while (m.more()) {
        switch (m.u8()) {
            case 1: case 27: case 28: case 33: case 34: case 35: break;
            case 3: m.skip(2); break;                             // updatestat
            case 8: m.skip(1); m.text(); break;                   // print
            case 9: case 26: case 31: m.text(); break;            // texts
            case 10: m.skip(3); break;                            // setangle
            case 12: m.skip(1); m.text(); break;                  // lightstyle
            case 14: m.skip(3); break;                            // updatefrags
            case 16: m.skip(2); break;                            // stopsound
            case 19: m.skip(8); break;                            // damage
            case 20: m.skip(13); break;                           // spawnstatic
            case 22: m.skip(15); break;                           // spawnbaseline
            case 24: case 32: case 44: m.skip(1); break;          // setpause, cdtrack, choke
            case 29: m.skip(9); break;                            // spawnstaticsound
            case 30: m.skip(9); break;                            // intermission
            case 36: m.skip(3); break;                            // updateping
            case 37: m.skip(5); break;                            // updateentertime
            case 38: m.skip(5); break;                            // updatestatlong
            case 39: m.skip(2); break;                            // muzzleflash
            case 40: {                                            // updateuserinfo
                const std::uint8_t slot = m.u8();
                m.skip(4);
                const std::string_view info = m.text();
                if (m.bad || slot >= slots.size()) return;
                const std::string raw = infoValue(info, "name").value_or("");
                slots[slot] = consoleName(raw);
                names.add(slots[slot]);
                seen.add(raw);
                break;
            }
            case 45: case 46:                                     // modellist, soundlist
                m.skip(1);
                while (m.more() && !m.text().empty()) {}
                m.skip(1);
                break;
            case 49: case 50: m.skip(4); break;                   // maxspeed, entgravity
            case 51: m.skip(1); m.text(); m.text(); break;        // setinfo
            case 52: m.text(); m.text(); break;                   // serverinfo
            case 53: m.skip(2); break;                            // updatepl
            case 6: {                                             // sound
                const auto channel = static_cast<std::uint16_t>(m.s16());
                m.skip((channel & 0x8000 ? 1 : 0) + (channel & 0x4000 ? 1 : 0) + 1 + 6);
                break;
            }
            case 23: {                                            // temp_entity
                const std::uint8_t kind = m.u8();
                m.skip(kind == 5 || kind == 6 || kind == 9 ? 14 : kind == 2 || kind == 12 ? 7 : 6);
                break;
            }
            case 42: {                                            // playerinfo
                m.skip(1);
                const auto flags = static_cast<std::uint16_t>(m.s16());
                m.skip(7);
                if (flags & 1) m.skip(1);
                if (flags & 2) {  // the player's command, delta-coded against nothing
                    const std::uint8_t bits = m.u8();
                    for (int i = 0; i < 6; ++i)
                        if (bits & (1 << i)) m.skip(2);
                    m.skip((bits & 64 ? 1 : 0) + (bits & 128 ? 1 : 0) + 1);
                }
                for (int i = 2; i <= 4; ++i)
                    if (flags & (1 << i)) m.skip(2);
                for (int i = 5; i <= 8; ++i)
                    if (flags & (1 << i)) m.skip(1);
                break;
            }
            case 43: m.skip(6 * std::size_t{m.u8()}); break;      // nails
            case 47: case 48: {                                   // packet entities
                if (m.data[m.at - 1] == 48) m.skip(1);
                while (m.more()) {
                    const auto word = static_cast<std::uint16_t>(m.s16());
                    if (word == 0) break;
                    std::uint32_t bits = word & ~511u;  // the low bits number the entity
                    if (bits & 0x8000) bits |= m.u8();
                    // model, frame, colormap, skin, effects; origins and angles
                    for (std::uint32_t b : {4u, 1u << 13, 8u, 16u, 32u, 1u, 1u << 12, 2u})
                        if (bits & b) m.skip(1);
                    for (std::uint32_t b : {1u << 9, 1u << 10, 1u << 11})
                        if (bits & b) m.skip(2);
                }
                break;
            }
            default: return;
        }
    }
}

DemoTimeline readQuakeWorld(BinaryFile& file) {
    Stream in(file);
    ScratchBytes buffer(kMaxMessage);
    std::array<std::string, 32> slots;
    Names names;
    SeenNames seen;
    Span time;
    bool ended = false;
    while (in.remaining() > 0) {
        const auto t = in.float32();
        std::uint8_t kind;
        if (!t || !finite(*t) || !in.read(&kind, 1)) return {};
        time.see(*t);
        ended = false;
        if (kind == 0) {         // the user's command and view angles
            if (!in.skip(36)) return {};
        } else if (kind == 2) {  // the sequence numbers
            if (!in.skip(8)) return {};
        } else if (kind == 1) {
            const auto length = in.int32();
            if (!length || *length < 4 || static_cast<std::size_t>(*length) > kMaxMessage)
                return {};
            const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
            if (!bytes) return {};
            Message m{bytes, static_cast<std::size_t>(*length)};
            if (m.s32() == -1) {
                ended = m.u8() == 2;  // out of band: the disconnect that ends a recording
            } else if (const std::string_view text(reinterpret_cast<const char*>(m.data), m.size);
                       text.find("\\name\\") != std::string_view::npos && !seen.allSeen(text)) {
                // Only a message holding a user info's name key can name a player.
                m.skip(4);
                quakeWorldMessage(m, slots, names, seen);
            }
        } else {
            return {};
        }
    }
    if (!ended) return {};
    DemoTimeline out;
    out.players = names.take();
    out.seconds = time.length();
    return out;
}

// --- Quake II: blocks of length and message, ten server frames a second, -1 at the end ---------

DemoTimeline readQuake2(BinaryFile& file) {
    constexpr int kPlayerSkins = 1312;  // the player configuration strings, "name\model/skin"
    Stream in(file);
    ScratchBytes buffer(kMaxMessage);
    Names names;
    std::optional<std::int32_t> first, last;
    long protocol = 0;
    bool ended = false;
    while (in.remaining() > 0) {
        const auto length = in.int32();
        if (!length) return {};
        if (*length == -1) {
            ended = true;
            break;
        }
        if (*length < 0 || static_cast<std::size_t>(*length) > kMaxMessage) return {};
        const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
        if (!bytes) return {};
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
                case 12:                                          // serverdata
                    protocol = m.s32();
                    m.skip(5);
                    m.text();
                    m.skip(2);
                    m.text();
                    break;
                case 13: {                                        // configstring
                    const std::int32_t index = m.s16();
                    const std::string_view value = m.text();
                    if (!m.bad && index >= kPlayerSkins && index < kPlayerSkins + 256)
                        names.add(consoleName(value.substr(0, value.find('\\'))));
                    break;
                }
                case 20: {                                        // frame
                    const std::int32_t frame = m.s32();
                    if (!m.bad) {
                        if (!first) first = frame;
                        last = frame;
                    }
                    go = false;
                    break;
                }
                default: go = false; break;
            }
        }
    }
    // The frame and configuration-string layout read above is the original game's (34).
    if (!ended || protocol != 34) return {};
    DemoTimeline out;
    out.players = names.take();
    if (first && *last >= *first) out.seconds = (*last - *first) / 10.0;
    return out;
}

// --- Quake III: sequence, length, then a Huffman-coded message; two -1 at the end ---------------

class HuffmanMessage {
public:
    HuffmanMessage(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool bad() const { return bad_; }
    int u8() {
        if (bad_) return 0;
        unsigned next = 0;
        for (unsigned i = 0; i < q3::kMaxCodeBits; ++i) {
            const std::size_t b = bit_ + i;
            if (b / 8 < size_) next |= ((data_[b / 8] >> (b % 8)) & 1u) << i;
        }
        unsigned bits = 0;
        const int symbol = q3::decodeSymbol(next, bits);
        if (symbol < 0 || bit_ + bits > size_ * 8) {
            bad_ = true;
            return 0;
        }
        bit_ += bits;
        return symbol;
    }
    std::int32_t s16() {
        const int lo = u8();
        return static_cast<std::int16_t>(lo | u8() << 8);
    }
    std::int32_t s32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    std::string str() {
        std::string s;
        for (int c = u8(); !bad_ && c != 0; c = u8()) s += static_cast<char>(c);
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
    bool bad_ = false;
};

// A Quake III name as the scoreboard shows it: colour codes (^ and a letter or digit) dropped.
std::string plainQ3Name(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c == '^' && i + 1 < raw.size() && std::isalnum(static_cast<unsigned char>(raw[i + 1]))) {
            ++i;
            continue;
        }
        if (c >= 32 && c < 127) out += static_cast<char>(c);
    }
    return out;
}

// A map name as the other formats give it: a plain file name, never a path.
bool plainMapName(std::string_view name) {
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return c > 32 && c < 127 && c != '/' && c != '\\' && c != '"';
           });
}

DemoTimeline readQuake3(BinaryFile& file) {
    Stream in(file);
    ScratchBytes buffer(kMaxMessage);
    Names names;
    Span time;
    int players = -1;  // the first player configuration string, once the protocol is known
    bool ended = false;
    std::optional<std::string> map;
    // A file that breaks tells no players nor length, but a map read whole stays told.
    const auto broken = [&] {
        DemoTimeline out;
        out.map = map;
        return out;
    };
    const auto playerString = [&](int index, const std::string& value) {
        if (players >= 0 && index >= players && index < players + 64)
            names.add(plainQ3Name(infoValue(value, "n").value_or("")));
    };
    while (in.remaining() > 0) {
        const auto sequence = in.int32();
        const auto length = in.int32();
        if (!sequence || !length) return broken();
        if (*length == -1) {
            ended = true;
            break;
        }
        if (*length < 0 || static_cast<std::size_t>(*length) > kMaxMessage) return broken();
        const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
        if (!bytes) return broken();
        HuffmanMessage m(bytes, static_cast<std::size_t>(*length));
        m.s32();  // the reliable acknowledge
        bool go = true;
        while (go && !m.bad()) {
            switch (m.u8()) {
                case 1: break;  // nop
                case 2: {       // gamestate: configuration strings, then baselines
                    m.s32();
                    for (bool strings = true; strings && !m.bad();) {
                        if (m.u8() != 3) break;
                        const int index = m.s16();
                        const std::string value = m.str();
                        if (m.bad()) break;
                        if (index == 0) {
                            // The server info names the protocol, and so the string layout.
                            const std::string p = infoValue(value, "protocol").value_or("");
                            if (p == "66" || p == "67" || p == "68" || p == "71") players = 544;
                            else if (p == "73" || p == "90" || p == "91") players = 529;
                            if (auto name = infoValue(value, "mapname"); name && plainMapName(*name))
                                map = *name;
                        }
                        playerString(index, value);
                    }
                    go = false;
                    break;
                }
                case 5: {  // server command: "cs <index> \"<string>\"" replaces a string
                    m.s32();
                    const std::string command = m.str();
                    if (m.bad()) break;
                    if (command.compare(0, 3, "cs ") == 0) {
                        const std::size_t open = command.find('"'), close = command.rfind('"');
                        if (open != std::string::npos && close > open)
                            playerString(std::atoi(command.c_str() + 3),
                                         command.substr(open + 1, close - open - 1));
                    }
                    break;
                }
                case 7: {  // snapshot: the server time comes first
                    const std::int32_t t = m.s32();
                    if (!m.bad()) time.see(t / 1000.0);
                    go = false;
                    break;
                }
                default: go = false; break;
            }
        }
    }
    if (!ended) return broken();
    DemoTimeline out = broken();
    if (players >= 0) out.players = names.take();
    out.seconds = time.length();
    return out;
}

// --- Half-Life: the directory at the end gives each segment's time -----------------------------

DemoTimeline readHalfLife(BinaryFile& file) {
    constexpr std::size_t kHeader = 544, kEntry = 92;
    const std::uint64_t length = file.length();
    const auto header = file.read(1, kHeader);
    if (header.size() < kHeader || std::memcmp(header.data(), "HLDEMO", 6) != 0) return {};
    Message h{header.data(), header.size(), 540};
    const auto directory = static_cast<std::uint32_t>(h.s32());
    if (directory < kHeader || directory + std::uint64_t{4} > length) return {};
    const auto countBytes = file.read(directory + 1, 4);
    Message c{countBytes.data(), countBytes.size()};
    const std::int32_t count = c.s32();
    if (c.bad || count < 1 || count > 1024 ||
        directory + 4 + std::uint64_t(count) * kEntry != length)
        return {};
    double total = 0;
    std::array<std::uint8_t, kEntry> entry;
    for (std::int32_t i = 0; i < count; ++i) {
        if (file.readInto(directory + 4 + std::uint64_t(i) * kEntry + 1, entry.data(), kEntry) !=
            kEntry)
            return {};
        Message e{entry.data(), kEntry, 76};
        const float t = e.f32();
        e.skip(4);  // frames
        const std::int32_t offset = e.s32(), size = e.s32();
        if (!finite(t) || t < 0 || offset < static_cast<std::int32_t>(kHeader) || size < 0 ||
            std::uint64_t(offset) + std::uint64_t(size) > directory)
            return {};
        total += t;
    }
    DemoTimeline out;
    out.seconds = total;  // the names sit in delta-coded messages, which are not read
    return out;
}

}  // namespace

DemoTimeline ReadDemoTimeline(BinaryFile& demo, const std::string& type) {
    if (type == "Q1" || type == "H2") return readQuake(demo, type == "H2");
    if (type == "QW") return readQuakeWorld(demo);
    if (type == "Q2") return readQuake2(demo);
    if (type == "Q3") return readQuake3(demo);
    if (type == "HL") return readHalfLife(demo);
    // HexenWorld, Sin, Kingpin, Heretic II and cinematics: layouts not read here.
    return {};
}

std::string FormatDemoLength(const std::optional<double>& seconds) {
    if (!seconds) return "cannot tell";
    const auto whole = static_cast<long long>(*seconds);
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
    return text;
}

std::string FormatDemoPlayers(const std::optional<std::vector<std::string>>& players) {
    if (!players) return "cannot tell";
    if (players->empty()) return "none";
    std::string out;
    for (const auto& p : *players) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace tavorin
