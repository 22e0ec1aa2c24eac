// The demo chooser on Windows: a small modal window over the chooser's form.
#pragma once

#include "core/archive_demo.h"

#include <memory>

namespace tavorin::win32 {

// Control numbers, for the window and for tests that drive it.
inline constexpr int kDemoList = 301;
inline constexpr int kDemoOk = 302;
inline constexpr int kDemoCancel = 303;
inline constexpr int kDemoPrompt = 304;
inline constexpr const char* kDemoChooserClass = "TavorinDemoChooser";

std::unique_ptr<DemoChooser> makeDemoChooser();

}  // namespace tavorin::win32
