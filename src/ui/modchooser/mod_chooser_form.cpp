// The mod chooser's logic.
#include "ui/modchooser/mod_chooser_form.h"

#include "core/folder_name.h"
#include "core/tavorin.h"
#include "core/user_files.h"
#include "platform/platform.h"

#include <array>

namespace tavorin {

frmMod::frmMod(Platform& platform, Tavorin& start, ModChooserView& view)
    : platform_(platform), start_(start), view_(view) {}

void frmMod::Form_Load() {
    const std::string file = UserListPath(platform_, "\\mods.ini");
    // All five are read before the list is filled; empty ones keep their place.
    std::array<std::string, 5> values;
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = platform_.readProfileString("Quake", "ModDir" + std::to_string(k + 1), "", file);
    for (const auto& v : values) view_.addItem(v);
}

void frmMod::Command1_Click() {
    const std::string entry = view_.text();
    if (entry.empty()) return;
    // The name goes onto the game's command line and names the folder our pak goes into.
    if (!IsPlainFolderName(entry)) {
        platform_.messageBox(kNotAPlainFolderName);
        return;
    }
    start_.GameDir = entry;
    view_.hide();
}

void frmMod::Combo1_KeyDown(int KeyCode, int) {
    if (KeyCode == kKeyReturn) Command1_Click();
}

void frmMod::Command2_Click() {
    int cancel = 0;
    Form_Unload(cancel);
}

void frmMod::Form_Unload(int&) {
    // Nothing is staged yet: leaving the chooser any other way than OK ends the run.
    platform_.endProgram();
}

}  // namespace tavorin
