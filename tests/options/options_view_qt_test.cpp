// The Qt options window's wiring: widgets by object name, layout, typing, keys, browsing, icons.
#include "ui/options/qt/options_dialog.h"

#include "support/fake_platform.h"
#include "support/null_splash.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

using NoSplash = test::NullSplash;

// data/ mirrors the program folder, icons included.
const std::string kProgramFolder = std::string(TAVORIN_SOURCE_DIR) + "/data";

// Each test builds its own dialog through load(), after arranging the fake platform.
class QtOptions : public ::testing::Test {
protected:
    // The program folder is the source tree's data folder, so real icon files are loaded.
    QtOptions() : fs('/'), start(fs, splash, {}) { fs.programFolderPath = kProgramFolder; }
    void load() {
        // No parent widget; the dialog is destroyed with the fixture.
        dialog = std::make_unique<qt::OptionsDialog>(start, fs, nullptr);
        dialog->form().Form_Load();
    }
    template <typename T>
    T* find(const char* name) {
        // When no child has that object name, a test failure naming it is added and the null
        // pointer is still returned.
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Pixmaps are compared as QImages, which support equality.
    static QImage image(const QLabel* label) { return label->pixmap().toImage(); }

    FakePlatform fs;
    NoSplash splash;
    Tavorin start;
    std::unique_ptr<qt::OptionsDialog> dialog;
};

TEST_F(QtOptions, TheWindowIsBuiltFromTheTableAsLaidOut) {
    load();
    EXPECT_EQ(dialog->objectName(), "frmOptions");
    EXPECT_EQ(dialog->windowTitle(), "Tavorin Options (v 2.4)");
    // Sizes and places are in pixels, as laid out, not scaled.
    EXPECT_EQ(dialog->size(), QSize(344, 291));
    auto* tabs = find<QTabWidget>("SSTab1");
    ASSERT_EQ(tabs->count(), 8);
    EXPECT_EQ(tabs->geometry(), QRect(8, 8, 328, 249));
    EXPECT_EQ(tabs->currentIndex(), 0);
    for (int i = 0; i < 8; ++i) {
        // Every tab carries a single space as text and shows only its icon.
        EXPECT_EQ(tabs->tabText(i), " ");
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
    struct Place {
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {"Frame1", {8, 24, 313, 217}},    {"Frame5", {8, 24, 313, 97}},    {"Frame6", {8, 24, 313, 57}},
        {"Picture1", {8, 16, 33, 33}},    {"Q1", {48, 32, 233, 19}},       {"QW21", {48, 192, 233, 19}},
        {"HW", {48, 72, 233, 19}},        {"KPBrowse", {288, 32, 17, 17}}, {"QW24Browse", {288, 72, 17, 17}},
        {"cmdOK", {120, 264, 49, 22}},    {"cmdCancel", {176, 264, 49, 22}},
        {"cmdAbout", {288, 264, 49, 22}},
    };
    for (const Place& p : places) {
        QWidget* w = find<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    EXPECT_EQ(find<QGroupBox>("Frame6")->title(), "Half-Life demos");
    EXPECT_EQ(find<QLabel>("Label1_12")->text(), "Location of Quake III: Arena:");
    // The label's parent is the frame of the tab it belongs to.
    EXPECT_EQ(find<QLabel>("Label1_12")->parent()->objectName(), "Frame9");
    EXPECT_FALSE(find<QLabel>("Picture8")->pixmap().isNull());
    EXPECT_EQ(find<QPushButton>("cmdOK")->toolTip(), "Save Tavorin options");
    EXPECT_EQ(find<QPushButton>("cmdCancel")->toolTip(), "Cancel without saving");
    EXPECT_EQ(find<QPushButton>("cmdAbout")->toolTip(), "About Tavorin");
    for (const char* b : {"cmdOK", "cmdCancel", "cmdAbout"}) {
        // No default buttons, so Enter in a field presses nothing.
        EXPECT_FALSE(find<QPushButton>(b)->isDefault());
        EXPECT_FALSE(find<QPushButton>(b)->autoDefault());
    }
}

TEST_F(QtOptions, OnlyTheSelectedTabsFrameIsShown) {
    load();
    // Visibility is only checked on a shown window.
    dialog->showModeless();
    auto* tabs = find<QTabWidget>("SSTab1");
    EXPECT_TRUE(find<QGroupBox>("Frame1")->isVisible());
    // Switching to tab 3 hides the first frame and shows that tab's frame and field.
    tabs->setCurrentIndex(3);
    EXPECT_FALSE(find<QGroupBox>("Frame1")->isVisible());
    EXPECT_TRUE(find<QGroupBox>("Frame7")->isVisible());
    EXPECT_TRUE(find<QLineEdit>("HER2")->isVisible());
}

TEST_F(QtOptions, MissingIconFilesLeaveTabsAndFramesBare) {
    fs.programFolderPath = "/nonexistent/tavorin";
    load();
    auto* tabs = find<QTabWidget>("SSTab1");
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(tabs->tabIcon(i).isNull()) << i;
    EXPECT_TRUE(find<QLabel>("Picture1")->pixmap().isNull());
    // Missing icons are no error worth a message.
    EXPECT_TRUE(fs.messages.empty());
}

TEST_F(QtOptions, TheFieldsShowTheSettingsAndTypingCounts) {
    fs.addFile(kProgramFolder + "/tavorin.ini", "[Tavorin]\r\nHL=/games/hl/hl_linux\r\n");
    load();
    EXPECT_EQ(find<QLineEdit>("HL")->text(), "/games/hl/hl_linux");
    EXPECT_FALSE(dialog->form().OptionsChanged);
    // Typed text goes through the widget's change signal, which sets the form's flag as a user
    // edit does.
    QTest::keyClicks(find<QLineEdit>("QW24"), "qw");
    EXPECT_EQ(find<QLineEdit>("QW24")->text(), "qw");
    EXPECT_TRUE(dialog->form().OptionsChanged);
}

TEST_F(QtOptions, EscapeCancelsAndEnterPressesNothing) {
    load();
    dialog->showModeless();
    QLineEdit* field = find<QLineEdit>("Q2");
    field->setFocus();
    QTest::keyClicks(field, "x");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(dialog.get(), Qt::Key_Enter);
    EXPECT_TRUE(fs.messages.empty());
    // Escape ends the program from inside event handling; ProgramEnded propagates out of
    // QTest::keyClick.
    EXPECT_THROW(QTest::keyClick(field, Qt::Key_Escape), ProgramEnded);
    EXPECT_TRUE(fs.messages.empty());  // no question, nothing saved
    EXPECT_FALSE(fs.exists(kProgramFolder + "/tavorin.ini"));
}

TEST_F(QtOptions, AClosingProgramAsksNothing) {
    load();
    dialog->showModeless();
    QTest::keyClicks(find<QLineEdit>("Q2"), "x");
    // Closing the window by code, even after a typed change, ends without asking.
    EXPECT_THROW(dialog->close(), ProgramEnded);
    EXPECT_TRUE(fs.messages.empty());
}

TEST_F(QtOptions, OkReportsTheLastInvalidFieldAndStays) {
    load();
    dialog->showModeless();
    fs.addFile("/readme");  // empty fields pass in a current folder that holds a file
    find<QLineEdit>("SIN")->setText("/nonexistent/sin");
    QTest::mouseClick(find<QPushButton>("cmdOK"), Qt::LeftButton);
    ASSERT_EQ(fs.messages.size(), 1u);
    EXPECT_EQ(fs.messages[0].text, "Error: The exe file you have chosen for Sin demos is invalid.");
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(QtOptions, TheBrowseButtonShowsDownWhileHeldAndUpAfter) {
    load();
    dialog->showModeless();
    auto* browse = find<QLabel>("Q2Browse");
    // The hidden "up" and "down" labels hold the two reference images the browse button switches
    // between.
    const QImage up = image(find<QLabel>("up")), down = image(find<QLabel>("down"));
    ASSERT_FALSE(up.isNull());
    ASSERT_NE(up, down);
    EXPECT_EQ(image(browse), up);
    // The right button also shows the pressed image.
    QTest::mousePress(browse, Qt::RightButton);
    EXPECT_EQ(image(browse), down);
    QTest::mouseRelease(browse, Qt::RightButton);  // not the left button: no dialog
    EXPECT_EQ(image(browse), up);
}

// Runs `answer` on the file dialog once it is open.
void whenTheFileDialogOpens(std::function<void(QFileDialog*)> answer) {
    // A zero-delay timer fires once the modal file dialog's own event loop runs; the visible
    // QFileDialog is then searched among the top-level widgets.
    QTimer::singleShot(0, [answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return answer(d);
        }
        // Adds a failure and leaves the dialog open when none was found.
        ADD_FAILURE() << "no file dialog";
    });
}

TEST_F(QtOptions, BrowsingStartsAtTheFieldsFileAndTakesTheChoice) {
    test::TempFolder games;
    games.write("Quake2/Quake2", "");
    games.write("Quake2/readme.txt", "");
    QFile::setPermissions(QString::fromStdString(games / "Quake2/Quake2"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    load();
    dialog->showModeless();
    auto* field = find<QLineEdit>("Q2");
    // The file "old" does not exist; the dialog is still expected to open in its folder.
    field->setText(QString::fromStdString(games / "Quake2/old"));
    // Cleared after setText, so that only the choice below can set it.
    dialog->form().OptionsChanged = false;

    QString title, folder, filter;
    whenTheFileDialogOpens([&](QFileDialog* d) {
        title = d->windowTitle();
        folder = d->directory().absolutePath();
        filter = d->selectedNameFilter();
        // Rejected: the field and the flag must stay as they were.
        d->reject();
    });
    QTest::mouseClick(find<QLabel>("Q2Browse"), Qt::LeftButton);
    EXPECT_EQ(title, "Location of Quake II");
    EXPECT_EQ(folder, QString::fromStdString(games / "Quake2"));
    EXPECT_EQ(filter, "3D Game Engines");
    EXPECT_EQ(field->text(), QString::fromStdString(games / "Quake2/old"));
    EXPECT_FALSE(dialog->form().OptionsChanged);

    whenTheFileDialogOpens([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(games / "Quake2/Quake2"));
        QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(find<QLabel>("Q2Browse"), Qt::LeftButton);
    // The accepted path is lower-cased in the field, as on Windows.
    EXPECT_EQ(field->text(), QString::fromStdString(games / "Quake2/Quake2").toLower());
    EXPECT_TRUE(dialog->form().OptionsChanged);
    // As on Windows, the folder browsed to is now the current one.
    EXPECT_EQ(QDir::currentPath(), QString::fromStdString(games / "Quake2"));
    // Restores a current folder outside the temporary one, which may be removed when `games` goes.
    QDir::setCurrent(QDir::tempPath());
}

TEST(QtGameEngineFilter, ShowsProgramsExeFilesAndFolders) {
    test::TempFolder dir;
    dir.write("yquake2", "");
    dir.write("Quake.EXE", "");
    dir.write("readme.txt", "");
    dir.mkdir("baseq2");
    // Executable for the owner, with no exe extension.
    QFile::setPermissions(QString::fromStdString(dir / "yquake2"), QFile::ReadOwner | QFile::ExeOwner);
    auto shows = [&](const char* name) { return qt::showsAsGameEngine(QFileInfo(QString::fromStdString(dir / name))); };
    EXPECT_TRUE(shows("yquake2"));
    EXPECT_TRUE(shows("Quake.EXE"));
    // Folders show so that the user can move through them.
    EXPECT_TRUE(shows("baseq2"));
    EXPECT_FALSE(shows("readme.txt"));
}

}  // namespace
}  // namespace tavorin
