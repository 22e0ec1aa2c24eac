// The per-user folders of the engines players install from their distribution or Flatpak.
#include "launch/user_folders.h"

#include "core/tavorin.h"
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavorin {
namespace {

// "~/" is the home folder, "$XDG/" the XDG data folder ($XDG_DATA_HOME, else ~/.local/share).
// The first of `whereExists` that exists wins, else `otherwise`.
struct UserFolderRule {
    std::array<const char*, 4> names;  // program file names, lower-case, without ".exe"
    std::array<const char*, 2> whereExists;
    const char* otherwise;
    // The engine searches the folder itself, not game folders below it (ezQuake's home folder).
    bool flat = false;
};

constexpr UserFolderRule kRules[] = {
    {{"quakespasm"}, {}, "~/.quakespasm"},
    {{"net.sourceforge.quakespasm.quakespasm"},
     {},
     "~/.var/app/net.sourceforge.quakespasm.Quakespasm/data"},
    {{"ironwail"}, {}, "~/.ironwail"},
    {{"vkquake"}, {"$XDG/vkQuake"}, "~/.vkquake"},
    {{"darkplaces", "darkplaces-sdl", "darkplaces-glx"}, {}, "~/.darkplaces"},
    // Debian's wrapper in /usr/games starts the client with ~/.config/ezquake as its base, whose
    // id1 is a link to the read-only data; the client searches ~/.ezquake itself as well.
    {{"ezquake", "ezquake-linux-x86_64"}, {}, "~/.ezquake", true},
    {{"io.github.ezquake"}, {}, "~/.var/app/io.github.ezQuake/.ezquake", true},
    {{"fteqw", "fteqw-gl", "fteqw-sdl2"}, {"~/.quake"}, "$XDG/quake"},
    {{"quake2", "yamagi-quake2", "yquake2"}, {"$XDG/YamagiQ2"}, "~/.yq2"},
    {{"org.yamagi.yamagiq2"}, {}, "~/.var/app/org.yamagi.YamagiQ2/.yq2"},
    {{"q2pro"}, {}, "~/.q2pro"},
    // Debian's version keeps ~/.q3a; newer ones move to the XDG folder when ~/.q3a is not there.
    {{"ioquake3", "ioquake3.x86_64", "quake3"}, {"~/.q3a", "$XDG/Quake3"}, "~/.q3a"},
    {{"org.ioquake3.ioquake3"}, {}, "~/.var/app/org.ioquake3.ioquake3/data/Quake3"},
    {{"quake3e", "quake3e.x64"}, {}, "~/.q3a"},
    {{"glhexen2", "hexen2", "glhwcl", "hwcl"}, {}, "~/.hexen2"},
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutTrailing(std::string folder, char separator) {
    while (folder.size() > 1 && folder.back() == separator) folder.pop_back();
    return folder;
}

// A rule's path with its "~/" or "$XDG/" in front replaced; empty without a home folder.
std::string expand(Platform& platform, std::string_view written) {
    const std::string home = withoutTrailing(platform.environmentValue("HOME"), '/');
    if (home.empty() || home.front() != '/') return {};
    if (written.substr(0, 2) == "~/") return home + "/" + std::string(written.substr(2));
    std::string data = withoutTrailing(platform.environmentValue("XDG_DATA_HOME"), '/');
    // The XDG rule: a value that is not an absolute path counts as none.
    if (data.empty() || data.front() != '/') data = home + "/.local/share";
    return data + "/" + std::string(written.substr(5));
}

const UserFolderRule* ruleFor(const std::string& exe) {
    const std::string name = lower(exe);
    for (const UserFolderRule& rule : kRules)
        for (const char* n : rule.names)
            if (n && name == n) return &rule;
    return nullptr;
}

// Makes every missing folder of path, from the top down.
void makeFolders(Platform& platform, const std::string& path) {
    const char sep = platform.separator();
    for (std::size_t at = path.find(sep, 1);; at = path.find(sep, at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (!part.empty() && !platform.entryExists(part)) platform.createFolder(part);
        if (at == std::string::npos) return;
    }
}

std::string cannotWriteMessage(const std::string& folder, const std::string& exe) {
    return "Tavorin cannot play this demo: it cannot write to " + folder +
           ", and it does not know where else " + exe +
           " looks for demos.\rPlease copy the game to a folder you can write "
           "to and choose the copy in the options, or choose an engine Tavorin knows (such as "
           "QuakeSpasm, DarkPlaces, ezQuake, Yamagi Quake II, ioquake3 or uHexen2).";
}

}  // namespace

bool FlatUserFolder(const std::string& exe) {
    const UserFolderRule* rule = ruleFor(exe);
    return rule && rule->flat;
}

std::string UserGameFolder(Platform& platform, const std::string& exe) {
    // The rules are those of the Linux builds; on Windows the engines keep their files in their
    // installation.
    if (platform.separator() != '/') return {};
    const UserFolderRule* rule = ruleFor(exe);
    if (!rule) return {};
    for (const char* candidate : rule->whereExists) {
        if (!candidate) continue;
        const std::string folder = expand(platform, candidate);
        if (!folder.empty() && platform.entryExists(folder)) return folder;
    }
    return expand(platform, rule->otherwise);
}

StagingPlace ChooseStagingPlace(Tavorin& start, const InstallationRecord& record,
                                std::string_view game, const std::vector<std::string>& alsoMake) {
    Platform& platform = start.platform();
    const char sep = platform.separator();
    const std::string own = joinPath(platform, record.Dir, game);
    const bool present = platform.entryExists(own);
    if (present && platform.folderWritable(own)) {
        start.StagesIn = own;
        start.StagesWhy.clear();
        return {record.Dir, false, own};
    }
    const std::string user = UserGameFolder(platform, record.Exe);
    if (user.empty()) {
        // A missing game folder where one could be made, or a missing installation, is left to
        // the launch, as always.
        if (!present &&
            (platform.folderWritable(record.Dir) || !platform.entryExists(record.Dir))) {
            start.StagesIn = own;
            start.StagesWhy.clear();
            return {record.Dir, false, own};
        }
        throw LaunchRefused(
            cannotWriteMessage(present ? own : withoutTrailing(record.Dir, sep), record.Exe));
    }
    const std::string folder = FlatUserFolder(record.Exe) ? user : joinPath(platform, user, game);
    makeFolders(platform, folder);
    for (const std::string& more : alsoMake) makeFolders(platform, joinPath(platform, user, more));
    start.StagesIn = folder;
    const std::string name = std::string(game.substr(game.find_first_not_of('\\')));
    start.StagesWhy = present ? "the installation's folder is read-only"
                              : "the installation has no " + name + " folder";
    return {user, true, folder};
}

}  // namespace tavorin
