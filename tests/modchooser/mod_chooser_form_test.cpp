// The mod chooser's form on a fake view: the list from mods.ini, accepting and cancelling.
#include "ui/modchooser/mod_chooser_form.h"

#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

using NoSplash = test::NullSplash;

// Records what the form does to its view: items keeps each addItem text in call order, text()
// hands back whatever a test put in typed, and hidden counts hide() calls, so 1 means the chooser
// closed exactly once.
struct FakeChooserView : ModChooserView {
    std::vector<std::string> items;
    std::string typed;
    int hidden = 0;
    void addItem(const std::string& text) override { items.push_back(text); }
    std::string text() override { return typed; }
    void hide() override { ++hidden; }
};

// Members are built in declaration order, so p, splash and view exist before start and form are
// constructed from them; reordering would hand the constructors unbuilt objects.
class ModChooserForm : public ::testing::Test {
protected:
    FakePlatform p;
    NoSplash splash;
    Tavorin start{p, splash, {}};
    FakeChooserView view;
    frmMod form{p, start, view};
};

// file says whether mods.ini is added at all; expected is the full item list, one entry per value.
struct ListCase {
    const char* name;
    bool file;
    std::string content;
    std::vector<std::string> expected;
};

// Each case builds its own platform, start and form, so one case's mods.ini never reaches the
// next.
TEST_F(ModChooserForm, LoadOffersTheFiveValuesOfModsIniInOrderEmptyOnesIncluded) {
    // 300 characters go in and the expected item holds only the first 254.
    const std::string longValue(300, 'x');
    const std::vector<ListCase> cases = {
        {"ModDir1 and ModDir3 only", true, "[Quake]\r\nModDir1=ctf\r\nModDir3=rogue\r\n",
         {"ctf", "", "rogue", "", ""}},
        {"all five, other sections ignored", true,
         "[Other]\nModDir1=no\n[Quake]\nModDir5=e\nModDir4=d\nModDir3=c\nModDir2=b\nModDir1=a\n",
         {"a", "b", "c", "d", "e"}},
        {"a 300-character value is cut to 254", true, "[Quake]\nModDir2=" + longValue + "\n",
         {"", std::string(254, 'x'), "", "", ""}},
        {"no file", false, "", {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        if (c.file) platform.addFile("C:\\Tavorin\\mods.ini", c.content);
        Tavorin s{platform, splash, {}};
        FakeChooserView v;
        frmMod f{platform, s, v};
        f.Form_Load();
        EXPECT_EQ(v.items, c.expected);
        // Even with no mods.ini at all, loading shows no message.
        EXPECT_TRUE(platform.messages.empty());
    }
}

TEST_F(ModChooserForm, OkWithAPlainFolderNameSetsGameDirUnchangedAndHides) {
    view.typed = "My_Mod-2.0";  // not in the list, case kept
    form.Command1_Click();
    EXPECT_EQ(start.GameDir, "My_Mod-2.0");
    EXPECT_TRUE(start.LoadGameDir.empty());
    EXPECT_EQ(view.hidden, 1);
    EXPECT_TRUE(p.messages.empty());
}

// Each rejected text must give exactly one Ok message, leave GameDir empty and keep the chooser
// shown.
TEST_F(ModChooserForm, OkWithAnyOtherTextSaysSoAndStaysOpen) {
    // Each would split the game's command line, add console commands or lead out of the folder.
    for (const char* text : {" My Mod ", "ctf +exec evil.cfg", "\"ctf\"", "..", "../id1", "a/b",
                             "a\\b", "-game", "+map", ".hidden", "ctf;quit"}) {
        SCOPED_TRACE(text);
        // Cleared each pass so the size check counts only this text's message.
        p.messages.clear();
        view.typed = text;
        form.Command1_Click();
        EXPECT_EQ(start.GameDir, "");
        EXPECT_EQ(view.hidden, 0);
        EXPECT_FALSE(p.ended);
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0].text, kNotAPlainFolderName);
        EXPECT_EQ(p.messages[0].kind, MessageKind::Ok);
    }
}

TEST_F(ModChooserForm, OkWithEmptyTextDoesNothing) {
    form.Command1_Click();
    EXPECT_EQ(start.GameDir, "");
    EXPECT_EQ(view.hidden, 0);
    EXPECT_FALSE(p.ended);
    EXPECT_TRUE(p.messages.empty());
}

// Only kKeyReturn accepts; the first two calls must leave the chooser shown and GameDir empty.
TEST_F(ModChooserForm, EnterAcceptsOtherKeysDoNot) {
    view.typed = "ctf";
    form.Combo1_KeyDown(27, 0);  // Escape
    form.Combo1_KeyDown(65, 1);
    EXPECT_EQ(view.hidden, 0);
    EXPECT_EQ(start.GameDir, "");
    form.Combo1_KeyDown(kKeyReturn, 0);
    EXPECT_EQ(view.hidden, 1);
    EXPECT_EQ(start.GameDir, "ctf");

    // A fresh form on a view with no typed text: Enter there is the empty case and must not hide
    // it.
    FakeChooserView empty;
    frmMod f{p, start, empty};
    f.Combo1_KeyDown(kKeyReturn, 0);
    EXPECT_EQ(empty.hidden, 0);
}

TEST_F(ModChooserForm, CancelAndUnloadEndTheProgramWithNothingStaged) {
    view.typed = "ctf";
    // The fake platform's end surfaces as ProgramEnded; p.log staying empty shows nothing was
    // staged before ending.
    EXPECT_THROW(form.Command2_Click(), ProgramEnded);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(start.GameDir, "");
    EXPECT_TRUE(p.log.empty());

    // A new platform, so q.ended can only come from Form_Unload and not from the Cancel above.
    FakePlatform q;
    frmMod f{q, start, view};
    int cancel = 0;
    EXPECT_THROW(f.Form_Unload(cancel), ProgramEnded);
    EXPECT_TRUE(q.ended);
}

}  // namespace
}  // namespace tavorin
