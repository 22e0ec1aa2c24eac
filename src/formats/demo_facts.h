// What a demo says about itself: protocol, map, the folder it was recorded in, its title, its
// players and its length. Each family's reader lives in formats/<family>/; this picks one by type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class BinaryFile;

struct DemoFacts {
    std::optional<long> protocol;
    std::optional<long> netProtocol;    // Half-Life: the network protocol beside the demo's own
    std::optional<std::uint8_t> qwVersion;  // QuakeWorld/HexenWorld: the launcher's version byte
    std::string map;     // the first map; empty when the demo names none or it cannot be read
    // Every map the demo plays, in order, where its messages are read (a repeated map in a row
    // counts once); the first is `map`.
    std::vector<std::string> maps;
    std::string title;   // the level's name where the format holds one
    std::optional<std::string> folder;  // the game or mod folder the demo names, where it has one
    // QuakeWorld: the protocol extensions its server data announces ("FTEX", "FTE2", "MVD1"),
    // which only a client that knows them plays (the 2.4 client is the choice).
    std::vector<std::string> extensions;
    // The players' names, in the order they first appear, and the length in seconds, where the
    // format carries them and the file is whole (with the end the recording engine writes);
    // nothing means "cannot tell". The length is the sum of each map's span.
    std::optional<std::vector<std::string>> players;
    // Those who only watched (Quake III's spectator team, QuakeWorld's spectators), apart from the
    // players; told with them.
    std::optional<std::vector<std::string>> spectators;
    std::optional<double> duration;
};

// The facts of a demo of type `type` ("Q1", "H2", "QW", "HW", "Q2", "SIN", "KP", "HER2", "Q3",
// "HL", "CIN"). Reads the head, and one streaming pass through a fixed buffer over the messages.
DemoFacts ReadDemoFacts(BinaryFile& demo, const std::string& type);

// "1:02:03", "4:05" or "0:07" (whole seconds, rounded down); "cannot tell" without a length.
std::string FormatDemoLength(const std::optional<double>& seconds);

// The names joined with ", " ("none" for an empty list); "cannot tell" without a list.
std::string FormatDemoPlayers(const std::optional<std::vector<std::string>>& players);

}  // namespace tavorin
