// The Quake II engine family launchers: Quake II, Sin, Heretic II and Kingpin.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "engines/staging_place.h"
#include "formats/quake2/quake2_demo.h"
#include "platform/platform.h"

#include <cstdlib>

namespace tavorin {
namespace {

struct FamilyGame {
    const char* demoType;
    const char* folder;      // the game's base folder below its installation
    const char* demoName;    // the staged demo in that folder
    const char* templ;       // the script template in the program folder
    const char* scriptName;  // the staged script in that folder
    const char* beforeGame;  // arguments before " +game "
    const char* afterGame;   // arguments after the game folder name
    bool patch;              // Quake II's own copy is patched to play in the game
};

constexpr FamilyGame kQuake2{"Q2", "\\baseq2", "\\tempdemo.dm2", "\\dm2-cfg.txt", "\\dm2_play.cfg",
                             "", " +exec dm2_play.cfg", true};
constexpr FamilyGame kSin{"SIN", "\\base", "\\tempdemo.dm2", "\\dm2-cfg.txt", "\\dm2_play.cfg", "",
                          " +exec dm2_play.cfg", false};
constexpr FamilyGame kHeretic2{"HER2", "\\base", "\\tempdemo.hd2", "\\hd2-cfg.txt",
                               "\\hd2_play.cfg", " +set noudp 1 +set noipx 1",
                               " +exec hd2_play.cfg", false};
constexpr FamilyGame kKingpin{"KP", "\\main", "\\tempdemo.dm2", "\\dm2-cfg.txt", "\\dm2_play.cfg",
                              " +set noudp 1 +set noipx 1", " +developer 1 +exec dm2_play.cfg",
                              false};

void launch(Tavorin& start, const FamilyGame& game) {
    const InstallationRecord& record = CheckConfigured(start, game.demoType);
    Platform& platform = start.platform();
    const StagingPlace place = ChooseStagingPlace(start, record, game.folder);
    const std::string base = joinPath(platform, place.root, game.folder);
    // The script plays "../tempdemo.<ext>" below the demos folder, which POSIX resolves only
    // through an existing folder.
    if (!ResolvesDotDotByName(platform))
        CreateFolderWhenMissing(platform, joinPath(platform, base, "\\demos"));

    const std::string demo = joinPath(platform, base, game.demoName);
    const std::string script = joinPath(platform, base, game.scriptName);
    StagedFiles staged(platform, record.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    std::string gameDir;
    if (game.patch) {
        // Patched on its way into the game folder: one pass, however long the demo. The folder
        // name is read first, as recorded, since the patch may move the bytes that hold it.
        staged.copy(start.Command1, demo, [&gameDir](BinaryFile& from, BinaryFile& to) {
            gameDir = ReadServerGameDir(from);
            CopyPatchedQuake2(from, to);
        });
    } else {
        staged.copy(start.Command1, demo);
    }
    staged.copy(joinPath(platform, platform.programFolder(), game.templ), script);
    EnterGameFolder(platform, record.Dir);
    start.GameDir = game.patch ? gameDir : ReadServerGameDir(platform, demo);
    start.view().hide();
    const std::string note = PlayGame(
        start, record, record.Exe + game.beforeGame + " +game " + start.GameDir + game.afterGame,
        demo);
    staged.cleanUp({demo, script});
    EndAfterGame(start, note);
}

}  // namespace

void LaunchQuake2(Tavorin& start) { launch(start, kQuake2); }
void LaunchSin(Tavorin& start) { launch(start, kSin); }
void LaunchHeretic2(Tavorin& start) { launch(start, kHeretic2); }
void LaunchKingpin(Tavorin& start) { launch(start, kKingpin); }

}  // namespace tavorin
