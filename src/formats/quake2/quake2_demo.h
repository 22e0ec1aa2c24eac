// The Quake II family's demo (Quake II, Sin, Heretic II, Kingpin): the probe of the game folder a
// demo was recorded in, the Quake II patch of a staged copy (protocol byte, maximum clients), as
// functions over bytes and over a file, and the facts.
#pragma once

#include "formats/demo_facts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin {

class BinaryFile;
class Platform;

// The Quake II patch reads and writes demos in chunks of this size, whatever their length.
inline constexpr std::size_t kQuake2PatchChunk = 256 * 1024;

// The game folder name from the 9 bytes at offset 14 of a demo (fewer where the file ends): the
// zero-terminated name of 1 to 8 characters, or empty for the base game, for a name of 9 or more
// characters and for a name that is not a plain folder name (it goes onto a command line).
std::string ServerGameDirOf(const std::vector<std::uint8_t>& probe);

// The game folder name of an open demo (ServerGameDirOf its 9 bytes at offset 14).
std::string ReadServerGameDir(BinaryFile& demo);
// Opens the staged demo, reads its game folder name and closes it.
std::string ReadServerGameDir(Platform& platform, const std::string& path);

// Makes a Quake II demo play in the game: protocol byte 34 at offset 5, and the first maximum
// clients config string cut to "1". A value of two or more characters loses its second character,
// the rest of the file moves one byte towards the start (keeping its length; the last byte keeps
// its old value) and the length of the block holding it is lowered by one. Nothing is read or
// written past the end. The block that holds it is found by walking the length fields from the
// start; a field that would overlap the first block's header (positions 1 to 6: its length, the
// command and the protocol byte) is never lowered, as the demo is no block stream there.
void PatchQuake2Bytes(std::vector<std::uint8_t>& demo);

// The same patch as one pass through a single buffer of `chunk` bytes: `from` is read front to
// back once and the patched demo is written to `to` front to back, never read back (a lowered
// length already written is written again, four bytes); once nothing further changes, the rest
// goes by BinaryFile::copyFrom. `to` may be `from` itself, patched in place: then only the bytes
// that change are written. Memory use does not grow with the demo.
void CopyPatchedQuake2(BinaryFile& from, BinaryFile& to, std::size_t chunk = kQuake2PatchChunk);

// The facts of a demo of the Quake II family; its messages are read only for Quake II itself
// (`quake2`).
DemoFacts ReadQuake2Facts(BinaryFile& demo, bool quake2);

}  // namespace tavorin
