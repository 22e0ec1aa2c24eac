// The options window on Windows: a fixed dialog-style window over the options form.
#include "ui/options/win32/options_dialog.h"

#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "ui/about/win32/about_box.h"
#include "ui/common/win32/window.h"
#include "ui/options/options_form.h"
#include "ui/options/win32/options_resource.h"

#include <commctrl.h>
#include <commdlg.h>

#include <array>
#include <vector>

namespace tavorin::win32 {

namespace L = options_layout;

namespace {

// A picture box's mouse button went down (wParam: control id, lParam: 1) or up (lParam: 0).
constexpr UINT WM_PICTURE_MOUSE = WM_APP + 1;
constexpr const char* kPictureClass = "TavorinPicture";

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

void registerPictureClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExA(instance(), kPictureClass, &wc)) return;
    wc = WNDCLASSEXA{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = pictureProc;
    wc.hInstance = instance();
    wc.lpszClassName = kPictureClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExA(&wc);
}

void setPicture(HWND picture, HICON icon) {
    SetWindowLongPtrA(picture, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(icon));
    InvalidateRect(picture, nullptr, TRUE);
}

HICON loadResourceIcon(int id, int size) {
    return static_cast<HICON>(LoadImageA(instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
}

HICON loadIconFile(const std::string& path, int size) {
    return static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
}

class OptionsDialog : public Window, public OptionsView {
public:
    OptionsDialog(Tavorin& start, Platform& platform, HWND owner)
        : platform_(platform), form_(start, platform, *this) {
        registerPictureClass();
        windowIcon_ = loadResourceIcon(IDI_OPTIONS, 16);
        up_ = loadResourceIcon(IDI_BROWSE_UP, 16);
        down_ = loadResourceIcon(IDI_BROWSE_DOWN, 16);
        // A fixed dialog frame with a close box and no minimise or maximise box; a taskbar
        // button, as it is the only window the user sees.
        create("TavorinOptions", "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
               WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW, L::kWidth, L::kHeight,
               owner, windowIcon_);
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
    }

    frmOptions& form() { return form_; }

    // OptionsView
    void setCaption(const std::string& caption) override { SetWindowTextA(hwnd(), caption.c_str()); }

    void setFieldText(Installation field, const std::string& text) override {
        SetWindowTextA(fields_[field], text.c_str());  // EN_CHANGE raises the change handling
    }

    std::string fieldText(Installation field) override {
        const int n = GetWindowTextLengthA(fields_[field]);
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        text.resize(static_cast<std::size_t>(GetWindowTextA(fields_[field], text.data(), n + 1)));
        return text;
    }

    void setTabIcon(int tab, const std::string& path) override {
        TCITEMA item{};
        item.mask = TCIF_IMAGE;
        item.iImage = -1;
        if (HICON icon = loadIconFile(path, 16)) {
            item.iImage = ImageList_AddIcon(images_, icon);
            DestroyIcon(icon);
        }
        SendMessageA(tabs_, TCM_SETITEMA, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
    }

    void setFrameIcon(int tab, const std::string& path) override {
        HICON icon = loadIconFile(path, 32);
        setPicture(pictures_[tab], icon);
        if (frameIcons_[tab]) DestroyIcon(frameIcons_[tab]);
        frameIcons_[tab] = icon;
    }

    void setBrowseImage(Installation field, BrowseImage image) override {
        setPicture(browse_[field], image == BrowseImage::Down ? down_ : up_);
        UpdateWindow(browse_[field]);
    }

    std::optional<std::string> runFileDialog(const FileDialogSettings& settings) override {
        std::string filter = settings.filter;
        for (char& c : filter) {
            if (c == '|') c = '\0';
        }
        filter.append(2, '\0');
        std::array<char, 1024> file{};
        settings.fileName.copy(file.data(), file.size() - 1);
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hwnd();
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(settings.filterIndex);
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrInitialDir = settings.initialFolder.c_str();
        ofn.lpstrTitle = settings.title.c_str();
        ofn.Flags = settings.flags;
        if (!GetOpenFileNameA(&ofn)) return std::nullopt;  // cancelled, or it could not open
        return std::string(file.data());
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
        tabs_ = control(w, WC_TABCONTROLA, "", WS_TABSTOP | WS_CLIPSIBLINGS, L::kTabX, L::kTabY, L::kTabW,
                        L::kTabH, IDC_OPTIONS_TABS);
        images_ = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, kOptionsTabs, 0);
        SendMessageA(tabs_, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_));
        char blank[] = " ";
        for (int tab = 0; tab < kOptionsTabs; ++tab) {
            TCITEMA item{};
            item.mask = TCIF_TEXT | TCIF_IMAGE;
            item.pszText = blank;
            item.iImage = -1;
            SendMessageA(tabs_, TCM_INSERTITEMA, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&item));
        }

        // The frames and their contents are the window's own children laid over the tab control;
        // positions in the layout count from the tab control and its frame.
        const int fx = L::kTabX + L::kFrameX, fy = L::kTabY + L::kFrameY;
        for (int tab = 0; tab < kOptionsTabs; ++tab) {
            const OptionsTab& t = kOptionsTabTable[tab];
            frames_[tab] = control(w, "BUTTON", t.caption, BS_GROUPBOX | WS_CLIPSIBLINGS, fx, fy, L::kFrameW,
                                   L::frameHeight(t.rows), IDC_OPTIONS_FRAME + tab);
            pictures_[tab] = control(w, kPictureClass, "", 0, fx + L::kPictureX, fy + L::kPictureY,
                                     L::kPictureSize, L::kPictureSize, IDC_OPTIONS_PICTURE + tab);
            pages_[tab] = {frames_[tab], pictures_[tab]};
        }
        for (const OptionsRow& row : kOptionsRows) {
            const int dy = fy + L::kRowStep * row.row;
            HWND label = control(w, "STATIC", row.label, SS_LEFT | SS_NOPREFIX, fx + L::kLabelX, dy + L::kLabelY,
                                 row.labelWidth, L::kLabelH, IDC_OPTIONS_LABEL + row.labelIndex);
            fields_[row.field] = control(w, "EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, fx + L::kFieldX,
                                         dy + L::kFieldY, L::kFieldW, L::kFieldH,
                                         IDC_OPTIONS_FIELD + row.field, WS_EX_CLIENTEDGE);
            browse_[row.field] = control(w, kPictureClass, "", 0, fx + L::kBrowseX, dy + L::kBrowseY,
                                         L::kBrowseSize, L::kBrowseSize, IDC_OPTIONS_BROWSE + row.field);
            setPicture(browse_[row.field], up_);
            pages_[row.tab].insert(pages_[row.tab].end(), {label, fields_[row.field], browse_[row.field]});
        }

        struct Button {
            const char* caption;
            const char* tip;
            int x, id;
        };
        for (const Button& b : {Button{"OK", kOkTip, L::kOkX, IDC_OPTIONS_OK},
                                Button{"Cancel", kCancelTip, L::kCancelX, IDCANCEL},
                                Button{"About", kAboutTip, L::kAboutX, IDC_OPTIONS_ABOUT}}) {
            HWND button = control(w, "BUTTON", b.caption, BS_PUSHBUTTON | WS_TABSTOP, b.x, L::kButtonY,
                                  L::kButtonW, L::kButtonH, b.id);
            addTooltip(w, button, b.tip);
        }

        // The two looks of the browse buttons sit over the tab strip: they hold their pictures
        // unseen.
        HWND downHolder = control(w, kPictureClass, "", 0, L::kDownX, L::kHolderY, L::kHolderSize,
                                  L::kHolderSize, IDC_OPTIONS_DOWN);
        HWND upHolder = control(w, kPictureClass, "", 0, L::kUpX, L::kHolderY, L::kHolderSize,
                                L::kHolderSize, IDC_OPTIONS_UP);
        setPicture(downHolder, down_);
        setPicture(upHolder, up_);
        ShowWindow(downHolder, SW_HIDE);
        ShowWindow(upHolder, SW_HIDE);

        // Frames below their contents and the tab control below everything, so none paints over
        // what lies on it.
        for (HWND frame : frames_) SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        showTab(0);
    }

    void showTab(int tab) {
        for (int i = 0; i < kOptionsTabs; ++i) {
            for (HWND c : pages_[i]) ShowWindow(c, i == tab ? SW_SHOW : SW_HIDE);
        }
    }

    Platform& platform_;
    frmOptions form_;
    HWND tabs_ = nullptr;
    HIMAGELIST images_ = nullptr;
    std::array<HWND, kOptionsTabs> frames_{}, pictures_{};
    std::array<HICON, kOptionsTabs> frameIcons_{};
    std::array<std::vector<HWND>, kOptionsTabs> pages_;
    std::array<HWND, kInstallations> fields_{}, browse_{};
    HICON windowIcon_ = nullptr, up_ = nullptr, down_ = nullptr;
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
