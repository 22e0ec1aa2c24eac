// What the demo readers of every family share: the file read forwards through one buffer, a
// message of plain little-endian fields, the names seen, the span of the times seen, and the info
// strings and console names of the Quake family.
#pragma once

#include "formats/demo_facts.h"
#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::formats {

// Every message of every format fits: Quake's largest (protocol 666) is 64000 bytes.
constexpr std::size_t kMaxMessage = 65536;
constexpr std::size_t kReadBuffer = 256 * 1024;
// A bound on the names kept, so that a hostile file cannot grow the list without end.
constexpr std::size_t kMaxNames = 256;

// The little-endian 32-bit number at `b`, as every format lays its fields out.
inline std::uint32_t le32(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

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
        return static_cast<std::int32_t>(le32(b));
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
        const std::uint32_t v = le32(data + at);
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

// Names in the order they first appear, each once; a name seen playing at any time is a player's,
// one only ever seen watching a spectator's.
class Names {
public:
    void add(const std::string& name, bool spectator = false) {
        if (name.empty()) return;
        for (auto& n : names_) {
            if (n.name == name) {
                n.played = n.played || !spectator;
                return;
            }
        }
        if (names_.size() < kMaxNames) names_.push_back({name, !spectator});
    }
    std::vector<std::string> players() const { return those(true); }
    std::vector<std::string> spectators() const { return those(false); }

private:
    struct Name {
        std::string name;
        bool played;
    };
    std::vector<std::string> those(bool played) const {
        std::vector<std::string> out;
        for (const Name& n : names_)
            if (n.played == played) out.push_back(n.name);
        return out;
    }
    std::vector<Name> names_;
};

// A Quake-family name as the console prints it: the high bit (the coloured half of the font)
// dropped, control glyphs left out.
inline std::string consoleName(std::string_view raw) {
    std::string out;
    for (char ch : raw) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(ch) & 0x7f);
        if (c >= 32 && c < 127) out += static_cast<char>(c);
    }
    return out;
}

// The value of `key` in an info string ("\k\v\k\v"; Quake III's own leave out the first "\").
inline std::optional<std::string> infoValue(std::string_view info, std::string_view key) {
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

inline bool finite(float f) { return std::isfinite(f); }

// A character of a map name: printable, no space, no separator, no quote.
inline bool mapNameChar(char c) { return c > 32 && c < 127 && c != '/' && c != '\\' && c != '"'; }

// A map name as the engines give it: a plain file name, never a path.
inline bool plainMapName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), mapNameChar);
}

// The map a world model names ("maps/<name>.bsp"), or empty.
inline std::string_view mapOfWorldModel(std::string_view model) {
    constexpr std::string_view kMaps = "maps/", kBsp = ".bsp";
    if (model.size() <= kMaps.size() + kBsp.size() || model.substr(0, kMaps.size()) != kMaps ||
        model.substr(model.size() - kBsp.size()) != kBsp)
        return {};
    const std::string_view name = model.substr(kMaps.size(), model.size() - kMaps.size() - kBsp.size());
    return plainMapName(name) ? name : std::string_view();
}

// The maps a demo plays, in order, and its length: the sum of each map's span from its first to
// its last time, as the engines restart their clocks at each map (Quake's server at 1.0, Quake
// II's frame number at 0, a new game state in Quake III).
class MapSpans {
public:
    // A map begins (its server info or game state) and the clock starts again; times seen before
    // the first map belong to it.
    void begin() {
        if (first_) {
            if (last_ < *first_) backwards_ = true;
            total_ += last_ - *first_;
        }
        first_.reset();
        nextMap();
    }
    // A map begins on a clock that runs on (QuakeWorld's demo clock is the client's own).
    void nextMap() {
        named_ = false;
        begun_ = true;
    }
    // Names the map begun last, where it is not named yet; the same map again in a row (a restart)
    // is one map.
    void name(std::string_view map) {
        if (named_ || map.empty() || !begun_) return;
        named_ = true;
        if ((maps_.empty() || maps_.back() != map) && maps_.size() < kMaxNames)
            maps_.emplace_back(map);
    }
    void see(double t) {
        if (!first_) first_ = t;
        last_ = t;
        seen_ = true;
    }
    // Nothing when no time was seen, or the last one of a map came before its first.
    std::optional<double> length() const {
        if (!seen_ || backwards_ || (first_ && last_ < *first_)) return std::nullopt;
        return total_ + (first_ ? last_ - *first_ : 0);
    }
    const std::vector<std::string>& maps() const { return maps_; }

private:
    std::optional<double> first_;
    double last_ = 0, total_ = 0;
    bool backwards_ = false, named_ = false, begun_ = false, seen_ = false;
    std::vector<std::string> maps_;
};

// What a family's message reader tells: the players and the length where the file is whole, and
// the maps it names inside its messages, in order, as far as they read whole.
struct Timeline {
    std::optional<std::vector<std::string>> players, spectators;
    std::optional<double> seconds;
    std::vector<std::string> maps;
};

// What a reader tells where the file breaks, or lacks the end its engine writes: the maps named
// so far, neither players nor length.
inline Timeline cutShort(const MapSpans& spans) {
    Timeline t;
    t.maps = spans.maps();
    return t;
}

// What a reader tells of a whole file.
inline Timeline whole(const Names& names, const MapSpans& spans) {
    Timeline t = cutShort(spans);
    t.players = names.players();
    t.spectators = names.spectators();
    t.seconds = spans.length();
    return t;
}

// Takes the reader's players, length and maps into the facts; the map is the first the messages
// name, else the first "maps/<name>.bsp" in `scanned` where the format names it in plain bytes.
void tell(DemoFacts& facts, Timeline&& timeline, BinaryFile* scanned);

// The little-endian 32-bit number at `at` of `b`; 0 past its end.
inline long int32At(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<long>(static_cast<std::int32_t>(le32(b.data() + at)));
}

// The zero-terminated printable text at `at` (at most `limit` characters), or nothing.
std::optional<std::string> textAt(std::span<const std::uint8_t> b, std::size_t at,
                                  std::size_t limit);

// Server data and the model list come first: the facts read from a demo's head are within this
// reach, and scans for them go on in blocks of this size.
inline constexpr std::size_t kHead = 64 * 1024;

// The demo's first kHead bytes: in place where it is held in memory, else copied into `copied`.
std::span<const std::uint8_t> headOf(BinaryFile& demo, std::vector<std::uint8_t>& copied);

// The first "maps/<name>.bsp" in the file: name of 1 to 56 characters without a separator.
std::string FindMapName(BinaryFile& demo);

}  // namespace tavorin::formats
