// Small demos written from the formats in the tests: little-endian fields, texts, and Quake III's
// Huffman coding (the code of each byte found from the decoder itself).
#pragma once

#include "core/byte_scan.h"
#include "formats/demo_facts.h"
#include "formats/quake3/huffman.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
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

// A Quake or Hexen II demo: the cd track, then blocks of length, view angles and a message.
inline Bytes quakeDemo(std::initializer_list<Bytes> messages) {
    Put p;
    p.raw("-1\n");
    for (const Bytes& m : messages) p.s32(static_cast<std::int64_t>(m.size())).f32(0).f32(0).f32(0).bytes(m);
    return p.b;
}

// A QuakeWorld demo: blocks of time, kind 1 and a message (sequence numbers, then the commands
// given), ended by the out-of-band disconnect a client writes when it stops recording.
inline Bytes quakeWorldDemo(std::initializer_list<std::pair<float, Bytes>> messages) {
    Put p;
    std::int32_t sequence = 0;
    float last = 0;
    for (const auto& [time, commands] : messages) {
        p.f32(time).u8(1).s32(static_cast<std::int64_t>(commands.size()) + 8);
        ++sequence;
        p.s32(sequence).s32(sequence).bytes(commands);
        last = time;
    }
    return p.f32(last).u8(1).s32(5).s32(-1).u8(2).b;
}

// QuakeWorld's server data: extension headers (four letters and flags), then protocol 28.
inline Bytes quakeWorldServerData(const std::string& folder, std::initializer_list<const char*> extensions = {}) {
    Put p;
    p.u8(11);
    for (const char* e : extensions) p.raw(e).s32(0x8000);
    p.s32(28).s32(3).text(folder).u8(0).text("The Level");
    for (int i = 0; i < 10; ++i) p.f32(1.0f);  // movement variables
    return p.b;
}

inline Bytes quakeWorldModels(const std::string& map) {
    return Put().u8(45).u8(0).text("maps/" + map + ".bsp").text("progs/player.mdl").text("").u8(0).b;
}

inline Bytes quakeWorldUserInfo(std::uint8_t slot, const std::string& info) {
    return Put().u8(40).u8(slot).s32(slot + 100).text(info).b;
}

// A Quake III demo: sequence, length and a Huffman-coded message each; -1 -1 at the end.
inline Bytes quake3Demo(std::initializer_list<Bytes> plainMessages) {
    Put p;
    std::int32_t sequence = 0;
    for (const Bytes& plain : plainMessages) {
        const Bytes coded = huffman(plain);
        ++sequence;
        p.s32(sequence).s32(static_cast<std::int64_t>(coded.size())).bytes(coded);
    }
    return p.s32(-1).s32(-1).b;
}

// A game state: the server info (naming protocol 68 unless told otherwise), then the clients'
// configuration strings from 544 on ("n\\<name>\\t\\<team>", in slot order).
inline Bytes quake3GameState(const std::string& map, std::initializer_list<std::string> clients,
                             const std::string& serverInfo = "\\protocol\\68") {
    Put p;
    p.s32(0).u8(2).s32(1).u8(3).s16(0).text("\\mapname\\" + map + serverInfo);
    std::int32_t index = 544;
    for (const std::string& client : clients) p.u8(3).s16(index++).text(client);
    return p.u8(8).b;
}

// A server command, "cs <index> \"<string>\"" replacing a configuration string.
inline Bytes quake3Command(const std::string& command) { return Put().s32(0).u8(5).s32(2).text(command).b; }

inline Bytes quake3Snapshot(std::int32_t milliseconds) { return Put().s32(0).u8(7).s32(milliseconds).u8(0).b; }

inline DemoFacts factsOf(const Bytes& demo, const char* type) {
    ByteView view(demo);
    return ReadDemoFacts(view, type);
}

}  // namespace tavorin::test
