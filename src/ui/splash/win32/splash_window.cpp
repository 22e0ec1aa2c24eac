// The start window on Windows.
#include "ui/splash/win32/splash_window.h"

#include "app/resource.h"
#include "core/version.h"

namespace tavorin::win32 {

namespace {
constexpr UINT_PTR kTimer1 = 1;
constexpr int kWidth = 515, kHeight = 127;  // the banner's own size, the window's at 96 DPI
}  // namespace

SplashWindow::SplashWindow() {
    banner_ = static_cast<HBITMAP>(
        LoadImageA(instance(), MAKEINTRESOURCEA(IDB_BANNER), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    HICON icon = LoadIconA(instance(), MAKEINTRESOURCEA(IDI_TAVORIN));
    // A tool window has no taskbar button; WS_POPUP gives neither border nor title bar.
    // At a higher DPI the banner is drawn larger, as the rest of the program is.
    create("TavorinStart", kTitle, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, scaled(kWidth),
           scaled(kHeight), nullptr, icon, LoadCursor(nullptr, IDC_WAIT));
}

SplashWindow::~SplashWindow() {
    if (banner_) DeleteObject(banner_);
}

void SplashWindow::show() {
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    UpdateWindow(hwnd());
}

void SplashWindow::makeTopmost() {
    SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void SplashWindow::hide() { ShowWindow(hwnd(), SW_HIDE); }

void SplashWindow::showBusy() {
    // Drawn now: the work that follows keeps the message loop from running.
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    makeTopmost();
    UpdateWindow(hwnd());
}

void SplashWindow::startTimer(int milliseconds) {
    SetTimer(hwnd(), kTimer1, static_cast<UINT>(milliseconds), nullptr);
}

void SplashWindow::stopTimer() { KillTimer(hwnd(), kTimer1); }

bool SplashWindow::handle(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd(), &ps);
        if (banner_) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, banner_);
            if (scaled(kWidth) == kWidth) {
                BitBlt(dc, 0, 0, kWidth, kHeight, mem, 0, 0, SRCCOPY);
            } else {
                SetStretchBltMode(dc, HALFTONE);
                SetBrushOrgEx(dc, 0, 0, nullptr);
                StretchBlt(dc, 0, 0, scaled(kWidth), scaled(kHeight), mem, 0, 0, kWidth, kHeight, SRCCOPY);
            }
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        EndPaint(hwnd(), &ps);
        result = 0;
        return true;
    }
    case WM_TIMER:
        if (wp == kTimer1 && form_) form_->Timer1_Timer();
        result = 0;
        return true;
    case WM_CLOSE:
        // The start window is never closed by hand; the program ends on its own.
        result = 0;
        return true;
    default:
        return false;
    }
}

}  // namespace tavorin::win32
