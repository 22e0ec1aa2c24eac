// The library window's Win32 view: controls and notifications only; every decision is the form's.
#include "ui/library/win32/library_window.h"
#include "platform/win32/wide.h"

#include <commctrl.h>
#include <cstring>
#include <shellapi.h>
#include <shlobj.h>

namespace tavorin::win32 {
namespace {

// UTF-8 on our side, UTF-16 for Windows.
std::wstring wide(const std::string& text) { return Wide(text); }
std::string narrow(std::wstring_view text) { return Utf8(text); }

// The window class name, registered in create and used for the top-level window.
constexpr const wchar_t* kClass = L"TavorinLibrary";

// Scales a 96-DPI pixel count to the screen's vertical DPI. For example, 100 at 144 DPI becomes
// MulDiv(100, 144, 96) = 150. Without a screen DC, 96 is assumed and the value comes back
// unchanged. Each call opens and releases a DC.
int dpiScale(int pixels) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return MulDiv(pixels, dpi, 96);
}

}  // namespace

// Only the form is made here. No window or control exists until create, so view calls before then
// find null handles and return early.
LibraryWindow::LibraryWindow(Platform& platform, library::RowReaderFactory readers,
                             unsigned workers)
    : form_(std::make_unique<library::LibraryForm>(platform, *this, std::move(readers), workers)) {}

LibraryWindow::~LibraryWindow() {
    form_.reset();  // the scan is cancelled, not waited for: it posts nothing once the form is gone
    // DestroyWindow sends WM_DESTROY through proc, which clears hwnd_ and posts the quit message.
    if (hwnd_) DestroyWindow(hwnd_);
    // The font is freed only after the controls that use it are destroyed.
    if (font_) DeleteObject(font_);
}

void LibraryWindow::create() {
    // The list view and progress bar classes must be initialised before their controls can be
    // created.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &LibraryWindow::proc;
    wc.hInstance = instance;
    // 32512 is IDC_ARROW, as the comment says; 1 below is the icon resource in this module.
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    RegisterClassExW(&wc);
    // this is passed as the creation parameter so proc can bind the window to this object.
    // WS_EX_ACCEPTFILES makes Explorer drops arrive as WM_DROPFILES.
    hwnd_ = CreateWindowExW(WS_EX_ACCEPTFILES, kClass, L"Tavorin demo library",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                            dpiScale(library::kWindowWidth), dpiScale(library::kWindowHeight),
                            nullptr, nullptr, instance, this);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The system's message font, so the controls match the desktop's dialog text instead of the
    // old default font.
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    // Children start at a 10 by 10 placeholder size and are placed by layout. The id goes in the
    // HMENU parameter, so WM_COMMAND and WM_NOTIFY report it.
    const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id,
                           DWORD ex = 0) {
        HWND w = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                 nullptr);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        return w;
    };
    filter_ = child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kFilter, WS_EX_CLIENTEDGE);
    SendMessageW(filter_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Filter: any column"));
    add_ = child(L"BUTTON", L"Add folder...", WS_TABSTOP | BS_PUSHBUTTON, kAddFolder);
    rescan_ = child(L"BUTTON", L"Rescan", WS_TABSTOP | BS_PUSHBUTTON, kRescan);
    // LVS_OWNERDATA: the list stores only an item count, and asks for each visible cell's text
    // through LVN_GETDISPINFOW.
    list_ = child(WC_LISTVIEWW, L"",
                  WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                  kList, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    for (int c = 0; c < library::kColumns; ++c) {
        // The title must stay alive while LVM_INSERTCOLUMNW runs, so it is kept in a local for
        // each column.
        std::wstring title = wide(library::columnTitle(static_cast<library::Column>(c)));
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.fmt = (c == static_cast<int>(library::Column::Size) ||
                   c == static_cast<int>(library::Column::Length))
                      ? LVCFMT_RIGHT
                      : LVCFMT_LEFT;
        col.cx = dpiScale(library::kColumnWidths[c]);
        col.pszText = title.data();
        SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    count_ = child(L"STATIC", L"", SS_LEFT | SS_CENTERIMAGE, kCount);
    progress_ = child(PROGRESS_CLASSW, L"", 0, kProgress);
    cancel_ = child(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancel);
    // Needed here because the WM_SIZE sent during CreateWindowExW came before any child existed.
    layout();
    // Draws the arrow for whatever sort the form starts with.
    showSortArrow();
    progressChanged(0, 0, false);
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    // Gives the list focus so arrow keys and Return act on rows straight away.
    SetFocus(list_);
}

void LibraryWindow::layout() {
    RECT r;
    GetClientRect(hwnd_, &r);
    // At 96 DPI: an 8 px margin, 24 px rows and 100 px buttons. For a 994 px client width, the
    // filter is 994-24-200-8 = 762 wide, Add starts at 782 and Rescan at 886.
    const int m = dpiScale(8), h = dpiScale(24), button = dpiScale(100);
    const int width = r.right - r.left, height = r.bottom - r.top;
    MoveWindow(filter_, m, m, width - 3 * m - 2 * button - m, h, TRUE);
    MoveWindow(add_, width - 2 * button - 2 * m + m / 2, m, button, h, TRUE);
    MoveWindow(rescan_, width - button - m, m, button, h, TRUE);
    // The list fills the space between the top row and the bottom row, with one margin above,
    // between and below each.
    MoveWindow(list_, m, 2 * m + h, width - 2 * m, height - 4 * m - 2 * h, TRUE);
    const int bottom = height - m - h;
    MoveWindow(count_, m, bottom, width / 2, h, TRUE);
    // The 200 px progress bar sits one margin left of Cancel, and is inset 4 px at its top and
    // bottom inside the row.
    MoveWindow(progress_, width - m - button - m - dpiScale(200), bottom + dpiScale(4),
               dpiScale(200), h - dpiScale(8), TRUE);
    MoveWindow(cancel_, width - m - button, bottom, button, h, TRUE);
}

// Messages that arrive before WM_NCCREATE find no object pointer and go to DefWindowProcW.
LRESULT CALLBACK LibraryWindow::proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<LibraryWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here because CreateWindowExW has not returned yet, and handle already uses hwnd_.
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<LibraryWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        // Any exception from handle ends here and the message returns 0.
        return self->handle(msg, wp, lp);
    } catch (...) {
        // Nothing crosses the window procedure.
        return 0;
    }
}

LRESULT LibraryWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SIZE:
            // list_ is null during the WM_SIZE sent from CreateWindowExW, before the children
            // exist.
            if (list_) layout();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            // A 500 by 250 minimum at 96 DPI, scaled, so layout never gets a client area too small
            // for its fixed rows.
            info->ptMinTrackSize = {dpiScale(500), dpiScale(250)};
            return 0;
        }
        // Runs the work queued by post, on the window's own thread.
        case kRunPosted:
            runPosted();
            return 0;
        case WM_NOTIFY:
            return notify(reinterpret_cast<NMHDR*>(lp));
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (id == kFilter && HIWORD(wp) == EN_CHANGE) {
                const int n = GetWindowTextLengthW(filter_);
                // One extra character holds the terminator GetWindowTextW writes. The string is
                // then trimmed back to n characters.
                std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
                GetWindowTextW(filter_, text.data(), n + 1);
                text.resize(static_cast<std::size_t>(n));
                form_->setFilter(narrow(text));
            } else if (id == kCancel) {
                form_->cancelScan();
            } else if (id == kRescan) {
                form_->rescan();
            } else if (id == kAddFolder) {
                BROWSEINFOW info{};
                info.hwndOwner = hwnd_;
                info.lpszTitle = L"Add a folder of demos";
                info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
                // A null result means the dialog was cancelled. The shell-allocated item list is
                // freed with CoTaskMemFree.
                if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info)) {
                    wchar_t path[MAX_PATH] = {};
                    if (SHGetPathFromIDListW(item, path)) form_->addPath(narrow(path));
                    CoTaskMemFree(item);
                }
            } else if (id >= kPlay && id <= kCopyDetails) {
                runCommand(id, ListView_GetNextItem(list_, -1, LVNI_SELECTED));
            }
            return 0;
        }
        case WM_DROPFILES: {
            HDROP drop = reinterpret_cast<HDROP>(wp);
            // Index 0xFFFFFFFF asks for the number of files in the drop.
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            std::vector<std::string> paths;  // one scan for the whole drop
            for (UINT i = 0; i < count; ++i) {
                // Asked with a null buffer, this returns the length without the terminator. The
                // buffer gets n+1 and is trimmed to n.
                const UINT n = DragQueryFileW(drop, i, nullptr, 0);
                std::wstring path(n + 1, L'\0');
                DragQueryFileW(drop, i, path.data(), n + 1);
                path.resize(n);
                paths.push_back(narrow(path));
            }
            // Releases the drop's memory once every path has been copied out.
            DragFinish(drop);
            if (!paths.empty()) form_->addPaths(paths);
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            // Cleared so the destructor does not destroy the window again, and so post stops
            // posting messages.
            hwnd_ = nullptr;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

LRESULT LibraryWindow::notify(NMHDR* header) {
    if (header->hwndFrom == list_) {
        switch (header->code) {
            case LVN_GETDISPINFOW: {
                auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
                if ((info->item.mask & LVIF_TEXT) && info->item.iItem >= 0 &&
                    static_cast<std::size_t>(info->item.iItem) < form_->rowCount()) {
                    cellBuffer_ = wide(form_->cell(static_cast<std::size_t>(info->item.iItem),
                                                   static_cast<library::Column>(info->item.iSubItem)));
                    // Copies into the list's own buffer, truncated to cchTextMax.
                    lstrcpynW(info->item.pszText, cellBuffer_.c_str(), info->item.cchTextMax);
                }
                return 0;
            }
            case LVN_COLUMNCLICK: {
                const auto column = static_cast<library::Column>(
                    reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
                // A click on the column already sorted flips the direction, and any other column
                // starts ascending. For example, after Size ascending, Size gives descending and
                // Date gives Date ascending.
                const bool ascending =
                    form_->sortColumn() == column ? !form_->sortAscending() : true;
                form_->sortBy(column, ascending);
                // The list does not draw sort arrows itself, so they are redrawn after every
                // change.
                showSortArrow();
                return 0;
            }
            case NM_DBLCLK: {
                const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
                // iItem is -1 when the double-click lands outside any item.
                if (row >= 0) runCommand(kPlay, row);
                return 0;
            }
            case LVN_KEYDOWN:
                // Return on the list arrives as LVN_KEYDOWN and plays the selected row.
                if (reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_RETURN)
                    runCommand(kPlay, ListView_GetNextItem(list_, -1, LVNI_SELECTED));
                return 0;
            case NM_RCLICK: {
                const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
                // A right-click on empty space shows no menu.
                if (row < 0) return 0;
                HMENU menu = CreatePopupMenu();
                AppendMenuW(menu, MF_STRING, kPlay, L"Play");
                AppendMenuW(menu, MF_STRING, kPlayWithMod, L"Play with mod...");
                AppendMenuW(menu, MF_STRING, kShowInFolder, L"Show in folder");
                AppendMenuW(menu, MF_STRING, kCopyDetails, L"Copy details");
                // Play is drawn bold as the default, matching what a double-click does.
                SetMenuDefaultItem(menu, kPlay, FALSE);
                POINT at;
                GetCursorPos(&at);
                // With TPM_RETURNCMD the chosen id is returned instead of being posted as
                // WM_COMMAND. 0 means the menu was dismissed.
                const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                                  at.y, 0, hwnd_, nullptr);
                DestroyMenu(menu);
                // Acts on the row that was right-clicked, not on the current selection.
                if (chosen) runCommand(chosen, row);
                return 0;
            }
            default:
                break;
        }
    }
    return 0;
}

// Reads each header item's format, clears both sort flags and sets one only on the form's sort
// column. The read keeps the other format bits, such as alignment.
void LibraryWindow::showSortArrow() {
    HWND header = ListView_GetHeader(list_);
    for (int c = 0; c < library::kColumns; ++c) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (c == static_cast<int>(form_->sortColumn()))
            item.fmt |= form_->sortAscending() ? HDF_SORTUP : HDF_SORTDOWN;
        SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
    }
}

void LibraryWindow::runCommand(int command, int row) {
    // Rows arrive as ints. -1 (no selection) and rows past the form's current count are ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= form_->rowCount()) return;
    const auto r = static_cast<std::size_t>(row);
    try {
        switch (command) {
            case kPlay: form_->play(r); break;
            case kPlayWithMod: form_->playWithMod(r); break;
            case kShowInFolder: form_->showInFolder(r); break;
            case kCopyDetails: form_->copyDetails(r); break;
            default: break;
        }
    } catch (const PlatformError&) {
        // A program that cannot start says nothing here: the new process reports its own.
    }
}

void LibraryWindow::rowsChanged() {
    if (!list_) return;
    // An owner-data list needs only the count. LVSICF_NOSCROLL keeps the scroll position, and
    // invalidating makes visible rows ask for their text again.
    ListView_SetItemCountEx(list_, static_cast<int>(form_->rowCount()), LVSICF_NOSCROLL);
    InvalidateRect(list_, nullptr, FALSE);
    SetWindowTextW(count_, wide(form_->countText()).c_str());
}

void LibraryWindow::progressChanged(std::size_t done, std::size_t total, bool scanning) {
    // Before create the controls do not exist yet, so there is nothing to update.
    if (!progress_) return;
    ShowWindow(progress_, scanning ? SW_SHOW : SW_HIDE);
    ShowWindow(cancel_, scanning ? SW_SHOW : SW_HIDE);
    // The minimum goes in wParam and the maximum in lParam, so the range is 0..total.
    SendMessageW(progress_, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(done), 0);
    if (form_) SetWindowTextW(count_, wide(form_->countText()).c_str());
}

// May be called from any thread: the lock guards the queue, and the posted message wakes the
// window's thread. Without hwnd_, work is queued but no message is sent, so it runs only when a
// later message triggers runPosted.
void LibraryWindow::post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        posted_.push_back(std::move(work));
    }
    if (hwnd_) PostMessageW(hwnd_, kRunPosted, 0, 0);
}

// Takes one item at a time under the lock and runs it unlocked, so work may call post again
// without deadlock. It loops until the queue is empty, so one message can drain several posts.
void LibraryWindow::runPosted() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (posted_.empty()) return;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        work();
    }
}

void LibraryWindow::copyText(const std::string& text) {
    std::wstring w = wide(text);
    // Line ends as Windows' text controls want them.
    std::wstring crlf;
    // Each LF gets a CR before it, so "a\nb" becomes "a\r\nb".
    for (wchar_t c : w) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    // If another program holds the clipboard, nothing is copied.
    if (!OpenClipboard(hwnd_)) return;
    EmptyClipboard();
    // The byte count includes the terminating null that c_str supplies.
    const SIZE_T bytes = (crlf.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        std::memcpy(GlobalLock(memory), crlf.c_str(), bytes);
        GlobalUnlock(memory);
        // On success the clipboard owns the memory; if setting fails, the memory is freed here.
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

}  // namespace tavorin::win32
