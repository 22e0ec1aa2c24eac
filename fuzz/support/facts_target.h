// What every facts reader's fuzz target checks: over any bytes, a length is never negative or
// endless, names are printable and bounded, maps are plain names with the first shown.
#pragma once

#include "formats/demo_facts.h"
#include "support/memory_platform.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavorin::fuzz {

inline void requireNames(const std::optional<std::vector<std::string>>& names) {
    if (!names) return;
    FUZZ_REQUIRE(names->size() <= 256);
    for (const auto& name : *names) {
        FUZZ_REQUIRE(!name.empty());
        for (char c : name) FUZZ_REQUIRE(c >= 32 && c < 127);
    }
}

inline int fuzzFacts(const std::uint8_t* data, std::size_t size, std::initializer_list<const char*> types) {
    std::vector<std::uint8_t> bytes(data, data + size);
    for (const char* type : types) {
        MemoryFile file(bytes);
        const DemoFacts f = ReadDemoFacts(file, type);
        if (f.duration) FUZZ_REQUIRE(std::isfinite(*f.duration) && *f.duration >= 0);
        requireNames(f.players);
        requireNames(f.spectators);
        FUZZ_REQUIRE(f.spectators.has_value() == f.players.has_value());
        FUZZ_REQUIRE(f.maps.size() <= 256);
        if (!f.maps.empty()) FUZZ_REQUIRE(f.map == f.maps.front());
        for (const auto& map : f.maps) FUZZ_REQUIRE(!map.empty() && map.find('/') == std::string::npos);
        FormatDemoLength(f.duration);
        FormatDemoPlayers(f.players);
    }
    return 0;
}

}  // namespace tavorin::fuzz
