// The demo chooser on Windows.
#include "ui/demochooser/win32/demo_chooser.h"

#include "platform/win32/wide.h"
#include "ui/common/win32/window.h"
#include "ui/demochooser/demo_chooser_form.h"

#include <commctrl.h>

namespace tavorin::win32 {
namespace {

class DemoChooserWindow : public Window, public DemoChooserView {
public:
    // A topmost popup window with a title bar and close box only. WS_EX_CONTROLPARENT lets dialog
    // navigation move into its children. The control numbers come from the header, so tests can
    // find the controls.
    DemoChooserWindow() {
        create(kDemoChooserClass, kDemoChooserTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU,
               WS_EX_CONTROLPARENT | WS_EX_TOPMOST, 340, 220, nullptr);
        control(hwnd(), "STATIC", kDemoChooserPrompt, SS_LEFT, 8, 8, 324, 20, kDemoPrompt);
        list_ = control(hwnd(), WC_LISTVIEWA, "",
                        LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
                        8, 32, 324, 144, kDemoList);
        // With full-row select, a click on the Size column selects the whole row.
        ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT);
        // The columns take 220 + 80 = 300 of the list's 324 pixels.
        addColumn(0, "Name", 220, LVCFMT_LEFT);
        addColumn(1, "Size", 80, LVCFMT_RIGHT);
        control(hwnd(), "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 176, 186, 75, 25, kDemoOk);
        control(hwnd(), "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 257, 186, 75, 25,
                kDemoCancel);
    }

    void setForm(DemoChooserForm* form) { form_ = form; }

    // Runs its own message loop until hide() sets done_. IsDialogMessageW adds Tab moves and turns
    // Enter and Escape into IDOK and IDCANCEL. GetMessageW returns 0 on WM_QUIT, which is posted
    // again so an outer loop also ends, and -1 on error; both leave the loop.
    void showModal() {
        ShowWindow(hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(hwnd());
        SetFocus(list_);
        done_ = false;
        MSG msg;
        while (!done_) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (IsDialogMessageW(hwnd(), &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    // Converts both texts to wide strings that outlive the SendMessageW calls. The row is inserted
    // at the end (iItem = current count), so row indexes follow the order of adding. Its Size text
    // is then set as subitem 1 on the index that the insert returned.
    void addRow(const std::string& name, const std::string& size) override {
        std::wstring wideName = Wide(name), wideSize = Wide(size);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = ListView_GetItemCount(list_);
        item.pszText = wideName.data();
        const int row = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = wideSize.data();
        SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
    }

    void selectRow(int row) override {
        // The row is marked focused as well, so keyboard moves start from it.
        ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    // Starting from -1 searches from the first row; the result is -1 when none is selected.
    int selectedRow() override { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }

    void hide() override {
        ShowWindow(hwnd(), SW_HIDE);
        // The loop checks done_ only after the current message, so it ends once this one has been
        // handled.
        done_ = true;
    }

protected:
    bool handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override {
        switch (msg) {
        case WM_COMMAND:
            // IsDialogMessage turns Enter into IDOK and Escape into IDCANCEL.
            if (form_ && HIWORD(wp) == BN_CLICKED) {
                // The button's own number and IDOK, which comes from Enter, both mean OK.
                if (LOWORD(wp) == kDemoOk || LOWORD(wp) == IDOK) form_->okClick();
                if (LOWORD(wp) == kDemoCancel || LOWORD(wp) == IDCANCEL) form_->cancelClick();
            }
            result = 0;
            return true;
        case WM_NOTIFY: {
            const auto* note = reinterpret_cast<const NMHDR*>(lp);
            // Double-clicks on other controls are ignored. Returning false leaves the notification
            // to default handling.
            if (form_ && note->idFrom == kDemoList && note->code == NM_DBLCLK)
                form_->rowActivated(reinterpret_cast<const NMITEMACTIVATE*>(lp)->iItem);
            return false;
        }
        case WM_CLOSE:
            // The close box counts as Cancel; the message is reported as handled here.
            if (form_) form_->cancelClick();
            result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    void addColumn(int index, const char* title, int width, int format) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = format;
        column.cx = width;
        // pszText is non-const in the structure, but the list view only reads it on insert.
        column.pszText = const_cast<char*>(title);
        SendMessageA(list_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
    }

    DemoChooserForm* form_ = nullptr;
    HWND list_ = nullptr;
    // It starts true so the loop stops at once if hide() is called before showModal.
    bool done_ = true;
};

class Win32DemoChooser : public DemoChooser {
public:
    // The form is detached before return because it is destroyed before the window.
    std::optional<std::size_t> choose(const std::vector<ArchiveDemo>& demos) override {
        DemoChooserWindow window;
        DemoChooserForm form(demos, window);
        window.setForm(&form);
        form.load();
        window.showModal();
        window.setForm(nullptr);
        return form.choice();
    }
};

}  // namespace

std::unique_ptr<DemoChooser> makeDemoChooser() { return std::make_unique<Win32DemoChooser>(); }

}  // namespace tavorin::win32
