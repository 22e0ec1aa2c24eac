// Where a launch stages: the installation's game folder, or the engine's per-user folder.
#include "engines/staging_place.h"

#include "core/tavorin.h"
#include "engines/engines.h"
#include "platform/platform.h"

namespace tavorin {
namespace {

std::string withoutTrailing(std::string folder, char separator) {
    while (folder.size() > 1 && folder.back() == separator) folder.pop_back();
    return folder;
}

// The length of the root a path starts with, which is never made: "/", "C:\\", or a network
// share's "\\\\server\\share\\".
std::size_t rootLength(const std::string& path, char sep) {
    if (path.size() >= 3 && path[1] == ':' && path[2] == sep) return 3;
    if (path.size() >= 2 && path[0] == sep && path[1] == sep) {
        const std::size_t server = path.find(sep, 2);
        const std::size_t share = server == std::string::npos ? server : path.find(sep, server + 1);
        return share == std::string::npos ? path.size() : share + 1;
    }
    return path.empty() || path[0] != sep ? 0 : 1;
}

// Makes every missing folder of path below its root, from the top down. (Windows finds no entry
// for a drive or share itself, so those are never asked about.)
void makeFolders(Platform& platform, const std::string& path) {
    const char sep = platform.separator();
    for (std::size_t at = path.find(sep, rootLength(path, sep));; at = path.find(sep, at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (!part.empty() && !platform.entryExists(part)) platform.createFolder(part);
        if (at == std::string::npos) return;
    }
}

std::string cannotWriteMessage(Platform& platform, const std::string& folder,
                               const std::string& exe, std::string_view demoType) {
    std::string text = "Tavorin cannot play this demo: it cannot write to " + folder +
                       ", and it does not know where else " + exe +
                       " looks for demos.\rPlease copy the game to a folder you can write to and "
                       "choose the copy in the options";
    const std::string engines = EnginesWithUserFolders(platform, demoType);
    if (!engines.empty())
        text += ", or choose an engine that keeps a folder of yours (" + engines + ")";
    return text + ".";
}

}  // namespace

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
    const EngineSetup setup = SetUpEngine(platform, record, start.DemoType);
    const std::string& user = setup.userFolder;
    if (user.empty()) {
        // A missing game folder where one could be made, or a missing installation, is left to
        // the launch, as always.
        if (!present &&
            (platform.folderWritable(record.Dir) || !platform.entryExists(record.Dir))) {
            start.StagesIn = own;
            start.StagesWhy.clear();
            return {record.Dir, false, own};
        }
        throw LaunchRefused(cannotWriteMessage(platform,
                                               present ? own : withoutTrailing(record.Dir, sep),
                                               record.Exe, start.DemoType));
    }
    const bool flat = setup.engine && setup.engine->flatUser;
    const std::string folder = flat ? user : joinPath(platform, user, game);
    makeFolders(platform, folder);
    for (const std::string& more : alsoMake) makeFolders(platform, joinPath(platform, user, more));
    start.StagesIn = folder;
    const std::string name = std::string(game.substr(game.find_first_not_of('\\')));
    start.StagesWhy = present ? "the installation's folder is read-only"
                              : "the installation has no " + name + " folder";
    return {user, true, folder};
}

}  // namespace tavorin
