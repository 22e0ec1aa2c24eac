// What Tavorin knows of the engines that play each game's demos, in one table (engines.cpp).
//
// A player chooses a program file; everything a launch, tavorin-info and the demo library need to
// know about it comes from here, asked the same way by all three:
//   - which engine it is: by program name (Linux and Windows spellings), by Flatpak application
//     id (its exported launcher), or as a distribution's launcher (Debian's /usr/games/quake,
//     which starts the engine its alternative names);
//   - the folders it reads, first searched first: its per-user folder (Linux, Windows, Flatpak),
//     then its data folder, which is the installation's unless the installation holds no game
//     data and the distribution's data folder (/usr/share/games/<game>) does;
//   - how it is told that data folder (-basedir) when that is not where it starts;
//   - the demo protocols it plays, and its command-line quirks.
// An engine the table does not know keeps the plain behaviour: it reads, and is staged into, the
// folder its program lies in. Each row cites the engine's own source for its rules.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Platform;
struct InstallationRecord;

// One known engine. Folder rules are written with a root in front: "~/" the home folder,
// "$XDG/" the XDG data folder, "%APPDATA%\\", "%DOCUMENTS%\\", "%SAVEDGAMES%\\" Windows' known
// folders. In a list, the first that exists wins, and the last is taken when none does.
struct Engine {
    const char* name;                     // as players know it: "QuakeSpasm"
    const char* games;                    // the demo types it plays, blank-separated: "Q1"
    std::array<const char*, 6> programs;  // program file names, lower-case, without ".exe"
    // Names it goes by on Linux only (without ".exe"): on Windows they are other engines' (id's
    // quake2.exe, Raven's hexen2.exe).
    std::array<const char*, 2> linuxPrograms;
    const char* flatpak;                  // Flatpak application id, or null
    std::array<const char*, 3> linuxUser;    // per-user folder on Linux; none when empty
    std::array<const char*, 3> windowsUser;  // per-user folder on Windows; none when empty
    const char* flatpakUser;              // per-user folder of the Flatpak, or null
    // The engine searches its per-user folder as a game folder itself (ezQuake's ~/.ezquake),
    // not the game folders below it.
    bool flatUser;
    // How it is told the folder below which its game folders lie, when that is not where it
    // starts: "-basedir" (followed by a blank and the folder), or null where it cannot be told.
    const char* dataArgument;
    // The game's data folder in the distribution, below /usr/share/games ("quake").
    const char* distributionGame;
    // The distribution's build already reads that folder by itself.
    bool readsDistributionData;
    // The protocols of the demos it plays, by demo type ("Q1:15,666,999 QW:28"); a demo type not
    // listed is not checked. Null: not known at all ("cannot tell").
    const char* protocols;
    // Ends at once on "-noipx" (an engine without IPX that refuses options it does not know).
    bool refusesNoIpx;
};

// The engine whose program file is exe (a name, "quakespasm.exe", or a Flatpak id); null when
// the table does not know it.
const Engine* EngineNamed(std::string_view exe);

// True for Debian's game launchers (/usr/games/quake and its like, links to game-data-packager's
// gdp-launcher), which start the engine the player picked for the game.
bool IsDistributionLauncher(Platform& platform, const std::string& path);

// Where Flatpak puts the launchers of the applications it installs: the system's, then the
// user's (below the test system root for the system's, as SystemPath).
std::vector<std::string> FlatpakExportFolders(Platform& platform);

// True for a folder that holds many programs besides an engine: the system's (/usr/bin,
// /usr/games, /usr/local/bin, Snap's and NixOS's, ...), the user's (~/bin, ~/.local/bin) and
// Flatpak's exported launchers.
bool IsSharedProgramFolder(Platform& platform, const std::string& folder);

// The known engines that play demos of demoType ("Q1"), in the table's order.
std::vector<const Engine*> EnginesPlaying(std::string_view demoType);

// The root below which the distribution's game data lies: "/usr/share/games", or on a system
// root that tests lay out, below it (TAVORIN_TEST_SYSTEM_ROOT: a test seam, not a setting).
std::string SystemPath(Platform& platform, std::string_view path);

// What an installation is, once its program file is known.
struct EngineSetup {
    const Engine* engine = nullptr;  // null: an engine the table does not know
    bool flatpak = false;            // chosen as its Flatpak's exported launcher
    // The engine's per-user folder on this system (below which its game folders lie, or the one
    // game folder it searches when flatUser); empty when it has none.
    std::string userFolder;
    // The folder below which the game folders it reads lie: the installation's, or the
    // distribution's data folder.
    std::string dataFolder;
    // Its command line gains this after the program's name (" -basedir /usr/share/games/quake")
    // so that it reads dataFolder; empty when it starts there or reads it by itself.
    std::string dataArguments;
};

// The setup of the installation that plays demos of demoType ("Q1", ...).
EngineSetup SetUpEngine(Platform& platform, const InstallationRecord& record,
                        std::string_view demoType);

// The per-user folder of the engine on this system, by its rules (empty when it has none).
std::string EngineUserFolder(Platform& platform, const Engine& engine, bool flatpak);

// True when the game's base folder below root (root/id1 for Quake) holds the game's paks.
bool HoldsGameData(Platform& platform, const std::string& root, std::string_view demoType,
                   std::string_view exe);

// The game folders the engine reads for a demo of demoType, first searched first: the mod folder
// (when not empty) and the game's base folders, each in the per-user folder and then in the data
// folder.
std::vector<std::string> ReadFolders(Platform& platform, const EngineSetup& setup,
                                     std::string_view demoType, std::string_view exe,
                                     std::string_view mod);

// Quake III demos are told apart by their extension, which carries the protocol; a .dm3 (the
// 1.1x releases) names none and stands as this one.
inline constexpr long kDm3Protocol = 3;
// A protocol as the table and the messages write it: "999", for Quake III "dm_68" or "dm3".
std::string ProtocolName(std::string_view demoType, long protocol);

// Whether the engine plays demos of this protocol: empty when it does; the refusal ("DarkPlaces
// does not play protocol 999 demos") when it does not; nullopt when it cannot be told (the engine
// or its protocols are unknown).
std::optional<std::string> ProtocolRefusal(const EngineSetup& setup, std::string_view demoType,
                                           long protocol);

// The game's command line as the engine takes it: "rest" follows the program's name and the data
// arguments; a "-noipx" the engine refuses is left out.
std::string EngineCommandLine(const EngineSetup& setup, const std::string& exe,
                              std::string rest);

// The names of the known engines of a demo type that keep a per-user folder on this system
// ("QuakeSpasm, DarkPlaces or vkQuake"), for messages that advise one.
std::string EnginesWithUserFolders(Platform& platform, std::string_view demoType);

}  // namespace tavorin
