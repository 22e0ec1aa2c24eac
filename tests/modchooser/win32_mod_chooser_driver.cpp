// Drives the mod chooser's Win32 window as a user would: a second thread finds the window, reads
// it and sends keys and clicks while the chooser's own modal loop runs.
#include "ui/modchooser/mod_chooser_form.h"
#include "ui/modchooser/win32/mod_chooser.h"

#include "support/fake_platform.h"
#include "support/null_splash.h"
#include "support/win32_text_fit.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace tavorin {
namespace {

using test::FakePlatform;

using NoSplash = test::NullSplash;

// Ends the process, as the real platform does, so that a death test can see it.
struct ExitingPlatform : FakePlatform {
    [[noreturn]] void endProgram() override { ExitProcess(7); }
};

HWND waitForChooser() {
    for (int i = 0; i < 500; ++i) {
        HWND w = FindWindowA(win32::kModChooserClass, "Choose Mod");
        if (w && IsWindowVisible(w)) return w;
        Sleep(10);
    }
    return nullptr;
}

HWND comboEdit(HWND window) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    GetComboBoxInfo(GetDlgItem(window, win32::kModCombo), &info);
    return info.hwndItem;
}

std::string textOf(HWND h) {
    char buf[512] = {};
    SendMessageA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return buf;
}

// Runs the chooser on this thread while `user` acts on it from another.
void runChooser(Platform& platform, Tavorin& start, std::function<void(HWND)> user) {
    std::thread t([user] {
        HWND w = waitForChooser();
        ASSERT_NE(w, nullptr);
        user(w);
    });
    win32::makeModChooser(platform)->showModal(start);
    t.join();
}

void settle() { Sleep(200); }

class ModChooserWin32 : public ::testing::Test {
protected:
    void SetUp() override { p.addFile("C:\\Tavorin\\mods.ini", "[Quake]\nModDir1=ctf\nModDir3=rogue\n"); }
    FakePlatform p;
    NoSplash splash;
    Tavorin start{p, splash, {}};
};

TEST_F(ModChooserWin32, ShowsTheListAndAcceptsATypedNameWithEnter) {
    runChooser(p, start, [](HWND w) {
        EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_SYSMENU, 0);
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, test::scaledToScreen(172));
        EXPECT_EQ(r.bottom, test::scaledToScreen(69));
        EXPECT_EQ(textOf(GetDlgItem(w, win32::kModLabel)), "What mod directory do you want to use?");
        EXPECT_TRUE(test::showsWholeText(GetDlgItem(w, win32::kModLabel)));
        EXPECT_EQ(textOf(GetDlgItem(w, win32::kModOk)), "OK");
        EXPECT_EQ(textOf(GetDlgItem(w, win32::kModCancel)), "Cancel");
        HWND combo = GetDlgItem(w, win32::kModCombo);
        ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5);
        char item[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, "ctf");
        SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, "");
        SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(item));
        EXPECT_STREQ(item, "rogue");
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(textOf(combo), "");

        // Escape, and Enter with nothing typed, leave the chooser open.
        HWND edit = comboEdit(w);
        PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        settle();
        EXPECT_TRUE(IsWindowVisible(w));
        // A name that is no plain folder name is refused with a message; the chooser stays.
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("My Mod "));
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        settle();
        EXPECT_TRUE(IsWindowVisible(w));
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("My_Mod"));
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    });
    EXPECT_EQ(start.GameDir, "My_Mod");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, kNotAPlainFolderName);
}

TEST_F(ModChooserWin32, OkTakesAPickedEntryButNotAnEmptyOne) {
    runChooser(p, start, [](HWND w) {
        HWND combo = GetDlgItem(w, win32::kModCombo);
        HWND ok = GetDlgItem(w, win32::kModOk);
        SendMessageA(combo, CB_SETCURSEL, 1, 0);
        PostMessageA(ok, BM_CLICK, 0, 0);
        settle();
        EXPECT_TRUE(IsWindowVisible(w));
        SendMessageA(combo, CB_SETCURSEL, 2, 0);
        PostMessageA(ok, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(start.GameDir, "rogue");
}

void leaveChooser(bool byClose) {
    ExitingPlatform q;
    NoSplash s;
    Tavorin start{q, s, {}};
    runChooser(q, start, [byClose](HWND w) {
        if (byClose)
            PostMessageA(w, WM_CLOSE, 0, 0);
        else
            PostMessageA(GetDlgItem(w, win32::kModCancel), BM_CLICK, 0, 0);
    });
    ExitProcess(0);  // returning from the chooser would be the fault
}

TEST(ModChooserWin32Leaving, CancelOrClosingEndsTheProgram) {
    EXPECT_EXIT(leaveChooser(false), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(leaveChooser(true), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace tavorin

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
