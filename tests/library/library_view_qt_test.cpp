// The Qt library window's wiring: rows as the form reads them, header sorting, the filter box,
// Enter and double-click playing, the commands, drops, and the progress line.
#include "ui/library/qt/library_window.h"

#include "support/fake_platform.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

std::string bytes(const std::string& relative) {
    const auto b = test::readFileBytes(test::corpusPath(relative));
    return {b.begin(), b.end()};
}

class QtLibrary : public ::testing::Test {
protected:
    QtLibrary() {
        p.addFile("C:\\Tavorin\\tavorin.exe");
        p.addFile("C:\\Demos\\a.dem", bytes("quake/librequake_demo3.dem"));
        p.addFile("C:\\Demos\\sub\\duel.dm2", bytes("quake2/libq2_testduel.dm2"));
        p.addFile("C:\\Demos\\world.qwd", bytes("quakeworld/osm_qwz_demo01.qwd"));
    }
    // Runs the event loop until the scan has ended and its rows arrived.
    void settle(qt::LibraryWindow& w) {
        for (int i = 0; i < 500 && (w.form().scanning() || !w.form().totalRows()); ++i)
            QTest::qWait(5);
        QTest::qWait(20);
    }
    std::string cell(qt::LibraryWindow& w, int row, library::Column c) {
        const QAbstractItemModel* m = w.table()->model();
        return m->data(m->index(row, static_cast<int>(c))).toString().toStdString();
    }
    FakePlatform p;
};

TEST_F(QtLibrary, RowsSortByTheHeaderAndTheFilterBoxNarrowsThem) {
    qt::LibraryWindow w(p);
    w.show();
    w.form().open("C:\\Demos");
    settle(w);
    QTableView* table = w.table();
    ASSERT_EQ(table->model()->rowCount(), 3);
    EXPECT_EQ(table->model()->columnCount(), library::kColumns);
    EXPECT_EQ(table->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Players"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("3 of 3 demos"));

    table->sortByColumn(static_cast<int>(library::Column::Length), Qt::DescendingOrder);
    EXPECT_EQ(cell(w, 0, library::Column::File), "duel.dm2");
    EXPECT_EQ(cell(w, 0, library::Column::Length), "5:19");
    table->sortByColumn(static_cast<int>(library::Column::File), Qt::AscendingOrder);
    EXPECT_EQ(cell(w, 0, library::Column::File), "a.dem");

    auto* filter = w.findChild<QLineEdit*>(QStringLiteral("filter"));
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, QStringLiteral("qwcl"));
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(cell(w, 0, library::Column::Game), "QuakeWorld");
    filter->clear();
    EXPECT_EQ(table->model()->rowCount(), 3);
}

// At the window's first size every column shows, the status (the last, the one a player looks
// for) whole: its start and its first width lie inside the table, with no scrolling.
TEST_F(QtLibrary, TheStatusColumnShowsAtTheFirstWidth) {
    qt::LibraryWindow w(p);
    w.show();
    QTest::qWait(20);
    QTableView* table = w.table();
    const int status = static_cast<int>(library::Column::Status);
    EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(status) +
                  library::kColumnWidths[status],
              table->viewport()->width());
}

TEST_F(QtLibrary, EnterAndDoubleClickPlayTheDemoAndTheCommandsDoWhatTheySay) {
    qt::LibraryWindow w(p);
    w.show();
    w.form().open("C:\\Demos");
    settle(w);
    QTableView* table = w.table();
    table->sortByColumn(0, Qt::AscendingOrder);
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(p.started.size(), 1u);
    EXPECT_EQ(p.started[0].commandLine, "\"C:\\Tavorin\\tavorin.exe\" \"C:\\Demos\\a.dem\"");

    const QRect second = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(p.started.size(), 2u);
    EXPECT_EQ(p.started[1].commandLine, "\"C:\\Tavorin\\tavorin.exe\" \"C:\\Demos\\sub\\duel.dm2\"");

    w.runCommand(QStringLiteral("Play with mod..."), 0);
    EXPECT_EQ(p.started.back().commandLine, "\"C:\\Tavorin\\tavorin.exe\" -mod \"C:\\Demos\\a.dem\"");
    w.runCommand(QStringLiteral("Show in folder"), 1);
    EXPECT_EQ(p.shownInFolder, std::vector<std::string>{"C:\\Demos\\sub\\duel.dm2"});
    w.runCommand(QStringLiteral("Copy details"), 1);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Map: q2rdm2")));
}

TEST_F(QtLibrary, ADroppedFolderIsAddedAndScanned) {
    // Linux paths, as a file manager's drop names them.
    FakePlatform linux('/');
    linux.programFolderPath = "/opt/tavorin";
    linux.addFile("/home/me/demos/a.dem", bytes("quake/librequake_demo3.dem"));
    linux.addFile("/home/me/more/sub/hl.dem", bytes("halflife/basic.dem"));
    qt::LibraryWindow w(linux);
    w.show();
    w.form().open("/home/me/demos");
    settle(w);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/me/more"))});
    EXPECT_TRUE(w.acceptDrops());
    w.addDropped(data);
    settle(w);
    EXPECT_EQ(w.table()->model()->rowCount(), 2);
    EXPECT_EQ(w.form().folders().back(), "/home/me/more");
}

}  // namespace
}  // namespace tavorin
