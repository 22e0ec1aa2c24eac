// The Win32 library window's wiring under Wine, in this process over the fake platform: the
// owner-data list's rows and texts, sorting by a header click, the filter box, Enter and
// double-click playing, Copy details on the clipboard, and 10,000 rows listed.
#include "ui/library/win32/library_window.h"

#include "support/fake_platform.h"
#include "support/test_paths.h"
#include "held_scan.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

namespace tavorin {
namespace {

using test::FakePlatform;
using win32::LibraryWindow;

std::string bytes(const std::string& relative) {
    const auto b = test::readFileBytes(test::corpusPath(relative));
    return {b.begin(), b.end()};
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps messages until the scan ended and its rows arrived.
void settle(LibraryWindow& w) {
    for (int i = 0; i < 400; ++i) {
        pump();
        if (!w.form().scanning() && w.form().totalRows() > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pump();
}

std::string itemText(HWND list, int row, library::Column column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = static_cast<int>(column);
    item.pszText = buffer;
    item.cchTextMax = 512;
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    char out[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, out, sizeof out, nullptr, nullptr);
    return out;
}

class Win32Library : public ::testing::Test {
protected:
    Win32Library() {
        p.addFile("C:\\Tavorin\\tavorin.exe");
        p.addFile("C:\\Demos\\a.dem", bytes("quake/librequake_demo3.dem"));
        p.addFile("C:\\Demos\\sub\\duel.dm2", bytes("quake2/libq2_testduel.dm2"));
        p.addFile("C:\\Demos\\world.qwd", bytes("quakeworld/osm_qwz_demo01.qwd"));
    }
    FakePlatform p;
};

TEST_F(Win32Library, TheListShowsSortsFiltersAndPlays) {
    LibraryWindow w(p);
    w.create();
    w.form().open("C:\\Demos");
    settle(w);
    HWND list = GetDlgItem(w.hwnd(), LibraryWindow::kList);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & LVS_OWNERDATA);
    ASSERT_EQ(ListView_GetItemCount(list), 3);
    EXPECT_EQ(itemText(list, 0, library::Column::File), "a.dem");

    // A click on the Length heading sorts by it, a second one the other way.
    HWND header = ListView_GetHeader(list);
    RECT r;
    Header_GetItemRect(header, static_cast<int>(library::Column::Length), &r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    for (int click = 0; click < 2; ++click) {
        SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(header, WM_LBUTTONUP, 0, at);
        pump();
    }
    EXPECT_EQ(w.form().sortColumn(), library::Column::Length);
    EXPECT_FALSE(w.form().sortAscending());
    EXPECT_EQ(itemText(list, 0, library::Column::File), "duel.dm2");
    EXPECT_EQ(itemText(list, 0, library::Column::Length), "5:19");

    // The filter box.
    SetWindowTextW(GetDlgItem(w.hwnd(), LibraryWindow::kFilter), L"qwcl");
    pump();
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_EQ(itemText(list, 0, library::Column::Game), "QuakeWorld");
    SetWindowTextW(GetDlgItem(w.hwnd(), LibraryWindow::kFilter), L"");
    pump();
    ASSERT_EQ(ListView_GetItemCount(list), 3);

    // Enter on the selected row, a double-click on another.
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetFocus(list);
    SendMessageW(list, WM_KEYDOWN, VK_RETURN, 0);
    pump();
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0].commandLine, "\"C:\\Tavorin\\tavorin.exe\" \"C:\\Demos\\sub\\duel.dm2\"");
    RECT item;
    ListView_GetItemRect(list, 1, &item, LVIR_LABEL);
    const LPARAM point = MAKELPARAM(item.left + 4, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(list, WM_LBUTTONUP, 0, point);
    SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    SendMessageW(list, WM_LBUTTONUP, 0, point);
    pump();
    ASSERT_EQ(p.started.size(), 2u);
    EXPECT_NE(p.started[1].commandLine.find(w.form().row(1).path), std::string::npos);

    // Copy details, through the clipboard.
    w.runCommand(LibraryWindow::kCopyDetails, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    const std::wstring text(static_cast<const wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    CloseClipboard();
    EXPECT_NE(text.find(L"Map: q2rdm2\r\n"), std::wstring::npos);
}

TEST_F(Win32Library, TenThousandRowsAreListedThroughTheOwnerDataList) {
    for (int i = 0; i < 10000; ++i) p.addFile("C:\\Many\\" + std::to_string(i) + ".dem", "x");
    LibraryWindow w(p, [] { return std::make_unique<test::PlayingRows>(); });
    w.create();
    w.form().open("C:\\Many");
    settle(w);
    HWND list = GetDlgItem(w.hwnd(), LibraryWindow::kList);
    EXPECT_EQ(ListView_GetItemCount(list), 10000);
    w.form().sortBy(library::Column::File, false);
    EXPECT_EQ(itemText(list, 0, library::Column::File), "9999.dem");
    EXPECT_EQ(itemText(list, 9999, library::Column::File), "0.dem");
}

// What Explorer hands a window that accepts files: a folder and a single file dropped are added
// to the rows and scanned.
TEST_F(Win32Library, AFolderAndAFileDroppedOntoTheWindowAreAdded) {
    p.addFile("C:\\More\\one.dm2", bytes("quake2/libq2_testduel.dm2"));
    p.addFile("C:\\Loose\\two.dem", bytes("quake/librequake_demo3.dem"));
    p.addFile("C:\\Loose\\not-this.dem", bytes("quake/librequake_demo3.dem"));
    LibraryWindow w(p);
    w.create();
    w.form().open("C:\\Demos");
    settle(w);
    ASSERT_EQ(w.form().totalRows(), 3u);
    EXPECT_TRUE(GetWindowLongW(w.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    std::wstring paths = L"C:\\More";
    paths += L'\0';
    paths += L"C:\\Loose\\two.dem";
    paths += L'\0';  // and the list's own end below
    const std::size_t listBytes = (paths.size() + 1) * sizeof(wchar_t);
    HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + listBytes);
    ASSERT_NE(drop, nullptr);
    auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), paths.c_str(), listBytes);
    GlobalUnlock(drop);
    SendMessageW(w.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);  // frees it
    settle(w);

    HWND list = GetDlgItem(w.hwnd(), LibraryWindow::kList);
    ASSERT_EQ(ListView_GetItemCount(list), 5);
    w.form().sortBy(library::Column::File, true);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) names.push_back(itemText(list, i, library::Column::File));
    EXPECT_EQ(names, (std::vector<std::string>{"a.dem", "duel.dm2", "one.dm2", "two.dem",
                                                "world.qwd"}));
}

// Closing the window (WM_CLOSE, as its close box sends) during a scan of 10,000 demos returns
// while the file being read is still held: the window never waits for the scan, whose thread
// ends later on its own. Measured too, with the real reader over 10,000 small demos.
TEST_F(Win32Library, ClosingDuringAScanOfTenThousandDemosReturnsAtOnce) {
    using Clock = std::chrono::steady_clock;
    const auto ms = test::millisecondsOf;
    for (int i = 0; i < 10000; ++i) p.addFile("C:\\Many\\" + std::to_string(i) + ".dem", "x");
    test::HeldScan held;
    auto w = std::make_unique<LibraryWindow>(p, [&] { return held.reader("C:\\Many\\5000.dem"); });
    w->create();
    w->form().open("C:\\Many");
    held.waitUntilHeld();
    EXPECT_TRUE(w->form().scanning());
    const auto before = Clock::now();
    SendMessageW(w->hwnd(), WM_CLOSE, 0, 0);
    w.reset();
    const double closing = ms(Clock::now() - before);
    EXPECT_FALSE(held.letGoAlready()) << "the close waited for the file being read";
    held.finish();
    library::LibraryForm::waitForAllScans();
    pump();
    std::printf("closing during a scan of 10,000 demos, one of them held: %.2f ms\n", closing);

    // The real reader over 10,000 small demos, closed as soon as its scan began; and, for
    // reference, the same window closed once its scan has ended (Wine's own destruction of a
    // window is most of both).
    FakePlatform many;
    many.addFile("C:\\Tavorin\\tavorin.exe");
    const std::string demo = bytes("quakeworld/osm_qwz_demo01.qwd");
    for (int i = 0; i < 10000; ++i) many.addFile("C:\\Real\\" + std::to_string(i) + ".qwd", demo);
    w = std::make_unique<LibraryWindow>(many);
    w->create();
    w->form().open("C:\\Real");
    pump();
    ASSERT_TRUE(w->form().scanning()) << w->form().countText();
    const auto start = Clock::now();
    SendMessageW(w->hwnd(), WM_CLOSE, 0, 0);
    w.reset();
    const auto gone = Clock::now();
    library::LibraryForm::waitForAllScans();
    const double ending = ms(Clock::now() - gone);
    pump();
    // The reference: the same window closed once its scan has ended.
    w = std::make_unique<LibraryWindow>(many);
    w->create();
    w->form().open("C:\\Real");
    library::LibraryForm::waitForAllScans();
    pump();
    const auto idleStart = Clock::now();
    SendMessageW(w->hwnd(), WM_CLOSE, 0, 0);
    w.reset();
    const double idle = ms(Clock::now() - idleStart);
    pump();
    std::printf("closing after the scan ended: %.2f ms\n", idle);
    std::printf("closing during a real scan of 10,000 demos: %.2f ms; the scan's thread ended %.2f ms "
                "after the close\n", ms(gone - start), ending);
}

}  // namespace
}  // namespace tavorin
