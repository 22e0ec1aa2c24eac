// A start window that only counts how often it was hidden and shown again, for tests that need a Tavorin form.
#pragma once

#include "core/tavorin.h"

namespace tavorin::test {

struct NullSplash : SplashView {
    int hidden = 0;
    int shownAgain = 0;
    void makeTopmost() override {}
    void hide() override { ++hidden; }
    void showBusy() override { ++shownAgain; }
    void startTimer(int) override {}
    void stopTimer() override {}
};

}  // namespace tavorin::test
