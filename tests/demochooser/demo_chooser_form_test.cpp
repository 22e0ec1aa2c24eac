// The demo chooser's form on a fake view: the rows it lists and the answers it gives.
#include "ui/demochooser/demo_chooser_form.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

// Each override only records the call: rows are appended in the order the form adds them, and
// hidden flips to true once the form closes. selectedRow returns whatever the test stores in
// selected, so a test can play the user's choice by setting that field, with -1 meaning no row.
struct FakeView : DemoChooserView {
    std::vector<std::pair<std::string, std::string>> rows;
    int selected = -1;
    bool hidden = false;
    void addRow(const std::string& name, const std::string& size) override { rows.emplace_back(name, size); }
    void selectRow(int row) override { selected = row; }
    int selectedRow() override { return selected; }
    void hide() override { hidden = true; }
};

// Sizes are in bytes and show as whole KB rounded up: 171005 / 1024 is about 166.99, giving "167
// KB", and 1234567890 / 1024 is about 1205632.7, giving "1,205,633 KB".
const std::vector<ArchiveDemo> kDemos{{"duel.dm2", 171005}, {"match.dm_68", 0}, {"e1m1.dem", 1234567890}};

TEST(DemoChooserForm, ListsNameAndSizeWithTheFirstSelected) {
    FakeView view;
    DemoChooserForm form(kDemos, view);
    form.load();
    const std::vector<std::pair<std::string, std::string>> rows{
        {"duel.dm2", "167 KB"}, {"match.dm_68", "0 KB"}, {"e1m1.dem", "1,205,633 KB"}};
    EXPECT_EQ(view.rows, rows);
    EXPECT_EQ(view.selected, 0);
    EXPECT_FALSE(view.hidden);
    // 1 byte and exactly 1024 bytes both give 1 KB, and 1025 gives 2. Commas start at four digits,
    // so 999 KB has none and 1000 KB shows as "1,000 KB".
    EXPECT_EQ(sizeText(1), "1 KB");
    EXPECT_EQ(sizeText(1024), "1 KB");
    EXPECT_EQ(sizeText(1025), "2 KB");
    EXPECT_EQ(sizeText(999ull * 1024), "999 KB");
    EXPECT_EQ(sizeText(1000ull * 1024), "1,000 KB");
}

TEST(DemoChooserForm, OkOrActivatingARowPicksItCancelPicksNothing) {
    FakeView view;
    DemoChooserForm form(kDemos, view);
    form.load();
    // load selected row 0, so clearing the fake's field afterwards makes okClick find no row.
    view.selected = -1;
    form.okClick();  // nothing selected: nothing happens
    EXPECT_FALSE(view.hidden);
    EXPECT_FALSE(form.choice());
    view.selected = 2;
    form.okClick();
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(form.choice(), 2u);

    FakeView other;
    DemoChooserForm activated(kDemos, other);
    activated.load();
    // Only three demos are listed, so row 7 is ignored and the window stays shown.
    activated.rowActivated(7);  // no such row
    EXPECT_FALSE(other.hidden);
    activated.rowActivated(1);
    EXPECT_EQ(activated.choice(), 1u);
    activated.cancelClick();
    EXPECT_FALSE(activated.choice());
}

}  // namespace
}  // namespace tavorin
