// A user at the mod chooser: finds its window and answers it, as a person would.
#include "chooser_user.h"
#include "e2e.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <unistd.h>
#endif

namespace tavorin::e2e {

#ifdef _WIN32

// Waits for the chooser, then types the pick and presses Enter in its list, or presses Cancel.
bool answerModChooser(ChooserAnswer answer, const std::string& pick, const std::atomic<bool>& stop) {
    while (!stop) {
        HWND w = FindWindowA("TavorinModChooser", "Choose Mod");
        if (w && IsWindowVisible(w)) {
            if (answer == ChooserAnswer::Cancel) {
                PostMessageA(GetDlgItem(w, 203), BM_CLICK, 0, 0);
            } else {
                HWND edit = FindWindowExA(GetDlgItem(w, 201), nullptr, "Edit", nullptr);
                SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(pick.c_str()));
                PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
            }
            return true;
        }
        Sleep(20);
    }
    return false;
}

#else

bool answerModChooser(ChooserAnswer answer, const std::string& pick, const std::atomic<bool>& stop) {
    while (!stop) {
        std::string id = runCapture("xdotool search --onlyvisible --name '^Choose Mod$' 2>/dev/null");
        id = id.substr(0, id.find('\n'));
        if (!id.empty()) {
            if (answer == ChooserAnswer::Cancel) {
                // The middle of Cancel at 112,40, 57 x 25.
                runCapture("xdotool mousemove --window " + id + " 140 52 click 1 2>/dev/null");
            } else {
                runCapture("xdotool windowfocus --sync " + id + " type --delay 30 '" + pick +
                        "' 2>/dev/null");
                runCapture("xdotool windowfocus --sync " + id + " key Return 2>/dev/null");
            }
            return true;
        }
        ::usleep(20000);
    }
    return false;
}

#endif

}  // namespace tavorin::e2e
