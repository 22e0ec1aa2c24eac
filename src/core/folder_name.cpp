// The plain folder name rule shared by the launchers and the mod chooser.
#include "core/folder_name.h"

#include <algorithm>
#include <cctype>

namespace tavorin {

bool IsPlainFolderName(std::string_view name) {
    // The first-character test comes before the character loop, so "-x", "+map" or ".hidden" fail
    // even though "-" and "." are allowed later in a name.
    if (name.empty() || name.front() == '-' || name.front() == '+' || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

std::optional<int> PakSlot(std::string_view name) {
    // Size eight leaves room for exactly "pak", one digit and ".pak"; the digit is checked before
    // any case-folding compare.
    if (name.size() != 8 || name[3] < '0' || name[3] > '9') return std::nullopt;
    const auto same = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Only x is lowered, so the literals must be lower-case: "PAK3.Pak" gives slot 3.
            return std::tolower(static_cast<unsigned char>(x)) == y;
        });
    };
    if (!same(name.substr(0, 3), "pak") || !same(name.substr(4), ".pak")) return std::nullopt;
    return name[3] - '0';
}

}  // namespace tavorin
