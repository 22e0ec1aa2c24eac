// The About box on Windows: one box at most, shown modeless without owner.
#pragma once

namespace tavorin {
class Platform;
}

namespace tavorin::win32 {

// Shows the About box, or brings the open one forward.
void showAboutBox(Platform& platform);

}  // namespace tavorin::win32
