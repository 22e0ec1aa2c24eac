// The thirteen game installations: their settings keys, the records read from tavorin.ini and
// the names the options window and its messages use.
#pragma once

#include <array>
#include <string>

namespace tavorin {

class Platform;

// In the order they are read, split, shown and written.
enum Installation { Q, QW24, QW23, QW22, QW21, Q2, Q3, H2, HW, SIN, HL, HER2, KP, kInstallations };

struct InstallationRecord {
    std::string Path;  // the settings value, unchanged
    std::string Exe;   // after the path's last separator
    std::string Dir;   // before it; empty means not configured
};

struct InstallationInfo {
    const char* key;          // settings key in section "Tavorin"
    const char* prefix;       // record prefix (Q, QW24, ...), also the options field's name
    const char* displayName;  // the game's name in the options window's messages
};

inline constexpr std::array<InstallationInfo, kInstallations> kInstallationTable{{
    {"Quake1", "Q", "Quake"},
    {"QW-2.4", "QW24", "QuakeWorld 2.4"},
    {"QW-2.3", "QW23", "QuakeWorld 2.3"},
    {"QW-2.2", "QW22", "QuakeWorld 2.2"},
    {"QW-2.1", "QW21", "QuakeWorld 2.1"},
    {"Quake2", "Q2", "Quake II"},
    {"Quake3", "Q3", "Quake III: Arena"},
    {"Hexen2", "H2", "Hexen II"},
    {"HW", "HW", "HexenWorld"},
    {"Sin", "SIN", "Sin"},
    {"HL", "HL", "Half-Life"},
    {"Heretic2", "HER2", "Heretic II"},
    {"KP", "KP", "Kingpin"},
}};

inline constexpr const char* kSettingsFile = "\\tavorin.ini";
inline constexpr const char* kSettingsSection = "Tavorin";

using InstallationRecords = std::array<InstallationRecord, kInstallations>;

// Sets Exe and Dir from Path, split at its last separator (on Windows a backslash or "/");
// without one they keep their values.
void SplitInstallationPath(InstallationRecord& record, char separator);

// Reads the thirteen keys of tavorin.ini in the program folder, then splits each path.
void LoadIniFile(Platform& platform, InstallationRecords& records);

}  // namespace tavorin
