// The demo chooser's Qt window: its list and its buttons, keys and double-click wired to the form.
#include "ui/demochooser/qt/demo_chooser.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tavorin {
namespace {

const std::vector<ArchiveDemo> kDemos{{"duel.dm2", 171005}, {"match.dm_68", 3008}, {"e1m1.dem", 3020}};

// Matches only a visible window named "frmDemo", so it gives null once the chooser has closed, as
// the first test checks after choose returns.
QWidget* chooserWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmDemo" && w->isVisible()) return w;
    return nullptr;
}

// Shows the chooser modally and acts on it from inside its loop; gives back its answer.
std::optional<std::size_t> runChooser(std::function<void(QWidget*)> act) {
    // A zero-delay timer fires only once the modal loop inside choose is running, so act sees the
    // chooser already shown. ASSERT_NE returns from this lambda only, not from the test.
    QTimer::singleShot(0, [act] {
        QWidget* w = chooserWindow();
        ASSERT_NE(w, nullptr);
        act(w);
    });
    // choose blocks in the window's modal loop until act answers or closes it, and gives the
    // picked index or an empty optional.
    return qt::makeDemoChooser()->choose(kDemos);
}

TEST(DemoChooserQt, ListsTheDemosAndOkTakesTheSelectedOne) {
    const auto answer = runChooser([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Choose Demo");
        EXPECT_TRUE(w->isModal());
        auto* prompt = w->findChild<QLabel*>("Prompt");
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->text(), "Which demo of this archive shall play?");
        // The prompt fits its box on one line.
        EXPECT_LE(prompt->fontMetrics().horizontalAdvance(prompt->text()), prompt->width());
        auto* list = w->findChild<QTreeWidget*>("Demos");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->headerItem()->text(0), "Name");
        EXPECT_EQ(list->headerItem()->text(1), "Size");
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "duel.dm2");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "167 KB");
        EXPECT_EQ(list->topLevelItem(2)->text(0), "e1m1.dem");
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        // Moving the current item from the preselected row 0 to row 2 before OK is what makes the
        // answer 2.
        list->setCurrentItem(list->topLevelItem(2));
        QTest::mouseClick(w->findChild<QPushButton*>("OK"), Qt::LeftButton);
    });
    EXPECT_EQ(answer, 2u);
    // Once choose has returned, no visible "frmDemo" window may remain.
    EXPECT_EQ(chooserWindow(), nullptr);
}

TEST(DemoChooserQt, EnterAndDoubleClickTakeARow) {
    EXPECT_EQ(runChooser([](QWidget* w) {
                  auto* list = w->findChild<QTreeWidget*>("Demos");
                  // Down moves from the preselected row 0 to row 1, and Return takes it.
                  QTest::keyClick(list, Qt::Key_Down);
                  QTest::keyClick(list, Qt::Key_Return);

              }),
              1u);
    EXPECT_EQ(runChooser([](QWidget* w) {
                  auto* list = w->findChild<QTreeWidget*>("Demos");
                  // visualItemRect is in viewport coordinates, so both clicks go to the viewport
                  // rather than the list widget itself.
                  const QRect row = list->visualItemRect(list->topLevelItem(2));
                  // A double-click is a click and a second press that the system calls double.
                  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
                  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
              }),
              2u);
}

TEST(DemoChooserQt, CancelEscapeOrClosingTakeNothing) {
    // Cancel, Escape and closing the window each make choose return an empty optional.
    EXPECT_FALSE(runChooser([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("Cancel"), Qt::LeftButton); }));
    EXPECT_FALSE(runChooser([](QWidget* w) { QTest::keyClick(w->findChild<QTreeWidget*>("Demos"), Qt::Key_Escape); }));
    EXPECT_FALSE(runChooser([](QWidget* w) { w->close(); }));
}

}  // namespace
}  // namespace tavorin
