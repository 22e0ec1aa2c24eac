// Reading the game installations from tavorin.ini.
#include "core/installations.h"

#include "core/user_files.h"
#include "platform/platform.h"

namespace tavorin {

void SplitInstallationPath(InstallationRecord& record, char separator) {
    // Windows takes "/" as a separator too ("C:/Games/Quake/quake.exe").
    const auto cut = separator == '\\' ? record.Path.find_last_of("\\/")
                                        : record.Path.rfind(separator);
    // An empty or separator-free path leaves Exe and Dir as they were.
    if (cut == std::string::npos) return;
    record.Exe = record.Path.substr(cut + 1);
    record.Dir = record.Path.substr(0, cut);
}

void LoadIniFile(Platform& platform, InstallationRecords& records) {
    const std::string settings = SettingsFilePath(platform);
    // Index i lines up with kInstallationTable because both arrays have kInstallations entries in
    // enum order.
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].Path =
            platform.readProfileString(kSettingsSection, kInstallationTable[i].key, "", settings);
    }
    for (auto& record : records) SplitInstallationPath(record, platform.separator());
}

}  // namespace tavorin
