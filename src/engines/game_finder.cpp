// Looking for the games already installed, where each system and store keeps them.
#include "engines/game_finder.h"

#include "core/text.h"
#include "engines/engines.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>
#include <vector>

namespace tavorin {
namespace {

// Where one installation's game is looked for besides the known engines of its demo type.
struct Sought {
    Installation installation;
    const char* demoType;  // the known engines that play it are looked for by their names
    // The game's own programs (without ".exe" on Windows), after the engines.
    std::array<const char*, 2> windowsPrograms;
    std::array<const char*, 2> linuxPrograms;  // a store's build for Linux
    const char* debianLauncher;                // its launcher in /usr/games
    const char* steamApp;                      // Steam's application id
    const char* steamFolder;                   // its folder below steamapps/common
    const char* storeSubfolder;                // a folder of the store's copy that holds programs too
    const char* gogId;                         // GOG's product id
    // Registry values where the game's or an engine's installer recorded the folder it chose.
    std::array<std::pair<const char*, const char*>, 2> installerKeys;
    const char* installerName;       // who recorded them, for the player
    const char* programFilesFolder;  // the game's installer's folder below Program Files
};

// Store ids and folders as the engines that look for the stores' copies use them: Steam's from
// Ironwail (steam.h QUAKE_STEAM_APPID), ioquake3 (sys_win32.c STEAMPATH_APPID, STEAMPATH_NAME)
// and game-data-packager's data files (quake2.yaml, hexen2.yaml); GOG's from Ironwail
// (sys_sdl_win.c Sys_GetGOGQuakeDir) and ioquake3 (Sys_GogPath); the installers' keys from FTEQW
// (fs.c Sys_FindBaseDirs: id's Quake II and Quake III installers) and vkQuake's installer
// (vkQuake.nsi, Software\vkQuake InstallDir). The 2021 Quake keeps its programs in rerelease.
const Sought kSought[] = {
    {Q, "Q1", {"winquake", "glquake"}, {}, "quake", "2310", "Quake", "rerelease", "1435828198",
     {{{"HKLM\\Software\\vkQuake", "InstallDir"}, {"HKCU\\Software\\vkQuake", "InstallDir"}}},
     "vkQuake's installer", nullptr},
    {QW24, "QW", {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, {}, nullptr, nullptr},
    {Q2, "Q2", {"quake2"}, {}, "quake2", "2320", "Quake 2", nullptr, nullptr,
     {{{"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quake2_exe", "Path"}}},
     "id's installer", nullptr},
    {Q3, "Q3", {"quake3"}, {}, "quake3", "2200", "Quake 3 Arena", nullptr, "1441704920",
     {{{"HKLM\\SOFTWARE\\id\\Quake III Arena", "InstallPath"}}}, "id's installer",
     "Quake III Arena"},
    {H2, "H2", {"glh2", "h2"}, {}, nullptr, "9060", "Hexen 2", nullptr, nullptr, {}, nullptr,
     nullptr},
    {HW, "HW", {"glhwcl", "hwcl"}, {}, nullptr, "9060", "Hexen 2", nullptr, nullptr, {}, nullptr,
     nullptr},
    {SIN, nullptr, {"sin"}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, {}, nullptr, nullptr},
    {HL, nullptr, {"hl"}, {"hl.sh", "hl_linux"}, nullptr, "70", "Half-Life", nullptr, nullptr, {},
     nullptr, nullptr},
    {HER2, nullptr, {"heretic2"}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, {}, nullptr,
     nullptr},
    {KP, nullptr, {"kingpin"}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, {}, nullptr,
     nullptr},
};

class Finder {
public:
    explicit Finder(Platform& platform)
        : p_(platform), windows_(platform.separator() == '\\') {}

    FoundGames find() {
        FoundGames found;
        const std::vector<std::string> steam = steamLibraries();
        for (const Sought& s : kSought) {
            const std::vector<std::string> names = programNames(s);
            auto& slot = found[s.installation];
            slot = windows_ ? findOnWindows(s, names, steam) : findOnLinux(s, names, steam);
        }
        return found;
    }

private:
    // The program's path as the file system spells it, when it is an ordinary file (links
    // followed); empty otherwise. The options window's own check of a setting is the same.
    std::string program(const std::string& path) {
        if (!p_.entryExists(path)) return {};
        const std::string name = p_.findFirstFile(path);
        if (name.empty()) return {};
        const auto cut = path.find_last_of(windows_ ? "\\/" : "/");
        return path.substr(0, cut + 1) + name;
    }

    // The known engines' program names, then the game's own, as this system spells them.
    std::vector<std::string> programNames(const Sought& s) const {
        std::vector<std::string> names;
        const auto add = [&](const char* name) {
            if (!name) return;
            std::string full = windows_ ? std::string(name) + ".exe" : std::string(name);
            if (std::find(names.begin(), names.end(), full) == names.end()) names.push_back(full);
        };
        if (s.demoType)
            for (const Engine* engine : EnginesPlaying(s.demoType)) {
                for (const char* name : engine->programs) add(name);
                if (!windows_)
                    for (const char* name : engine->linuxPrograms) add(name);
            }
        for (const char* name : windows_ ? s.windowsPrograms : s.linuxPrograms) add(name);
        return names;
    }

    std::optional<FoundGame> inFolder(const std::string& folder, const std::vector<std::string>& names,
                                      const std::string& where) {
        if (folder.empty() || !p_.entryExists(folder)) return std::nullopt;
        for (const std::string& name : names) {
            const std::string path = program(joinName(p_, folder, name));
            // Debian's launchers go by engines' names (quake2, quake3); one is offered above,
            // only where the game's data is installed.
            if (!path.empty() && !IsDistributionLauncher(p_, path)) return FoundGame{path, where};
        }
        return std::nullopt;
    }

    // A store's copy: its folder, and the folder of it that holds programs too.
    std::optional<FoundGame> inStoreFolder(const Sought& s, const std::string& folder,
                                           const std::vector<std::string>& names,
                                           const std::string& where) {
        if (auto found = inFolder(folder, names, where)) return found;
        if (s.storeSubfolder) return inFolder(joinName(p_, folder, s.storeSubfolder), names, where);
        return std::nullopt;
    }

    std::optional<FoundGame> inSteam(const Sought& s, const std::vector<std::string>& names,
                                     const std::vector<std::string>& libraries) {
        if (!s.steamFolder) return std::nullopt;
        for (const std::string& library : libraries) {
            const std::string folder =
                joinName(p_, joinName(p_, joinName(p_, library, "steamapps"), "common"), s.steamFolder);
            if (auto found = inStoreFolder(s, folder, names, "Steam")) return found;
        }
        return std::nullopt;
    }

    std::optional<FoundGame> findOnLinux(const Sought& s, const std::vector<std::string>& names,
                                         const std::vector<std::string>& steam) {
        // Debian's launcher starts the engine the player picked for the game, with the
        // distribution's data: offered when that data is there.
        if (s.debianLauncher) {
            const std::string path = SystemPath(p_, std::string("/usr/games/") + s.debianLauncher);
            if (!program(path).empty()) {
                const InstallationRecord record{path, s.debianLauncher, path.substr(0, path.rfind('/'))};
                const EngineSetup setup = SetUpEngine(p_, record, s.demoType);
                if (setup.engine && setup.dataFolder != record.Dir &&
                    HoldsGameData(p_, setup.dataFolder, s.demoType, s.debianLauncher))
                    return FoundGame{path, "Debian's launcher"};
            }
        }
        // The field shows the path: the mark says only whose folder it is.
        for (const char* folder : {"/usr/games", "/usr/bin"})
            if (auto found = inFolder(SystemPath(p_, folder), names, "system")) return found;
        // Engines that keep their libraries beside them: /usr/lib/ioquake3/ioquake3,
        // /usr/lib/yamagi-quake2/quake2.
        for (const std::string& name : names)
            if (auto found = inFolder(SystemPath(p_, "/usr/lib/" + name), names, "system")) return found;
        for (const char* folder : {"/usr/local/games", "/usr/local/bin"})
            if (auto found = inFolder(SystemPath(p_, folder), names, "/usr/local")) return found;
        if (s.demoType) {
            for (const std::string& exports : FlatpakExportFolders(p_))
                for (const Engine* engine : EnginesPlaying(s.demoType))
                    if (engine->flatpak)
                        if (auto found = inFolder(exports, {engine->flatpak}, "Flatpak")) return found;
        }
        return inSteam(s, names, steam);
    }

    std::optional<FoundGame> findOnWindows(const Sought& s, const std::vector<std::string>& names,
                                           const std::vector<std::string>& steam) {
        for (const auto& [key, value] : s.installerKeys) {
            if (!key) continue;
            if (auto found = inStoreFolder(s, p_.registryValue(key, value), names, s.installerName))
                return found;
        }
        // The engines' installers and the game's own put them below Program Files.
        std::vector<std::string> folders;
        if (s.demoType)
            for (const Engine* engine : EnginesPlaying(s.demoType)) folders.emplace_back(engine->name);
        if (s.programFilesFolder) folders.emplace_back(s.programFilesFolder);
        std::set<std::string> roots;
        for (const char* variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
            const std::string root = p_.environmentValue(variable);
            if (root.empty() || !roots.insert(LowerCase(root)).second) continue;
            for (const std::string& folder : folders)
                if (auto found = inFolder(joinName(p_, root, folder), names, "Program Files")) return found;
        }
        if (auto found = inSteam(s, names, steam)) return found;
        if (s.steamApp) {
            const std::string key =
                std::string("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App ") +
                s.steamApp;
            if (auto found = inStoreFolder(s, p_.registryValue(key, "InstallLocation"), names, "Steam"))
                return found;
        }
        if (s.gogId) {
            const std::string key = std::string("HKLM\\SOFTWARE\\GOG.com\\Games\\") + s.gogId;
            if (auto found = inStoreFolder(s, p_.registryValue(key, "path"), names, "GOG")) return found;
        }
        return std::nullopt;
    }

    // Steam's own folder and the libraries its libraryfolders.vdf names.
    std::vector<std::string> steamLibraries() {
        std::vector<std::string> roots;
        if (windows_) {
            for (const auto& [key, value] :
                 {std::pair<const char*, const char*>{"HKCU\\Software\\Valve\\Steam", "SteamPath"},
                  {"HKLM\\SOFTWARE\\Valve\\Steam", "InstallPath"}}) {
                std::string root = p_.registryValue(key, value);
                std::replace(root.begin(), root.end(), '/', '\\');  // Steam writes "c:/program files (x86)/steam"
                if (!root.empty()) roots.push_back(root);
            }
        } else if (const std::string home = p_.userFolder(UserFolder::Home); !home.empty()) {
            for (const char* root : {"/.local/share/Steam", "/.steam/steam",
                                     "/.var/app/com.valvesoftware.Steam/.local/share/Steam"})
                roots.push_back(home + root);
        }
        std::vector<std::string> libraries;
        std::set<std::string> seen;
        const auto add = [&](const std::string& folder) {
            if (folder.empty() || !p_.entryExists(folder)) return;
            const std::string target = windows_ ? std::string() : p_.linkTarget(folder);
            if (seen.insert(LowerCase(target.empty() ? folder : target)).second) libraries.push_back(folder);
        };
        for (const std::string& root : roots) {
            if (!p_.entryExists(root)) continue;
            add(root);
            for (const char* file : {"steamapps", "config"}) {
                const std::string vdf = joinName(p_, joinName(p_, root, file), "libraryfolders.vdf");
                if (p_.entryKind(vdf) != EntryKind::File) continue;
                std::vector<std::string> lines;
                try {
                    lines = p_.readTextLines(vdf);
                } catch (const PlatformError&) {
                    continue;
                }
                for (std::string folder : LibraryFolders(lines)) {
                    if (windows_) std::replace(folder.begin(), folder.end(), '/', '\\');
                    add(folder);
                }
            }
        }
        return libraries;
    }

    Platform& p_;
    bool windows_;

public:
    // The library folders a libraryfolders.vdf names: "path" values in the current layout
    // ("libraryfolders" { "0" { "path" "..." } }), values of numbered keys in the older one.
    static std::vector<std::string> LibraryFolders(const std::vector<std::string>& lines) {
        std::vector<std::string> tokens;  // strings, and "{" / "}" as themselves
        std::vector<bool> quoted;
        for (const std::string& line : lines) {
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '{' || line[i] == '}') {
                    tokens.emplace_back(1, line[i]);
                    quoted.push_back(false);
                } else if (line[i] == '"') {
                    std::string text;
                    for (++i; i < line.size() && line[i] != '"'; ++i) {
                        if (line[i] == '\\' && i + 1 < line.size()) ++i;
                        text += line[i];
                    }
                    tokens.push_back(std::move(text));
                    quoted.push_back(true);
                } else if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') {
                    break;
                }
            }
        }
        std::vector<std::string> folders;
        int depth = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!quoted[i]) {
                depth += tokens[i] == "{" ? 1 : -1;
                continue;
            }
            if (i + 1 == tokens.size() || !quoted[i + 1]) continue;  // a key whose value is a block
            const std::string& key = tokens[i];
            const bool numbered = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
            if ((depth == 2 && LowerCase(key) == "path") || (depth == 1 && numbered))
                folders.push_back(tokens[i + 1]);
            ++i;  // a key's value is no key
        }
        return folders;
    }
};

}  // namespace

FoundGames FindGames(Platform& platform) { return Finder(platform).find(); }

}  // namespace tavorin
