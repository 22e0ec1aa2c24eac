// The options window's logic.
#include "ui/options/options_form.h"

#include "core/text.h"
#include "core/user_files.h"
#include "core/version.h"
#include "engines/game_finder.h"
#include "platform/platform.h"

#include <cstdlib>
#include <exception>

namespace tavorin {

namespace {

// Checked at compile time: row i must hold installation i, so a loop over kOptionsRows visits the
// fields in kInstallationTable order, and indexing by position or by field gives the same row. For
// example, moving the Q2 row ahead of Q would put field Q2 at position 0 and stop the build.
constexpr bool rowsFollowTheInstallationTable() {
    for (int i = 0; i < kInstallations; ++i) {
        if (kOptionsRows[i].field != i) return false;
    }
    return true;
}
static_assert(rowsFollowTheInstallationTable(), "the rows are filled, checked and saved in table order");

}  // namespace

std::string optionsCaption() { return std::string(kTitle) + " Options (v " + versionText() + ")"; }

std::string invalidExeMessage(const std::string& displayName) {
    return "Error: The exe file you have chosen for " + displayName + " demos is invalid.";
}

std::string cannotSaveMessage(const std::string& settingsPath) {
    // The '\r' characters separate the three sentences, and the settings path appears as given,
    // followed by a period.
    return std::string("Error: Tavorin options could not be saved to ") + settingsPath + '.' + '\r' +
           "The file or its folder may be read-only, or the disk may be full." + '\r' +
           "Your changes are still in the window: correct the cause and press OK again.";
}

frmOptions::frmOptions(Tavorin& start, Platform& platform, OptionsView& view)
    : start_(start), platform_(platform), view_(view) {}

// The stored settings are loaded and copied into the fields first, so that the search for
// installed games only fills the fields those settings left empty.
void frmOptions::Form_Load() {
    view_.setCaption(optionsCaption());
    start_.LoadIniFile();
    for (const OptionsRow& row : kOptionsRows) view_.setFieldText(row.field, start_.rec(row.field).Path);
    offerFoundGames();
    // Each setFieldText above raised Field_Change, which set this flag. The loaded and offered
    // texts are not the user's edits, so the flag is reset here.
    OptionsChanged = false;
    const std::string folder = platform_.programFolder();
    for (int tab = 0; tab < kOptionsTabs; ++tab)
        view_.setTabIcon(tab, joinPath(platform_, folder, kOptionsTabTable[tab].tabIcon));
    for (int tab = 0; tab < kOptionsTabs; ++tab)
        view_.setFrameIcon(tab, joinPath(platform_, folder, kOptionsTabTable[tab].frameIcon));
}

void frmOptions::offerFoundGames() {
    bool unset = false;
    // The search runs only when at least one field is empty; with all thirteen set, FindGames is
    // never called.
    for (const OptionsRow& row : kOptionsRows) unset = unset || view_.fieldText(row.field).empty();
    if (!unset) return;
    // Finding only looks; a failure there leaves the fields as they are.
    FoundGames found;
    try {
        found = FindGames(platform_);
    } catch (const std::exception&) {
        return;
    }
    for (const OptionsRow& row : kOptionsRows) {
        const auto& game = found[row.field];
        // A field that already has text, from the settings or from typing, is left alone even when
        // a game was found for it.
        if (!game || !view_.fieldText(row.field).empty()) continue;
        // Offered is set before the text, so the Field_Change raised by setFieldText sees equal
        // texts and keeps the mark that follows.
        Offered[row.field] = game->path;
        view_.setFieldText(row.field, game->path);
        view_.markFound(row.field, game->where);
    }
}

void frmOptions::Field_Change(Installation field) {
    OptionsChanged = true;
    // Once the text differs, Offered is emptied for good. For example, deleting one character from
    // an offered path removes the mark, and typing the character back does not restore it.
    if (!Offered[field].empty() && view_.fieldText(field) != Offered[field]) {
        Offered[field].clear();
        view_.markFound(field, {});
    }
}

void frmOptions::Browse_MouseDown(Installation field) { view_.setBrowseImage(field, BrowseImage::Down); }

void frmOptions::Browse_MouseUp(Installation field) { view_.setBrowseImage(field, BrowseImage::Up); }

// Open1 carries the field's current text as the dialog's starting point. Only a non-empty choice
// replaces the field, so a cancel leaves the text as it was.
void frmOptions::Browse_Click(Installation field) {
    dialog_.title = kOptionsRows[field].dialogTitle;
    Open1 = view_.fieldText(field);
    OpenBox();
    if (!TextBox.empty()) view_.setFieldText(field, TextBox);
}

void frmOptions::OpenBox() {
    // A cancel, or any failure while the dialog is set up or shown, leaves TextBox empty.
    TextBox.clear();
    try {
        const char sep = platform_.separator();
        dialog_.initialFolder = std::string(1, sep);  // the root of the current drive
        // For example, Open1 "c:\quake\quake.exe" with '\\' gives initialFolder "c:\quake" and
        // fileName "quake.exe". With no separator, the folder stays the root and fileName keeps
        // its previous value.
        const std::size_t cut = Open1.rfind(sep);
        if (cut != std::string::npos) {
            dialog_.fileName = Open1.substr(cut + 1);
            dialog_.initialFolder = Open1.substr(0, cut);
        }
        dialog_.filter = kFileFilter;
        // Counted from 1, so 2 selects the "3D Game Engines" pair of kFileFilter.
        dialog_.filterIndex = 2;
        dialog_.flags = kHideReadOnly;
        std::optional<std::string> chosen = view_.runFileDialog(dialog_);
        if (!chosen || chosen->empty()) return;
        dialog_.fileName = *chosen;
        // File names match in any case (the platform layer resolves them on Linux too), so the
        // lower-case path names the same file.
        TextBox = LowerCase(*chosen);
    } catch (const std::exception&) {
        TextBox.clear();
    }
}

void frmOptions::cmdOK_Click() {
    std::string failing;
    // Every field is tested before anything is written. `failing` is overwritten on each failure,
    // so if both the Quake and Kingpin paths are missing, the message names Kingpin.
    for (const OptionsRow& row : kOptionsRows) {
        // An empty field means "not set up"; the existence test would take it for "any file here".
        const std::string text = view_.fieldText(row.field);
        if (!text.empty() && platform_.findFirstFile(text).empty())
            failing = kInstallationTable[row.field].displayName;
    }
    if (!failing.empty()) {
        platform_.messageBox(invalidExeMessage(failing));
        return;
    }
    const std::string path = SettingsFilePath(platform_);
    // Keys are written in table order. A write that fails stops the loop with the window open,
    // after the keys before it were already written.
    for (const OptionsRow& row : kOptionsRows) {
        if (!platform_.writeProfileString(kSettingsSection, kInstallationTable[row.field].key,
                                          view_.fieldText(row.field), path)) {
            platform_.messageBox(cannotSaveMessage(path));
            return;
        }
    }
    platform_.endProgram();
}

void frmOptions::cmdCancel_Click() { platform_.endProgram(); }

void frmOptions::cmdAbout_Click() { view_.showAbout(); }

// With unsaved changes and a cause other than User, the program ends before any question is asked.
// If the user answers Yes, control returns only when cmdOK_Click did not end the program. Any
// other answer, or no changes at all, reaches endProgram.
bool frmOptions::Form_QueryUnload(CloseCause cause) {
    if (OptionsChanged) {
        if (cause != CloseCause::User) platform_.endProgram();
        if (platform_.messageBox(kSaveQuestion, MessageKind::YesNoQuestion) == Answer::Yes) {
            cmdOK_Click();
            // Still here: a field failed or the file could not be written. Keep the edits.
            return true;
        }
    }
    platform_.endProgram();
    std::abort();  // not reached: ending the program never returns
}

}  // namespace tavorin
