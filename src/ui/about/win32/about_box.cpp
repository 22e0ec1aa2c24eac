// The About box on Windows.
#include "ui/about/win32/about_box.h"

#include "core/tavorin.h"
#include "core/version.h"
#include "platform/platform.h"
#include "ui/about/about_form.h"
#include "ui/about/win32/about_resource.h"
#include "ui/about/win32/registry.h"
#include "ui/common/win32/window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <vector>

namespace tavorin::win32 {
namespace {

// The only timer id: WM_TIMER is acted on for this id alone, and both open() and unload() start or
// stop it.
constexpr UINT_PTR kTimer1 = 1;
// The layout, in pixels of a 96 DPI screen.
constexpr int kWidth = 329, kHeight = 233;
// The logo's rectangle, which showFrame invalidates and paint fills; paint takes the top-left
// kQuadW x kQuadH source pixels of each bitmap and stretches them to the scaled size, so at 192
// DPI the 29 x 30 logo covers 58 x 60 pixels.
constexpr int kQuadX = 16, kQuadY = 16, kQuadW = 29, kQuadH = 30;
// The title and version rows; their fit heights are the gaps to the next row, 32 - 16 = 16 and 48
// - 32 = 16 layout pixels.
constexpr int kTextX = 64, kTitleY = 16, kTitleH = 16, kVersionY = 32, kVersionH = 15;
constexpr int kDescriptionX = 72, kDescriptionY = 48, kDescriptionW = 243;
// The link row; fit gives it 163 - 136 - 2 = 25 layout pixels of height above the separator and
// 329 - 8 - 88 = 233 of width.
constexpr int kLinkX = 88, kLinkY = 136, kLinkH = 14;
constexpr int kSeparatorY = 163;
// The right margin: title and version may grow to 329 - 8 - 64 = 257 layout pixels wide.
constexpr int kMargin = 8;
// TransparentBlt in paint skips the logo's pixels of exactly this colour, so the dialog face shows
// through them.
constexpr COLORREF kKey = RGB(255, 0, 255);  // transparent colour of the logo bitmaps

// A hidden window owns the box, which keeps it off the taskbar.
HWND hiddenOwner() {
    // A function-local static, so the owner window is made on the first call only and every later
    // box reuses it.
    static HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                        instance(), nullptr);
    return owner;
}

// Joins Window's message dispatch with AboutView: frmAbout drives the window through the AboutView
// calls, and the window hands timer ticks, button presses and link mouse events back to form_.
class AboutWindow : public Window, public AboutView {
public:
    // form_ takes *keys_, which is valid only because keys_ is declared before form_ and so is
    // moved in first; swapping those two member declarations would hand the form an empty pointer.
    AboutWindow(Platform& platform, std::unique_ptr<SystemKeys> keys)
        : keys_(std::move(keys)), form_(platform, *this, *keys_) {
        // One bitmap per logo frame, from consecutive resource ids IDB_ABOUT_TR0 + k.
        for (int k = 0; k < kLogoFrames; ++k)
            frames_[static_cast<std::size_t>(k)] = loadBitmap(IDB_ABOUT_TR0 + k);
        // The still logo shows until showFrame first picks a frame; still_ keeps its handle for
        // deletion, since shown_ only ever aliases still_ or one of frames_.
        shown_ = loadBitmap(IDB_ABOUT_QUAD);
        still_ = shown_;
        hand_ = LoadCursorA(instance(), MAKEINTRESOURCEA(IDC_ABOUT_HAND));

        // Fixed dialog border, caption without window menu: no close box, no minimise or
        // maximise button.
        create(kAboutClass, "", WS_POPUP | WS_CAPTION,
               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, scaled(kWidth), scaled(kHeight), hiddenOwner());
        // The texts take their size in the box's font: each line as wide as its text up to the
        // right margin, the description as many lines as it needs down to the link.
        title_ = control(hwnd(), "STATIC", "", SS_LEFTNOWORDWRAP, scaled(kTextX), scaled(kTitleY),
                         0, scaled(kTitleH), kAboutTitle);
        // Created with width 0; setVersion and setTitle size them once their text is known.
        version_ = control(hwnd(), "STATIC", "", SS_LEFTNOWORDWRAP, scaled(kTextX), scaled(kVersionY),
                           0, scaled(kVersionH), kAboutVersion);
        // The description's text is fixed here and wraps at kDescriptionW.
        HWND description = control(hwnd(), "STATIC", kDescription, SS_LEFT, scaled(kDescriptionX),
                                   scaled(kDescriptionY), scaled(kDescriptionW), 0, kAboutDescription);
        // Its height may grow down to two pixels above the link: 136 - 48 - 2 = 86 layout pixels.
        fit(description, scaled(kDescriptionW), scaled(kLinkY - kDescriptionY - 2));
        link_ = control(hwnd(), "STATIC", kWebAddress, SS_LEFTNOWORDWRAP | SS_NOTIFY, scaled(kLinkX),
                        scaled(kLinkY), 0, scaled(kLinkH), kAboutLink);
        fit(link_, scaled(kWidth - kMargin - kLinkX), scaled(kSeparatorY - kLinkY - 2));
        // The subclass carries this as its reference data so the static linkProc can reach form_;
        // the destructor removes it again.
        SetWindowSubclass(link_, &AboutWindow::linkProc, 0, reinterpret_cast<DWORD_PTR>(this));
        // Id kAboutOk is IDOK, so the Enter key that IsDialogMessage turns into IDOK presses this
        // button.
        control(hwnd(), "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, scaled(248), scaled(176), scaled(68),
                scaled(23), kAboutOk);
        control(hwnd(), "BUTTON", "&System Info", BS_PUSHBUTTON | WS_TABSTOP, scaled(248), scaled(205),
                scaled(67), scaled(23), kAboutSysInfo);
        // A system brush, returned from WM_CTLCOLORSTATIC to paint the labels' background and not
        // deleted here.
        face_ = GetSysColorBrush(COLOR_BTNFACE);
    }

    // Runs before Window's destructor, so hwnd() and link_ still name live windows while the timer
    // and subclass are removed; Window::~Window destroys the window afterwards.
    ~AboutWindow() override {
        if (hwnd()) KillTimer(hwnd(), kTimer1);
        if (link_) RemoveWindowSubclass(link_, &AboutWindow::linkProc, 0);
        for (HBITMAP b : frames_)
            if (b) DeleteObject(b);
        // shown_ is not deleted on its own because it always aliases still_ or one of frames_.
        if (still_) DeleteObject(still_);
        if (underlined_) DeleteObject(underlined_);
        // Only fonts that fitText made are here; the stock DEFAULT_GUI_FONT is never stored, as
        // fitText returns nullptr when it keeps it.
        for (HFONT font : fonts_) DeleteObject(font);
    }

    frmAbout& form() { return form_; }
    bool unloaded() const { return unloaded_; }

    // Called once per box, after Form_Load; the timer then fires every kLogoInterval milliseconds,
    // and focus on OK lets Enter and Escape reach it.
    void open() {
        SetTimer(hwnd(), kTimer1, kLogoInterval, nullptr);
        ShowWindow(hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(hwnd());
        SetFocus(GetDlgItem(hwnd(), kAboutOk));
    }

    // For a repeated request while the box is open: the timer keeps running and focus is not
    // moved.
    void bringForward() {
        ShowWindow(hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(hwnd());
    }

    // --- AboutView ------------------------------------------------------------------------
    void setCaption(const std::string& text) override { SetWindowTextA(hwnd(), text.c_str()); }
    // The text is set before fit because fitText measures the control's current text.
    void setVersion(const std::string& text) override {
        SetWindowTextA(version_, text.c_str());
        fit(version_, scaled(kWidth - kMargin - kTextX), scaled(kDescriptionY - kVersionY));
    }
    void setTitle(const std::string& text) override {
        SetWindowTextA(title_, text.c_str());
        fit(title_, scaled(kWidth - kMargin - kTextX), scaled(kVersionY - kTitleY));
    }
    // Called after the link was fitted, so it reads the possibly smaller font and keeps its
    // height.
    void underlineLink() override {
        // The link's own font, which may have been made smaller to fit, underlined.
        LOGFONTA lf{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(link_, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        lf.lfUnderline = TRUE;
        underlined_ = CreateFontIndirectA(&lf);
        SendMessageA(link_, WM_SETFONT, reinterpret_cast<WPARAM>(underlined_), TRUE);
    }
    // Only stores the cursor; showLinkCursor makes it current, and until then pointer_ stays null
    // and linkProc leaves the default cursor.
    void setLinkCursor() override { linkCursor_ = hand_; }
    // pointer_ is what linkProc's WM_SETCURSOR keeps setting while the mouse stays over the link.
    void showLinkCursor() override {
        pointer_ = linkCursor_;
        if (pointer_) SetCursor(pointer_);
    }
    // Invalidating the link makes it repaint, which sends WM_CTLCOLORSTATIC and picks up the new
    // colour.
    void setLinkColour(Colour colour) override {
        linkColour_ = colour;
        InvalidateRect(link_, nullptr, TRUE);
    }
    // frame must lie in 0 to kLogoFrames - 1; only the logo rectangle is invalidated, so each tick
    // repaints just that area.
    void showFrame(int frame) override {
        shown_ = frames_[static_cast<std::size_t>(frame)];
        RECT r{scaled(kQuadX), scaled(kQuadY), scaled(kQuadX + kQuadW), scaled(kQuadY + kQuadH)};
        InvalidateRect(hwnd(), &r, TRUE);
    }
    // The "open" verb passes the address to the shell's default handler for it.
    void openLink(const std::string& address) override {
        ShellExecuteA(hwnd(), "open", address.c_str(), "", "", SW_SHOWNORMAL);
    }
    // unloaded_ also tells showAboutBox to build a new box and makes WM_TIMER drop ticks already
    // queued.
    void unload() override {
        // The window stays until the next box replaces it, so nothing is destroyed while one of
        // its own handlers runs.
        KillTimer(hwnd(), kTimer1);
        ShowWindow(hwnd(), SW_HIDE);
        unloaded_ = true;
    }

protected:
    // true means handled with result set; false sends the message on to DefWindowProcW.
    bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        switch (msg) {
        case WM_PAINT:
            paint();
            result = 0;
            return true;
        case WM_TIMER:
            if (wp == kTimer1 && !unloaded_) form_.Timer1_Timer();
            result = 0;
            return true;
        // Every static control gets the button-face background; the link is drawn in linkColour_,
        // all other labels in black.
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, reinterpret_cast<HWND>(lp) == link_ ? linkColour_ : RGB(0, 0, 0));
            result = reinterpret_cast<LRESULT>(face_);
            return true;
        }
        // OK and Escape both go to cmdOK_Click; the System Info button acts only on BN_CLICKED.
        case WM_COMMAND:
            // IsDialogMessage turns Enter and Escape into IDOK and IDCANCEL.
            if (LOWORD(wp) == kAboutOk || LOWORD(wp) == IDCANCEL) {
                form_.cmdOK_Click();
            } else if (LOWORD(wp) == kAboutSysInfo && HIWORD(wp) == BN_CLICKED) {
                form_.cmdSysInfo_Click();
            }
            result = 0;
            return true;
        case WM_SYSCOMMAND:
            // The box cannot be moved by the user.
            if ((wp & 0xFFF0) == SC_MOVE) {
                result = 0;
                return true;
            }
            return false;
        // Alt+F4 closes through the form like OK, instead of the default destroy, so the window
        // lives on until the next box replaces it.
        case WM_CLOSE:
            form_.cmdOK_Click();
            result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    // Always measures from DEFAULT_GUI_FONT rather than the control's present font, so a text
    // fitted again starts from full size; the smaller fonts are kept in fonts_ until the
    // destructor.
    void fit(HWND label, int maxWidth, int maxHeight) {
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        if (HFONT made = fitText(label, font, maxWidth, maxHeight)) fonts_.push_back(made);
    }

    static HBITMAP loadBitmap(int id) {
        return static_cast<HBITMAP>(
            LoadImageA(instance(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
    }

    void paint() {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd(), &ps);
        if (shown_) {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, shown_);
            // Width and height are taken as scaled(end) - scaled(start), so the drawn logo covers
            // exactly the rectangle showFrame invalidates.
            TransparentBlt(dc, scaled(kQuadX), scaled(kQuadY), scaled(kQuadX + kQuadW) - scaled(kQuadX),
                           scaled(kQuadY + kQuadH) - scaled(kQuadY), mem, 0, 0, kQuadW, kQuadH, kKey);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        // The etched separator: a grey line over a white one of width 2.
        HPEN grey = CreatePen(PS_SOLID, scaled(1), RGB(128, 128, 128));
        HPEN white = CreatePen(PS_SOLID, scaled(2), RGB(255, 255, 255));
        // The 2-pixel white line is drawn first, two pixels lower, then the grey one above it,
        // which gives the etched look.
        HGDIOBJ old = SelectObject(dc, white);
        MoveToEx(dc, scaled(8), scaled(kSeparatorY + 2), nullptr);
        LineTo(dc, scaled(320), scaled(kSeparatorY + 2));
        SelectObject(dc, grey);
        MoveToEx(dc, scaled(6), scaled(kSeparatorY), nullptr);
        LineTo(dc, scaled(320), scaled(kSeparatorY));
        SelectObject(dc, old);
        DeleteObject(grey);
        DeleteObject(white);
        EndPaint(hwnd(), &ps);
    }

    // The link's own messages: its mouse events, and the pointer over it.
    static LRESULT CALLBACK linkProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR data) {
        // data is the this pointer given to SetWindowSubclass in the constructor.
        auto* self = reinterpret_cast<AboutWindow*>(data);
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // Capture makes the button-up come to the link even when released outside it.
            SetCapture(h);
            self->form_.Label1_MouseDown();
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            if (GetCapture() == h) ReleaseCapture();
            self->form_.Label1_MouseUp();
            RECT r;
            GetClientRect(h, &r);
            // Coordinates are sign-extended through short: with capture, a release 5 pixels left
            // of the link gives LOWORD 0xFFFB, read as -5, which PtInRect rejects, so a click
            // counts only for the left button released inside.
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            if (msg == WM_LBUTTONUP && PtInRect(&r, pt)) self->form_.Label1_Click();
            return 0;
        }
        case WM_MOUSEMOVE:
            self->form_.Label1_MouseMove();
            return 0;
        // Without a pointer set, the message falls through to the default handling.
        case WM_SETCURSOR:
            if (self->pointer_) {
                SetCursor(self->pointer_);
                return TRUE;
            }
            break;
        case WM_NCHITTEST:
            // A static control is transparent to the mouse unless it says otherwise.
            return HTCLIENT;
        default:
            break;
        }
        return DefSubclassProc(h, msg, wp, lp);
    }

    // Declaration order matters: keys_ must come before form_, which keeps a reference into it.
    std::unique_ptr<SystemKeys> keys_;
    frmAbout form_;
    HWND title_ = nullptr, version_ = nullptr, link_ = nullptr;
    std::array<HBITMAP, kLogoFrames> frames_{};
    HBITMAP still_ = nullptr;
    HBITMAP shown_ = nullptr;
    HFONT underlined_ = nullptr;
    std::vector<HFONT> fonts_;  // smaller fonts made for texts that needed them
    HCURSOR hand_ = nullptr, linkCursor_ = nullptr, pointer_ = nullptr;
    HBRUSH face_ = nullptr;
    COLORREF linkColour_ = kLinkColour;
    bool unloaded_ = false;
};

// The single box slot; assigning a new box destroys the one held before.
std::unique_ptr<AboutWindow>& theBox() {
    static std::unique_ptr<AboutWindow> box;
    return box;
}

}  // namespace

// The registry is the default source for the system information tool's location.
void showAboutBox(Platform& platform) { showAboutBox(platform, std::make_unique<RegistryKeys>()); }

void showAboutBox(Platform& platform, std::unique_ptr<SystemKeys> keys) {
    auto& box = theBox();
    // An unloaded box stays hidden in the slot and is replaced below rather than brought back.
    if (box && !box->unloaded()) {
        box->bringForward();
        return;
    }
    // The new box is built before the assignment, so for a moment the hidden old window and the
    // new one both exist.
    box = std::make_unique<AboutWindow>(platform, std::move(keys));
    try {
        // A failure while loading goes to reportFailureAndEnd; open() runs only if that call
        // returns.
        box->form().Form_Load();
    } catch (const std::exception&) {
        reportFailureAndEnd(platform);
    }
    box->open();
}

}  // namespace tavorin::win32
