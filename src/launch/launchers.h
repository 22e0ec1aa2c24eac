// The eleven launchers, in the order the dispatch tests them.
#pragma once

#include "core/tavorin.h"

namespace tavorin {

LauncherTable launcherTable();

}  // namespace tavorin
