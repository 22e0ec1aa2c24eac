// Where the games read their data: the folders each one searches and the pak files each engine
// family loads from a folder. The launchers stage by these rules and tavorin-info checks a demo's
// needs by them, so the two never disagree.
#pragma once

#include "core/folder_name.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Platform;

// The data folder the Hexen II executable reads: "portals" for the mission pack (h2mp.exe; h2mp
// or glh2mp on Linux), "data1" for the base game.
std::string Hexen2DataFolder(std::string_view exe);

// The folders a game of this demo type reads besides a mod folder, first searched first; exe is
// the game's executable (Hexen II's mission pack reads portals before data1).
std::vector<std::string> GameBaseFolders(std::string_view demoType, std::string_view exe);

// The pak files the engine of this demo type's family loads from folder (ending with a
// separator), as spelled on disk, in the order it opens them. Quake (Quake, QuakeWorld,
// Half-Life) opens pak0, pak1, ... up to the first number missing; the Quake II family (Quake II,
// Sin, Heretic II, Kingpin) and Hexen II (whose mission pack keeps only pak3 in portals) every one
// of pak0 to pak9, gaps allowed; Quake III every .pk3. Where an engine also reads pakN.pk3, by the
// same numbering.
std::vector<std::string> GamePakFiles(Platform& platform, const std::string& folder,
                                      std::string_view demoType);

// The file name of a pak slot: "pak3.pak".
std::string PakFileName(int slot);
// The first slot from `first` to 9 whose name no entry of folder (ending with a separator) takes:
// any entry, hidden, a folder or a link, would take our copy. The engines open paks up to the
// first missing number, so the first free slot is always read.
std::optional<int> FindFreePakSlot(Platform& platform, const std::string& folder, int first = 1);

}  // namespace tavorin
