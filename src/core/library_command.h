// The command line that opens the demo library instead of playing a demo.
#pragma once

#include <optional>
#include <string>

namespace tavorin {

// For "--library" or "--library FOLDER" (the folder quoted or not): the folder, empty when none
// is named. Nothing for any other command line.
std::optional<std::string> libraryFolderOf(const std::string& commandLine);

}  // namespace tavorin
