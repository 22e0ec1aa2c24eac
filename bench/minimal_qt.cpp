// The reference for the program benchmarks: a minimal Qt Widgets program started and ended as
// Tavorin is. It shows a banner-sized window for 1 s, starts the game (its arguments) in the
// current folder, waits for it and ends at once.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWidget window(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setFixedSize(515, 127);
    window.show();
    QTimer::singleShot(1000, [&] {
        if (argc > 1) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) == 0) {
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
        std::fflush(nullptr);
        ::_exit(0);
    });
    return QApplication::exec();
}
