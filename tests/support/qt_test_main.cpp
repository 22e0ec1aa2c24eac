// Runs the Qt view tests inside one QApplication, headless unless the caller chose a display.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The program's end is thrown in tests; thrown through Qt's event delivery (Escape, a close), it
// skips the release of a guarded pointer Qt holds there. Known, and only in tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests of windows that end the program run in a fresh process, not a fork of Qt's.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    return RUN_ALL_TESTS();
}
