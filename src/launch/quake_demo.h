// Quake demo probes: map name, mod folder, free pak slot.
#pragma once

#include "core/byte_scan.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

// The map a Quake demo was recorded on: the 1 to 8 bytes between the first "maps/" and the last
// ".bsp" among the 12 bytes that follow it, lower-cased. A "maps/" without such a name is passed
// over and the scan goes on. Empty when there is none.
std::string ReadQuakeMapName(BinaryFile& demo, std::size_t block = kScanBlock);
std::string ReadQuakeMapName(std::span<const std::uint8_t> demo);
std::string ReadQuakeMapName(Platform& platform, const std::string& path);

// The heading (a mod folder, lower-cased) in force at the first line of the list that equals the
// map name; the list's last heading when no line does; empty when no heading was read.
std::string LookUpQuakeMod(const std::vector<std::string>& lines, std::string_view mapName);
std::string LookUpQuakeMod(Platform& platform, const std::string& listPath,
                           std::string_view mapName);

}  // namespace tavorin
