// The dispatch table of the eleven launchers.
#include "launch/launchers.h"

#include <array>

namespace tavorin {
namespace {

// Each code must equal the one its launcher passes to CheckConfigured, as "HL" does for
// LaunchHalfLife; the count of 11 must match the rows, since fewer rows would leave
// value-initialized ones with null pointers.
constexpr std::array<LauncherRow, 11> kLaunchers{{
    {"Q1", "LaunchQuake", LaunchQuake},
    {"H2", "LaunchHexen2", LaunchHexen2},
    {"QW", "LaunchQuakeWorld", LaunchQuakeWorld},
    {"HW", "LaunchHexenWorld", LaunchHexenWorld},
    {"Q2", "LaunchQuake2", LaunchQuake2},
    {"Q3", "LaunchQuake3", LaunchQuake3},
    {"CIN", "LaunchCinematic", LaunchCinematic},
    {"SIN", "LaunchSin", LaunchSin},
    {"HL", "LaunchHalfLife", LaunchHalfLife},
    {"HER2", "LaunchHeretic2", LaunchHeretic2},
    {"KP", "LaunchKingpin", LaunchKingpin},
}};

}  // namespace

// The table is a constexpr at namespace scope, so it is ready before any call and needs no
// start-up order.
LauncherTable launcherTable() { return kLaunchers; }

}  // namespace tavorin
