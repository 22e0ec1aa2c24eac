// The launchers that need nothing beyond the launch frame and one folder choice: Quake III: Arena,
// Quake II cinematics and HexenWorld.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "core/detection.h"
#include "engines/staging_place.h"
#include "platform/platform.h"

#include <cstdlib>

namespace tavorin {
namespace {

// Frame steps 3 to 7 once the demo and script are staged.
void playAndCleanUp(Tavorin& start, const InstallationRecord& record,
                    const std::string& arguments, StagedFiles& staged, const std::string& demo,
                    const std::string& script) {
    Platform& platform = start.platform();
    EnterGameFolder(platform, record.Dir);
    start.view().hide();
    const std::string note = PlayGame(start, record, record.Exe + arguments, demo);
    staged.cleanUp({demo, script});
    EndAfterGame(start, note);
}

}  // namespace

void LaunchQuake3(Tavorin& start) {
    const InstallationRecord& q3 = CheckConfigured(start, "Q3");
    Platform& platform = start.platform();
    // The demo version of the game reads its own folder.
    const bool demoVersion = !platform.lookUpEntry(joinPath(platform, q3.Dir, "\\demoq3")).empty();
    const char* game = demoVersion ? "\\demoq3" : "\\baseq3";
    const StagingPlace place = ChooseStagingPlace(start, q3, game);
    const std::string folder = joinPath(platform, place.root, game);
    // Neither folder: not the game's installation (a launcher script copied elsewhere, say).
    if (!place.perUser && !platform.entryExists(folder))
        throw LaunchRefused("Tavorin cannot play this demo: " + q3.Dir +
                            " holds neither a baseq3 nor a demoq3 folder, so Quake III: Arena does "
                            "not read its demos there.\rPlease choose the game's program in the "
                            "folder where the game is installed, in the options.");
    CreateFolderWhenMissing(platform, joinPath(platform, folder, "\\demos"));

    // A demo named by its protocol keeps that extension: the engine's demo command looks for
    // demos/tempdemo.dm_<its protocol> first.
    std::string ext = protocolExtension(start.Command1);
    if (ext.empty()) ext = "dm3";
    const std::string demo = joinPath(platform, folder, "\\demos\\tempdemo." + ext);
    const std::string script = joinPath(platform, folder, "\\dm3_play.cfg");
    StagedFiles staged(platform, q3.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    staged.copy(start.Command1, demo);
    staged.copy(joinPath(platform, platform.programFolder(), "\\dm3-cfg.txt"), script);
    playAndCleanUp(start, q3, " +set cheats 1 +exec dm3_play.cfg", staged, demo, script);
}

void LaunchCinematic(Tavorin& start) {
    const InstallationRecord& q2 = CheckConfigured(start, "CIN");
    Platform& platform = start.platform();
    // "map ../tempdemo.cin" opens video/../tempdemo.cin, which POSIX resolves only through an
    // existing video folder.
    const StagingPlace place = ChooseStagingPlace(start, q2, "\\baseq2");
    if (!ResolvesDotDotByName(platform))
        CreateFolderWhenMissing(platform, joinPath(platform, place.root, "\\baseq2\\video"));
    const std::string demo = joinPath(platform, place.root, "\\baseq2\\tempdemo.cin");
    const std::string script = joinPath(platform, place.root, "\\baseq2\\cin_play.cfg");
    StagedFiles staged(platform, q2.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    staged.copy(start.Command1, demo);
    staged.copy(joinPath(platform, platform.programFolder(), "\\cin-cfg.txt"), script);
    playAndCleanUp(start, q2, " +exec cin_play.cfg", staged, demo, script);
}

void LaunchHexenWorld(Tavorin& start) {
    const InstallationRecord& hw = CheckConfigured(start, "HW");
    Platform& platform = start.platform();
    const StagingPlace place = ChooseStagingPlace(start, hw, "\\data1");
    const std::string demo = joinPath(platform, place.root, "\\data1\\tempdemo.qwd");
    const std::string script = joinPath(platform, place.root, "\\data1\\qwd_play.cfg");
    StagedFiles staged(platform, hw.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    staged.copy(joinPath(platform, platform.programFolder(), "\\qwd-cfg.txt"), script);
    staged.copy(start.Command1, demo);
    playAndCleanUp(start, hw, " -nojoy +exec qwd_play.cfg", staged, demo, script);
}

}  // namespace tavorin
