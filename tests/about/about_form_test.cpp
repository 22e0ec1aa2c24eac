// The About box's form on a fake view: load steps, the logo, the link and the system information
// tool's every path.
#include "ui/about/about_form.h"

#include "core/version.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace tavorin {
namespace {

using test::FakePlatform;

// Stands in for the box's window. Text and cursor requests go into calls as strings, in the order
// they came, while frames, link colours and opened addresses each get a list of their own so a
// test can check one kind apart from the others.
struct FakeAboutView : AboutView {
    std::vector<std::string> calls;
    std::vector<int> frames;
    std::vector<Colour> colours;
    std::vector<std::string> opened;
    void setCaption(const std::string& t) override { calls.push_back("caption " + t); }
    void setVersion(const std::string& t) override { calls.push_back("version " + t); }
    void setTitle(const std::string& t) override { calls.push_back("title " + t); }
    void underlineLink() override { calls.push_back("underline"); }
    void setLinkCursor() override { calls.push_back("link cursor"); }
    void showLinkCursor() override { calls.push_back("show hand"); }
    void setLinkColour(Colour c) override { colours.push_back(c); }
    void showFrame(int k) override { frames.push_back(k); }
    void openLink(const std::string& a) override { opened.push_back(a); }
    void unload() override { calls.push_back("unload"); }
};

constexpr const char* kPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* kLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

// Values by "key|value"; a value of "<throw>" fails as an unreadable value does.
struct FakeKeys : SystemKeys {
    std::map<std::string, std::string> values;
    std::vector<std::string> asked;
    // Every lookup must be for the local machine and is logged in asked as "key|value". A missing
    // entry clears out and returns false, which is how the form sees a value that is absent.
    bool GetKeyValue(KeyRoot root, const std::string& key, const std::string& name,
                     std::string& out) override {
        EXPECT_EQ(root, KeyRoot::LocalMachine);
        asked.push_back(key + "|" + name);
        auto it = values.find(key + "|" + name);
        if (it == values.end()) {
            out.clear();
            return false;
        }
        // The throw happens only after the lookup has been logged, so a failing read still shows
        // in asked.
        if (it->second == "<throw>") throw PlatformError(err::InvalidArgument);
        out = it->second;
        return true;
    }
};

// Each test gets a fresh fake platform, view and set of keys, and the form is built on those
// three.
class AboutForm : public ::testing::Test {
protected:
    FakePlatform p;
    FakeAboutView view;
    FakeKeys keys;
    frmAbout form{p, view, keys};
};

TEST_F(AboutForm, LoadSetsTextsLinkAndMakesTheProgramFolderCurrent) {
    // Load is expected to make this folder current, so the fake platform must know that the folder
    // exists.
    p.addFolder("C:\\Tavorin");
    form.Form_Load();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"caption About Tavorin", "version Version 2.4",
                                                    "title Tavorin", "underline", "link cursor"}));
    EXPECT_EQ(p.currentFolder(), "C:\\Tavorin");
    EXPECT_TRUE(view.frames.empty());  // quad keeps its own picture until the first tick
}

// The current folder is on D: here, and load is expected to leave it there even though the program
// folder exists on C:.
TEST_F(AboutForm, LoadLeavesTheCurrentFolderOnAnotherDrive) {
    p.addFolder("D:\\Games");
    p.addFolder("C:\\Tavorin");
    p.setCurrentFolder("D:\\Games");
    form.Form_Load();
    EXPECT_EQ(p.currentFolder(), "D:\\Games");
}

TEST_F(AboutForm, TicksShowTr0ToTr9ThenTr0Again) {
    // Eleven ticks: the first ten show frames 0 to 9 and wrap the counter, and the eleventh shows
    // frame 0 again. That leaves Countr at 1, one past the frame just shown.
    for (int i = 0; i < 11; ++i) form.Timer1_Timer();
    EXPECT_EQ(view.frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(form.Countr, 1);
}

TEST_F(AboutForm, LinkTurnsRedWhilePressedShowsTheHandAndOpensTheWebAddress) {
    // Moving over the link only asks the view for the hand. Pressing and releasing change only the
    // colour list, so calls holds a single entry by the end.
    form.Label1_MouseMove();
    form.Label1_MouseDown();
    EXPECT_EQ(view.colours.back(), 0x0000C0u);  // RGB(192,0,0)
    form.Label1_MouseUp();
    EXPECT_EQ(view.colours.back(), 0xC00000u);  // RGB(0,0,192)
    form.Label1_Click();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"show hand"}));
    EXPECT_EQ(view.opened, (std::vector<std::string>{kWebAddress}));
    EXPECT_TRUE(p.opened.empty());  // through the view, with the box as parent
}

TEST_F(AboutForm, OkUnloadsTheBox) {
    form.cmdOK_Click();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"unload"}));
}

// Each row is one registry layout. values seeds FakeKeys, files are the paths the fake platform
// reports as existing, and started is the command line expected to run.
struct SysInfoCase {
    const char* name;
    std::map<std::string, std::string> values;
    std::vector<std::string> files;
    std::string started;  // empty: the message instead
};

TEST_F(AboutForm, SystemInfoStartsTheRecordedToolOrSaysItIsUnavailable) {
    const std::string path = std::string(kPathKey) + "|PATH";
    const std::string location = std::string(kLocationKey) + "|MSINFO";
    // PATH is tried before MSINFO. The tool in the MSINFO folder is started as MSINFO32.EXE
    // although the file was added in lower case, so the existence check must ignore case. A PATH
    // read that throws ends the search with the message, even though MSINFO would have found the
    // tool.
    const std::vector<SysInfoCase> cases = {
        {"PATH names the tool", {{path, "C:\\Tools\\msinfo32.exe"}}, {"C:\\Tools\\msinfo32.exe"},
         "C:\\Tools\\msinfo32.exe"},
        {"PATH wins over MSINFO",
         {{path, "C:\\Tools\\msinfo32.exe"}, {location, "C:\\MSInfo"}},
         {"C:\\Tools\\msinfo32.exe", "C:\\MSInfo\\MSINFO32.EXE"}, "C:\\Tools\\msinfo32.exe"},
        {"PATH names a missing file", {{path, "C:\\Tools\\msinfo32.exe"}}, {}, ""},
        {"MSINFO folder holds the tool", {{location, "C:\\MSInfo"}}, {"C:\\MSInfo\\msinfo32.exe"},
         "C:\\MSInfo\\MSINFO32.EXE"},
        {"MSINFO folder without the tool", {{location, "C:\\MSInfo"}}, {"C:\\MSInfo\\other.exe"},
         ""},
        {"neither value", {}, {}, ""},
        {"PATH unreadable", {{path, "<throw>"}, {location, "C:\\MSInfo"}},
         {"C:\\MSInfo\\MSINFO32.EXE"}, ""},
    };
    // Every case builds its own platform, view, keys and form, so the starts and messages of one
    // case never show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform platform;
        for (const auto& f : c.files) platform.addFile(f);
        FakeAboutView v;
        FakeKeys k;
        k.values = c.values;
        frmAbout f{platform, v, k};
        f.cmdSysInfo_Click();
        if (c.started.empty()) {
            EXPECT_TRUE(platform.started.empty());
            ASSERT_EQ(platform.messages.size(), 1u);
            EXPECT_EQ(platform.messages[0].text, "System Information Is Unavailable At This Time");
            EXPECT_EQ(platform.messages[0].kind, MessageKind::Ok);
        } else {
            ASSERT_EQ(platform.started.size(), 1u);
            EXPECT_EQ(platform.started[0].commandLine, c.started);
            EXPECT_TRUE(platform.messages.empty());
        }
        EXPECT_TRUE(v.calls.empty());  // the box stays open
    }
}

// Even with no values at all, both lookups happen: PATH first, then the tools folder.
TEST_F(AboutForm, SystemInfoAsksForPathFirstThenTheToolsFolder) {
    form.StartSysInfo();
    EXPECT_EQ(keys.asked, (std::vector<std::string>{std::string(kPathKey) + "|PATH",
                                                    std::string(kLocationKey) + "|MSINFO"}));
}

TEST_F(AboutForm, SystemInfoThatCannotBeStartedSaysItIsUnavailable) {
    keys.values[std::string(kPathKey) + "|PATH"] = "C:\\Tools\\msinfo32.exe";
    p.addFile("C:\\Tools\\msinfo32.exe");
    // Starting the tool is made to fail with access denied. The form must catch that and show the
    // same message it shows when no tool is found, rather than let the error escape.
    p.failOn("startProcess", "msinfo32", err::AccessDenied);
    form.StartSysInfo();
    EXPECT_TRUE(p.started.empty());
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, kSysInfoUnavailable);
}

}  // namespace
}  // namespace tavorin
