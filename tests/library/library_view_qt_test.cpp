// The Qt library window's wiring: rows as the form reads them, header sorting, the filter box,
// Enter and double-click playing, the commands, drops, and the progress line.
#include "ui/library/qt/library_window.h"

#include "support/fake_platform.h"
#include "support/test_paths.h"
#include "held_scan.h"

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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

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

// Closing the window during a scan of 10,000 demos returns while the file being read is still
// held: the window never waits for the scan, whose thread ends later on its own. Measured too,
// with the real reader over 10,000 small demos: the close, and the scan's end after it.
TEST_F(QtLibrary, ClosingDuringAScanOfTenThousandDemosReturnsAtOnce) {
    using Clock = std::chrono::steady_clock;
    const auto ms = test::millisecondsOf;
    for (int i = 0; i < 10000; ++i) p.addFile("C:\\Many\\" + std::to_string(i) + ".dem", "x");
    test::HeldScan held;
    auto w = std::make_unique<qt::LibraryWindow>(p, [&] { return held.reader("C:\\Many\\5000.dem"); });
    w->show();
    w->form().open("C:\\Many");
    held.waitUntilHeld();
    EXPECT_TRUE(w->form().scanning());
    const auto before = Clock::now();
    w->close();
    w.reset();
    const double closing = ms(Clock::now() - before);
    EXPECT_FALSE(held.letGoAlready()) << "the close waited for the file being read";
    held.finish();
    library::LibraryForm::waitForAllScans();
    std::printf("closing during a scan of 10,000 demos, one of them held: %.2f ms\n", closing);

    // The real reader over 10,000 small demos, closed once a hundred rows are shown.
    FakePlatform many;
    many.addFile("C:\\Tavorin\\tavorin.exe");
    const std::string demo = bytes("quakeworld/osm_qwz_demo01.qwd");
    for (int i = 0; i < 10000; ++i) many.addFile("C:\\Real\\" + std::to_string(i) + ".qwd", demo);
    w = std::make_unique<qt::LibraryWindow>(many);
    w->show();
    w->form().open("C:\\Real");
    for (int i = 0; i < 2000 && w->form().totalRows() < 100; ++i) QTest::qWait(5);
    ASSERT_TRUE(w->form().scanning());
    const auto start = Clock::now();
    w->close();
    w.reset();
    const auto gone = Clock::now();
    library::LibraryForm::waitForAllScans();
    const double ending = ms(Clock::now() - gone);
    std::printf("closing during a real scan of 10,000 demos: %.2f ms; the scan's thread ended %.2f ms "
                "after the close\n", ms(gone - start), ending);
}

}  // namespace
}  // namespace tavorin
