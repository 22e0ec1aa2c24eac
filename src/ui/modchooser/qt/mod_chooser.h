// The mod chooser on Linux.
#pragma once

#include "core/tavorin.h"

#include <memory>

namespace tavorin::qt {

std::unique_ptr<ModChooser> makeModChooser(Platform& platform);

}  // namespace tavorin::qt
