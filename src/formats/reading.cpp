// The head of a demo and the map-name scan the families without a message reader fall back on.
#include "formats/reading.h"

#include "core/byte_scan.h"

namespace tavorin::formats {

// Accepts at most `limit` characters: with limit 3, "abc\0" gives "abc" but "abcd\0" gives
// nothing, as does any non-printable byte or a run that meets the span's end before its NUL.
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

std::span<const std::uint8_t> headOf(BinaryFile& demo, std::vector<std::uint8_t>& copied) {
    if (const std::uint8_t* bytes = demo.inMemory())
        return {bytes, static_cast<std::size_t>(std::min<std::uint64_t>(kHead, demo.length()))};
    // Positions are 1-based, as in every read here; `copied` must outlive the returned span.
    copied = demo.read(1, kHead);
    return copied;
}

void tell(DemoFacts& facts, Timeline&& timeline, BinaryFile* scanned) {
    facts.players = std::move(timeline.players);
    facts.spectators = std::move(timeline.spectators);
    facts.duration = timeline.seconds;
    facts.maps = std::move(timeline.maps);
    // The byte scan runs only when the messages named no map and a file is given.
    if (!facts.maps.empty()) facts.map = facts.maps.front();
    else if (scanned) facts.map = FindMapName(*scanned);
}

std::string FindMapName(BinaryFile& demo) {
    constexpr std::string_view kMaps = "maps/";
    constexpr std::size_t kReach = 56 + 4;  // the longest name and ".bsp"
    auto found = scanBlocks(
        demo, 0, kMaps.size() + kReach, kHead,
        [&](std::span<const std::uint8_t> bytes, std::size_t starts, std::uint64_t) {
            const std::string_view text = asText(bytes);
            // Only a match starting before `starts` counts in this block.
            for (std::size_t i = text.find(kMaps); i < starts; i = text.find(kMaps, i + 1)) {
                std::string_view after = text.substr(i + kMaps.size(), kReach);
                std::size_t n = 0;
                while (n < after.size() && mapNameChar(after[n])) ++n;
                const std::string_view word = after.substr(0, n);
                // After "maps/dm4.bsp\0" the NUL stops the word at "dm4.bsp", giving "dm4"; a bare
                // ".bsp" is too short, and a name over 56 characters loses its ".bsp" past the
                // 60-byte reach, so the search goes on.
                if (word.size() > 4 && word.substr(word.size() - 4) == ".bsp")
                    return std::optional<std::string>(std::string(word.substr(0, word.size() - 4)));
            }
            return std::optional<std::string>();
        });
    // Empty when no block held a match.
    return found.value_or(std::string());
}

}  // namespace tavorin::formats
