// The options window on Linux.
#pragma once

#include "core/tavorin.h"

#include <memory>

class QWidget;

namespace tavorin::qt {

std::unique_ptr<OptionsWindow> makeOptionsWindow(Tavorin& start, Platform& platform, QWidget* owner);

}  // namespace tavorin::qt
