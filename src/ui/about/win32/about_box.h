// The About box on Windows: one box at most, shown modeless without owner.
#pragma once

#include <memory>

namespace tavorin {
class Platform;
class SystemKeys;
}

namespace tavorin::win32 {

// Control numbers and the window class, for the window and for tests that drive it.
inline constexpr int kAboutOk = 1;  // IDOK: Enter and Escape press it too
inline constexpr int kAboutSysInfo = 320;
inline constexpr int kAboutTitle = 321;
inline constexpr int kAboutVersion = 322;
inline constexpr int kAboutDescription = 323;
inline constexpr int kAboutLink = 324;
inline constexpr const char* kAboutClass = "TavorinAbout";

// Shows the About box, or brings the open one forward.
void showAboutBox(Platform& platform);
// The same with the system information tool looked up through `keys` (for tests).
void showAboutBox(Platform& platform, std::unique_ptr<SystemKeys> keys);

}  // namespace tavorin::win32
