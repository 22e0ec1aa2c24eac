// The About box's Qt window: one box, its texts, the logo, the link, the keys that close it and
// the desktop's system information program.
#include "ui/about/qt/about_box.h"

#include "core/version.h"
#include "platform/posix/posix_platform.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

// Counts the shown top-level widgets named frmAbout, so a second box opened beside the first would
// be caught.
int visibleBoxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmAbout" && w->isVisible()) ++n;
    return n;
}

struct NoKeys : SystemKeys {
    bool GetKeyValue(KeyRoot, const std::string&, const std::string&, std::string& v) override {
        v.clear();
        return false;
    }
};

class AboutQt : public ::testing::Test {
protected:
    void SetUp() override { p.addFolder("C:\\Tavorin"); }
    // Closes any box a test left open and waits until openAboutBox returns null, so each test
    // starts with no box.
    void TearDown() override {
        if (auto* box = qt::openAboutBox()) box->close();
        QTRY_COMPARE(qt::openAboutBox(), nullptr);
    }
    // Opens the box through the public entry point and returns whichever box is open. When one is
    // already up, a second call gives back that same window.
    qt::AboutWindow* open() {
        qt::showAboutBox(p, std::make_unique<NoKeys>());
        return qt::openAboutBox();
    }
    FakePlatform p;
};

TEST_F(AboutQt, OneBoxWithItsTextsHowEverOftenItIsAskedFor) {
    qt::AboutWindow* box = open();
    ASSERT_NE(box, nullptr);
    // Asking a second time must reuse the open box rather than create another one.
    EXPECT_EQ(open(), box);
    EXPECT_EQ(visibleBoxes(), 1);
    EXPECT_EQ(box->windowTitle(), "About Tavorin");
    EXPECT_FALSE(box->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(box->size(), QSize(329, 233));
    EXPECT_EQ(box->findChild<QLabel*>("lblTitle")->text(), "Tavorin");
    EXPECT_EQ(box->findChild<QLabel*>("lblVersion")->text(), "Version 2.4");
    EXPECT_EQ(box->findChild<QLabel*>("lblDescription")->text(),
              "Tavorin allows you to quickly and easily play demo files from recorded deathmatches "
              "in Quake engine games.  Tavorin runs completely unnoticed between Windows and your "
              "demo.  For more information on how to use this program, please visit the Tavorin "
              "website:");
    auto* link = box->findChild<QLabel*>("Label1");
    EXPECT_EQ(link->text(), kWebAddress);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    EXPECT_EQ(box->findChild<QPushButton*>("cmdSysInfo")->text(), "&System Info");
    EXPECT_TRUE(box->findChild<QPushButton*>("cmdOK")->isDefault());
    EXPECT_EQ(p.currentFolder(), "C:\\Tavorin");

    // OK unloads it; the next request opens a fresh one.
    QTest::mouseClick(box->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    // The box does not need to be gone the moment the click returns, so this check polls until
    // openAboutBox reports no box.
    QTRY_COMPARE(qt::openAboutBox(), nullptr);
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_NE(open(), nullptr);
    EXPECT_EQ(visibleBoxes(), 1);
}

TEST_F(AboutQt, EnterAndEscapeCloseIt) {
    // Return goes to the default OK button and Escape to the cancel path; either key must unload
    // the box.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        qt::AboutWindow* box = open();
        QTest::keyClick(box, key);
        QTRY_COMPARE(qt::openAboutBox(), nullptr);
    }
}

TEST_F(AboutQt, TheLogoRunsFromTr0) {
    qt::AboutWindow* box = open();
    auto* quad = box->findChild<QLabel*>("quad");
    // This is the picture quad shows before the first tick, kept so the test can prove that a tick
    // replaced it.
    const QImage still = quad->pixmap().toImage();
    QPixmap tr0(":/about/tr0.bmp");
    // Magenta pixels become transparent, so the expected frame is built the way the logo frames
    // are shown and the comparison below can match.
    tr0.setMask(tr0.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    QTRY_VERIFY(box->form().Countr != 0);
    // The first tick replaced the still picture with tr0 (or a later frame by now).
    EXPECT_NE(quad->pixmap().toImage(), still);
    // Waiting for Countr to reach 0 and then 1 catches the moment just after tr0 was shown. Each
    // step may take up to two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(box->form().Countr, 0, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(box->form().Countr, 1, 2000);
    EXPECT_EQ(quad->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              tr0.toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(AboutQt, TheLinkChangesColourShowsTheHandAndOpensTheAddress) {
    qt::AboutWindow* box = open();
    auto* link = box->findChild<QLabel*>("Label1");
    // Hovering over the link switches it to a bitmap hand cursor, whose hot spot is expected at
    // (5, 0).
    QTest::mouseMove(link, QPoint(10, 5));
    EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(link->cursor().hotSpot(), QPoint(5, 0));
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    // Pressing only turns the link red; the address opens on release.
    EXPECT_TRUE(p.opened.empty());
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 192));
    EXPECT_EQ(p.opened, (std::vector<std::string>{kWebAddress}));
}

// DesktopSystemKeys answers the MSINFO PATH lookup with the first listed program it finds in the
// listed folders. A file that exists but is not executable does not count, and a miss clears the
// value.
TEST(DesktopSystemKeys, FindsTheFirstInstalledProgramAsTheToolsPath) {
    QTemporaryDir dir;
    const QString kinfo = dir.filePath("kinfocenter");
    QFile f(kinfo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const std::string path = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    std::string value = "stale";
    qt::DesktopSystemKeys keys({"hardinfo", "kinfocenter"}, {dir.path()});
    EXPECT_FALSE(keys.GetKeyValue(KeyRoot::LocalMachine, path, "PATH", value));  // not executable
    EXPECT_EQ(value, "");
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    EXPECT_TRUE(keys.GetKeyValue(KeyRoot::LocalMachine, path, "PATH", value));
    EXPECT_EQ(value, kinfo.toStdString());
    // The tools-location lookup is expected to find nothing, even though a program was found for
    // PATH.
    EXPECT_FALSE(keys.GetKeyValue(KeyRoot::LocalMachine,
                                  "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", value));
}

TEST(AboutQtSysInfo, StartsTheDesktopProgramOrSaysItIsUnavailable) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("started");
    const QString tool = dir.filePath("hardinfo");
    QFile f(tool);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toLocal8Bit());
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);

    char arg0[] = "tavorin";
    char* argv[] = {arg0, nullptr};
    // A real platform is used here so the program is actually started; the fake platform only
    // records start requests.
    PosixPlatform platform(1, argv);
    qt::showAboutBox(platform, std::make_unique<qt::DesktopSystemKeys>(
                                   QStringList{"hardinfo"}, QStringList{dir.path()}));
    qt::AboutWindow* box = qt::openAboutBox();
    QTest::mouseClick(box->findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    QTRY_VERIFY(QFile::exists(marker));
    box->close();
    QTRY_COMPARE(qt::openAboutBox(), nullptr);

    FakePlatform none;
    none.addFolder("C:\\Tavorin");
    // The only search folder does not exist, so no program is found. The unavailable message is
    // expected, and the box stays open.
    qt::showAboutBox(none, std::make_unique<qt::DesktopSystemKeys>(QStringList{"hardinfo"},
                                                                   QStringList{dir.filePath("empty")}));
    box = qt::openAboutBox();
    QTest::mouseClick(box->findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    ASSERT_EQ(none.messages.size(), 1u);
    EXPECT_EQ(none.messages[0].text, "System Information Is Unavailable At This Time");
    EXPECT_TRUE(box->isVisible());
    box->close();
    QTRY_COMPARE(qt::openAboutBox(), nullptr);
}

}  // namespace
}  // namespace tavorin
