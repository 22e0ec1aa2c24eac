// Drives the About box's Win32 window: one box, its texts, the keys that close it, the link, the
// logo, the registry reader, and (with the registry set by win32_sysinfo.sh) System Info.
#include "ui/about/win32/about_box.h"

#include "platform/win32/win32_platform.h"
#include "support/fake_platform.h"
#include "support/win32_text_fit.h"
#include "ui/about/about_form.h"
#include "ui/about/win32/about_resource.h"
#include "ui/about/win32/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace tavorin {
namespace {

using test::FakePlatform;

// Every lookup misses and clears the value, so the box opens without ever finding a system
// information tool.
struct NoKeys : SystemKeys {
    bool GetKeyValue(KeyRoot, const std::string&, const std::string&, std::string& v) override {
        v.clear();
        return false;
    }
};

// Lists every visible top-level window of the About box's class, handing the vector to the
// callback through its LPARAM.
std::vector<HWND> visibleBoxes() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == win32::kAboutClass && IsWindowVisible(w))
                reinterpret_cast<std::vector<HWND>*>(lp)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Pumps this thread's messages, with the dialog keys as the program's loop handles them.
void pump(int milliseconds, const std::function<bool()>& done = {}) {
    // The loop runs for the given time from the tick count, or stops early once done reports true.
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (GetTickCount() < end) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Each message is first offered to the dialog handling of its top-level window, so
            // Tab, Enter and Escape act as they do in the program. Messages that handling takes
            // are not dispatched again.
            HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
            if (root && IsDialogMessageA(root, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The done check runs only after the queue has been drained, and the short sleep keeps the
        // loop from spinning while it waits for timers.
        if (done && done()) return;
        Sleep(5);
    }
}

std::string textOf(HWND h) {
    char buf[512] = {};
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// Gives the box 50 ms of pumping to appear. It returns null unless exactly one box is visible, so
// a duplicate box fails the caller's check.
HWND openBox(Platform& p) {
    win32::showAboutBox(p, std::make_unique<NoKeys>());
    pump(50);
    auto boxes = visibleBoxes();
    return boxes.size() == 1 ? boxes[0] : nullptr;
}

void closeBox(HWND box) {
    // The OK click is posted rather than sent, so it runs inside the pump; the box then has up to
    // two seconds to vanish. If the box is already hidden, only the wait runs, and it ends at
    // once.
    if (IsWindowVisible(box)) PostMessageA(GetDlgItem(box, win32::kAboutOk), BM_CLICK, 0, 0);
    pump(2000, [] { return visibleBoxes().empty(); });
}

// Sends the box WM_CTLCOLORSTATIC for the link with a memory DC made here, then reads back the
// text colour the box's handler set on that DC.
COLORREF linkColour(HWND box) {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageA(box, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, win32::kAboutLink)));
    COLORREF c = GetTextColor(dc);
    DeleteDC(dc);
    return c;
}

class AboutWin32 : public ::testing::Test {
protected:
    void SetUp() override { p.addFolder("C:\\Tavorin"); }
    FakePlatform p;
};

TEST_F(AboutWin32, OneBoxWithItsTextsHowEverOftenItIsAskedFor) {
    HWND box = openBox(p);
    ASSERT_NE(box, nullptr);
    win32::showAboutBox(p, std::make_unique<NoKeys>());
    pump(50);
    EXPECT_EQ(visibleBoxes().size(), 1u);
    EXPECT_EQ(textOf(box), "About Tavorin");
    // The box must have no system menu and no minimise or maximise button.
    EXPECT_EQ(GetWindowLongA(box, GWL_STYLE) & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    HWND owner = GetWindow(box, GW_OWNER);
    EXPECT_TRUE(owner && !IsWindowVisible(owner));  // kept off the taskbar
    RECT r;
    GetClientRect(box, &r);
    // The client size is given at 96 DPI and scaled to the screen's DPI before comparing.
    EXPECT_EQ(r.right, test::scaledToScreen(329));
    EXPECT_EQ(r.bottom, test::scaledToScreen(233));
    EXPECT_EQ(textOf(GetDlgItem(box, win32::kAboutTitle)), "Tavorin");
    EXPECT_EQ(textOf(GetDlgItem(box, win32::kAboutVersion)), "Version 2.4");
    EXPECT_EQ(textOf(GetDlgItem(box, win32::kAboutDescription)), kDescription);
    EXPECT_EQ(textOf(GetDlgItem(box, win32::kAboutLink)), "http://www.tavorin.org/");
    EXPECT_EQ(textOf(GetDlgItem(box, win32::kAboutSysInfo)), "&System Info");
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(box, win32::kAboutOk), GWL_STYLE) & BS_DEFPUSHBUTTON);
    closeBox(box);
    EXPECT_TRUE(visibleBoxes().empty());
    EXPECT_NE(openBox(p), nullptr);  // the next press loads it again
    closeBox(visibleBoxes()[0]);
}

// Whatever the desktop's font and DPI: every text shows whole, in its place, each below the one
// before and inside the box.
TEST_F(AboutWin32, EveryTextShowsWhole) {
    HWND box = openBox(p);
    ASSERT_NE(box, nullptr);
    RECT client;
    GetClientRect(box, &client);
    LONG below = 0;
    // Checked top to bottom: each text must show whole, start at or below the previous one's
    // bottom, and end inside the client area.
    for (int id : {win32::kAboutTitle, win32::kAboutVersion, win32::kAboutDescription, win32::kAboutLink}) {
        HWND text = GetDlgItem(box, id);
        SCOPED_TRACE(textOf(text));
        EXPECT_TRUE(test::showsWholeText(text));
        RECT r;
        GetWindowRect(text, &r);
        // Maps the two corners of the screen rectangle into the box's client coordinates.
        MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_GE(r.top, below);
        EXPECT_LE(r.right, client.right);
        below = r.bottom;
    }
    RECT ok;
    GetWindowRect(GetDlgItem(box, win32::kAboutOk), &ok);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&ok), 2);
    // The last text must end above the OK button.
    EXPECT_LT(below, ok.top);
    closeBox(box);
}

TEST_F(AboutWin32, EnterAndEscapeCloseIt) {
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
        HWND box = openBox(p);
        ASSERT_NE(box, nullptr);
        // The key goes to the focused control when there is one, so the pump's dialog handling
        // turns it into a button command. The closeBox that follows only has work to do if the key
        // failed to close the box.
        PostMessageA(GetFocus() ? GetFocus() : box, WM_KEYDOWN, key, 0);
        pump(2000, [] { return visibleBoxes().empty(); });
        EXPECT_TRUE(visibleBoxes().empty()) << "key " << key;
        closeBox(box);
    }
}

TEST_F(AboutWin32, TheLinkTurnsRedWhilePressedAndShowsTheHand) {
    HWND box = openBox(p);
    ASSERT_NE(box, nullptr);
    HWND link = GetDlgItem(box, win32::kAboutLink);
    EXPECT_EQ(linkColour(box), RGB(0, 0, 192));
    // Holding the right button down also turns the link red.
    SendMessageA(link, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(linkColour(box), RGB(192, 0, 0));
    SendMessageA(link, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));  // the right button: no click
    EXPECT_EQ(linkColour(box), RGB(0, 0, 192));
    SendMessageA(link, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // WM_SETCURSOR is sent by hand because no real pointer moves. The box must then show the hand
    // cursor from the program's own resources.
    SendMessageA(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDC_ABOUT_HAND)));
    closeBox(box);
}

TEST_F(AboutWin32, TheLogoTurns) {
    HWND box = openBox(p);
    ASSERT_NE(box, nullptr);
    std::set<std::vector<COLORREF>> seen;  // the logo's middle row, frame by frame
    HDC dc = GetDC(box);
    // On every pass of the pump, samples one row of logo pixels in screen-scaled coordinates,
    // until four different rows have been seen or 1.5 s have passed. Four distinct rows show that
    // the frames change.
    pump(1500, [&] {
        std::vector<COLORREF> row;
        const int y = test::scaledToScreen(16 + 15);
        for (int x = test::scaledToScreen(16); x < test::scaledToScreen(16 + 29); ++x)
            row.push_back(GetPixel(dc, x, y));
        seen.insert(row);
        return seen.size() >= 4;
    });
    ReleaseDC(box, dc);
    EXPECT_GE(seen.size(), 4u);
    closeBox(box);
}

TEST(RegistryWin32, ReadsTextWithOrWithoutItsNulAndRefusesEmptyValues) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavorin Test", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The same eleven-character text is stored once with its NUL (12 bytes) and once without it
    // (11 bytes); both must read back the same.
    RegSetValueExA(key, "WithNul", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\tool.exe"), 12);
    RegSetValueExA(key, "WithoutNul", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\tool.exe"), 11);
    const DWORD number = 0x2A;
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegSetValueExA(key, "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0);
    RegCloseKey(key);

    win32::RegistryKeys keys;
    std::string value;
    for (const char* name : {"WithNul", "WithoutNul"}) {
        value = "stale";
        EXPECT_TRUE(keys.GetKeyValue(KeyRoot::LocalMachine, "SOFTWARE\\Tavorin Test", name, value));
        EXPECT_EQ(value, "C:\\tool.exe") << name;
    }
    EXPECT_TRUE(keys.GetKeyValue(KeyRoot::LocalMachine, "SOFTWARE\\Tavorin Test", "Number", value));
    // A DWORD value comes back as hex text with an &h prefix, so 0x2A reads as "&h2A".
    EXPECT_EQ(value, "&h2A");
    // An empty string value is thrown as a failure, unlike a missing value, which returns false
    // and clears the output.
    EXPECT_THROW(keys.GetKeyValue(KeyRoot::LocalMachine, "SOFTWARE\\Tavorin Test", "Empty", value),
                 PlatformError);
    value = "stale";
    EXPECT_FALSE(keys.GetKeyValue(KeyRoot::LocalMachine, "SOFTWARE\\Tavorin Test", "Missing", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(keys.GetKeyValue(KeyRoot::LocalMachine, "SOFTWARE\\No Such Key", "PATH", value));
    // Deletes the test key so a later run has to create it again.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavorin Test");
}

// Run by win32_sysinfo.sh after it has set the registry: TAVORIN_SYSINFO_EXPECT is "start" (the
// script then looks for the tool's mark) or "message".
TEST(SysInfoFromRegistry, StartsTheToolOrSaysItIsUnavailable) {
    const char* expect = std::getenv("TAVORIN_SYSINFO_EXPECT");
    if (!expect) GTEST_SKIP() << "run by win32_sysinfo.sh";
    Win32Platform platform;
    win32::showAboutBox(platform);
    pump(50);
    auto boxes = visibleBoxes();
    ASSERT_EQ(boxes.size(), 1u);

    // The click opens a modal message box that blocks this thread's pump. A second thread
    // therefore watches for a visible dialog titled Tavorin, copies its text and posts OK to
    // dismiss it.
    std::atomic<bool> stop{false};
    std::string message;
    std::thread user([&] {
        // Answers the message box, if one comes.
        while (!stop) {
            HWND m = FindWindowA("#32770", "Tavorin");
            if (m && IsWindowVisible(m)) {
                message = textOf(GetDlgItem(m, 0xFFFF));
                PostMessageA(m, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    });
    PostMessageA(GetDlgItem(boxes[0], win32::kAboutSysInfo), BM_CLICK, 0, 0);
    // Pumping stops as soon as a message has been caught, or after 1.5 s. Setting stop then ends
    // the watcher if no message box ever came.
    pump(1500, [&] { return !message.empty(); });
    stop = true;
    user.join();
    if (std::string(expect) == "message") {
        EXPECT_EQ(message, "System Information Is Unavailable At This Time");
    } else {
        EXPECT_EQ(message, "");
    }
    EXPECT_EQ(visibleBoxes().size(), 1u);  // the box stays open
    closeBox(boxes[0]);
}

}  // namespace
}  // namespace tavorin

// Standard gtest start-up: reads gtest's flags from the command line, then runs every registered
// test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
