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

    // Creates the window with a client area of width x height pixels, centred on the screen.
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

// Creates a child control with the default GUI font; position and size in pixels.
HWND control(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
             int h, int id, DWORD exStyle = 0);

// The windows are laid out in pixels of a 96 DPI screen; the program is DPI aware (its manifest
// says so), so every length is scaled to the screen's DPI, as its fonts are.
int screenDpi();
int scaled(int layoutPixels);

// Sizes a static control to its text in `base` (the control's font), within maxWidth x maxHeight
// pixels: a control that wraps (SS_LEFT) keeps its width and wraps at it, any other is one line
// as wide as its text. A text too large even so gets a smaller font of the same face; that font
// is returned for the caller to delete with the control, otherwise nullptr.
HFONT fitText(HWND label, HFONT base, int maxWidth, int maxHeight);

// Runs the message loop until the program ends, passing dialog keys (Tab, Enter, Escape) to
// the active window.
int runMessageLoop();

// Adds a tooltip for a control.
void addTooltip(HWND owner, HWND control, const char* text);

}  // namespace tavorin::win32
