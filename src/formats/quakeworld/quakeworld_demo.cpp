// The QuakeWorld and HexenWorld demo: the loop trailer, the protocol version and the client
// table the launcher goes by, and the facts (server data, map, players, length).
#include "formats/quakeworld/quakeworld_demo.h"

#include "formats/reading.h"

#include <algorithm>
#include <array>

namespace tavorin {

void AppendLoopTrailer(BinaryFile& copy, BinaryFile& trailerFile) {
    const std::vector<std::uint8_t> trailer = trailerFile.read(1, kLoopTrailerSize);
    if (trailer.size() < kLoopTrailerSize)
        throw PlatformError(err::InvalidArgument,
                            "The QuakeWorld loop trailer is shorter than 32 bytes");
    const std::uint64_t length = copy.length();
    if (length < kReplacedTail)
        throw PlatformError(err::InvalidArgument, "The QuakeWorld demo is too short to play");
    copy.write(length - kReplacedTail + 1, trailer);
}

namespace {

constexpr std::string_view kFullServerInfo = "fullserverinfo";
constexpr std::uint8_t kServerData = 11;

}  // namespace

std::optional<std::uint8_t> ReadQuakeWorldProtocol(BinaryFile& demo, std::size_t block) {
    // Offset of the first "fullserverinfo", read forwards in blocks.
    auto info = scanBlocks(
        demo, 0, kFullServerInfo.size(), block,
        [](std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t offset) {
            const std::size_t i = asText(bytes).find(kFullServerInfo);
            return i < starts ? std::optional<std::uint64_t>(offset + i) : std::nullopt;
        });
    if (!info) return std::nullopt;
    // The nearest server-data code at or before it, read backwards in blocks through one buffer;
    // the version's low byte follows it.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(block, *info + 1)));
    for (std::uint64_t end = *info + 1; end > 0;) {
        const std::uint64_t begin = end > block ? end - block : 0;
        const std::size_t got =
            demo.readInto(begin + 1, buffer.data(), static_cast<std::size_t>(end - begin));
        const auto bytesEnd = buffer.begin() + static_cast<std::ptrdiff_t>(got);
        const auto last = std::find(std::make_reverse_iterator(bytesEnd), buffer.rend(), kServerData);
        if (last != buffer.rend()) {
            const auto code = begin + static_cast<std::uint64_t>(buffer.rend() - last - 1);
            return demo.read(code + 2, 1).at(0);
        }
        end = begin;
    }
    return demo.read(2, 1).at(0);
}

std::optional<std::uint8_t> ReadQuakeWorldProtocol(std::span<const std::uint8_t> demo) {
    ByteView view(demo);
    return ReadQuakeWorldProtocol(view);
}

std::optional<std::uint8_t> ReadQuakeWorldProtocol(Platform& platform, const std::string& path) {
    auto file = platform.openBinary(path, OpenMode::Read);
    return ReadQuakeWorldProtocol(*file);
}

Installation QuakeWorldClient(std::optional<std::uint8_t> version) {
    if (!version) return QW24;
    switch (*version) {
        case 25:
            return QW21;
        case 26:
            return QW22;
        case 27:
        case 28:
            return QW23;
        default:
            return QW24;
    }
}

namespace {

using namespace formats;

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

// The server data's extension headers, each its four letters read as a number and its flags,
// before the protocol (ezQuake's and FTE's clients and servers).
constexpr std::pair<std::uint32_t, const char*> kExtensions[] = {
    {0x58455446, "FTEX"},  // FTE's first set
    {0x32455446, "FTE2"},  // FTE's second set
    {0x3144564D, "MVD1"},  // ezQuake's and MVDSV's
};

struct ServerData {
    long protocol = 0;
    std::string gameDir;
    std::vector<std::string> extensions;
};

// The server data after its code: extension headers, protocol, server count, game folder; the
// rest (player number, level name, movement variables) is not needed.
std::optional<ServerData> readServerData(Message& m) {
    ServerData d;
    for (;;) {
        const auto word = static_cast<std::uint32_t>(m.s32());
        const auto* known = std::find_if(std::begin(kExtensions), std::end(kExtensions),
                                         [&](const auto& e) { return e.first == word; });
        if (known == std::end(kExtensions)) {
            d.protocol = static_cast<std::int32_t>(word);
            break;
        }
        if (d.extensions.size() < std::size(kExtensions)) d.extensions.emplace_back(known->second);
        m.skip(4);  // its flags
    }
    m.skip(4);  // server count
    d.gameDir = std::string(m.text());
    if (m.bad) return std::nullopt;
    return d;
}

// Where a message may hold server data, past its sequence numbers: its code, then a protocol the
// clients play (24 to 28) or an extension header; npos where it holds none. The server data often
// follows a print in its message.
std::size_t serverDataAt(std::string_view message) {
    for (std::size_t at = message.find('\x0b', 8); at != std::string_view::npos && at + 5 <= message.size();
         at = message.find('\x0b', at + 1)) {
        const std::uint32_t word = le32(reinterpret_cast<const std::uint8_t*>(message.data()) + at + 1);
        if ((word >= 24 && word <= 28) ||
            std::any_of(std::begin(kExtensions), std::end(kExtensions),
                        [&](const auto& e) { return e.first == word; }))
            return at;
    }
    return std::string_view::npos;
}

// What the messages have told so far.
struct QuakeWorldState {
    std::array<std::string, 32> slots;
    Names names;
    SeenNames seen;
    MapSpans spans;
    std::optional<ServerData> first;  // the first server data read whole
    long protocol = 28;               // the last server data's
    bool fte = false;                 // the last server data's announces FTE's extensions
};

// FTE's extensions change the layout of what carries coordinates or entities (four-byte
// coordinates, more fields of a player): with them those commands end what is read of a message.
// The user infos, reliable, come before them in theirs.
bool layoutChangedByFte(std::uint8_t command) {
    switch (command) {
        case 6: case 19: case 20: case 22: case 23: case 29: case 30:  // coordinates
        case 42: case 43: case 47: case 48:                             // players, entities
            return true;
        default:
            return false;
    }
}

void quakeWorldMessage(Message& m, QuakeWorldState& state) {
    auto& [slots, names, seen, spans, first, protocol, fte] = state;
    while (m.more()) {
        const std::uint8_t command = m.u8();
        if (fte && layoutChangedByFte(command)) return;
        switch (command) {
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
                const auto spectator = infoValue(info, "*spectator");
                const bool watching = spectator && !spectator->empty() && *spectator != "0";
                slots[slot] = consoleName(raw);
                names.add(slots[slot], watching);
                // A spectator's user info is read again when sent again: one who joins the game
                // keeps the name and is a player from then on.
                if (!watching) seen.add(raw);
                break;
            }
            case 11: {                                            // serverdata: a map begins
                auto d = readServerData(m);
                spans.nextMap();
                if (!d) return;
                protocol = d->protocol;
                fte = std::any_of(d->extensions.begin(), d->extensions.end(),
                                  [](const std::string& e) { return e.compare(0, 3, "FTE") == 0; });
                if (!first) first = std::move(d);
                return;  // the rest of it is not read
            }
            case 45: case 46: {                                   // modellist, soundlist
                // Numbered from protocol 26 on: the first index, and the next one at the end.
                const bool numbered = protocol >= 26;
                const bool models = m.data[m.at - 1] == 45;
                const std::uint8_t from = numbered ? m.u8() : 0;
                // The first model is the world: "maps/<name>.bsp".
                if (const std::string_view world = m.text(); models && from == 0 && !m.bad)
                    spans.name(mapOfWorldModel(world));
                while (m.more() && !m.text().empty()) {}
                if (numbered) m.skip(1);
                break;
            }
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

// Blocks of frame time and kind, then a user command, a message or the sequence numbers. Only
// the messages that can tell something are parsed: those that hold the server data or a user
// info's name key, and those that begin with the model list. HexenWorld's are read for their
// first server data only.
Timeline readQuakeWorld(BinaryFile& file, bool hexen, std::optional<ServerData>& serverData) {
    Stream in(file);
    ScratchBytes buffer(kMaxMessage);
    QuakeWorldState state;
    bool ended = false;
    const auto told = [&](Timeline t) {
        serverData = std::move(state.first);
        return t;
    };
    while (in.remaining() > 0) {
        const auto t = in.float32();
        std::uint8_t kind;
        if (!t || !finite(*t) || !in.read(&kind, 1)) return told(cutShort(state.spans));
        state.spans.see(*t);
        ended = false;
        if (kind == 0) {         // the user's command and view angles
            if (!in.skip(36)) return told(cutShort(state.spans));
        } else if (kind == 2) {  // the sequence numbers
            if (!in.skip(8)) return told(cutShort(state.spans));
        } else if (kind == 1) {
            const auto length = in.int32();
            if (!length || *length < 4 || static_cast<std::size_t>(*length) > kMaxMessage)
                return told(cutShort(state.spans));
            const std::uint8_t* bytes = in.take(static_cast<std::size_t>(*length), buffer.data());
            if (!bytes) return told(cutShort(state.spans));
            Message m{bytes, static_cast<std::size_t>(*length)};
            const std::string_view text(reinterpret_cast<const char*>(m.data), m.size);
            if (m.s32() == -1) {
                ended = m.u8() == 2;  // out of band: the disconnect that ends a recording
            } else if (hexen) {
                const std::size_t at = state.first ? text.npos : serverDataAt(text);
                if (at != text.npos) {
                    m.at = at + 1;
                    state.first = readServerData(m);
                }
            } else if (m.size > 8 && (m.data[8] == 45 || serverDataAt(text) != text.npos ||
                                      (text.find("\\name\\") != std::string_view::npos &&
                                       !state.seen.allSeen(text)))) {
                // Only these can tell a map or a player: a user info's name key, the server data,
                // the model list.
                m.skip(4);
                quakeWorldMessage(m, state);
            }
        } else {
            return told(cutShort(state.spans));
        }
    }
    if (hexen) return told({});  // HexenWorld's other messages are not read
    return told(ended ? whole(state.names, state.spans) : cutShort(state.spans));
}

}  // namespace

DemoFacts ReadQuakeWorldFacts(BinaryFile& demo, bool hexen) {
    DemoFacts facts;
    facts.qwVersion = ReadQuakeWorldProtocol(demo, kHead);
    std::optional<ServerData> serverData;
    tell(facts, readQuakeWorld(demo, hexen, serverData), &demo);
    if (serverData) {
        facts.protocol = serverData->protocol;
        facts.folder = serverData->gameDir;
        facts.extensions = std::move(serverData->extensions);
    } else if (facts.qwVersion) {
        facts.protocol = *facts.qwVersion;
    }
    return facts;
}

}  // namespace tavorin
