// The facts of a demo, by the reader of its family.
#include "formats/demo_facts.h"

#include "formats/halflife/halflife_demo.h"
#include "formats/quake/quake_demo.h"
#include "formats/quake2/quake2_demo.h"
#include "formats/quake3/quake3_demo.h"
#include "formats/quakeworld/quakeworld_demo.h"

#include <cstdio>

namespace tavorin {

// Picks the family reader by type; Hexen II and HexenWorld share the Quake and QuakeWorld readers,
// with a flag set.
DemoFacts ReadDemoFacts(BinaryFile& demo, const std::string& type) {
    if (type == "Q1" || type == "H2") return ReadQuakeFacts(demo, type == "H2");
    if (type == "QW" || type == "HW") return ReadQuakeWorldFacts(demo, type == "HW");
    // Only "Q2" passes true; Sin, Kingpin and Heretic II go through the same reader with it false.
    if (type == "Q2" || type == "SIN" || type == "KP" || type == "HER2")
        return ReadQuake2Facts(demo, type == "Q2");
    if (type == "Q3") return ReadQuake3Facts(demo);
    if (type == "HL") return ReadHalfLifeFacts(demo);
    return {};  // a cinematic has no level at all
}

std::string FormatDemoLength(const std::optional<double>& seconds) {
    if (!seconds) return "cannot tell";
    // The cast drops the fraction: 3723.9 seconds becomes 3723, so h = 1, m = 62 % 60 = 2 and s =
    // 3, giving "1:02:03"; 245 gives "4:05".
    const auto whole = static_cast<long long>(*seconds);
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    char text[32];
    // Under an hour, the hours field is left out rather than shown as zero.
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
    return text;
}

std::string FormatDemoPlayers(const std::optional<std::vector<std::string>>& players) {
    if (!players) return "cannot tell";
    if (players->empty()) return "none";
    std::string out;
    for (const auto& p : *players) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace tavorin
