// The names in a zip archive's central directory (a .pk3), read without unpacking anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavorin {
class BinaryFile;
}

namespace tavorin::info {

// Every entry name of the archive, or nothing when the file is no zip archive this reader knows
// (no end record within reach, a 64-bit archive, a directory running past the end).
std::optional<std::vector<std::string>> ZipEntryNames(BinaryFile& archive);

}  // namespace tavorin::info
