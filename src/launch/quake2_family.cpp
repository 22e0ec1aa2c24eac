// The Quake II engine family launchers (not yet built).
#include "launch/launchers.h"

#include "platform/platform.h"

namespace tavorin {

void LaunchQuake2(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }
void LaunchSin(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }
void LaunchHeretic2(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }
void LaunchKingpin(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }

}  // namespace tavorin
