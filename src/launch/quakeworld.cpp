// LaunchQuakeWorld (not yet built: the demo type reaches the error report).
#include "launch/launchers.h"

#include "platform/platform.h"

namespace tavorin {

void LaunchQuakeWorld(Tavorin&) { throw PlatformError(err::Unexpected, "This demo type cannot be played yet"); }

}  // namespace tavorin
