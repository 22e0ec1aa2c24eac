// The engines Tavorin knows, one row each, and the few rules that read the rows.
#include "engines/engines.h"

#include "core/folder_name.h"
#include "core/installations.h"
#include "core/text.h"
#include "engines/game_data.h"
#include "platform/platform.h"

#include <algorithm>

namespace tavorin {
namespace {

// Each row's rules come from the engine's own source; where a fact is a distribution's, from its
// package. Protocols: NetQuake 15, FitzQuake 666, RMQ 999, DarkPlaces' own 96, 97 and 3500 to
// 3505, Nehahra 250 and 10000 to 10002; QuakeWorld 28; Quake II 34; Quake III by demo extension.
const std::vector<Engine> kEngines = {
    // sezero/quakespasm: Quake/sys_sdl_unix.c (SYS_USERDIR ".quakespasm", with DO_USERDIRS, as
    // Debian builds it; none on Windows: sys_sdl_win.c sets userdir = basedir), base folder the
    // current one (getcwd), common.c "-basedir", COM_AddGameDirectory (the user folder searched
    // first); cl_parse.c CL_ParseServerInfo plays 15, 666 and 999.
    {"QuakeSpasm", "Q1", {"quakespasm", "quakespasm-sdl2"}, {},
     "net.sourceforge.quakespasm.Quakespasm", {"~/.quakespasm"}, {},
     "~/.var/app/net.sourceforge.quakespasm.Quakespasm/data", false, "-basedir", "quake", false,
     "Q1:15,666,999", false},
    // andrei-drexler/ironwail: QuakeSpasm's rules (sys_sdl_unix.c SYS_USERDIR ".ironwail").
    {"Ironwail", "Q1", {"ironwail"}, {}, nullptr, {"~/.ironwail"}, {}, nullptr, false,
     "-basedir", "quake", false, "Q1:15,666,999", false},
    // Novum/vkQuake: common.c COM_SetUserPrefDir takes SDL's folder ($XDG_DATA_HOME/vkQuake) with
    // -multiuser or a store's game, sys_sdl_unix.c ".vkquake" with DO_USERDIRS; QuakeSpasm's
    // protocols.
    {"vkQuake", "Q1", {"vkquake"}, {}, "io.github.Novum.vkQuake", {"$XDG/vkQuake", "~/.vkquake"},
     {}, "~/.var/app/io.github.Novum.vkQuake/.vkquake", false, "-basedir", "quake", false,
     "Q1:15,666,999", false},
    // DarkPlacesEngine/darkplaces: fs.c FS_ChooseUserDir (~/.darkplaces on Linux; on Windows
    // the installation where it can be written, else Saved Games\darkplaces, an existing
    // My Games\darkplaces first), "-basedir"; cl_parse.c CL_ParseServerInfo takes the protocols
    // of protocol.c's table, which has neither 666 nor 999 ("unrecognized protocol number").
    {"DarkPlaces", "Q1", {"darkplaces", "darkplaces-sdl", "darkplaces-glx", "darkplaces-wgl"}, {},
     "io.github.DarkPlacesEngine.DarkPlaces", {"~/.darkplaces"},
     {"%SAVEDGAMES%\\darkplaces", "%DOCUMENTS%\\My Games\\darkplaces", "%SAVEDGAMES%\\darkplaces"},
     nullptr, false, "-basedir", "quake", false,
     "Q1:15,96,97,250,3500,3501,3502,3503,3504,3505,10000,10001,10002", false},
    // fte-team/fteqw: engine/common/fs.c (~/.quake where it exists, else $XDG_DATA_HOME/quake).
    {"FTEQW", "Q1 QW", {"fteqw", "fteqw-gl", "fteqw-sdl2", "fteqw64", "fteglqw64"}, {}, nullptr,
     {"~/.quake", "$XDG/quake"}, {}, nullptr, false, "-basedir", "quake", false, "", false},
    // QW-Group/ezquake-source: fs.c FS_InitFilesystemEx searches ~/.ezquake (on Windows
    // Documents\ezQuake) as a game folder of its own; Debian's wrapper starts it with
    // ~/.config/ezquake as its base. QuakeWorld 28.
    {"ezQuake", "QW", {"ezquake", "ezquake-linux-x86_64", "ezquake-gl"}, {}, "io.github.ezQuake",
     {"~/.ezquake"}, {"%DOCUMENTS%\\ezQuake"}, "~/.var/app/io.github.ezQuake/.ezquake", true,
     "-basedir", "quake", false, "QW:28", false},
    // yquake2/yquake2: src/backends/unix/system.c Sys_GetHomeDir (~/.yq2 where it exists, else
    // $XDG_DATA_HOME/YamagiQ2 in an XDG build; Debian's makes ~/.yq2; on Windows
    // Documents\YamagiQ2 unless -portable), filesystem.c FS_BuildRawPath
    // (the home searched first); Debian builds it SYSTEMWIDE, reading /usr/share/games/quake2;
    // protocol 34 only (cl_parse.c CL_ParseServerData).
    {"Yamagi Quake II", "Q2 CIN", {"yamagi-quake2", "yquake2"}, {"quake2"}, "org.yamagi.YamagiQ2",
     {"~/.yq2", "$XDG/YamagiQ2", "~/.yq2"}, {"%DOCUMENTS%\\YamagiQ2"}, "~/.var/app/org.yamagi.YamagiQ2/.yq2",
     false, "+set basedir", "quake2", true, "Q2:34", false},
    // skullernet/q2pro: src/unix/system.c (~/.q2pro; none on Windows), "+set basedir";
    // src/client/demo.c plays demos of protocols 26 to 34 (and its own 3434 to 3436).
    {"Q2PRO", "Q2 CIN", {"q2pro"}, {}, nullptr, {"~/.q2pro"}, {}, nullptr, false, "+set basedir",
     "quake2", false, "Q2:26,27,28,29,30,31,32,33,34,3434,3435,3436", false},
    // ioquake/ioq3: code/sys/sys_unix.c (~/.q3a where it exists, else $XDG_DATA_HOME/Quake3 in
    // newer versions; Debian's keeps ~/.q3a), sys_win32.c Sys_DefaultHomePath (%APPDATA%\Quake3),
    // "+set fs_basepath" (Debian's build reads only its own folder); cl_main.c demo_protocols and
    // com_protocol: 66 to 68 and 71, no .dm3.
    {"ioquake3", "Q3", {"ioquake3", "ioquake3.x86_64", "ioquake3.x86", "ioquake3.aarch64"},
     {"quake3"}, "org.ioquake3.ioquake3", {"~/.q3a", "$XDG/Quake3", "~/.q3a"},
     {"%APPDATA%\\Quake3"}, "~/.var/app/org.ioquake3.ioquake3/data/Quake3", false,
     "+set fs_basepath", "quake3", false, "Q3:dm_66,dm_67,dm_68,dm_71", false},
    // ec-/Quake3e: code/unix/unix_shared.c Sys_DefaultHomePath (~/.q3a); on Windows the home is
    // the installation unless built with profiles; plays 66 to 68 and 71.
    {"Quake3e", "Q3", {"quake3e", "quake3e.x64", "quake3e-vulkan", "quake3e-vulkan.x64"}, {},
     nullptr, {"~/.q3a"}, {}, nullptr, false, "+set fs_basepath", "quake3", false,
     "Q3:dm_66,dm_67,dm_68,dm_71", false},
    // sezero/uhexen2: engine/hexen2/sys_unix.c (~/.hexen2), "-basedir"; protocols 18 to 20.
    // Built without IPX, it has no use for "-noipx", which distribution builds have been seen to
    // end at once on: it is left out. Its HexenWorld client, the second row, keeps its rules.
    {"Hammer of Thyrion", "H2", {"glhexen2"}, {"hexen2"}, nullptr, {"~/.hexen2"}, {}, nullptr,
     false, "-basedir", "hexen2", false, "H2:18,19,20", true},
    {"Hammer of Thyrion", "HW", {"glhwcl", "hwcl"}, {}, nullptr, {"~/.hexen2"}, {}, nullptr, false,
     "-basedir", "hexen2", false, "", true},
    // The 2021 re-release (KEX): no source; its folder below Saved Games is the one Ironwail and
    // vkQuake read its files from (sys_sdl_win.c FOLDERID_SavedGames). Whether it plays the
    // older demos is not known here.
    {"Quake (2021)", "Q1", {"quake_x64_steam", "quake_x64_gog", "quake_x64_eos", "quake_x64"}, {},
     nullptr, {}, {"%SAVEDGAMES%\\Nightdive Studios\\Quake"}, nullptr, false, nullptr, nullptr,
     false, nullptr, false},
};

bool listed(std::string_view list, std::string_view word) {
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find_first_of(" ,", at), list.size());
        if (list.substr(at, end - at) == word) return true;
        at = end + 1;
    }
    return false;
}

std::string withoutTrailing(std::string folder, char separator) {
    while (folder.size() > 1 && folder.back() == separator) folder.pop_back();
    return folder;
}

// A rule's folder with its root replaced; empty where the root is not known on this system.
std::string expand(Platform& platform, std::string_view written) {
    static constexpr std::pair<std::string_view, UserFolder> kRoots[] = {
        {"~/", UserFolder::Home},
        {"$XDG/", UserFolder::Data},
        {"%APPDATA%\\", UserFolder::AppData},
        {"%DOCUMENTS%\\", UserFolder::Documents},
        {"%SAVEDGAMES%\\", UserFolder::SavedGames},
    };
    for (const auto& [prefix, which] : kRoots) {
        if (written.substr(0, prefix.size()) != prefix) continue;
        const bool windows = prefix.front() == '%';
        if (windows != (platform.separator() == '\\')) return {};
        const std::string root = platform.userFolder(which);
        if (root.empty()) return {};
        return root + platform.separator() + std::string(written.substr(prefix.size()));
    }
    return {};
}

std::string fileName(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The strings of a JSON value that is a string or an array of strings, by its key; enough for
// the launcher's own data files, whose values are plain.
std::vector<std::string> jsonStrings(std::string_view text, std::string_view key) {
    std::vector<std::string> out;
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t at = text.find(quoted);
    if (at == std::string_view::npos) return out;
    at = text.find_first_not_of(" \t\r\n:", at + quoted.size());
    if (at == std::string_view::npos) return out;
    const bool array = text[at] == '[';
    for (std::size_t i = at; i < text.size();) {
        if (text[i] == ']' || (!array && i > at)) break;
        if (text[i] != '"') {
            if (!array) break;
            ++i;
            continue;
        }
        std::string value;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            value += text[i];
        }
        out.push_back(std::move(value));
        ++i;
        if (!array) break;
    }
    return out;
}

// Debian's game launchers (/usr/games/quake, quake2, quake3: links to game-data-packager's
// gdp-launcher) read launch-<name>.json: they start the first of its engines that exists (an
// alternative such as /usr/lib/quake/quake-engine, or a name on the PATH) with the first of its
// base directories that holds the game and pass our arguments on.
bool setUpDistributionLauncher(Platform& platform, const InstallationRecord& record,
                               EngineSetup& setup) {
    if (!IsDistributionLauncher(platform, record.Path)) return false;
    const std::string data =
        SystemPath(platform, "/usr/share/games/game-data-packager-runtime/launch-" +
                                 LowerCase(record.Exe) + ".json");
    if (platform.entryKind(data) != EntryKind::File) return false;
    std::string text;
    for (const std::string& line : platform.readTextLines(data)) text += line + "\n";
    const auto findEngine = [&] {
        for (const std::string& name : jsonStrings(text, "engines")) {
            std::vector<std::string> candidates;
            if (!name.empty() && name.front() == '/')
                candidates.push_back(SystemPath(platform, name));
            else if (IsPlainFolderName(name))
                for (const char* folder : {"/usr/games/", "/usr/bin/"})
                    candidates.push_back(SystemPath(platform, folder + name));
            for (const std::string& candidate : candidates) {
                if (!platform.entryExists(candidate)) continue;
                const std::string target = platform.linkTarget(candidate);
                return EngineNamed(target.empty() ? candidate : target);
            }
        }
        return static_cast<const Engine*>(nullptr);
    };
    setup.engine = findEngine();
    if (setup.engine) setup.userFolder = EngineUserFolder(platform, *setup.engine, false);
    for (const std::string& base : jsonStrings(text, "base_directories")) {
        const std::string folder = SystemPath(platform, base);
        if (platform.entryExists(folder)) {
            setup.dataFolder = folder;
            break;
        }
    }
    return true;
}

}  // namespace

bool IsDistributionLauncher(Platform& platform, const std::string& path) {
    return platform.separator() == '/' && fileName(platform.linkTarget(path)) == "gdp-launcher";
}

const Engine* EngineNamed(std::string_view exe) {
    std::string name = LowerCase(fileName(exe));
    const bool windows = name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
    if (windows) name.resize(name.size() - 4);
    for (const Engine& engine : kEngines) {
        if (engine.flatpak && name == LowerCase(engine.flatpak)) return &engine;
        for (const char* program : engine.programs)
            if (program && name == program) return &engine;
        if (!windows)
            for (const char* program : engine.linuxPrograms)
                if (program && name == program) return &engine;
    }
    return nullptr;
}

std::vector<std::string> FlatpakExportFolders(Platform& platform) {
    std::vector<std::string> folders{SystemPath(platform, "/var/lib/flatpak/exports/bin")};
    const std::string home = platform.userFolder(UserFolder::Home);
    if (!home.empty()) folders.push_back(home + "/.local/share/flatpak/exports/bin");
    return folders;
}

bool IsSharedProgramFolder(Platform& platform, const std::string& folder) {
    if (platform.separator() != '/') return false;
    const std::string written = withoutTrailing(folder, '/');
    for (const std::string& exports : FlatpakExportFolders(platform))
        if (written == exports) return true;
    for (const char* shared : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games", "/usr/local/bin",
                               "/usr/local/sbin", "/usr/local/games", "/snap/bin",
                               "/var/lib/snapd/snap/bin", "/run/current-system/sw/bin"})
        if (written == shared || written == SystemPath(platform, shared)) return true;
    // The user's own folders of programs, on the PATH as the system's are.
    if (const std::string home = withoutTrailing(platform.userFolder(UserFolder::Home), '/');
        !home.empty())
        for (const char* shared : {"/bin", "/.local/bin", "/.nix-profile/bin"})
            if (written == home + shared) return true;
    return false;
}

std::vector<const Engine*> EnginesPlaying(std::string_view demoType) {
    std::vector<const Engine*> out;
    for (const Engine& engine : kEngines)
        if (listed(engine.games, demoType)) out.push_back(&engine);
    return out;
}

std::string SystemPath(Platform& platform, std::string_view path) {
    std::string root = withoutTrailing(platform.environmentValue("TAVORIN_TEST_SYSTEM_ROOT"), '/');
    if (root == "/") root.clear();
    return root + std::string(path);
}

std::string EngineUserFolder(Platform& platform, const Engine& engine, bool flatpak) {
    if (flatpak) return engine.flatpakUser ? expand(platform, engine.flatpakUser) : std::string();
    const auto& rules = platform.separator() == '\\' ? engine.windowsUser : engine.linuxUser;
    std::string last;
    for (const char* rule : rules) {
        if (!rule) continue;
        last = expand(platform, rule);
        if (!last.empty() && platform.entryExists(last)) return last;
    }
    return last;
}

EngineSetup SetUpEngine(Platform& platform, const InstallationRecord& record,
                        std::string_view demoType) {
    EngineSetup setup;
    setup.dataFolder = record.Dir;
    if (setUpDistributionLauncher(platform, record, setup)) return setup;
    setup.engine = EngineNamed(record.Exe);
    if (!setup.engine) return setup;
    const Engine& engine = *setup.engine;
    setup.flatpak = engine.flatpak && LowerCase(record.Exe) == LowerCase(engine.flatpak);
    setup.userFolder = EngineUserFolder(platform, engine, setup.flatpak);

    // A distribution's engine lies in a folder of programs (/usr/games) and its data in
    // /usr/share/games/<game>: it is told where, unless it looks there by itself.
    if (platform.separator() != '/' || setup.flatpak || !engine.distributionGame) return setup;
    if (HoldsGameData(platform, record.Dir, demoType, record.Exe)) return setup;
    const std::string shared =
        SystemPath(platform, std::string("/usr/share/games/") + engine.distributionGame);
    if (!HoldsGameData(platform, shared, demoType, record.Exe)) return setup;
    setup.dataFolder = shared;
    // The command line is split at blanks: a folder with one cannot be passed.
    if (!engine.readsDistributionData && engine.dataArgument &&
        shared.find(' ') == std::string::npos)
        setup.dataArguments = std::string(" ") + engine.dataArgument + " " + shared;
    return setup;
}

bool HoldsGameData(Platform& platform, const std::string& root, std::string_view demoType,
                   std::string_view exe) {
    const std::vector<std::string> bases = GameBaseFolders(demoType, exe);
    if (bases.empty()) return false;
    // Game data is its paks: a distribution's program folder may hold a base folder of
    // libraries only (Debian's /usr/lib/ioquake3/baseq3).
    const std::string folder = joinName(platform, root, bases.back());
    return !platform.lookUpEntry(folder).empty() &&
           !GamePakFiles(platform, joinName(platform, folder, ""), demoType).empty();
}

std::vector<std::string> ReadFolders(Platform& platform, const EngineSetup& setup,
                                     std::string_view demoType, std::string_view exe,
                                     std::string_view mod) {
    std::vector<std::string> subs;
    if (!mod.empty()) subs.emplace_back(mod);
    for (const std::string& base : GameBaseFolders(demoType, exe))
        if (LowerCase(base) != LowerCase(mod)) subs.push_back(base);
    std::vector<std::string> folders;
    const bool flat = setup.engine && setup.engine->flatUser && !setup.userFolder.empty();
    if (flat) folders.push_back(setup.userFolder);
    for (const std::string& sub : subs) {
        if (!setup.userFolder.empty() && !flat)
            folders.push_back(joinName(platform, setup.userFolder, sub));
        if (!setup.dataFolder.empty()) folders.push_back(joinName(platform, setup.dataFolder, sub));
    }
    return folders;
}

std::string ProtocolName(std::string_view demoType, long protocol) {
    if (demoType != "Q3") return std::to_string(protocol);
    return protocol == kDm3Protocol ? "dm3" : "dm_" + std::to_string(protocol);
}

std::optional<std::string> ProtocolRefusal(const EngineSetup& setup, std::string_view demoType,
                                           long protocol) {
    if (!setup.engine || !setup.engine->protocols) return std::nullopt;
    const std::string_view all = setup.engine->protocols;
    const std::string key = std::string(demoType) + ":";
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find(' ', at), all.size());
        const std::string_view entry = all.substr(at, end - at);
        if (entry.substr(0, key.size()) == key) {
            const std::string word = ProtocolName(demoType, protocol);
            if (listed(entry.substr(key.size()), word)) return std::string();
            if (demoType == "Q3")
                return std::string(setup.engine->name) + " does not play ." + word + " demos";
            return std::string(setup.engine->name) + " does not play protocol " + word + " demos";
        }
        at = end + 1;
    }
    return std::string();  // not a demo type whose protocols it restricts
}

std::string EngineCommandLine(const EngineSetup& setup, const std::string& exe, std::string rest) {
    if (setup.engine && setup.engine->refusesNoIpx) {
        const std::string option = " -noipx";
        for (auto at = rest.find(option); at != std::string::npos; at = rest.find(option, at)) {
            const std::size_t after = at + option.size();
            if (after == rest.size() || rest[after] == ' ')
                rest.erase(at, option.size());
            else
                at = after;
        }
    }
    return exe + setup.dataArguments + rest;
}

std::string EnginesWithUserFolders(Platform& platform, std::string_view demoType) {
    std::vector<std::string> names;
    for (const Engine& engine : kEngines) {
        const auto& rules = platform.separator() == '\\' ? engine.windowsUser : engine.linuxUser;
        if (listed(engine.games, demoType) && rules.front()) names.emplace_back(engine.name);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

}  // namespace tavorin
