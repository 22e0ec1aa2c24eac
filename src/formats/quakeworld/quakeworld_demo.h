// The QuakeWorld and HexenWorld demo: the loop trailer written over a staged copy's end, the
// protocol version and the client that plays it; the facts.
#pragma once

#include "core/installations.h"
#include "core/byte_scan.h"
#include "formats/demo_facts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavorin {

// How many bytes of the trailer file are used, and how many of the copy's last bytes they replace
// (the final frame a QuakeWorld client writes: time, the byte 1, its length, "EndOfDemo").
inline constexpr std::size_t kLoopTrailerSize = 32;
inline constexpr std::size_t kReplacedTail = 19;

// Writes the trailer file's first 32 bytes over the copy's last 19, so the copy grows by 13. A
// trailer file shorter than 32 bytes or a copy shorter than 19 fails with PlatformError.
void AppendLoopTrailer(BinaryFile& copy, BinaryFile& trailer);

// The protocol version: the byte after the last byte 11 at or before the first "fullserverinfo"
// (the byte at position 2 when no byte 11 comes before it). Nothing when the demo holds no
// "fullserverinfo".
std::optional<std::uint8_t> ReadQuakeWorldProtocol(BinaryFile& demo,
                                                   std::size_t block = kScanBlock);
std::optional<std::uint8_t> ReadQuakeWorldProtocol(std::span<const std::uint8_t> demo);
std::optional<std::uint8_t> ReadQuakeWorldProtocol(Platform& platform, const std::string& path);

// The client that plays a demo of this protocol version: 25 QuakeWorld 2.1, 26 2.2, 27 and 28
// 2.3, any other 2.4 (also when the version is unknown).
Installation QuakeWorldClient(std::optional<std::uint8_t> version);

// The facts of a QuakeWorld (or, with `hexen`, a HexenWorld) demo.
DemoFacts ReadQuakeWorldFacts(BinaryFile& demo, bool hexen);

}  // namespace tavorin
