// Demo header and first-block readers for the facts tavorin-info shows.
#include "info/demo_facts.h"

#include "core/byte_scan.h"
#include "core/demo_timeline.h"
#include "launch/quakeworld_demo.h"

#include <algorithm>
#include <cstring>

namespace tavorin::info {
namespace {

// Server data and the model list come first: their facts are within this reach, and scans for
// them go on in blocks of this size.
constexpr std::size_t kHead = 64 * 1024;

long int32At(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    const std::uint32_t v = static_cast<std::uint32_t>(b[at]) |
                            static_cast<std::uint32_t>(b[at + 1]) << 8 |
                            static_cast<std::uint32_t>(b[at + 2]) << 16 |
                            static_cast<std::uint32_t>(b[at + 3]) << 24;
    return static_cast<long>(static_cast<std::int32_t>(v));
}

// The zero-terminated printable text at `at` (at most `limit` characters), or nothing.
std::optional<std::string> textAt(std::span<const std::uint8_t> b, std::size_t at,
                                  std::size_t limit) {
    std::string out;
    for (std::size_t i = at; i < b.size() && out.size() <= limit; ++i) {
        if (b[i] == 0) return out;
        if (b[i] < 32 || b[i] > 126) return std::nullopt;
        out += static_cast<char>(b[i]);
    }
    return std::nullopt;
}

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

}  // namespace

std::string FindMapName(BinaryFile& demo) {
    constexpr std::string_view kMaps = "maps/";
    constexpr std::size_t kReach = 56 + 4;  // the longest name and ".bsp"
    auto found = scanBlocks(
        demo, 0, kMaps.size() + kReach, kHead,
        [&](std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t) {
            const std::string_view text = asText(bytes);
            for (std::size_t i = text.find(kMaps); i < starts; i = text.find(kMaps, i + 1)) {
                std::string_view after = text.substr(i + kMaps.size(), kReach);
                std::size_t n = 0;
                while (n < after.size() && after[n] > 32 && after[n] < 127 && after[n] != '/' &&
                       after[n] != '\\' && after[n] != '"')
                    ++n;
                const std::string_view word = after.substr(0, n);
                if (word.size() > 4 && word.substr(word.size() - 4) == ".bsp")
                    return std::optional<std::string>(std::string(word.substr(0, word.size() - 4)));
            }
            return std::optional<std::string>();
        });
    return found.value_or(std::string());
}

static DemoFacts readHeaderFacts(BinaryFile& demo, const std::string& type) {
    DemoFacts facts;
    // Quake III's messages are Huffman-coded: its map comes with the timeline. A cinematic has
    // no level at all.
    if (type == "Q3" || type == "CIN") return facts;
    std::vector<std::uint8_t> copied;
    std::span<const std::uint8_t> head;
    if (const std::uint8_t* bytes = demo.inMemory()) {
        head = {bytes, static_cast<std::size_t>(std::min<std::uint64_t>(kHead, demo.length()))};
    } else {
        copied = demo.read(1, kHead);
        head = copied;
    }
    if (type == "HL") {
        // "HLDEMO\0\0", demo protocol, network protocol, map name[260], game folder[260].
        facts.protocol = int32At(head, 8);
        facts.netProtocol = int32At(head, 12);
        if (auto map = textAt(head, 16, 259)) facts.map = *map;
        if (auto dir = textAt(head, 276, 259)) facts.folder = *dir;
        return facts;
    }
    if (type == "Q2" || type == "SIN" || type == "KP" || type == "HER2") {
        // Block length, server-data code, protocol, server count, attract loop, game folder,
        // player number, level name.
        facts.protocol = int32At(head, 5);
        if (auto dir = textAt(head, 14, 63)) {
            facts.folder = *dir;
            if (auto title = textAt(head, 14 + dir->size() + 1 + 2, 63)) facts.title = *title;
        }
        facts.map = FindMapName(demo);
        return facts;
    }
    if (type == "QW" || type == "HW") {
        facts.qwVersion = ReadQuakeWorldProtocol(demo, kHead);
        if (facts.qwVersion) {
            facts.protocol = *facts.qwVersion;
            // Server data: code 11, protocol, server count, game folder.
            const std::uint8_t code[] = {11, *facts.qwVersion, 0, 0, 0};
            const auto at = std::search(head.begin(), head.end(), std::begin(code), std::end(code));
            if (at != head.end()) {
                if (auto dir = textAt(head, static_cast<std::size_t>(at - head.begin()) + 9, 63))
                    facts.folder = *dir;
            }
        }
        facts.map = FindMapName(demo);
        return facts;
    }
    // Quake and Hexen II: the server info and its model list, the map first.
    facts.protocol = quakeProtocol(head, type == "H2");
    facts.map = FindMapName(demo);
    return facts;
}

DemoFacts ReadDemoFacts(BinaryFile& demo, const std::string& type) {
    DemoFacts facts = readHeaderFacts(demo, type);
    DemoTimeline timeline = ReadDemoTimeline(demo, type);
    facts.players = std::move(timeline.players);
    facts.duration = timeline.seconds;
    if (facts.map.empty() && timeline.map) facts.map = std::move(*timeline.map);
    return facts;
}

std::string WhyNotRecognised(BinaryFile* demo, const std::string& ext) {
    if (ext == "dem" || ext == "qwd") {
        if (demo) {
            const auto head = demo->read(1, 8);
            if (head.size() >= 7 && std::memcmp(head.data(), "HL2DEMO", 7) == 0)
                return "a Source engine demo (HL2DEMO), which no game Tavorin plays records";
        }
        return ext == "dem" ? "no model under progs/ or models/ and no HLDEMO mark in the file"
                            : "no model under progs/ or models/ in the file";
    }
    if (ext == "dm2") {
        const auto byte = demo ? demo->read(5, 1) : std::vector<std::uint8_t>();
        if (byte.empty()) return "the file is too short to hold a server-data code";
        return "server-data code " + std::to_string(byte[0]) +
               " at offset 4: not Quake II (12), Sin (13) or Kingpin (14)";
    }
    if (ext.compare(0, 3, "dm_") == 0)
        return "a Quake III demo of protocol " + ext.substr(3) +
               ", which no Quake III engine Tavorin starts plays (66, 67, 68 and 71 are played)";
    return "the extension ." + ext + " belongs to no game Tavorin plays";
}

}  // namespace tavorin::info
