// The library's command line.
#include "core/library_command.h"

namespace tavorin {

std::optional<std::string> libraryFolderOf(const std::string& commandLine) {
    constexpr std::string_view kOption = "--library";
    if (commandLine.compare(0, kOption.size(), kOption) != 0) return std::nullopt;
    std::string rest = commandLine.substr(kOption.size());
    if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return std::nullopt;
    const auto first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    rest = rest.substr(first);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
    // A shortcut's "%V" or a shell hands the folder quoted.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    return rest;
}

}  // namespace tavorin
