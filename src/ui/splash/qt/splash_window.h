// The start window on Linux: a frameless, always-on-top banner with the busy pointer.
#pragma once

#include "core/tavorin.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace tavorin::qt {

class SplashWindow : public QWidget, public SplashView {
public:
    SplashWindow();
    void setForm(Tavorin* form) { form_ = form; }
    void showCentred();

    void makeTopmost() override;
    void hide() override { QWidget::hide(); }
    void showBusy() override;
    void startTimer(int milliseconds) override;
    void stopTimer() override { timer_.stop(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tavorin* form_ = nullptr;
    QPixmap banner_;
    QTimer timer_;
};

}  // namespace tavorin::qt
