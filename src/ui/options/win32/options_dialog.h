// The options window on Windows: the factory the program wires in.
#pragma once

#include "core/tavorin.h"

#include <memory>

#include <windows.h>

namespace tavorin::win32 {

std::unique_ptr<OptionsWindow> makeOptionsWindow(Tavorin& start, Platform& platform, HWND owner);

}  // namespace tavorin::win32
