// The options window's form on a fake view: load, change tracking, browsing, saving and closing.
#include "ui/options/options_form.h"

#include "core/tavorin.h"
#include "support/fake_platform.h"
#include "support/null_splash.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace tavorin {
namespace {

using test::FakePlatform;
using test::ProgramEnded;

using NoSplash = test::NullSplash;

// Behaves as both real views do: setting a field's text raises its change handling.
struct FakeView : OptionsView {
    // Set by the fixture right after the form is built; setFieldText calls back through it, so it
    // must point at the form before any field is set through the view.
    frmOptions* form = nullptr;
    std::string caption;
    // One text per installation, indexed by Installation. Tests also write here directly when they
    // want a field's text without raising the form's change handling.
    std::array<std::string, kInstallations> fields;
    std::vector<std::string> tabIcons, frameIcons;
    // Every setBrowseImage call in order, so a press and release show up as two entries.
    std::vector<std::pair<Installation, BrowseImage>> images;
    // Settings of every dialog asked for, recorded before a failure or cancel, so even those can
    // be inspected.
    std::vector<FileDialogSettings> dialogs;
    // What the next dialogs return; an empty deque cancels.
    std::deque<std::optional<std::string>> choices;
    // When set, every dialog throws PlatformError before the queued choices are looked at, so they
    // stay queued.
    bool dialogFails = false;
    // Call counts for showModeless and showAbout; the form only forwards these.
    int shown = 0, about = 0;

    void setCaption(const std::string& c) override { caption = c; }
    // Stores the text, then calls Field_Change as a real view's edit notification would, so
    // OptionsChanged and the found marks react to it.
    void setFieldText(Installation f, const std::string& text) override {
        fields[f] = text;
        form->Field_Change(f);
    }
    std::string fieldText(Installation f) override { return fields[f]; }
    void setTabIcon(int, const std::string& path) override { tabIcons.push_back(path); }
    void setFrameIcon(int, const std::string& path) override { frameIcons.push_back(path); }
    void setBrowseImage(Installation f, BrowseImage i) override { images.emplace_back(f, i); }
    // The last place markFound reported for each field; a field never reported stays empty.
    std::array<std::string, kInstallations> marks;
    void markFound(Installation f, const std::string& where) override { marks[f] = where; }
    // Records the settings first, then throws if dialogFails, then returns the front of `choices`;
    // a queued std::nullopt cancels just as an empty deque does.
    std::optional<std::string> runFileDialog(const FileDialogSettings& s) override {
        dialogs.push_back(s);
        if (dialogFails) throw PlatformError(err::Unexpected);
        if (choices.empty()) return std::nullopt;
        auto c = choices.front();
        choices.pop_front();
        return c;
    }
    void showModeless() override { ++shown; }
    void showAbout() override { ++about; }
};

class OptionsForm : public ::testing::Test {
protected:
    // `sep` picks the platform layout: '\\' for the Windows paths used by most tests, '/' for the
    // Linux subclass.
    explicit OptionsForm(char sep = '\\') : fs(sep), start(fs, splash, {}), form(start, fs, view) {
        view.form = &form;
        // The program folder must exist in the fake file system, or the settings file next to it
        // could not be written.
        fs.programFolderPath = sep == '\\' ? "C:\\Tavorin" : "/opt/tavorin";
        fs.addFolder(fs.programFolderPath);
    }
    // For example "C:\\Tavorin\\tavorin.ini", or "/opt/tavorin/tavorin.ini" on the Linux subclass.
    std::string ini() const { return fs.programFolderPath + (fs.separator() == '\\' ? "\\" : "/") + "tavorin.ini"; }
    std::string saved(Installation f) { return fs.readProfileString("Tavorin", kInstallationTable[f].key, "<none>", ini()); }
    // Every field names an existing game file.
    void fillValid() {
        // Fields are written directly, not through setFieldText, so OptionsChanged is left as it
        // was.
        fs.addFile("C:\\Games\\game.exe");
        for (auto& f : view.fields) f = "C:\\Games\\game.exe";
    }
    // True only when the action threw ProgramEnded, the fake platform's way of ending; a normal
    // return gives false and any other exception propagates.
    bool ends(auto&& action) {
        try {
            action();
        } catch (const ProgramEnded&) {
            return true;
        }
        return false;
    }

    // Declaration order is construction order: the form is declared last because it takes `start`,
    // `fs` and `view`, which must already exist.
    FakePlatform fs;
    NoSplash splash;
    Tavorin start;
    FakeView view;
    frmOptions form;
};

TEST_F(OptionsForm, LoadFillsEveryFieldFromTheSettingsAndStartsUnchanged) {
    // The KP line has spaces around '=' and a quoted value; the load is expected to return it
    // without the quotes.
    fs.addFile(ini(), "[Tavorin]\r\nQuake1=C:\\Quake\\quake.exe\r\nKP = \"D:\\Kingpin\\kingpin.exe\"\r\n"
                      "QW-2.4=C:\\Quake\\qwcl.exe\r\n");
    form.Form_Load();
    EXPECT_EQ(view.caption, "Tavorin Options (v 2.4)");
    EXPECT_EQ(view.fields[Q], "C:\\Quake\\quake.exe");
    EXPECT_EQ(view.fields[QW24], "C:\\Quake\\qwcl.exe");
    EXPECT_EQ(view.fields[KP], "D:\\Kingpin\\kingpin.exe");
    EXPECT_EQ(view.fields[HL], "");
    // Form_Load fills the fields through setFieldText, which raises Field_Change for each one, yet
    // the flag is expected to end false.
    EXPECT_FALSE(form.OptionsChanged);
    // The records were read again: the load sees the file as it is now.
    EXPECT_EQ(start.rec(KP).Dir, "D:\\Kingpin");
    // One tab icon and one frame icon per tab, all taken from the program folder's data folder.
    ASSERT_EQ(view.tabIcons.size(), 8u);
    ASSERT_EQ(view.frameIcons.size(), 8u);
    EXPECT_EQ(view.tabIcons[0], "C:\\Tavorin\\data\\q1-tab.ico");
    EXPECT_EQ(view.tabIcons[3], "C:\\Tavorin\\data\\hr2-tab.ico");
    EXPECT_EQ(view.frameIcons[7], "C:\\Tavorin\\data\\hl-demo.ico");
}

TEST_F(OptionsForm, WithoutASettingsFileEveryFieldIsEmptyAndUnchanged) {
    form.Form_Load();
    for (const auto& f : view.fields) EXPECT_EQ(f, "");
    EXPECT_FALSE(form.OptionsChanged);
}

// Candidates come from the ProgramFiles folder and from the App Paths registry key; each mark
// names the place the game was found.
TEST_F(OptionsForm, GamesFoundAreOfferedInFieldsNotSetAndKeptOnlyWithOk) {
    fs.addFile(ini(), "[Tavorin]\r\nQuake3=D:\\Q3\\quake3.exe\r\n");
    fs.addFile("D:\\Q3\\quake3.exe");
    fs.environment["ProgramFiles"] = "C:\\Program Files";
    fs.addFile("C:\\Program Files\\ioquake3\\ioquake3.exe");
    fs.addFile("C:\\Program Files\\QuakeSpasm\\quakespasm.exe");
    fs.registry["HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quake2_exe|Path"] = "C:\\Quake2";
    fs.addFile("C:\\Quake2\\quake2.exe");
    form.Form_Load();
    // A field that is set keeps its setting; the others show what was found, marked.
    EXPECT_EQ(view.fields[Q3], "D:\\Q3\\quake3.exe");
    EXPECT_EQ(view.marks[Q3], "");
    EXPECT_EQ(view.fields[Q], "C:\\Program Files\\QuakeSpasm\\quakespasm.exe");
    EXPECT_EQ(view.marks[Q], "Program Files");
    EXPECT_EQ(view.fields[Q2], "C:\\Quake2\\quake2.exe");
    EXPECT_EQ(view.marks[Q2], "id's installer");
    EXPECT_FALSE(form.OptionsChanged);
    // Closing without OK saves nothing and asks nothing.
    EXPECT_TRUE(ends([&] { form.Form_QueryUnload(CloseCause::User); }));
    EXPECT_TRUE(fs.messages.empty());
    EXPECT_EQ(saved(Q), "<none>");
    // A change of the field takes its mark away; OK keeps what the fields show.
    form.Form_Load();
    view.setFieldText(Q2, "C:\\Quake2\\quake2.ex");
    EXPECT_EQ(view.marks[Q2], "");
    view.setFieldText(Q2, "C:\\Quake2\\quake2.exe");
    EXPECT_EQ(view.marks[Q2], "");
    EXPECT_EQ(view.marks[Q], "Program Files");
    EXPECT_TRUE(ends([&] { form.cmdOK_Click(); }));
    EXPECT_EQ(saved(Q), "C:\\Program Files\\QuakeSpasm\\quakespasm.exe");
    EXPECT_EQ(saved(Q2), "C:\\Quake2\\quake2.exe");
    EXPECT_EQ(saved(Q3), "D:\\Q3\\quake3.exe");
    // HL was empty and is saved as an empty value, not left out.
    EXPECT_EQ(saved(HL), "");
}

// Each round loads again, which clears the flag that the previous round's edit set.
TEST_F(OptionsForm, AnEditInAnyOfTheThirteenFieldsCounts) {
    for (const OptionsRow& row : kOptionsRows) {
        form.Form_Load();
        ASSERT_FALSE(form.OptionsChanged);
        view.setFieldText(row.field, "x");
        EXPECT_TRUE(form.OptionsChanged) << kInstallationTable[row.field].prefix;
    }
}

TEST_F(OptionsForm, BrowseSplitsTheFieldAtItsLastSeparatorAndKeepsTheDialogSettings) {
    struct Case {
        Installation field;
        std::string text, folder, file, title;
    };
    // A trailing separator gives an empty file name; "c:\\quake2.exe" splits into "c:" and
    // "quake2.exe".
    const Case cases[] = {
        {Q, "c:\\games\\quake\\quake.exe", "c:\\games\\quake", "quake.exe", "Location of Quake"},
        {Q2, "c:\\quake2.exe", "c:", "quake2.exe", "Location of Quake II"},
        {HW, "d:\\q2\\", "d:\\q2", "", "Location of HexenWorld"},
        // No separator: the root, and the file name the last use left.
        {HL, "hl.exe", "\\", "", "Location of Half-life"},
        {KP, "", "\\", "", "Location of Kingpin"},
    };
    for (const Case& c : cases) {
        view.fields[c.field] = c.text;
        form.Browse_Click(c.field);
        const FileDialogSettings& d = view.dialogs.back();
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.initialFolder, c.folder) << c.text;
        EXPECT_EQ(d.fileName, c.file) << c.text;
        EXPECT_EQ(d.filter, "All Files (*.*)|*.*|3D Game Engines (*.exe)|*.exe");
        // The filter index selects the second description and pattern pair, the exe files.
        EXPECT_EQ(d.filterIndex, 2);
        EXPECT_EQ(d.flags, 4u);
    }
    // After a file was chosen, the dialog holds its full path for a field without a separator.
    view.choices.push_back("C:\\Games\\Sin\\Sin.exe");
    form.Browse_Click(SIN);
    view.fields[Q3] = "";
    form.Browse_Click(Q3);
    EXPECT_EQ(view.dialogs.back().fileName, "C:\\Games\\Sin\\Sin.exe");
    EXPECT_EQ(view.dialogs.back().initialFolder, "\\");
}

TEST_F(OptionsForm, AChosenFileGoesIntoTheFieldInLowerCaseAndCounts) {
    form.Form_Load();
    for (Installation f : {Q, QW24, HER2}) {
        // Reset each round so that each Browse_Click must set the flag again.
        form.OptionsChanged = false;
        view.choices.push_back("C:\\Games\\Quake\\Quake.exe");
        form.Browse_Click(f);
        EXPECT_EQ(view.fields[f], "c:\\games\\quake\\quake.exe");
        // TextBox holds the lower-cased choice as well as the field.
        EXPECT_EQ(form.TextBox, "c:\\games\\quake\\quake.exe");
        EXPECT_TRUE(form.OptionsChanged);
    }
}

TEST_F(OptionsForm, ACancelledOrFailingDialogLeavesTheFieldAlone) {
    form.Form_Load();
    view.fields[Q2] = "C:\\Q2\\quake2.exe";
    // No choice is queued, so this dialog returns nothing.
    form.Browse_Click(Q2);  // cancelled
    view.dialogFails = true;
    form.Browse_Click(Q2);
    EXPECT_EQ(view.fields[Q2], "C:\\Q2\\quake2.exe");
    // TextBox stays empty because neither dialog produced a choice; the thrown PlatformError gives
    // no message either.
    EXPECT_EQ(form.TextBox, "");
    EXPECT_FALSE(form.OptionsChanged);
    EXPECT_TRUE(fs.messages.empty());
}

TEST_F(OptionsForm, TheBrowseButtonLooksPressedWhileAMouseButtonIsHeld) {
    form.Browse_MouseDown(HL);
    form.Browse_MouseUp(HL);
    ASSERT_EQ(view.images.size(), 2u);
    EXPECT_EQ(view.images[0], std::make_pair(HL, BrowseImage::Down));
    EXPECT_EQ(view.images[1], std::make_pair(HL, BrowseImage::Up));
}

TEST_F(OptionsForm, OkSavesTheThirteenKeysInTableOrderAndEnds) {
    fs.addFile(ini(), "[Other]\r\nkeep=1\r\n");
    fillValid();
    // The existence test finds the file whatever its case, and the text is saved unchanged.
    view.fields[KP] = "c:\\games\\GAME.EXE";  // written as typed
    EXPECT_TRUE(ends([&] { form.cmdOK_Click(); }));
    EXPECT_EQ(saved(Q), "C:\\Games\\game.exe");
    EXPECT_EQ(saved(KP), "c:\\games\\GAME.EXE");
    // Keys of other sections survive the save.
    EXPECT_EQ(fs.readProfileString("Other", "keep", "", ini()), "1");
    const std::string text = fs.content(ini());
    // Each key is searched from where the previous one was found, so a key written out of table
    // order is not found and fails the assertion.
    std::size_t at = 0;
    for (const auto& info : kInstallationTable) {
        const std::size_t next = text.find(std::string(info.key) + "=", at);
        ASSERT_NE(next, std::string::npos) << info.key;
        at = next;
    }
    EXPECT_TRUE(fs.messages.empty());
}

TEST_F(OptionsForm, EmptyFieldsAlwaysPassAndAreSavedEmpty) {
    // Whatever the current folder holds: an empty field means "not set up".
    fs.addFolder("C:\\Empty\\sub");
    // The last argument flags the file the same way as secret.exe below, which the existence test
    // rejects.
    fs.addFile("C:\\Empty\\.hidden", "", true);
    fs.setCurrentFolder("C:\\Empty");
    fs.addFile("C:\\Games\\game.exe");
    view.fields[Q2] = "C:\\Games\\game.exe";
    EXPECT_TRUE(ends([&] { form.cmdOK_Click(); }));
    EXPECT_TRUE(fs.messages.empty());
    EXPECT_EQ(saved(HL), "");
    EXPECT_EQ(saved(Q2), "C:\\Games\\game.exe");
}

// Wildcards match, relative names resolve against the current folder C:\Games, and folders,
// flagged files and names matching only a folder fail.
TEST_F(OptionsForm, TheExistenceTestTakesWildcardsRelativePathsAndOnlyOrdinaryFiles) {
    fs.addFile("C:\\Games\\Quake\\glquake.exe");
    fs.addFile("C:\\Games\\Quake\\notes.txt");
    fs.addFile("C:\\Games\\Quake\\secret.exe", "", true);
    fs.addFolder("C:\\Games\\Quake\\id1");
    fs.setCurrentFolder("C:\\Games");
    struct Case {
        std::string text;
        bool passes;
    };
    const Case cases[] = {
        {"C:\\Games\\Quake\\glquake.exe", true},  {"C:\\Games\\Quake\\notes.txt", true},
        {"C:\\Games\\Quake\\GL*.EXE", true},      {"C:\\Games\\Quake\\?lquake.exe", true},
        {"Quake\\glquake.exe", true},             {"C:\\Games\\Quake\\id1", false},
        {"C:\\Games\\Quake\\secret.exe", false},  {"C:\\Games\\Quake\\quake.exe", false},
        {"C:\\Games\\Quake\\id*", false},
    };
    for (const Case& c : cases) {
        // Cleared each round so that a message counts only for this case; fillValid makes every
        // other field pass again.
        fs.messages.clear();
        fillValid();
        view.fields[Q3] = c.text;
        EXPECT_EQ(ends([&] { form.cmdOK_Click(); }), c.passes) << c.text;
        EXPECT_EQ(fs.messages.empty(), c.passes) << c.text;
    }
}

TEST_F(OptionsForm, TheMessageNamesOnlyTheLastFailingFieldAndNothingIsWritten) {
    fillValid();
    // Two invalid fields; the one expected in the message is the Heretic II one.
    view.fields[Q] = "C:\\missing\\quake.exe";
    view.fields[HER2] = "C:\\missing\\heretic2.exe";
    form.OptionsChanged = true;
    EXPECT_FALSE(ends([&] { form.cmdOK_Click(); }));
    ASSERT_EQ(fs.messages.size(), 1u);
    EXPECT_EQ(fs.messages[0].text, "Error: The exe file you have chosen for Heretic II demos is invalid.");
    // A failed check writes nothing, keeps the field's text and keeps the changed flag.
    EXPECT_FALSE(fs.exists(ini()));
    EXPECT_EQ(view.fields[Q], "C:\\missing\\quake.exe");
    EXPECT_TRUE(form.OptionsChanged);
}

TEST_F(OptionsForm, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowStays) {
    fillValid();
    fs.failOn("writeProfileString", "tavorin.ini", err::AccessDenied);
    EXPECT_FALSE(ends([&] { form.cmdOK_Click(); }));
    ASSERT_EQ(fs.messages.size(), 1u);
    // The message must start with this text; rfind from position 0 checks only the start.
    EXPECT_EQ(fs.messages[0].text.rfind("Error: Tavorin options could not be saved to C:\\Tavorin\\tavorin.ini.", 0), 0u);
    // The next try, once the cause is gone, saves.
    EXPECT_TRUE(ends([&] { form.cmdOK_Click(); }));
    EXPECT_EQ(saved(KP), "C:\\Games\\game.exe");
}

TEST_F(OptionsForm, CancelEndsWithoutAQuestionOrAWrite) {
    form.Form_Load();
    // The change is made through the view, so the flag is set, yet Cancel still asks nothing.
    view.setFieldText(Q2, "C:\\Q2\\quake2.exe");
    EXPECT_TRUE(ends([&] { form.cmdCancel_Click(); }));
    EXPECT_TRUE(fs.messages.empty());
    EXPECT_FALSE(fs.exists(ini()));
}

TEST_F(OptionsForm, TheSaveQuestionComesOnlyForAUserCloseAfterAChange) {
    struct Case {
        bool changed;
        CloseCause cause;
        bool asked;
    };
    // Only the third case, a user close after a change, should ask.
    for (const Case c : {Case{false, CloseCause::User, false}, Case{true, CloseCause::Other, false},
                         Case{true, CloseCause::User, true}}) {
        fs.messages.clear();
        form.OptionsChanged = c.changed;
        EXPECT_TRUE(ends([&] { form.Form_QueryUnload(c.cause); }));  // No, or no question: end
        EXPECT_EQ(fs.messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(fs.messages[0].text, "Tavorin options have not been saved. Save them now?");
            EXPECT_EQ(fs.messages[0].kind, MessageKind::YesNoQuestion);
        }
        EXPECT_FALSE(fs.exists(ini()));
    }
}

// Form_QueryUnload returns true to keep the window; here two messages come: the save question,
// then the Quake II error.
TEST_F(OptionsForm, YesOnCloseSavesValidFieldsAndKeepsTheWindowForInvalidOnes) {
    fillValid();
    view.fields[Q2] = "C:\\nowhere\\quake2.exe";
    form.OptionsChanged = true;
    fs.answers = {Answer::Yes};
    bool refused = false;
    EXPECT_FALSE(ends([&] { refused = form.Form_QueryUnload(CloseCause::User); }));
    EXPECT_TRUE(refused);
    ASSERT_EQ(fs.messages.size(), 2u);
    EXPECT_EQ(fs.messages[1].text, "Error: The exe file you have chosen for Quake II demos is invalid.");
    EXPECT_FALSE(fs.exists(ini()));

    view.fields[Q2] = "C:\\Games\\game.exe";
    fs.answers = {Answer::Yes};
    // With every field valid, Yes saves and then ends.
    EXPECT_TRUE(ends([&] { form.Form_QueryUnload(CloseCause::User); }));
    EXPECT_EQ(saved(Q2), "C:\\Games\\game.exe");
}

TEST_F(OptionsForm, AboutOpensTheAboutBoxAndShowingIsTheViews) {
    form.cmdAbout_Click();
    // Both only count on the view, showing that the form forwards them.
    form.showModeless();
    EXPECT_EQ(view.about, 1);
    EXPECT_EQ(view.shown, 1);
}

class OptionsFormOnLinux : public OptionsForm {
protected:
    // Passes '/' so that paths, the program folder and the ini name use the Linux layout.
    OptionsFormOnLinux() : OptionsForm('/') {}
};

TEST_F(OptionsFormOnLinux, AReadOnlyProgramFolderLoadsAndSavesInTheSettingsFolder) {
    // With a settings folder set, ini() still names the program folder's copy, which the test uses
    // to show that copy is neither read nor written.
    fs.settingsFolderPath = "/home/me/.config/tavorin";
    fs.addFolder(fs.settingsFolderPath);
    fs.addFile(ini(), "[Tavorin]\nQuake1=/opt/old/quake\n");  // the program folder's copy is not used
    fs.addFile("/home/me/.config/tavorin/tavorin.ini", "[Tavorin]\nQuake1=/games/quake/quakespasm\n");
    form.Form_Load();
    EXPECT_EQ(view.fields[Q], "/games/quake/quakespasm");
    EXPECT_EQ(view.tabIcons[0], "/opt/tavorin/data/q1-tab.ico");  // shipped files stay where they are
    fs.addFile("/games/game");
    for (auto& f : view.fields) f = "/games/game";
    EXPECT_TRUE(ends([&] { form.cmdOK_Click(); }));
    EXPECT_EQ(fs.readProfileString("Tavorin", "Quake1", "", "/home/me/.config/tavorin/tavorin.ini"), "/games/game");
    // The program folder's copy still holds its old value after the save.
    EXPECT_EQ(saved(Q), "/opt/old/quake");
}

TEST_F(OptionsFormOnLinux, BrowseSplitsAtTheSlashAndLowersTheChosenFileAsOnWindows) {
    // The platform layer finds every existing name in any case, so the lower-case path plays.
    form.Form_Load();
    EXPECT_EQ(view.tabIcons[0], "/opt/tavorin/data/q1-tab.ico");
    // The dialog starts in the folder before the last '/' with the rest as file name; the chosen
    // path is lower-cased, so "Me" and "QuakeSpasm" become lower case.
    view.fields[Q] = "/home/Me/Games/quakespasm";
    view.choices.push_back("/home/Me/Games/QuakeSpasm");
    form.Browse_Click(Q);
    EXPECT_EQ(view.dialogs.back().initialFolder, "/home/Me/Games");
    EXPECT_EQ(view.dialogs.back().fileName, "quakespasm");
    EXPECT_EQ(view.fields[Q], "/home/me/games/quakespasm");
    view.fields[Q2] = "yq2";
    // A field with no '/' opens the dialog at the root.
    form.Browse_Click(Q2);
    EXPECT_EQ(view.dialogs.back().initialFolder, "/");
}

}  // namespace
}  // namespace tavorin
