// The plain folder name rule shared by the launchers and the mod chooser.
#include "core/folder_name.h"

#include <algorithm>

namespace tavorin {

bool IsPlainFolderName(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '+' || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

}  // namespace tavorin
