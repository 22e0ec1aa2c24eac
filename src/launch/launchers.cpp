// The dispatch table of the eleven launchers.
#include "launch/launchers.h"

#include "platform/platform.h"

#include <array>

namespace tavorin {
namespace {

[[noreturn]] void notYet(Tavorin&) {
    throw PlatformError(err::Unexpected, "This demo type cannot be played yet");
}

constexpr std::array<LauncherRow, 11> kLaunchers{{
    {"Q1", "LaunchQuake", notYet},
    {"H2", "LaunchHexen2", notYet},
    {"QW", "LaunchQuakeWorld", notYet},
    {"HW", "LaunchHexenWorld", notYet},
    {"Q2", "LaunchQuake2", notYet},
    {"Q3", "LaunchQuake3", notYet},
    {"CIN", "LaunchCinematic", notYet},
    {"SIN", "LaunchSin", notYet},
    {"HL", "LaunchHalfLife", notYet},
    {"HER2", "LaunchHeretic2", notYet},
    {"KP", "LaunchKingpin", notYet},
}};

}  // namespace

LauncherTable launcherTable() { return kLaunchers; }

}  // namespace tavorin
