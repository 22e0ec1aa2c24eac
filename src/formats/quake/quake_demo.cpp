// The Quake and Hexen II demo: the launcher's map-name probe, and the facts (protocol, map,
// players, length) read from the server info and one pass over the messages.
#include "formats/quake/quake_demo.h"

#include "core/text.h"
#include "formats/reading.h"

#include <optional>

namespace tavorin {

namespace {

constexpr std::string_view kMaps = "maps/";
constexpr std::string_view kBsp = ".bsp";
// "maps/" and the 12 bytes that may hold a name of up to 8 characters and ".bsp".
constexpr std::size_t kMapWindow = 17;
constexpr std::size_t kNameReach = kMapWindow - kMaps.size();

// The name that the bytes after one "maps/" hold: the rightmost ".bsp" starting at the 2nd to 9th
// of them wins.
std::optional<std::string> nameAfterMaps(std::string_view after) {
    after = after.substr(0, kNameReach);
    for (std::size_t len = kNameReach - kBsp.size(); len >= 1; --len) {
        if (after.size() >= len + kBsp.size() && after.substr(len, kBsp.size()) == kBsp)
            return LowerCase(after.substr(0, len));
    }
    return std::nullopt;
}

}  // namespace

std::string ReadQuakeMapName(BinaryFile& demo, std::size_t block) {
    auto found = scanBlocks(
        demo, 0, kMapWindow, block,
        [](std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t) {
            const std::string_view text = asText(bytes);
            for (std::size_t i = text.find(kMaps); i < starts; i = text.find(kMaps, i + 1)) {
                if (auto name = nameAfterMaps(text.substr(i + kMaps.size()))) return name;
            }
            return std::optional<std::string>();
        });
    return found.value_or(std::string());
}

std::string ReadQuakeMapName(std::span<const std::uint8_t> demo) {
    ByteView view(demo);
    return ReadQuakeMapName(view);
}

std::string ReadQuakeMapName(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ReadQuakeMapName(*file);
}

namespace {

using namespace formats;

// Quake and Hexen II: the server-info code (11) followed by a known protocol number.
std::optional<long> quakeProtocol(std::span<const std::uint8_t> head, bool hexen) {
    static constexpr long kQuake[] = {15, 666, 999, 10002, 3502, 3503, 3504, 250};
    static constexpr long kHexen[] = {18, 19};
    for (std::size_t i = 0; i + 5 <= head.size(); ++i) {
        if (head[i] != 11) continue;
        const long v = int32At(head, i + 1);
        const auto in = [v](const auto& list) {
            return std::find(std::begin(list), std::end(list), v) != std::end(list);
        };
        const bool known = hexen ? in(kHexen) : in(kQuake);
        if (known) return v;
    }
    return std::nullopt;
}

// Cd track line, then blocks of length, view angles and one message.
Timeline readQuake(BinaryFile& file, bool hexen) {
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
    MapSpans spans;
    long protocol = 15, flags = 0;
    bool ended = false;
    while (in.remaining() > 0) {
        const auto length = in.int32();
        if (!length || *length < 0 || static_cast<std::size_t>(*length) > kMaxMessage ||
            !in.skip(12))
            return cutShort(spans);
        const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
        if (!bytes) return cutShort(spans);
        Message m{bytes, static_cast<std::size_t>(*length)};
        ended = m.size > 0 && m.data[0] == 2;  // svc_disconnect: the recording was stopped
        const std::size_t angle = (flags & 4) ? 4 : (flags & 2) ? 2 : 1;
        bool go = true;
        while (go && m.more()) {
            const std::uint8_t command = m.u8();
            // Hexen II's own commands from 30 on (its client's table).
            if (hexen && command >= 30) {
                switch (command) {
                    case 30: m.skip(1); break;                   // intermission and its kind
                    case 36: m.text(); break;                    // midi_name
                    case 37: case 51: m.skip(2); break;          // updateclass, update_kingofhill
                    case 52: break;                              // toggle_statbar
                    default: go = false; break;                  // particle2 (34), effects, ...
                }
                continue;
            }
            switch (command) {
                case 1: break;                                   // nop
                case 3: m.skip(5); break;                        // updatestat
                case 4: m.skip(4); break;                        // version
                case 5: m.skip(2); break;                        // setview
                case 7: {                                        // time
                    const float t = m.f32();
                    if (!m.bad) {
                        if (!finite(t)) return cutShort(spans);
                        spans.see(t);
                    }
                    break;
                }
                case 8: case 9: case 26: case 31: case 34: m.text(); break; // texts
                case 10: m.skip(3 * angle); break;               // setangle
                case 11: {                                       // serverinfo: a map begins
                    protocol = m.s32();
                    if (!hexen && protocol == 999) flags = m.s32();
                    m.skip(1);                                   // maximum clients
                    const std::uint8_t gameType = m.u8();
                    // Hexen II's mission pack: the king of the hill, in deathmatch.
                    if (hexen && gameType == 1 && protocol > 18) m.skip(2);
                    m.text();                                    // the level's title
                    const std::string_view world = m.text();     // the first model: the map
                    spans.begin();
                    if (!m.bad) spans.name(mapOfWorldModel(world));
                    go = false;
                    break;
                }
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
    return ended ? whole(names, spans) : cutShort(spans);
}

}  // namespace

DemoFacts ReadQuakeFacts(BinaryFile& demo, bool hexen) {
    DemoFacts facts;
    std::vector<std::uint8_t> copied;
    // The server info and its model list, the map first.
    facts.protocol = quakeProtocol(headOf(demo, copied), hexen);
    tell(facts, readQuake(demo, hexen), &demo);
    return facts;
}

}  // namespace tavorin
