// The Half-Life demo: the probe of the game folder a demo was recorded in, and the facts.
#pragma once

#include "core/byte_scan.h"
#include "formats/demo_facts.h"

#include <optional>
#include <span>
#include <string>

namespace tavorin {

// The bytes between the first "\*gamedir\" marker at position 8 or later and the double quote
// that ends it within the 23 bytes after it (possibly none: an empty name). Nothing when there is
// no marker or its quote is not within reach; only the first marker counts.
std::optional<std::string> ReadHalfLifeGameDir(BinaryFile& demo, std::size_t block = kScanBlock);
std::optional<std::string> ReadHalfLifeGameDir(std::span<const std::uint8_t> demo);
std::optional<std::string> ReadHalfLifeGameDir(Platform& platform, const std::string& path);

DemoFacts ReadHalfLifeFacts(BinaryFile& demo);

}  // namespace tavorin
