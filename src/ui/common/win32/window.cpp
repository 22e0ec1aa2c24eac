// Win32 window base.
#include "ui/common/win32/window.h"

#include "platform/platform.h"
#include "platform/win32/wide.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

namespace tavorin::win32 {

namespace {

constexpr int kLayoutDpi = 96;  // the screen the layouts were drawn for

// The size a static control's text takes in `font`: one line, or wrapped at `wrapWidth`.
SIZE textExtent(HWND label, HFONT font, int wrapWidth) {
    // One extra character leaves room for the terminator; the resize then keeps only the
    // characters actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(label)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    // A wrap width of 0 measures the text as a single line.
    format |= wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
    if (GetWindowLongPtrA(label, GWL_STYLE) & SS_NOPREFIX) format |= DT_NOPREFIX;
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    // DT_CALCRECT grows the rectangle to fit the text; its right edge is the width to wrap at.
    RECT need{0, 0, std::max(wrapWidth, 0), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, format);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return SIZE{need.right - need.left, need.bottom - need.top};
}

}  // namespace

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

// Clearing the user data first means messages sent while the window is destroyed go to
// DefWindowProcW, not to handle on an object being torn down.
Window::~Window() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Window::create(const char* className, const std::string& caption, DWORD style,
                    DWORD exStyle, int width, int height, HWND owner, HICON icon,
                    HCURSOR cursor) {
    // Unicode windows: texts (paths, names) in any characters, whatever the ANSI code page.
    const std::wstring name = Wide(className);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The class is registered once per process; later windows of the same class reuse it, keeping
    // the first call's icon and cursor.
    if (!GetClassInfoExW(instance(), name.c_str(), &wc)) {
        wc = WNDCLASSEXW{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Window::proc;
        wc.hInstance = instance();
        wc.lpszClassName = name.c_str();
        wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = icon;
        wc.hIconSm = icon;
        RegisterClassExW(&wc);
    }
    RECT r{0, 0, width, height};
    // Turns the requested client size into the outer window size for this style.
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Centred on the primary screen.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    // this rides in the create parameters so proc can bind the window to its object at
    // WM_NCCREATE.
    CreateWindowExW(exStyle, name.c_str(), Wide(caption).c_str(), style, x, y, w, h, owner, nullptr,
                    instance(), this);
}

LRESULT CALLBACK Window::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages that arrive before WM_NCCREATE find no user data and go straight to DefWindowProcW.
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        // An exception may not unwind through the system's window procedure, so it is shown in a
        // message box and the process ends.
        try {
            LRESULT result = 0;
            if (self->handle(msg, wp, lp, result)) return result;
        } catch (const PlatformError& e) {
            MessageBoxW(hwnd, Wide(e.description()).c_str(), L"Tavorin", MB_OK);
            ExitProcess(1);
        } catch (const std::exception& e) {
            MessageBoxW(hwnd, Wide(e.what()).c_str(), L"Tavorin", MB_OK);
            ExitProcess(1);
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND control(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
             int h, int id, DWORD exStyle) {
    // Unicode controls, so that a text set later in any characters is kept as it is.
    HWND c = CreateWindowExW(exStyle, Wide(cls).c_str(), Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                             x, y, w, h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             instance(), nullptr);
    // Every control starts in the stock GUI font; fitText may replace it with a smaller one.
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return c;
}

int screenDpi() {
    // Measured once per process; when no screen DC is available, the layout DPI of 96 is assumed.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int d = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
        if (screen) ReleaseDC(nullptr, screen);
        return d > 0 ? d : kLayoutDpi;
    }();
    return dpi;
}

// MulDiv rounds to nearest: at 120 DPI scaled(29) = 29 * 120 / 96 = 36.25, which gives 36.
int scaled(int layoutPixels) { return MulDiv(layoutPixels, screenDpi(), kLayoutDpi); }

HFONT fitText(HWND label, HFONT base, int maxWidth, int maxHeight) {
    // SS_TYPEMASK isolates the control type; only SS_LEFT counts as wrapping.
    const bool wraps = (GetWindowLongPtrA(label, GWL_STYLE) & SS_TYPEMASK) == SS_LEFT;
    RECT box;
    GetClientRect(label, &box);
    // The wrap width is the control's current client width, capped at maxWidth.
    const int wrapWidth = wraps ? std::min<int>(box.right, maxWidth) : 0;
    LOGFONTA lf{};
    GetObjectA(base, sizeof lf, &lf);
    // Smaller than 8 pixels at 96 DPI nobody reads: the text is cut rather than shrunk further.
    const LONG smallest = scaled(8);
    HFONT made = nullptr;
    SIZE need = textExtent(label, base, wrapWidth);
    // Each step moves lfHeight one unit toward zero, whichever sign it has; at the smallest size
    // the loop stops even if the text still does not fit.
    while ((need.cx > maxWidth || need.cy > maxHeight) && std::labs(lf.lfHeight) > smallest) {
        lf.lfHeight += lf.lfHeight < 0 ? 1 : -1;
        // A zero width lets the font mapper pick the width that matches the new height.
        lf.lfWidth = 0;
        if (made) DeleteObject(made);
        made = CreateFontIndirectA(&lf);
        need = textExtent(label, made, wrapWidth);
    }
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(made ? made : base), TRUE);
    // The height is at least the control's current height and at most maxHeight.
    const int width = wraps ? wrapWidth : std::min<int>(need.cx, maxWidth);
    const int height = std::min<int>(std::max<int>(need.cy, box.bottom), maxHeight);
    SetWindowPos(label, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return made;
}

int runMessageLoop() {
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        HWND active = GetActiveWindow();
        if (active && IsDialogMessageW(active, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The exit code carried by WM_QUIT.
    return static_cast<int>(msg.wParam);
}

void addTooltip(HWND owner, HWND ctl, const char* text) {
    // One tooltip control per window, kept as a property of that window.
    HWND tip = static_cast<HWND>(GetPropA(owner, "TavorinTip"));
    // The first tooltip for a window creates the control; later ones add tools to it.
    if (!tip) {
        tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                              nullptr, instance(), nullptr);
        SetPropA(owner, "TavorinTip", tip);
    }
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    // TTF_IDISHWND makes uId the control's handle; TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages itself.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(ctl);
    ti.lpszText = const_cast<char*>(text);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace tavorin::win32
