// The About box on Windows (not yet built).
#include "ui/about/win32/about_box.h"

namespace tavorin::win32 {

void showAboutBox(Platform&) {}

}  // namespace tavorin::win32
