// What a demo says about itself, read from its first bytes: protocol, map, the folder it was
// recorded in, its title; and why a file is not recognised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
class BinaryFile;
}

namespace tavorin::info {

struct DemoFacts {
    std::optional<long> protocol;
    std::optional<long> netProtocol;    // Half-Life: the network protocol beside the demo's own
    std::optional<std::uint8_t> qwVersion;  // QuakeWorld/HexenWorld: the launcher's version byte
    std::string map;     // empty when the demo names none or it cannot be read
    std::string title;   // the level's name where the format holds one
    std::optional<std::string> folder;  // the game or mod folder the demo names, where it has one
    // The players' names and the length in seconds, where the format carries them and the file
    // is whole; nothing means "cannot tell".
    std::optional<std::vector<std::string>> players;
    std::optional<double> duration;
};

// The facts of a demo of type `type` ("Q1", ...). Reads the header or the first blocks, the map
// search, which stops at the first map name, and one pass over the messages for the players and
// the length.
DemoFacts ReadDemoFacts(BinaryFile& demo, const std::string& type);

// Why the detection rules do not recognise the file at hand (its extension `ext`, lower-case; for
// a demo named by protocol the whole "dm_NN").
std::string WhyNotRecognised(BinaryFile* demo, const std::string& ext);

// The first "maps/<name>.bsp" in the file: name of 1 to 56 characters without a separator.
std::string FindMapName(BinaryFile& demo);

}  // namespace tavorin::info
