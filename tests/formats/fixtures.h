// Small demos written from the formats in the tests: little-endian fields, texts, and Quake III's
// Huffman coding (the code of each byte found from the decoder itself).
#pragma once

#include "core/byte_scan.h"
#include "formats/demo_facts.h"
#include "formats/quake3/huffman.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tavorin::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes put one after another: numbers little-endian, texts with their zero.
struct Put {
    Bytes b;
    Put& u8(std::uint8_t v) { b.push_back(v); return *this; }
    Put& s16(std::int32_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    Put& s32(std::int64_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Put& f32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return s32(v);
    }
    Put& raw(std::string_view text) { b.insert(b.end(), text.begin(), text.end()); return *this; }
    Put& text(std::string_view t) { return raw(t).u8(0); }
    Put& bytes(const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
};

// Quake III's Huffman code of `plain`, as the engine writes a message.
inline Bytes huffman(const Bytes& plain) {
    static const auto codes = [] {
        std::vector<std::pair<unsigned, unsigned>> c(256, {0, 0});  // bits, count
        for (unsigned next = 0; next < (1u << quake3::kMaxCodeBits); ++next) {
            unsigned bits = 0;
            const int symbol = quake3::decodeSymbol(next, bits);
            if (symbol >= 0) c[static_cast<std::size_t>(symbol)] = {next & ((1u << bits) - 1), bits};
        }
        return c;
    }();
    Bytes out;
    std::size_t bit = 0;
    for (std::uint8_t byte : plain) {
        const auto [code, count] = codes[byte];
        for (unsigned i = 0; i < count; ++i, ++bit) {
            if (bit / 8 == out.size()) out.push_back(0);
            if (code >> i & 1) out[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
        }
    }
    return out;
}

inline DemoFacts factsOf(const Bytes& demo, const char* type) {
    ByteView view(demo);
    return ReadDemoFacts(view, type);
}

}  // namespace tavorin::test
