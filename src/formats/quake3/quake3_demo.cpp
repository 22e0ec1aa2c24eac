// The Quake III demo's facts: sequence, length, then a message, Huffman-coded from protocol 48
// on (the .dm_NN demos), plain before (1.1x's .dm3); two -1 at the end.
#include "formats/quake3/quake3_demo.h"

#include "formats/quake3/huffman.h"
#include "formats/reading.h"

#include <cctype>
#include <cstdlib>

namespace tavorin {
namespace {

using namespace formats;

// A message's bytes, Huffman-coded or plain.
class Quake3Message {
public:
    Quake3Message(const std::uint8_t* data, std::size_t size, bool coded)
        : data_(data), size_(size), coded_(coded) {}
    bool bad() const { return bad_; }
    int u8() {
        if (bad_) return 0;
        if (!coded_) {
            if (bit_ / 8 >= size_) {
                bad_ = true;
                return 0;
            }
            bit_ += 8;
            return data_[bit_ / 8 - 1];
        }
        unsigned next = 0;
        for (unsigned i = 0; i < quake3::kMaxCodeBits; ++i) {
            const std::size_t b = bit_ + i;
            if (b / 8 < size_) next |= ((data_[b / 8] >> (b % 8)) & 1u) << i;
        }
        unsigned bits = 0;
        const int symbol = quake3::decodeSymbol(next, bits);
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
    bool coded_;
    std::size_t bit_ = 0;
    bool bad_ = false;
};

// Whether a first message is plain (1.1x's .dm3): it opens with the game state's code, its
// sequence, then configuration string 0, the server info ("\\key\\value..."). Coded, its first
// bytes are the reliable acknowledge's code, never that.
bool plainFirstMessage(const std::uint8_t* m, std::size_t size) {
    return size > 8 && m[0] == 2 && m[5] == 3 && m[6] == 0 && m[7] == 0 && m[8] == '\\';
}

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

Timeline readQuake3(BinaryFile& file) {
    Stream in(file);
    ScratchBytes buffer(kMaxMessage);
    Names names;
    MapSpans spans;
    // The first player configuration string: Quake III's from its first releases on, unless the
    // server info names one of Quake Live's protocols. Many servers leave the protocol out.
    int players = 544;
    bool ended = false;
    std::optional<bool> plain;  // known from the first message
    // A file that breaks tells no players nor length, but the maps read whole stay told.
    const auto broken = [&] { return cutShort(spans); };
    const auto playerString = [&](int index, const std::string& value) {
        if (index >= players && index < players + 64)
            names.add(plainQ3Name(infoValue(value, "n").value_or("")),
                      infoValue(value, "t") == "3");  // the spectators' team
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
        const auto size = static_cast<std::size_t>(*length);
        if (!plain) plain = plainFirstMessage(bytes, size);
        Quake3Message m(bytes, size, !*plain);
        if (!*plain) m.s32();  // the reliable acknowledge, from protocol 48 on
        bool go = true;
        while (go && !m.bad()) {
            switch (m.u8()) {
                case 1: break;  // nop
                case 2: {       // gamestate, a map begins: configuration strings, then baselines
                    m.s32();
                    spans.begin();
                    for (bool strings = true; strings && !m.bad();) {
                        if (m.u8() != 3) break;
                        const int index = m.s16();
                        const std::string value = m.str();
                        if (m.bad()) break;
                        if (index == 0) {
                            // The server info names the protocol, and so the string layout.
                            const std::string p = infoValue(value, "protocol").value_or("");
                            if (p == "73" || p == "90" || p == "91") players = 529;
                            if (auto name = infoValue(value, "mapname"); name && plainMapName(*name))
                                spans.name(*name);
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
                    if (*plain) m.s32();  // 1.1x: the client's command sequence before it
                    const std::int32_t t = m.s32();
                    if (!m.bad()) spans.see(t / 1000.0);
                    go = false;
                    break;
                }
                default: go = false; break;
            }
        }
    }
    if (!ended) return broken();
    return whole(names, spans);
}

}  // namespace

DemoFacts ReadQuake3Facts(BinaryFile& demo) {
    // The messages are Huffman-coded: the map comes with them.
    DemoFacts facts;
    tell(facts, readQuake3(demo), nullptr);
    return facts;
}

}  // namespace tavorin
