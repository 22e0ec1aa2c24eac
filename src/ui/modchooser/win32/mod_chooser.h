// The mod chooser on Windows: a small modal window over the chooser's form.
#pragma once

#include "core/tavorin.h"

#include <memory>

namespace tavorin::win32 {

// Control numbers, for the window and for tests that drive it.
inline constexpr int kModCombo = 201;
inline constexpr int kModOk = 202;
inline constexpr int kModCancel = 203;
inline constexpr int kModLabel = 204;
inline constexpr const char* kModChooserClass = "TavorinModChooser";

std::unique_ptr<ModChooser> makeModChooser(Platform& platform);

}  // namespace tavorin::win32
