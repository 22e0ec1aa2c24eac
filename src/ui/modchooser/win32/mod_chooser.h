// The mod chooser on Windows.
#pragma once

#include "core/tavorin.h"

#include <memory>

namespace tavorin::win32 {

std::unique_ptr<ModChooser> makeModChooser(Platform& platform);

}  // namespace tavorin::win32
