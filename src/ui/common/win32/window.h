// A small base for Tavorin's Win32 windows: registers the class, creates the window and turns its
// messages into a virtual call. No exception crosses the window procedure.
#pragma once

#include <windows.h>

#include <string>

namespace tavorin::win32 {

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND hwnd() const { return hwnd_; }

    // Creates the window with a client area of width x height, centred on the screen.
    void create(const char* className, const std::string& caption, DWORD style, DWORD exStyle,
                int width, int height, HWND owner, HICON icon = nullptr,
                HCURSOR cursor = nullptr);

protected:
    // Return true when handled, with the result in `result`.
    virtual bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) = 0;

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

// The module's instance handle.
HINSTANCE instance();

// Creates a child control with the default GUI font.
HWND control(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
             int h, int id, DWORD exStyle = 0);

// Runs the message loop until the program ends, passing dialog keys (Tab, Enter, Escape) to
// the active window.
int runMessageLoop();

// Adds a tooltip for a control.
void addTooltip(HWND owner, HWND control, const char* text);

}  // namespace tavorin::win32
