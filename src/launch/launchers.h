// The eleven launchers, in the order the dispatch tests them.
#pragma once

#include "core/tavorin.h"

namespace tavorin {

// The dispatch table: demo type code, launcher name and function, in dispatch order.
LauncherTable launcherTable();

void LaunchQuake(Tavorin& start);        // quake.cpp
void LaunchHexen2(Tavorin& start);       // hexen2.cpp
void LaunchQuakeWorld(Tavorin& start);   // quakeworld.cpp
void LaunchHexenWorld(Tavorin& start);   // simple.cpp
void LaunchQuake2(Tavorin& start);       // quake2_family.cpp
void LaunchQuake3(Tavorin& start);       // simple.cpp
void LaunchCinematic(Tavorin& start);    // simple.cpp
void LaunchSin(Tavorin& start);          // quake2_family.cpp
void LaunchHalfLife(Tavorin& start);     // halflife.cpp
void LaunchHeretic2(Tavorin& start);     // quake2_family.cpp
void LaunchKingpin(Tavorin& start);      // quake2_family.cpp

}  // namespace tavorin
