// The launchers that need nothing beyond the launch frame (not yet built).
#include "launch/launchers.h"

#include "platform/platform.h"

namespace tavorin {

void LaunchHexenWorld(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }
void LaunchQuake3(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }
void LaunchCinematic(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }

}  // namespace tavorin
