// The mod chooser on Windows.
#include "ui/modchooser/win32/mod_chooser.h"

#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "ui/common/win32/window.h"
#include "ui/modchooser/mod_chooser_form.h"

#include <commctrl.h>

namespace tavorin::win32 {
namespace {

class ModChooserWindow : public Window, public ModChooserView {
public:
    ModChooserWindow() {
        // A fixed single border with a caption and no window menu: no close box.
        // Laid out in pixels of a 96 DPI screen. Where the dialog font is wider than the one the
        // layout was drawn for, the label gets a smaller font of the same face until its two
        // lines fit their box.
        create(kModChooserClass, "Choose Mod", WS_POPUP | WS_CAPTION, WS_EX_CONTROLPARENT,
               scaled(172), scaled(69), nullptr);
        HWND label = control(hwnd(), "STATIC", "What mod directory do you want to use?", SS_LEFT,
                             scaled(8), scaled(8), scaled(97), scaled(25), kModLabel);
        labelFont_ = fitText(label, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), scaled(97),
                             scaled(25));
        // The height given to a drop-down list includes its open list.
        combo_ = control(hwnd(), "COMBOBOX", "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL |
                                                    WS_TABSTOP, scaled(8), scaled(40), scaled(97),
                         scaled(120), kModCombo);
        HWND ok = control(hwnd(), "BUTTON", "OK", BS_PUSHBUTTON | WS_TABSTOP, scaled(112), scaled(8),
                          scaled(57), scaled(25), kModOk);
        HWND cancel = control(hwnd(), "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, scaled(112),
                              scaled(40), scaled(57), scaled(25), kModCancel);
        const char* comboTip = "Type in a mod or select a mod directory from the drop-down list";
        addTooltip(hwnd(), combo_, comboTip);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(combo_, &info) && info.hwndItem) addTooltip(hwnd(), info.hwndItem, comboTip);
        addTooltip(hwnd(), ok, "Click here to accept the mod directory");
        addTooltip(hwnd(), cancel, "Click here to cancel loading the demo");
    }

    ~ModChooserWindow() override {
        if (labelFont_) DeleteObject(labelFont_);
    }

    void setForm(frmMod* form) { form_ = form; }

    void showModal() {
        ShowWindow(hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(hwnd());
        SetFocus(combo_);
        done_ = false;
        MSG msg;
        while (!done_) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // Keys typed into the list go to its key handler first; Enter is its alone.
            if (msg.message == WM_KEYDOWN && form_ &&
                (msg.hwnd == combo_ || IsChild(combo_, msg.hwnd))) {
                form_->Combo1_KeyDown(static_cast<int>(msg.wParam), shiftState());
                if (msg.wParam == VK_RETURN) continue;
            }
            if (IsDialogMessageW(hwnd(), &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void addItem(const std::string& text) override {
        SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    }

    std::string text() override {
        std::wstring buf(static_cast<std::size_t>(GetWindowTextLengthW(combo_)) + 1, L'\0');
        buf.resize(static_cast<std::size_t>(GetWindowTextW(combo_, buf.data(), static_cast<int>(buf.size()))));
        return Utf8(buf);
    }

    void hide() override {
        ShowWindow(hwnd(), SW_HIDE);
        done_ = true;
    }

protected:
    bool handle(UINT msg, WPARAM wp, LPARAM, LRESULT& result) override {
        switch (msg) {
        case WM_COMMAND:
            // IsDialogMessage's Enter and Escape arrive as IDOK and IDCANCEL: neither button
            // answers them.
            if (HIWORD(wp) == BN_CLICKED && form_) {
                if (LOWORD(wp) == kModOk) form_->Command1_Click();
                if (LOWORD(wp) == kModCancel) form_->Command2_Click();
            }
            result = 0;
            return true;
        case WM_CLOSE: {
            // Closing by any means is an unload, which ends the program.
            int cancel = 0;
            if (form_) form_->Form_Unload(cancel);
            result = 0;
            return true;
        }
        default:
            return false;
        }
    }

private:
    static int shiftState() {
        int s = 0;
        if (GetKeyState(VK_SHIFT) < 0) s |= 1;
        if (GetKeyState(VK_CONTROL) < 0) s |= 2;
        if (GetKeyState(VK_MENU) < 0) s |= 4;
        return s;
    }

    frmMod* form_ = nullptr;
    HWND combo_ = nullptr;
    HFONT labelFont_ = nullptr;
    bool done_ = true;
};

class Win32ModChooser : public ModChooser {
public:
    explicit Win32ModChooser(Platform& platform) : platform_(platform) {}
    void showModal(Tavorin& start) override {
        ModChooserWindow window;
        frmMod form(platform_, start, window);
        window.setForm(&form);
        form.Form_Load();
        window.showModal();
        window.setForm(nullptr);
    }

private:
    Platform& platform_;
};

}  // namespace

std::unique_ptr<ModChooser> makeModChooser(Platform& platform) {
    return std::make_unique<Win32ModChooser>(platform);
}

}  // namespace tavorin::win32
