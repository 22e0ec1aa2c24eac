// What the demo readers of every family share: the file read forwards through one buffer, a
// message of plain little-endian fields, the names seen, the span of the times seen, and the info
// strings and console names of the Quake family.
#pragma once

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

// What a family's message reader tells: the players and the length where the file is whole, and
// the map where it names it inside its messages.
struct Timeline {
    std::optional<std::vector<std::string>> players;
    std::optional<double> seconds;
    std::optional<std::string> map;
};

// The little-endian 32-bit number at `at` of `b`; 0 past its end.
inline long int32At(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    const std::uint32_t v = static_cast<std::uint32_t>(b[at]) |
                            static_cast<std::uint32_t>(b[at + 1]) << 8 |
                            static_cast<std::uint32_t>(b[at + 2]) << 16 |
                            static_cast<std::uint32_t>(b[at + 3]) << 24;
    return static_cast<long>(static_cast<std::int32_t>(v));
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
