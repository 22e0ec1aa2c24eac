// The options window's logic: its rows, load, browsing, change tracking, saving and closing, over
// a small view that each front end implements.
#pragma once

#include "core/installations.h"
#include "core/tavorin.h"

#include <array>
#include <optional>
#include <string>

namespace tavorin {

class Platform;

// One location row: a field with its label and browse button, on one tab.
struct OptionsRow {
    Installation field;       // key, field name and display name come from kInstallationTable
    int tab;                  // 0-7, left to right
    int row;                  // row within the tab's frame
    int labelIndex;           // index in the Label1 array
    int labelWidth;
    const char* label;
    const char* dialogTitle;
};

// In fill, validation and save order: the order of kInstallationTable.
inline constexpr std::array<OptionsRow, kInstallations> kOptionsRows{{
    {Q, 0, 0, 0, 97, "Location of Quake:", "Location of Quake"},
    {QW24, 0, 1, 1, 145, "Location of QuakeWorld 2.4:", "Location of QuakeWorld 2.4"},
    {QW23, 0, 2, 2, 145, "Location of QuakeWorld 2.3:", "Location of QuakeWorld 2.3"},
    {QW22, 0, 3, 3, 145, "Location of QuakeWorld 2.2:", "Location of QuakeWorld 2.2"},
    {QW21, 0, 4, 4, 145, "Location of QuakeWorld 2.1:", "Location of QuakeWorld 2.1"},
    {Q2, 1, 0, 5, 105, "Location of Quake II:", "Location of Quake II"},
    {Q3, 2, 0, 12, 145, "Location of Quake III: Arena:", "Location of Quake III: Arena"},
    {H2, 4, 0, 7, 105, "Location of Hexen II:", "Location of Hexen II"},
    {HW, 4, 1, 8, 121, "Location of HexenWorld:", "Location of HexenWorld"},
    {SIN, 5, 0, 6, 81, "Location of Sin:", "Location of Sin"},
    {HL, 7, 0, 9, 105, "Location of Half-Life:", "Location of Half-life"},
    {HER2, 3, 0, 10, 113, "Location of Heretic II:", "Location of Heretic II"},
    {KP, 6, 0, 11, 105, "Location of Kingpin:", "Location of Kingpin"},
}};

// One tab: its frame and the two icons, files of the program folder.
struct OptionsTab {
    const char* frame;     // control name of the frame
    const char* caption;   // the frame's caption
    const char* picture;   // control name of the frame icon box
    const char* tabIcon;
    const char* frameIcon;
    int rows;              // fields in the frame
};

inline constexpr int kOptionsTabs = 8;
inline constexpr std::array<OptionsTab, kOptionsTabs> kOptionsTabTable{{
    {"Frame1", "Quake demos", "Picture1", "\\data\\q1-tab.ico", "\\data\\q1-demo.ico", 5},
    {"Frame3", "Quake II demos", "Picture2", "\\data\\q2-tab.ico", "\\data\\q2-demo.ico", 1},
    {"Frame9", "Quake III: Arena demos", "Picture3", "\\data\\q3-tab.ico", "\\data\\q3-demo.ico", 1},
    {"Frame7", "Heretic II demos", "Picture4", "\\data\\hr2-tab.ico", "\\data\\hr2-demo.ico", 1},
    {"Frame5", "Hexen II demos", "Picture5", "\\data\\h2-tab.ico", "\\data\\h2-demo.ico", 2},
    {"Frame4", "Sin demos", "Picture6", "\\data\\sin-tab.ico", "\\data\\sin-demo.ico", 1},
    {"Frame8", "Kingpin demos", "Picture7", "\\data\\kp-tab.ico", "\\data\\kp-demo.ico", 1},
    {"Frame6", "Half-Life demos", "Picture8", "\\data\\hl-tab.ico", "\\data\\hl-demo.ico", 1},
}};

// The pixel layout, shared by both front ends. Positions within the containing window, tab
// control or frame.
namespace options_layout {
inline constexpr int kWidth = 344, kHeight = 291;             // client area
inline constexpr int kTabX = 8, kTabY = 8, kTabW = 328, kTabH = 249;
inline constexpr int kFrameX = 8, kFrameY = 24, kFrameW = 313;  // in the tab control
inline constexpr int frameHeight(int rows) { return 17 + 40 * rows; }
inline constexpr int kPictureX = 8, kPictureY = 16, kPictureSize = 33;
inline constexpr int kLabelX = 48, kLabelY = 16, kLabelH = 17;
inline constexpr int kFieldX = 48, kFieldY = 32, kFieldW = 233, kFieldH = 19;
inline constexpr int kBrowseX = 288, kBrowseY = 32, kBrowseSize = 17;
inline constexpr int kRowStep = 40;
inline constexpr int kButtonY = 264, kButtonW = 49, kButtonH = 22;
inline constexpr int kOkX = 120, kCancelX = 176, kAboutX = 288;
inline constexpr int kDownX = 32, kUpX = 48, kHolderY = 8, kHolderSize = 17;
}  // namespace options_layout

inline constexpr const char* kOkTip = "Save Tavorin options";
inline constexpr const char* kCancelTip = "Cancel without saving";
inline constexpr const char* kAboutTip = "About Tavorin";
inline constexpr const char* kSaveQuestion = "Tavorin options have not been saved. Save them now?";
inline constexpr const char* kFileFilter = "All Files (*.*)|*.*|3D Game Engines (*.exe)|*.exe";
inline constexpr unsigned kHideReadOnly = 4;  // OFN_HIDEREADONLY

// The control name of a field ("Q1", "QW24", ...); its browse button adds "Browse".
inline std::string fieldName(Installation field) {
    return field == Q ? std::string("Q1") : std::string(kInstallationTable[field].prefix);
}

// "Tavorin Options (v 2.4)".
std::string optionsCaption();
// The message naming the last field that failed the existence test.
std::string invalidExeMessage(const std::string& displayName);
// The message shown when the settings file cannot be written.
std::string cannotSaveMessage(const std::string& settingsPath);

// The file-open dialog's settings; the window keeps them between uses.
struct FileDialogSettings {
    std::string title;
    std::string initialFolder;
    std::string fileName;
    std::string filter = kFileFilter;
    int filterIndex = 2;  // counted from 1
    unsigned flags = kHideReadOnly;
};

enum class BrowseImage { Up, Down };

// Why the window is asked to close.
enum class CloseCause { User = 0, Other = 1 };

// What the form needs of its window. A view turns toolkit events into the form's handlers and
// does nothing else; setting a field's text raises its change handling as typing does.
class OptionsView {
public:
    virtual ~OptionsView() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setFieldText(Installation field, const std::string& text) = 0;
    virtual std::string fieldText(Installation field) = 0;
    // Icons are loaded from files; a file that cannot be read leaves that tab or frame bare.
    virtual void setTabIcon(int tab, const std::string& path) = 0;
    virtual void setFrameIcon(int tab, const std::string& path) = 0;
    virtual void setBrowseImage(Installation field, BrowseImage image) = 0;
    // Marks the field's text as a game found on this system, not yet kept ("found: Steam"
    // beside its label); an empty `where` removes the mark.
    virtual void markFound(Installation field, const std::string& where) = 0;
    // Runs the modal file-open dialog; the chosen file's full path, or nothing after a cancel.
    virtual std::optional<std::string> runFileDialog(const FileDialogSettings& settings) = 0;
    virtual void showModeless() = 0;
    virtual void showAbout() = 0;
};

class frmOptions : public OptionsWindow {
public:
    frmOptions(Tavorin& start, Platform& platform, OptionsView& view);

    // OptionsWindow
    void load() override { Form_Load(); }
    void showModeless() override { view_.showModeless(); }

    void Form_Load();
    // The change handling of every field (all thirteen are tracked); a found game's mark goes
    // with the first change.
    void Field_Change(Installation field);
    void Browse_Click(Installation field);
    void Browse_MouseDown(Installation field);
    void Browse_MouseUp(Installation field);
    void OpenBox();
    // Validates and saves; ends the program after a save, returns when the window stays open.
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdAbout_Click();
    // Returns true to refuse the close: the window stays open.
    bool Form_QueryUnload(CloseCause cause);

    // Window-level state.
    bool OptionsChanged = false;
    // The games found on this system and offered in fields that were not set: a field keeps
    // its mark until its text changes.
    std::array<std::string, kInstallations> Offered;
    std::string Open1;
    std::string TextBox;
    const FileDialogSettings& dialog() const { return dialog_; }

private:
    // Offers the games found on this system in the fields not set.
    void offerFoundGames();

    Tavorin& start_;
    Platform& platform_;
    OptionsView& view_;
    FileDialogSettings dialog_;
};

}  // namespace tavorin
