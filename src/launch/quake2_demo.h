// The Quake II family's demo probe (the game folder a demo was recorded in) and the Quake II patch
// of a staged copy (protocol byte, maximum clients), as functions over bytes and over a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin {

class Platform;

// The game folder name from the 9 bytes at offset 14 of a demo (fewer where the file ends): the
// zero-terminated name of 1 to 8 characters, or empty for the base game, for a name of 9 or more
// characters and for a name that is not a plain folder name (it goes onto a command line).
std::string ServerGameDirOf(const std::vector<std::uint8_t>& probe);

// Opens the staged demo, reads its game folder name and closes it.
std::string ReadServerGameDir(Platform& platform, const std::string& path);

// Makes a Quake II demo play in the game: protocol byte 34 at offset 5, and the first maximum
// clients config string cut to "1". A value of two or more characters loses its second character,
// the rest of the file moves one byte towards the start (keeping its length; the last byte keeps
// its old value) and the length of the block holding it is lowered by one. Nothing is read or
// written past the end.
void PatchQuake2Bytes(std::vector<std::uint8_t>& demo);

// Opens the staged demo for reading and writing, patches it in place and closes it.
void PatchQuake2Demo(Platform& platform, const std::string& path);

}  // namespace tavorin
