// The mod chooser's Qt window: its layout, and the keys and buttons wired to the form.
#include "ui/modchooser/mod_chooser_form.h"
#include "ui/modchooser/qt/mod_chooser.h"

#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace tavorin {
namespace {

using test::FakePlatform;

using NoSplash = test::NullSplash;

// Ends the process, as the real platform does, so that a death test can see it.
struct ExitingPlatform : FakePlatform {
    [[noreturn]] void endProgram() override { ::_exit(7); }
};

QWidget* chooserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmMod" && w->isVisible()) return w;
    return nullptr;
}

// Shows the chooser modally and acts on it from inside its loop; returns when it is hidden.
void runChooser(Platform& platform, Tavorin& start, std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* w = chooserWindow();
        ASSERT_NE(w, nullptr);
        act(w);
    });
    qt::makeModChooser(platform)->showModal(start);
}

class ModChooserQt : public ::testing::Test {
protected:
    void SetUp() override {
        p.programFolderPath = "C:\\Tavorin";
        p.addFile("C:\\Tavorin\\mods.ini", "[Quake]\nModDir1=ctf\nModDir3=rogue\n");
    }
    FakePlatform p;
    NoSplash splash;
    Tavorin start{p, splash, {}};
};

TEST_F(ModChooserQt, ShowsTheListAndAcceptsWithEnter) {
    runChooser(p, start, [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Choose Mod");
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(w->size(), QSize(172, 69));
        EXPECT_TRUE(w->isModal());
        auto* label = w->findChild<QLabel*>("Label1");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "What mod directory do you want to use?");
        auto* combo = w->findChild<QComboBox*>("Combo1");
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->geometry(), QRect(8, 40, 97, 21));
        EXPECT_EQ(combo->toolTip(), "Type in a mod or select a mod directory from the drop-down list");
        ASSERT_EQ(combo->count(), 5);
        EXPECT_EQ(combo->itemText(0), "ctf");
        EXPECT_EQ(combo->itemText(1), "");
        EXPECT_EQ(combo->itemText(2), "rogue");
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_EQ(combo->currentText(), "");
        auto* ok = w->findChild<QPushButton*>("Command1");
        auto* cancel = w->findChild<QPushButton*>("Command2");
        ASSERT_TRUE(ok && cancel);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(ok->toolTip(), "Click here to accept the mod directory");
        EXPECT_EQ(cancel->text(), "Cancel");
        EXPECT_EQ(cancel->toolTip(), "Click here to cancel loading the demo");
        EXPECT_FALSE(ok->isDefault() || ok->autoDefault() || cancel->isDefault() || cancel->autoDefault());

        // Escape and Enter on an empty text leave it open, and so does a name that is no plain
        // folder name (with a message); a plain typed name is taken as it is.
        QTest::keyClick(combo, Qt::Key_Escape);
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        QTest::keyClicks(combo, "My Mod ");
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_TRUE(w->isVisible());
        combo->clearEditText();
        QTest::keyClicks(combo, "My_Mod");
        QTest::keyClick(combo, Qt::Key_Return);
    });
    EXPECT_EQ(start.GameDir, "My_Mod");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, kNotAPlainFolderName);
    EXPECT_EQ(chooserWindow(), nullptr);
}

TEST_F(ModChooserQt, OkTakesAPickedEntryButNotAnEmptyOne) {
    runChooser(p, start, [](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>("Combo1");
        auto* ok = w->findChild<QPushButton*>("Command1");
        combo->setCurrentIndex(1);  // the empty entry
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(w->isVisible());
        combo->setCurrentIndex(2);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(start.GameDir, "rogue");
}

TEST_F(ModChooserQt, CancelOrClosingEndsTheProgram) {
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Cancel");
        auto leave = [this, byClose] {
            ExitingPlatform q;
            Tavorin s{q, splash, {}};
            runChooser(q, s, [byClose](QWidget* w) {
                if (byClose)
                    w->close();
                else
                    QTest::mouseClick(w->findChild<QPushButton*>("Command2"), Qt::LeftButton);
            });
        };
        // Returning from the chooser would be the fault: that exits with 0.
        EXPECT_EXIT((leave(), std::exit(0)), ::testing::ExitedWithCode(7), "");
    }
}

}  // namespace
}  // namespace tavorin
