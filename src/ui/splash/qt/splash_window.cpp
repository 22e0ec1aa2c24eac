// The start window on Linux.
#include "ui/splash/qt/splash_window.h"

#include "core/version.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>

namespace tavorin::qt {

SplashWindow::SplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      banner_(QStringLiteral(":/res/banner.bmp")) {
    setObjectName(QStringLiteral("tavorin"));
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(QIcon(QStringLiteral(":/res/tavorin.ico")));
    setFixedSize(515, 127);
    setCursor(Qt::WaitCursor);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (form_) form_->Timer1_Timer();
    });
}

void SplashWindow::showCentred() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    show();
}

void SplashWindow::makeTopmost() {
    // Changing a flag re-creates a shown window; set it only when it is missing.
    if (!(windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    raise();
}

void SplashWindow::showBusy() {
    showCentred();
    raise();
    // Drawn now: the work that follows keeps the event loop from running.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashWindow::startTimer(int milliseconds) { timer_.start(milliseconds); }

void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.drawPixmap(0, 0, banner_);
}

}  // namespace tavorin::qt
