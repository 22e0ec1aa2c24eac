// The About box on Linux (not yet built).
#include "ui/about/qt/about_box.h"

namespace tavorin::qt {

void showAboutBox(Platform&) {}

}  // namespace tavorin::qt
