// For the Win32 window drivers: does a control show its whole text in the font it has, and the
// lengths a window laid out at 96 DPI has on this screen.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace tavorin::test {

// The drivers see the screen as the program does, which its manifest makes DPI aware.
inline const bool kDpiAware = SetProcessDPIAware() != FALSE;

inline int scaledToScreen(int layoutPixels) {
    EXPECT_TRUE(kDpiAware);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(layoutPixels, dpi, 96);
}

// A static control's text measured in the control's own font (WM_GETFONT; the system font when
// it has none) against its client area: one line, or wrapped at the client width for a control
// that wraps (SS_LEFT). The control must belong to this process: a font handle means nothing in
// another.
inline ::testing::AssertionResult showsWholeText(HWND control) {
    char buf[1024] = {};
    SendMessageA(control, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    const std::string text = buf;
    char cls[64] = {};
    GetClassNameA(control, cls, sizeof cls);
    const LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    const bool wraps = lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_LEFT;
    RECT room;
    GetClientRect(control, &room);

    auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    if (!old) {
        ReleaseDC(nullptr, dc);
        return ::testing::AssertionFailure() << "the font of \"" << text << "\" cannot be measured here";
    }
    SIZE need{};
    if (wraps) {
        RECT r{0, 0, room.right, 0};
        UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
        need = SIZE{r.right, r.bottom};
    } else {
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &need);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (need.cx <= room.right && need.cy <= room.bottom) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" needs " << need.cx << "x" << need.cy
                                         << " pixels and has " << room.right << "x" << room.bottom;
}

}  // namespace tavorin::test
