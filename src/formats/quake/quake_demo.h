// The Quake and Hexen II demo: the map-name probe the Quake launcher stages by, and the facts.
#pragma once

#include "core/byte_scan.h"
#include "formats/demo_facts.h"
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

// The facts of a Quake (or, with `hexen`, a Hexen II) demo.
DemoFacts ReadQuakeFacts(BinaryFile& demo, bool hexen);

}  // namespace tavorin
