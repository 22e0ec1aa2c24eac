// Drives the demo chooser's Win32 window as a user would: a second thread finds the window, reads
// its list and clicks or sends keys while the chooser's own modal loop runs.
#include "ui/demochooser/win32/demo_chooser.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace tavorin {
namespace {

const std::vector<ArchiveDemo> kDemos{{"duel.dm2", 171005}, {"match.dm_68", 3008}, {"e1m1.dem", 3020}};

// Polls up to 500 times at 10 ms apart, about five seconds, for a visible window of the chooser's
// class and title. It gives null if none appears in that time.
HWND waitForChooser() {
    for (int i = 0; i < 500; ++i) {
        HWND w = FindWindowA(win32::kDemoChooserClass, "Choose Demo");
        if (w && IsWindowVisible(w)) return w;
        Sleep(10);
    }
    return nullptr;
}

// Asks the list view to copy one cell's text into buf. The buffer starts zeroed, so an unanswered
// request reads back as "", and text longer than 255 characters is cut.
std::string itemText(HWND list, int row, int column) {
    char buf[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buf;
}

std::optional<std::size_t> runChooser(std::function<void(HWND)> user) {
    // The user thread acts while this thread sits in choose's modal loop; the window must exist
    // and be visible before it acts. A failed ASSERT_NE ends the thread's lambda only.
    std::thread t([user] {
        HWND w = waitForChooser();
        ASSERT_NE(w, nullptr);
        user(w);
    });
    auto answer = win32::makeDemoChooser()->choose(kDemos);
    // Joined only after choose returns, so the thread's remaining checks have run before the
    // answer is compared.
    t.join();
    return answer;
}

// stateMask names the bits to change and state gives their new values: here both selected and
// focused are set on the row.
void select(HWND list, int row) {
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

TEST(DemoChooserWin32, ListsTheDemosAndOkTakesTheSelectedOne) {
    const auto answer = runChooser([](HWND w) {
        char title[64] = {};
        GetWindowTextA(GetDlgItem(w, win32::kDemoPrompt), title, sizeof title);
        EXPECT_STREQ(title, "Which demo of this archive shall play?");
        HWND list = GetDlgItem(w, win32::kDemoList);
        ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_EQ(itemText(list, 0, 0), "duel.dm2");
        EXPECT_EQ(itemText(list, 0, 1), "167 KB");
        EXPECT_EQ(itemText(list, 2, 0), "e1m1.dem");
        // Searching for the next selected item from -1 gives the first selected row, which must be
        // row 0 when the chooser opens.
        EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
        select(list, 2);
        // Posted, not sent: the button handles BM_CLICK on the chooser's thread inside its own
        // modal loop, and this thread does not wait for it.
        PostMessageA(GetDlgItem(w, win32::kDemoOk), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(answer, 2u);
}

TEST(DemoChooserWin32, EnterTakesTheSelectedRow) {
    EXPECT_EQ(runChooser([](HWND w) {
                  HWND list = GetDlgItem(w, win32::kDemoList);
                  select(list, 1);
                  // The Return key goes to the list itself, which must take the selected row 1.
                  PostMessageA(list, WM_KEYDOWN, VK_RETURN, 0);
              }),
              1u);
}

TEST(DemoChooserWin32, CancelEscapeOrClosingTakeNothing) {
    EXPECT_FALSE(runChooser([](HWND w) { PostMessageA(GetDlgItem(w, win32::kDemoCancel), BM_CLICK, 0, 0); }));
    EXPECT_FALSE(runChooser([](HWND w) { PostMessageA(GetDlgItem(w, win32::kDemoList), WM_KEYDOWN, VK_ESCAPE, 0); }));
    // Each dismissal, whether a posted Cancel click, Escape in the list or WM_CLOSE, must make
    // choose return an empty optional.
    EXPECT_FALSE(runChooser([](HWND w) { PostMessageA(w, WM_CLOSE, 0, 0); }));
}

}  // namespace
}  // namespace tavorin

// A main of its own, so the Win32 chooser tests build as a separate test program.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
