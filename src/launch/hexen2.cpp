// LaunchHexen2: the demo in the game's data folder, and for the time of play our startup script in
// place of the game's own hexen.rc, which is never lost or left renamed.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "engines/game_data.h"
#include "engines/staging_place.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavorin {

void LaunchHexen2(Tavorin& start) {
    const InstallationRecord& h2 = CheckConfigured(start, "H2");
    Platform& platform = start.platform();
    const std::string program = platform.programFolder();
    // The mission pack reads its own data folder.
    const std::string game = "\\" + Hexen2DataFolder(h2.Exe);
    const StagingPlace place = ChooseStagingPlace(start, h2, game);
    const std::string folder = joinPath(platform, place.root, game) + platform.separator();
    const std::string script = folder + "dem_play.cfg";
    const std::string demo = folder + "tempdemo.dem";
    const std::string rc = folder + "hexen.rc";
    const std::string bak = folder + "hexen.bak";
    const std::string replacement = joinPath(platform, program, "\\data\\tr-file2.bak");

    // A run that was killed is undone at start-up from its journal; a hexen.bak still here is
    // not ours to settle (left by an older version, or the user's own file).
    StagedFiles staged(platform, h2.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    if (platform.entryKind(bak) != EntryKind::None) {
        const bool rcToo = platform.entryKind(rc) != EntryKind::None;
        start.view().hide();
        platform.messageBox(
            rcToo ? "Tavorin cannot play this Hexen II demo: " + bak + " and " + rc +
                        " both exist, perhaps left by an interrupted run. Please keep your own "
                        "startup script as hexen.rc, remove the other file and try again."
                  : "Tavorin cannot play this Hexen II demo: " + bak +
                        " exists, perhaps left by an interrupted run. If it is your own startup "
                        "script, please rename it to hexen.rc; otherwise remove it. Then try "
                        "again.");
        platform.endProgram();
    }
    staged.copy(joinPath(platform, program, "\\dem-cfg.txt"), script);
    staged.copy(start.Command1, demo);

    // An installation that keeps hexen.rc only inside its pak has nothing to set aside. Any entry
    // counts, a hidden file too; one that is no ordinary file is in the way.
    const bool setAside = platform.entryKind(rc) != EntryKind::None;
    if (setAside) {
        // The name as the file system spells it, so that the user's file keeps its spelling.
        const std::string ownRc = platform.lookUpEntry(rc);
        staged.rename(ownRc.empty() ? rc : folder + ownRc, bak);
    }
    staged.copy(replacement, rc);

    EnterGameFolder(platform, h2.Dir);
    start.view().hide();
    const std::string note =
        PlayGame(start, h2, h2.Exe + start.LoadGameDir + " -nojoy -noipx" +
                                " +exec dem_play.cfg", demo);
    if (setAside)
        staged.cleanUp({demo, script, rc, bak});
    else
        staged.cleanUp({demo, script, rc});
    EndAfterGame(start, note);
}

}  // namespace tavorin
