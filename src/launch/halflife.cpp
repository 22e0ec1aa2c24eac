// LaunchHalfLife: the demo in valve, the game in the folder the demo was recorded in.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "engines/staging_place.h"
#include "formats/halflife/halflife_demo.h"
#include "platform/platform.h"

#include <cstdlib>

namespace tavorin {

void LaunchHalfLife(Tavorin& start) {
    const InstallationRecord& hl = CheckConfigured(start, "HL");
    Platform& platform = start.platform();
    const StagingPlace place = ChooseStagingPlace(start, hl, "\\valve");
    const std::string demo = joinPath(platform, place.root, "\\valve\\tempdemo.dem");
    const std::string script = joinPath(platform, place.root, "\\valve\\dem_play.cfg");

    StagedFiles staged(platform, hl.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    staged.copy(start.Command1, demo);
    staged.copy(joinPath(platform, platform.programFolder(), "\\dem-cfg.txt"), script);
    EnterGameFolder(platform, hl.Dir);

    // The name is outside input bound for the command line; an empty or unsafe one counts as none.
    if (const auto recorded = ReadHalfLifeGameDir(platform, demo);
        recorded && IsPlainFolderName(*recorded))
        start.GameDir = *recorded;
    // Without any folder a bare " -game " would take the next argument for one.
    if (!start.GameDir.empty() && start.GameDir != "valve")
        start.LoadGameDir = " -game " + start.GameDir;

    start.view().hide();
    const std::string note =
        PlayGame(start, hl, hl.Exe + start.LoadGameDir +
                                " -console -nointro -toconsole -zone 1024 +exec dem_play.cfg",
                 demo);
    staged.cleanUp({demo, script});
    EndAfterGame(start, note);
}

}  // namespace tavorin
