// The mod chooser's logic: offers the folders of mods.ini and hands the accepted one to start-up.
#pragma once

#include <string>

namespace tavorin {

class Platform;
class Tavorin;

// What the chooser's form needs of its window.
class ModChooserView {
public:
    virtual ~ModChooserView() = default;
    virtual void addItem(const std::string& text) = 0;  // to the drop-down list of Combo1
    virtual std::string text() = 0;                    // Combo1's edit text
    virtual void hide() = 0;                           // ends the modal showing
};

// OK with a text that is not a plain folder name shows this and leaves the chooser open.
inline constexpr const char* kNotAPlainFolderName =
    "Please type the name of a mod folder: letters, digits, \"_\", \"-\" and \".\" only, "
    "not beginning with \"-\", \"+\" or \".\".";

// Key code of Enter as the views report it.
inline constexpr int kKeyReturn = 13;

class frmMod {
public:
    frmMod(Platform& platform, Tavorin& start, ModChooserView& view);

    void Form_Load();
    void Command1_Click();
    void Combo1_KeyDown(int KeyCode, int Shift);
    void Command2_Click();
    void Form_Unload(int& Cancel);  // ends the program

private:
    Platform& platform_;
    Tavorin& start_;
    ModChooserView& view_;
};

}  // namespace tavorin
