// Win32 window base.
#include "ui/common/win32/window.h"

#include "platform/platform.h"

#include <commctrl.h>

#include <exception>

namespace tavorin::win32 {

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

Window::~Window() {
    if (hwnd_) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void Window::create(const char* className, const std::string& caption, DWORD style,
                    DWORD exStyle, int width, int height, HWND owner, HICON icon,
                    HCURSOR cursor) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExA(instance(), className, &wc)) {
        wc = WNDCLASSEXA{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Window::proc;
        wc.hInstance = instance();
        wc.lpszClassName = className;
        wc.hCursor = cursor ? cursor : LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.hIcon = icon;
        wc.hIconSm = icon;
        RegisterClassExA(&wc);
    }
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    CreateWindowExA(exStyle, className, caption.c_str(), style, x, y, w, h, owner, nullptr,
                    instance(), this);
}

LRESULT CALLBACK Window::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self) {
        try {
            LRESULT result = 0;
            if (self->handle(msg, wp, lp, result)) return result;
        } catch (const PlatformError& e) {
            MessageBoxA(hwnd, e.description().c_str(), "Tavorin", MB_OK);
            ExitProcess(1);
        } catch (const std::exception& e) {
            MessageBoxA(hwnd, e.what(), "Tavorin", MB_OK);
            ExitProcess(1);
        }
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND control(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
             int h, int id, DWORD exStyle) {
    HWND c = CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return c;
}

int runMessageLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        HWND active = GetActiveWindow();
        if (active && IsDialogMessageA(active, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void addTooltip(HWND owner, HWND ctl, const char* text) {
    // One tooltip control per window, kept as a property of that window.
    HWND tip = static_cast<HWND>(GetPropA(owner, "TavorinTip"));
    if (!tip) {
        tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                              nullptr, instance(), nullptr);
        SetPropA(owner, "TavorinTip", tip);
    }
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(ctl);
    ti.lpszText = const_cast<char*>(text);
    SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

}  // namespace tavorin::win32
