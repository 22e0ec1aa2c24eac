// Entry point of the Linux program: wires the Qt windows to the forms and runs the event loop.
#include "core/library_command.h"
#include "core/version.h"
#include "info/in_order.h"
#include "launch/launchers.h"
#include "platform/posix/posix_platform.h"
#include "platform/qt/qt_platform.h"
#include "ui/demochooser/qt/demo_chooser.h"
#include "ui/library/qt/library_window.h"
#include "ui/modchooser/qt/mod_chooser.h"
#include "ui/options/qt/options_dialog.h"
#include "ui/splash/qt/splash_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    {
        // Before Qt starts: recovery needs no display.
        tavorin::PosixPlatform platform(argc, argv);
        if (tavorin::isRecoverCommand(platform.commandLine())) tavorin::RecoverAndEnd(platform);
        if (tavorin::isVersionCommand(platform.commandLine())) {
            std::printf("%s %s\n", tavorin::kTitle, tavorin::versionText().c_str());
            return 0;
        }
    }
    // The program's command line is ours alone: Qt must not take options from it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavorin"));
    QApplication::setQuitOnLastWindowClosed(false);

    tavorin::QtPlatform platform(argc, argv);
    // `tavorin --library [FOLDER]`: the demo library, a window of its own.
    if (const auto folder = tavorin::libraryFolderOf(platform.commandLine())) {
        QApplication::setQuitOnLastWindowClosed(true);
        int code = 0;
        {
            // Demos read side by side, each reader over a platform of its own.
            tavorin::qt::LibraryWindow library(
                platform,
                [argv] {
                    return tavorin::library::makeExaminingReader(
                        std::make_unique<tavorin::PosixPlatform>(1, argv));
                },
                tavorin::info::WorkersFor(std::size_t{1} << 20));
            library.show();
            library.form().open(*folder);
            code = QApplication::exec();
        }
        // The window is gone; a cancelled scan stops at its next folder or block, and uses the
        // platform until then.
        tavorin::library::LibraryForm::waitForAllScans();
        return code;
    }
    tavorin::qt::SplashWindow splash;
    tavorin::Tavorin start(platform, splash, tavorin::launcherTable());
    splash.setForm(&start);
    auto chooser = tavorin::qt::makeModChooser(platform);
    auto options = tavorin::qt::makeOptionsWindow(start, platform, &splash);
    auto demoChooser = tavorin::qt::makeDemoChooser();
    start.modChooser = chooser.get();
    start.demoChooser = demoChooser.get();
    start.options = options.get();

    start.Form_Load();
    splash.showCentred();
    return QApplication::exec();
}
