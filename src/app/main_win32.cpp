// Entry point of tavorin.exe: wires the Win32 windows to the forms and runs the message loop.
#include "core/library_command.h"
#include "core/version.h"
#include "info/in_order.h"
#include "launch/launchers.h"
#include "platform/win32/win32_platform.h"
#include "ui/common/win32/window.h"
#include "ui/demochooser/win32/demo_chooser.h"
#include "ui/library/win32/library_window.h"
#include "ui/modchooser/win32/mod_chooser.h"
#include "ui/options/win32/options_dialog.h"
#include "ui/splash/win32/splash_window.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

namespace {

// The uninstaller waits for --recover, silently under /S: no message box may hold it up. A
// question gets its safe answer, No.
struct SilentPlatform : tavorin::Win32Platform {
    tavorin::Answer messageBox(const std::string&, tavorin::MessageKind kind) override {
        return kind == tavorin::MessageKind::Ok ? tavorin::Answer::Ok : tavorin::Answer::No;
    }
};

// "Tavorin 2.4" for --version. A program without a console of its own writes to the pipe or file
// it was given, else to the console it was started from, else shows a message box.
void printVersion() {
    const std::string text = std::string(tavorin::kTitle) + " " + tavorin::versionText();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE console = INVALID_HANDLE_VALUE;
    if ((!out || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        out = console;
    }
    DWORD written = 0;
    const std::string line = text + "\r\n";
    if (!out || out == INVALID_HANDLE_VALUE ||
        !WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
        tavorin::Win32Platform().messageBox(text, tavorin::MessageKind::Ok);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    {
        // The uninstaller's call, before any window exists.
        SilentPlatform platform;
        if (tavorin::isRecoverCommand(platform.commandLine())) tavorin::RecoverAndEnd(platform);
    }
    if (tavorin::isVersionCommand(tavorin::Win32Platform().commandLine())) {
        printVersion();
        return 0;
    }
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);

    tavorin::Win32Platform platform;
    // `tavorin --library [FOLDER]`: the demo library, a window of its own.
    if (const auto folder = tavorin::libraryFolderOf(platform.commandLine())) {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the folder browser's
        // Demos read side by side, each reader over a platform of its own.
        {
            tavorin::win32::LibraryWindow library(
                platform,
                [] {
                    return tavorin::library::makeExaminingReader(
                        std::make_unique<tavorin::Win32Platform>());
                },
                tavorin::info::WorkersFor(std::size_t{1} << 20));
            library.create();
            platform.setOwner(library.hwnd());
            library.form().open(*folder);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (!IsDialogMessageW(library.hwnd(), &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
        }
        // The window is gone; a cancelled scan stops at its next folder or block, and uses the
        // platform until then.
        tavorin::library::LibraryForm::waitForAllScans();
        return 0;
    }
    tavorin::win32::SplashWindow splash;
    platform.setOwner(splash.hwnd());
    tavorin::Tavorin start(platform, splash, tavorin::launcherTable());
    splash.setForm(&start);
    auto chooser = tavorin::win32::makeModChooser(platform);
    auto options = tavorin::win32::makeOptionsWindow(start, platform, splash.hwnd());
    auto demoChooser = tavorin::win32::makeDemoChooser();
    start.modChooser = chooser.get();
    start.demoChooser = demoChooser.get();
    start.options = options.get();

    start.Form_Load();
    splash.show();
    return tavorin::win32::runMessageLoop();
}
