// The games' data folders and pak rules, shared by the launchers and tavorin-info.
#include "engines/game_data.h"

#include "platform/platform.h"

namespace tavorin {
namespace {

// Maps a demo type to the base folders its game reads and to the pak files its engine loads from a
// folder, and finds a free pak slot for staging a copy. GameBaseFolders relies on Hexen2DataFolder
// so that Hexen II's mission pack searches portals before data1. GamePakFiles asks the platform
// for each pakN name and keeps the spelling it returns, so the names are the ones on disk. Demo
// types not listed get no base folders.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Engines that open every one of pak0 to pak9, gaps allowed.
bool pakGapsAllowed(std::string_view type) {
    return type == "Q2" || type == "CIN" || type == "SIN" || type == "HER2" || type == "KP" ||
           type == "H2" || type == "HW";
}

}  // namespace

std::string Hexen2DataFolder(std::string_view exe) {
    // Stripping ".exe" lets "h2mp.exe", "h2mp" and "glh2mp" all end in "mp".
    if (endsWith(exe, ".exe")) exe.remove_suffix(4);
    return endsWith(exe, "mp") ? "portals" : "data1";
}

std::vector<std::string> GameBaseFolders(std::string_view type, std::string_view exe) {
    if (type == "Q1") return {"id1"};
    if (type == "H2") {
        const std::string data = Hexen2DataFolder(exe);
        return data == "data1" ? std::vector<std::string>{"data1"}
                               : std::vector<std::string>{data, "data1"};
    }
    if (type == "QW") return {"qw", "id1"};
    if (type == "HW") return {"hw", "data1"};
    if (type == "Q2" || type == "CIN") return {"baseq2"};
    if (type == "SIN" || type == "HER2") return {"base"};
    if (type == "KP") return {"main"};
    if (type == "HL") return {"valve"};
    if (type == "Q3") return {"baseq3"};
    return {};
}

std::vector<std::string> GamePakFiles(Platform& platform, const std::string& folder,
                                      std::string_view type) {
    std::vector<std::string> found;
    if (type == "Q3") {
        for (const std::string& name : platform.listFiles(folder, "*.pk3")) found.push_back(name);
        return found;
    }
    const bool gaps = pakGapsAllowed(type);
    for (const char* ext : {".pak", ".pk3"}) {
        // With gaps the loop runs n from 0 to 9 whatever is missing; without them the condition is
        // always true and only the break stops it, so pak0 and pak1 present with pak2 missing
        // yield two files. The .pak and .pk3 series are counted apart.
        for (int n = 0; n <= 9 || !gaps; ++n) {
            const std::string spelled =
                platform.lookUpEntry(folder + "pak" + std::to_string(n) + ext);
            if (!spelled.empty())
                found.push_back(spelled);
            else if (!gaps)
                break;
        }
    }
    return found;
}

std::string PakFileName(int slot) { return "pak" + std::to_string(slot) + ".pak"; }

std::optional<int> FindFreePakSlot(Platform& platform, const std::string& folder, int first) {
    // Returns nullopt when every slot from first to 9 is taken, or when first is above 9.
    for (int k = first; k <= 9; ++k)
        if (!platform.entryExists(folder + PakFileName(k))) return k;
    return std::nullopt;
}

}  // namespace tavorin
