// The About box on Linux: one box at most, shown modeless without owner.
#pragma once

namespace tavorin {
class Platform;
}

namespace tavorin::qt {

// Shows the About box, or brings the open one forward.
void showAboutBox(Platform& platform);

}  // namespace tavorin::qt
