// The start window on Windows: a borderless, topmost banner with the hourglass pointer.
#pragma once

#include "core/tavorin.h"
#include "ui/common/win32/window.h"

namespace tavorin::win32 {

class SplashWindow : public Window, public SplashView {
public:
    SplashWindow();
    ~SplashWindow() override;
    void setForm(Tavorin* form) { form_ = form; }
    void show();

    void makeTopmost() override;
    void hide() override;
    void showBusy() override;
    void startTimer(int milliseconds) override;
    void stopTimer() override;

protected:
    bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    Tavorin* form_ = nullptr;
    HBITMAP banner_ = nullptr;
};

}  // namespace tavorin::win32
