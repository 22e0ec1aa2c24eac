// LaunchQuake: the demo in id1, the game in the mod folder its map belongs to, and a pak of ours
// in that folder's first free slot so that the game's attract demos stay quiet.
#include "launch/frame.h"
#include "launch/launchers.h"
#include "launch/quake_mods.h"

#include "core/user_files.h"
#include "engines/game_data.h"
#include "engines/staging_place.h"
#include "formats/quake/quake_demo.h"
#include "platform/platform.h"

#include <cstdlib>

namespace tavorin {
namespace {

constexpr std::string_view kGameArgument = " -game ";

std::string withoutTrailingSeparator(std::string folder, char separator) {
    while (folder.size() > 1 && folder.back() == separator) folder.pop_back();
    return folder;
}

}  // namespace

void LaunchQuake(Tavorin& start) {
    const InstallationRecord& q = CheckConfigured(start, "Q1");
    Platform& platform = start.platform();
    const std::string program = platform.programFolder();
    const StagingPlace place = ChooseStagingPlace(start, q, "\\id1");
    const std::string script = joinPath(platform, place.root, "\\id1\\dem_play.cfg");
    const std::string demo = joinPath(platform, place.root, "\\id1\\tempdemo.dem");

    StagedFiles staged(platform, q.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    staged.copy(joinPath(platform, program, "\\dem-cfg.txt"), script);
    staged.copy(start.Command1, demo);

    // The list is read even when the mod chooser has decided, so a broken list always shows.
    const std::string map = ReadQuakeMapName(platform, demo);
    const std::string heading =
        LookUpQuakeMod(platform, UserListPath(platform, "\\q1-mods.txt"), map);
    // A heading that is empty or no plain folder name would leave a bare or unsafe " -game ": the
    // base game plays instead.
    if (start.LoadGameDir.empty() && heading != "end_of_file" && heading != "id1" &&
        IsPlainFolderName(heading))
        start.LoadGameDir = std::string(kGameArgument) + heading;

    std::string pakFolder = joinPath(platform, place.root, "\\id1\\");
    if (!start.LoadGameDir.empty()) {
        const std::string mod =
            start.LoadGameDir.substr(std::min(kGameArgument.size(), start.LoadGameDir.size()));
        pakFolder = joinPath(platform, joinPath(platform, place.root, "\\") + mod, "\\");
        // The engine makes its own per-user mod folders; ours comes first here.
        if (place.perUser)
            CreateFolderWhenMissing(platform, withoutTrailingSeparator(pakFolder, platform.separator()));
    }
    // An installation's pak0 is the game's own; a per-user folder may have none.
    const int firstSlot = place.perUser ? 0 : 1;
    const std::optional<int> slot = FindFreePakSlot(platform, pakFolder, firstSlot);
    if (!slot) {
        // Without our pak the attract loop would play around the demo: stop and say why.
        staged.cleanUp({demo, script});
        start.view().hide();
        platform.messageBox(
            "Tavorin cannot play this Quake demo: all " + std::string(firstSlot ? "nine" : "ten") +
            " pak slots (" + PakFileName(firstSlot) + " to pak9.pak) in " +
            withoutTrailingSeparator(pakFolder, platform.separator()) +
            " are taken. Please free one of them and try again.");
        platform.endProgram();
    }
    const std::string pak = pakFolder + PakFileName(*slot);
    staged.copy(joinPath(platform, program, "\\data\\tr-file1.bak"), pak);

    EnterGameFolder(platform, q.Dir);
    start.view().hide();
    const std::string note =
        PlayGame(start, q, q.Exe + start.LoadGameDir + " -nojoy -noipx +exec dem_play.cfg", demo);
    staged.cleanUp({demo, script, pak});
    EndAfterGame(start, note);
}

}  // namespace tavorin
