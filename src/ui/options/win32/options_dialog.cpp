// The options window on Windows: a fixed dialog-style window over the options form.
#include "ui/options/win32/options_dialog.h"

#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_platform.h"
#include "ui/about/win32/about_box.h"
#include "ui/common/win32/window.h"
#include "ui/options/options_form.h"
#include "ui/options/win32/options_resource.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tavorin::win32 {

namespace L = options_layout;

namespace {

// A picture box's mouse button went down (wParam: control id, lParam: 1) or up (lParam: 0).
constexpr UINT WM_PICTURE_MOUSE = WM_APP + 1;
constexpr const char* kPictureClass = "TavorinPicture";
constexpr const char* kPageClass = "TavorinOptionsPage";

// A tab's page: holds the tab's frame and passes its controls' notifications to the window.
LRESULT CALLBACK pageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_PICTURE_MOUSE:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return SendMessageA(GetParent(hwnd), msg, wp, lp);
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

// A borderless box showing one icon at its natural size, which tells its parent about the
// press and release of any mouse button and a click of the left one (STN_CLICKED).
LRESULT CALLBACK pictureProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const auto notify = [&](bool down) {
        SendMessageA(GetParent(hwnd), WM_PICTURE_MOUSE, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), down);
    };
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (auto icon = reinterpret_cast<HICON>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)))
            DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        SetCapture(hwnd);
        notify(true);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        if (GetCapture() == hwnd) ReleaseCapture();
        notify(false);
        RECT r;
        GetClientRect(hwnd, &r);
        const POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        if (msg == WM_LBUTTONUP && PtInRect(&r, p)) {
            SendMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED),
                         reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

void registerClass(const char* name, WNDPROC proc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExA(instance(), name, &wc)) return;
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance();
    wc.lpszClassName = name;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExA(&wc);
}

void setPicture(HWND picture, HICON icon) {
    SetWindowLongPtrA(picture, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(icon));
    InvalidateRect(picture, nullptr, TRUE);
}

// An icon of the given size from a .ico file stored as raw data in the program: its image of
// that size, or else the nearest larger one (the nearest smaller one if none is larger) scaled.
HICON loadResourceIcon(int id, int size) {
    HRSRC found = FindResourceA(instance(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(instance(), found);
    const auto* data = static_cast<const BYTE*>(LockResource(loaded));
    const DWORD length = SizeofResource(instance(), found);
    if (!data || length < 6) return nullptr;
    const auto word = [&](DWORD at) { return static_cast<DWORD>(data[at] | (data[at + 1] << 8)); };
    const auto dword = [&](DWORD at) { return word(at) | (word(at + 2) << 16); };
    const DWORD count = word(4), wanted = static_cast<DWORD>(size);
    DWORD best = count, bestWidth = 0;
    for (DWORD i = 0; i < count && 6 + 16 * (i + 1) <= length; ++i) {
        const DWORD entry = 6 + 16 * i;
        const DWORD width = data[entry] ? data[entry] : 256;
        if (dword(entry + 12) + dword(entry + 8) > length) continue;
        const bool better = best == count ||
                            (bestWidth < wanted ? width > bestWidth : width >= wanted && width < bestWidth);
        if (better) {
            best = i;
            bestWidth = width;
        }
    }
    if (best == count) return nullptr;
    const DWORD entry = 6 + 16 * best;
    return CreateIconFromResourceEx(const_cast<BYTE*>(data + dword(entry + 12)), dword(entry + 8), TRUE,
                                    0x00030000, size, size, LR_DEFAULTCOLOR);
}

HICON loadIconFile(const std::string& path, int size) {
    return static_cast<HICON>(LoadImageW(nullptr, Wide(path).c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
}

class OptionsDialog : public Window, public OptionsView {
public:
    OptionsDialog(Tavorin& start, Platform& platform, HWND owner)
        : platform_(platform), form_(start, platform, *this) {
        registerClass(kPictureClass, pictureProc);
        registerClass(kPageClass, pageProc);
        windowIcon_ = loadResourceIcon(IDI_OPTIONS, GetSystemMetrics(SM_CXSMICON));
        up_ = loadResourceIcon(IDI_BROWSE_UP, scaled(16));
        down_ = loadResourceIcon(IDI_BROWSE_DOWN, scaled(16));
        // A fixed dialog frame with a close box and no minimise or maximise box; a taskbar
        // button, as it is the only window the user sees.
        create("TavorinOptions", "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, scaled(L::kWidth),
               scaled(L::kHeight), owner, windowIcon_);
        build();
    }

    ~OptionsDialog() override {
        if (images_) ImageList_Destroy(images_);
        for (HICON icon : frameIcons_) {
            if (icon) DestroyIcon(icon);
        }
        for (HICON icon : {windowIcon_, up_, down_}) {
            if (icon) DestroyIcon(icon);
        }
        for (HFONT font : fonts_) DeleteObject(font);
    }

    frmOptions& form() { return form_; }

    // OptionsView
    void setCaption(const std::string& caption) override { SetWindowTextW(hwnd(), Wide(caption).c_str()); }

    void setFieldText(Installation field, const std::string& text) override {
        SetWindowTextW(fields_[field], Wide(text).c_str());  // EN_CHANGE raises the change handling
    }

    std::string fieldText(Installation field) override {
        const int n = GetWindowTextLengthW(fields_[field]);
        std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(fields_[field], text.data(), n + 1)));
        return Utf8(text);
    }

    void setTabIcon(int tab, const std::string& path) override {
        TCITEMA item{};
        item.mask = TCIF_IMAGE;
        item.iImage = -1;
        if (HICON icon = loadIconFile(path, scaled(16))) {
            item.iImage = ImageList_AddIcon(images_, icon);
            DestroyIcon(icon);
        }
        SendMessageA(tabs_, TCM_SETITEMA, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
    }

    void setFrameIcon(int tab, const std::string& path) override {
        HICON icon = loadIconFile(path, scaled(32));
        setPicture(pictures_[tab], icon);
        if (frameIcons_[tab]) DestroyIcon(frameIcons_[tab]);
        frameIcons_[tab] = icon;
    }

    void setBrowseImage(Installation field, BrowseImage image) override {
        setPicture(browse_[field], image == BrowseImage::Down ? down_ : up_);
        UpdateWindow(browse_[field]);
    }

    void markFound(Installation field, const std::string& where) override {
        SetWindowTextW(found_[field], Wide(where.empty() ? std::string() : "found: " + where).c_str());
        ShowWindow(found_[field], where.empty() ? SW_HIDE : SW_SHOW);
    }

    std::optional<std::string> runFileDialog(const FileDialogSettings& settings) override {
        std::wstring filter = Wide(settings.filter);
        for (wchar_t& c : filter) {
            if (c == L'|') c = L'\0';
        }
        filter.append(2, L'\0');
        std::array<wchar_t, 1024> file{};
        Wide(settings.fileName).copy(file.data(), file.size() - 1);
        const std::wstring initialFolder = Wide(settings.initialFolder), title = Wide(settings.title);
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hwnd();
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(settings.filterIndex);
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrInitialDir = initialFolder.c_str();
        ofn.lpstrTitle = title.c_str();
        ofn.Flags = settings.flags;
        if (!GetOpenFileNameW(&ofn)) return std::nullopt;  // cancelled, or it could not open
        return Utf8(file.data());
    }

    void showModeless() override {
        // Message boxes now belong to this window, so they keep it waiting while they are up.
        if (auto* win32 = dynamic_cast<Win32Platform*>(&platform_)) win32->setOwner(hwnd());
        ShowWindow(hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(hwnd());
        SetFocus(fields_[Q]);
    }

    void showAbout() override { showAboutBox(platform_); }

protected:
    bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        switch (msg) {
        case WM_COMMAND:
            result = 0;
            return command(LOWORD(wp), HIWORD(wp));
        case WM_CTLCOLORSTATIC:
            // A found game's mark is greyed, as a hint is.
            if (std::find(found_.begin(), found_.end(), reinterpret_cast<HWND>(lp)) == found_.end())
                return false;
            result = DefWindowProcW(hwnd(), msg, wp, lp);
            SetTextColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_GRAYTEXT));
            return true;
        case WM_PICTURE_MOUSE: {
            const int id = static_cast<int>(wp);
            if (id >= IDC_OPTIONS_BROWSE && id < IDC_OPTIONS_BROWSE + kInstallations) {
                const auto field = static_cast<Installation>(id - IDC_OPTIONS_BROWSE);
                lp ? form_.Browse_MouseDown(field) : form_.Browse_MouseUp(field);
            }
            result = 0;
            return true;
        }
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
            if (hdr->hwndFrom == tabs_ && hdr->code == TCN_SELCHANGE) {
                showTab(static_cast<int>(SendMessageA(tabs_, TCM_GETCURSEL, 0, 0)));
                result = 0;
                return true;
            }
            return false;
        }
        case WM_SYSCOMMAND:
            // The close box, the window menu and Alt+F4 all come this way: the user's close.
            if ((wp & 0xFFF0) == SC_CLOSE) userClose_ = true;
            return false;
        case WM_CLOSE: {
            const CloseCause cause = userClose_ ? CloseCause::User : CloseCause::Other;
            userClose_ = false;
            form_.Form_QueryUnload(cause);  // ends the program unless the window stays
            result = 0;
            return true;
        }
        case WM_QUERYENDSESSION:
            // Windows is shutting down or the user logs off.
            form_.Form_QueryUnload(CloseCause::Other);
            result = TRUE;
            return true;
        default:
            return false;
        }
    }

private:
    bool command(int id, int code) {
        if (id >= IDC_OPTIONS_FIELD && id < IDC_OPTIONS_FIELD + kInstallations) {
            if (code == EN_CHANGE) form_.Field_Change(static_cast<Installation>(id - IDC_OPTIONS_FIELD));
            return true;
        }
        if (id >= IDC_OPTIONS_BROWSE && id < IDC_OPTIONS_BROWSE + kInstallations) {
            if (code == STN_CLICKED) form_.Browse_Click(static_cast<Installation>(id - IDC_OPTIONS_BROWSE));
            return true;
        }
        switch (id) {
        case IDC_OPTIONS_OK:
            form_.cmdOK_Click();
            return true;
        case IDCANCEL:  // the Cancel button, and Escape
            form_.cmdCancel_Click();
            return true;
        case IDC_OPTIONS_ABOUT:
            form_.cmdAbout_Click();
            return true;
        case IDOK:  // Enter: there is no default button
            return true;
        default:
            return false;
        }
    }

    void build() {
        HWND w = hwnd();
        const auto s = [](int layoutPixels) { return scaled(layoutPixels); };
        // Eight fixed-width tabs fill one row; told apart by their icons alone.
        tabs_ = control(w, WC_TABCONTROLA, "", WS_TABSTOP | WS_CLIPSIBLINGS | TCS_FIXEDWIDTH, s(L::kTabX),
                        s(L::kTabY), s(L::kTabW), s(L::kTabH), IDC_OPTIONS_TABS);
        SendMessageA(tabs_, TCM_SETITEMSIZE, 0,
                     MAKELPARAM(s(L::kTabW - 8) / kOptionsTabs, s(L::kFrameY - 2)));
        images_ = ImageList_Create(s(16), s(16), ILC_COLOR32 | ILC_MASK, kOptionsTabs, 0);
        SendMessageA(tabs_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
        char blank[] = " ";
        for (int tab = 0; tab < kOptionsTabs; ++tab) {
            TCITEMA item{};
            item.mask = TCIF_TEXT | TCIF_IMAGE;
            item.pszText = blank;
            item.iImage = -1;
            SendMessageA(tabs_, TCM_INSERTITEMA, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
        }

        // Each tab's page covers the tab control's body; the layout's positions count from the
        // tab control's corner, so the frame sits at its place less the page's own offset.
        RECT body{0, 0, s(L::kTabW), s(L::kTabH)};
        SendMessageA(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&body));
        body.top = std::min<LONG>(body.top, s(L::kFrameY));
        body.left = std::min<LONG>(body.left, s(L::kFrameX));
        const int fx = s(L::kFrameX) - body.left, fy = s(L::kFrameY) - body.top;
        for (int tab = 0; tab < kOptionsTabs; ++tab) {
            const OptionsTab& t = kOptionsTabTable[tab];
            pages_[tab] = control(w, kPageClass, "", 0, s(L::kTabX) + body.left, s(L::kTabY) + body.top,
                                  body.right - body.left, body.bottom - body.top, 0, WS_EX_CONTROLPARENT);
            frames_[tab] = control(pages_[tab], "BUTTON", t.caption, BS_GROUPBOX, fx, fy, s(L::kFrameW),
                                   s(L::frameHeight(t.rows)), IDC_OPTIONS_FRAME + tab);
            pictures_[tab] = control(pages_[tab], kPictureClass, "", 0, fx + s(L::kPictureX),
                                     fy + s(L::kPictureY), s(L::kPictureSize), s(L::kPictureSize),
                                     IDC_OPTIONS_PICTURE + tab);
        }
        // A label takes the width of its text in the window's font, up to the frame's inner edge
        // (the widths of the table suit only the font the window was first drawn with).
        const int labelRoom = s(L::kFrameW - L::kLabelX - 8);
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        for (const OptionsRow& row : kOptionsRows) {
            HWND page = pages_[row.tab];
            const int dy = fy + s(L::kRowStep * row.row);
            HWND label = control(page, "STATIC", row.label, SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                                 fx + s(L::kLabelX), dy + s(L::kLabelY), labelRoom, s(L::kLabelH),
                                 IDC_OPTIONS_LABEL + row.labelIndex);
            if (HFONT made = fitText(label, font, labelRoom, s(L::kLabelH))) fonts_.push_back(made);
            // A found game's mark follows the label's text on its line, to the frame's edge.
            RECT text{};
            GetWindowRect(label, &text);
            const int markX = fx + s(L::kLabelX) + (text.right - text.left) + s(6);
            found_[row.field] = control(page, "STATIC", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS,
                                        markX, dy + s(L::kLabelY),
                                        std::max(0, fx + s(L::kFrameW - 8) - markX), s(L::kLabelH),
                                        IDC_OPTIONS_FOUND + row.field);
            SendMessageW(found_[row.field], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            ShowWindow(found_[row.field], SW_HIDE);
            fields_[row.field] = control(page, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, fx + s(L::kFieldX),
                                         dy + s(L::kFieldY), s(L::kFieldW), s(L::kFieldH),
                                         IDC_OPTIONS_FIELD + row.field, WS_EX_CLIENTEDGE);
            browse_[row.field] = control(page, kPictureClass, "", 0, fx + s(L::kBrowseX),
                                         dy + s(L::kBrowseY), s(L::kBrowseSize), s(L::kBrowseSize),
                                         IDC_OPTIONS_BROWSE + row.field);
            setPicture(browse_[row.field], up_);
        }
        // The group boxes lie beneath the controls they frame.
        for (HWND frame : frames_) SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

        struct Button {
            const char* caption;
            const char* tip;
            int x, id;
        };
        for (const Button& b : {Button{"OK", kOkTip, L::kOkX, IDC_OPTIONS_OK},
                                Button{"Cancel", kCancelTip, L::kCancelX, IDCANCEL},
                                Button{"About", kAboutTip, L::kAboutX, IDC_OPTIONS_ABOUT}}) {
            HWND button = control(w, "BUTTON", b.caption, BS_PUSHBUTTON | WS_TABSTOP, s(b.x), s(L::kButtonY),
                                  s(L::kButtonW), s(L::kButtonH), b.id);
            addTooltip(w, button, b.tip);
        }

        // The two looks of the browse buttons sit over the tab strip: they hold their pictures
        // unseen.
        HWND downHolder = control(w, kPictureClass, "", 0, s(L::kDownX), s(L::kHolderY), s(L::kHolderSize),
                                  s(L::kHolderSize), IDC_OPTIONS_DOWN);
        HWND upHolder = control(w, kPictureClass, "", 0, s(L::kUpX), s(L::kHolderY), s(L::kHolderSize),
                                s(L::kHolderSize), IDC_OPTIONS_UP);
        setPicture(downHolder, down_);
        setPicture(upHolder, up_);
        ShowWindow(downHolder, SW_HIDE);
        ShowWindow(upHolder, SW_HIDE);

        // The tab control beneath the pages, so it never paints over them.
        SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        showTab(0);
    }

    void showTab(int tab) {
        for (int i = 0; i < kOptionsTabs; ++i) ShowWindow(pages_[i], i == tab ? SW_SHOW : SW_HIDE);
    }

    Platform& platform_;
    frmOptions form_;
    HWND tabs_ = nullptr;
    HIMAGELIST images_ = nullptr;
    std::array<HWND, kOptionsTabs> pages_{}, frames_{}, pictures_{};
    std::array<HICON, kOptionsTabs> frameIcons_{};
    std::array<HWND, kInstallations> fields_{}, browse_{}, found_{};
    HICON windowIcon_ = nullptr, up_ = nullptr, down_ = nullptr;
    std::vector<HFONT> fonts_;  // the labels' smaller fonts, where their texts needed them
    bool userClose_ = false;
};

class Win32OptionsWindow : public OptionsWindow {
public:
    Win32OptionsWindow(Tavorin& start, Platform& platform, HWND owner)
        : dialog_(std::make_unique<OptionsDialog>(start, platform, owner)) {}
    void load() override { dialog_->form().load(); }
    void showModeless() override { dialog_->form().showModeless(); }

private:
    std::unique_ptr<OptionsDialog> dialog_;
};

}  // namespace

std::unique_ptr<OptionsWindow> makeOptionsWindow(Tavorin& start, Platform& platform, HWND owner) {
    return std::make_unique<Win32OptionsWindow>(start, platform, owner);
}

}  // namespace tavorin::win32
