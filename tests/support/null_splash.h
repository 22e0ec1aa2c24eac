// A start window that does nothing, for tests of windows that need a Tavorin form to exist.
#pragma once

#include "core/tavorin.h"

namespace tavorin::test {

struct NullSplash : SplashView {
    void makeTopmost() override {}
    void hide() override {}
    void startTimer(int) override {}
    void stopTimer() override {}
};

}  // namespace tavorin::test
