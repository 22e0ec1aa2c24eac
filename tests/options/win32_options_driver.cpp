// Drives the real tavorin.exe's options window under Wine: types into fields, presses OK, reads
// the message boxes, answers the save question, browses, and checks tavorin.ini afterwards. The
// labels are measured on a window of this process, where their fonts can be used.
#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"
#include "support/win32_text_fit.h"
#include "ui/options/options_form.h"
#include "ui/options/win32/options_dialog.h"
#include "ui/options/win32/options_resource.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kQ2 = 5, kKP = 12;  // rows of the Quake II and Kingpin fields

// The build's program folder, as Wine sees the Linux path.
std::string programFolder() {
    std::string path = "Z:" + std::string(TAVORIN_PROGRAM_DIR);
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::string windowText(HWND w) {
    char buf[1024] = {};
    SendMessageA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    return buf;
}

std::string className(HWND w) {
    char buf[256] = {};
    GetClassNameA(w, buf, sizeof buf);
    return buf;
}

// Waits up to ten seconds (or `tries` times 50 ms) for a visible top-level window of the process
// that `match` accepts.
HWND waitForWindow(DWORD pid, const std::function<bool(HWND)>& match, int tries = 200) {
    for (int i = 0; i < tries; ++i) {
        struct Search {
            DWORD pid;
            const std::function<bool(HWND)>* match;
            HWND found;
        } s{pid, &match, nullptr};
        EnumWindows(
            [](HWND w, LPARAM lp) -> BOOL {
                auto* search = reinterpret_cast<Search*>(lp);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == search->pid && IsWindowVisible(w) && (*search->match)(w)) {
                    search->found = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

// A control anywhere inside the window, by its number.
HWND findControl(HWND window, int id) {
    struct Search {
        int id;
        HWND found;
    } s{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND c, LPARAM lp) -> BOOL {
            auto* search = reinterpret_cast<Search*>(lp);
            if (GetDlgCtrlID(c) != search->id) return TRUE;
            search->found = c;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The message box's text: its longest static text.
std::string messageText(HWND box) {
    std::string text;
    EnumChildWindows(
        box,
        [](HWND c, LPARAM lp) -> BOOL {
            auto* t = reinterpret_cast<std::string*>(lp);
            if (className(c) == "Static") {
                std::string shown = windowText(c);
                if (shown.size() > t->size()) *t = shown;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

class OptionsDriver : public ::testing::Test {
protected:
    void SetUp() override {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        root = std::string(tmp) + "tavorin-options-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
        program = root + "\\program";
        games = root + "\\games";
        CreateDirectoryA(program.c_str(), nullptr);
        CreateDirectoryA((program + "\\data").c_str(), nullptr);
        CreateDirectoryA(games.c_str(), nullptr);
        ASSERT_TRUE(CopyFileA((programFolder() + "\\tavorin.exe").c_str(), (program + "\\tavorin.exe").c_str(), FALSE));
        WIN32_FIND_DATAA d;
        HANDLE f = FindFirstFileA((programFolder() + "\\data\\*.ico").c_str(), &d);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        do {
            CopyFileA((programFolder() + "\\data\\" + d.cFileName).c_str(),
                      (program + "\\data\\" + d.cFileName).c_str(), FALSE);
        } while (FindNextFileA(f, &d));
        FindClose(f);
        // The folder the program starts in holds a file, so that empty fields pass.
        HANDLE game = CreateFileA((games + "\\Game.EXE").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle(game);
    }

    void TearDown() override {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        for (const char* f : {"\\program\\tavorin.ini", "\\program\\tavorin.exe", "\\games\\Game.EXE"})
            DeleteFileA((root + f).c_str());
        WIN32_FIND_DATAA d;
        HANDLE h = FindFirstFileA((program + "\\data\\*").c_str(), &d);
        if (h != INVALID_HANDLE_VALUE) {
            do DeleteFileA((program + "\\data\\" + d.cFileName).c_str());
            while (FindNextFileA(h, &d));
            FindClose(h);
        }
        for (const char* dir : {"\\program\\data", "\\program", "\\games", ""})
            RemoveDirectoryA((root + dir).c_str());
    }

    // Starts tavorin.exe without a demo; returns its options window.
    HWND start() {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string cmd = "\"" + program + "\\tavorin.exe\"";
        EXPECT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, games.c_str(), &si, &pi));
        return waitForWindow(pi.dwProcessId, [](HWND w) { return className(w) == "TavorinOptions"; });
    }

    // A message box (or the file dialog) with that caption, once it is filled in.
    HWND messageBox(const char* caption = "Tavorin") {
        return waitForWindow(pi.dwProcessId, [caption](HWND w) {
            return className(w) == "#32770" && windowText(w) == caption && !messageText(w).empty();
        });
    }

    // Answers a message box with the button of that id (IDOK, IDYES, IDNO) and waits until it
    // has gone, so that the next search cannot find it again.
    static void answer(HWND box, int id) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i) std::this_thread::sleep_for(50ms);
    }

    static void type(HWND field, const std::string& text) {
        for (char c : text) SendMessageA(field, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    }

    bool ended(std::chrono::milliseconds within = 10s) {
        return WaitForSingleObject(pi.hProcess, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
    }

    std::string saved(const char* key) {
        char buf[512] = {};
        GetPrivateProfileStringA("Tavorin", key, "<none>", buf, sizeof buf, (program + "\\tavorin.ini").c_str());
        return buf;
    }

    bool iniExists() { return GetFileAttributesA((program + "\\tavorin.ini").c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::string root, program, games;
    PROCESS_INFORMATION pi{};
};

TEST_F(OptionsDriver, InvalidFieldsAreReportedUntilCorrectedThenYesSaves) {
    HWND options = start();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(windowText(options), "Tavorin Options (v 2.4)");
    RECT client;
    GetClientRect(options, &client);
    EXPECT_EQ(client.right, tavorin::test::scaledToScreen(344));
    EXPECT_EQ(client.bottom, tavorin::test::scaledToScreen(291));

    HWND q2 = findControl(options, IDC_OPTIONS_FIELD + kQ2);
    ASSERT_NE(q2, nullptr);
    type(q2, "C:\\nowhere\\quake2.exe");
    EXPECT_EQ(windowText(q2), "C:\\nowhere\\quake2.exe");

    PostMessageA(findControl(options, IDC_OPTIONS_OK), BM_CLICK, 0, 0);
    HWND box = messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), "Error: The exe file you have chosen for Quake II demos is invalid.");
    answer(box, IDOK);

    // The close box: the question; Yes with the field still invalid reports it and keeps the window.
    PostMessageA(options, WM_SYSCOMMAND, SC_CLOSE, 0);
    box = messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), "Tavorin options have not been saved. Save them now?");
    answer(box, IDYES);
    box = messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), "Error: The exe file you have chosen for Quake II demos is invalid.");
    answer(box, IDOK);
    EXPECT_FALSE(ended(500ms));
    EXPECT_FALSE(iniExists());

    SendMessageA(q2, WM_SETTEXT, 0, reinterpret_cast<LPARAM>((games + "\\Game.EXE").c_str()));
    PostMessageA(options, WM_SYSCOMMAND, SC_CLOSE, 0);
    box = messageBox();
    ASSERT_NE(box, nullptr);
    answer(box, IDYES);
    ASSERT_TRUE(ended());
    EXPECT_EQ(saved("Quake2"), games + "\\Game.EXE");
    EXPECT_EQ(saved("KP"), "");
    EXPECT_EQ(saved("Quake1"), "");
}

TEST_F(OptionsDriver, EnterPressesNothingAndEscapeEndsWithoutAQuestionOrASave) {
    HWND options = start();
    ASSERT_NE(options, nullptr);
    HWND tip = static_cast<HWND>(GetPropA(options, "TavorinTip"));
    EXPECT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 3);  // OK, Cancel, About
    HWND kp = findControl(options, IDC_OPTIONS_FIELD + kKP);
    type(kp, "x");
    SetForegroundWindow(options);
    // Enter: no default button, so no OK and no message about the invalid field.
    PostMessageA(kp, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    EXPECT_EQ(waitForWindow(pi.dwProcessId, [](HWND w) { return className(w) == "#32770"; }, 15), nullptr);
    EXPECT_FALSE(ended(0ms));
    PostMessageA(findControl(options, IDC_OPTIONS_FIELD), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(iniExists());
}

TEST_F(OptionsDriver, BrowsingPutsTheChosenFileInLowerCase) {
    HWND options = start();
    ASSERT_NE(options, nullptr);
    HWND browse = findControl(options, IDC_OPTIONS_BROWSE + kQ2);
    HWND q2 = findControl(options, IDC_OPTIONS_FIELD + kQ2);
    SendMessageA(q2, WM_SETTEXT, 0, reinterpret_cast<LPARAM>((games + "\\Old.exe").c_str()));
    PostMessageA(browse, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(browse, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    HWND dialog = messageBox("Location of Quake II");
    ASSERT_NE(dialog, nullptr);
    // The file name box starts with the field's file name.
    HWND name = GetDlgItem(dialog, 0x47c);  // cmb13, the file name of the Explorer-style dialog
    if (!name) name = GetDlgItem(dialog, 0x480);  // edt1
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(windowText(name), "Old.exe");
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>((games + "\\Game.EXE").c_str()));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) std::this_thread::sleep_for(50ms);
    std::string expected = games + "\\game.exe";
    for (char& c : expected) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(windowText(q2), expected);
    PostMessageA(findControl(options, IDCANCEL), BM_CLICK, 0, 0);
    ASSERT_TRUE(ended());
    EXPECT_FALSE(iniExists());
}

// Whatever the desktop's font and DPI: each label shows its whole text on one line, inside its
// tab's frame.
TEST(OptionsWindow, EveryLabelShowsItsWholeText) {
    tavorin::test::FakePlatform platform;
    tavorin::test::NullSplash splash;
    tavorin::Tavorin start{platform, splash, {}};
    auto window = tavorin::win32::makeOptionsWindow(start, platform, nullptr);
    HWND options = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            if (className(w) != "TavorinOptions") return TRUE;
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&options));
    ASSERT_NE(options, nullptr);
    for (const tavorin::OptionsRow& row : tavorin::kOptionsRows) {
        SCOPED_TRACE(row.label);
        HWND label = findControl(options, IDC_OPTIONS_LABEL + row.labelIndex);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(windowText(label), row.label);
        EXPECT_TRUE(tavorin::test::showsWholeText(label));
        RECT text, frame;
        GetWindowRect(label, &text);
        GetWindowRect(findControl(options, IDC_OPTIONS_FRAME + row.tab), &frame);
        EXPECT_LT(text.right, frame.right);
    }
}

}  // namespace
