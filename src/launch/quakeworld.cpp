// LaunchQuakeWorld: staged in the 2.4 installation with a loop trailer, played by the client of
// the demo's protocol version, in that client's own folder.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "engines/staging_place.h"
#include "formats/quakeworld/quakeworld_demo.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace tavorin {
namespace {

// Folder names as the file system finds them: in any letter case, and on Windows with either
// separator.
bool sameFolder(const Platform& platform, const std::string& a, const std::string& b) {
    const auto fold = [&](char c) {
        if (c == '/' && platform.separator() == '\\') c = '\\';
        return std::tolower(static_cast<unsigned char>(c));
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return fold(x) == fold(y); });
}

constexpr const char* kNotSet =
    "You have not set all options for QuakeWorld demos yet. Please do so now.";

}  // namespace

void LaunchQuakeWorld(Tavorin& start) {
    const InstallationRecord& qw24 = CheckConfigured(start, "QW");
    Platform& platform = start.platform();
    const std::string program = platform.programFolder();
    const StagingPlace place = ChooseStagingPlace(start, qw24, "\\id1");
    std::string script = joinPath(platform, place.folder, "\\qwd_play.cfg");
    std::string demo = joinPath(platform, place.folder, "\\tempdemo.qwd");

    StagedFiles staged(platform, qw24.Dir);
    if (place.perUser) staged.lockAlso(place.root);
    staged.copy(joinPath(platform, program, "\\qwd-cfg.txt"), script);
    staged.copy(start.Command1, demo);
    EnterGameFolder(platform, qw24.Dir);
    staged.modify(demo, [&] {
        auto copy = platform.openBinary(demo, OpenMode::ReadWrite);
        auto trailer =
            platform.openBinary(joinPath(platform, program, "\\data\\qwdloop.bin"), OpenMode::Read);
        AppendLoopTrailer(*copy, *trailer);
    });

    const Installation which = QuakeWorldClient(ReadQuakeWorldProtocol(platform, demo));
    const InstallationRecord& client = start.rec(which);
    // A client not set up is named as such (an empty folder would fail later as an unexpected
    // error, with advice to reinstall Tavorin).
    if (client.Dir.empty()) {
        staged.cleanUp({demo, script});
        start.view().hide();
        platform.messageBox(kNotSet);
        platform.endProgram();
    }
    // A client in a folder of its own finds the demo and script only in its own id1 folder.
    if (!sameFolder(platform, client.Dir, qw24.Dir)) {
        const StagingPlace clientPlace = ChooseStagingPlace(start, client, "\\id1");
        const std::string clientScript = joinPath(platform, clientPlace.folder, "\\qwd_play.cfg");
        const std::string clientDemo = joinPath(platform, clientPlace.folder, "\\tempdemo.qwd");
        staged.lockAlso(client.Dir);
        // Two installations of one engine share its per-user folder: the files are there.
        if (!sameFolder(platform, clientPlace.folder, place.folder)) {
            if (clientPlace.perUser) staged.lockAlso(clientPlace.root);
            staged.copy(script, clientScript);
            staged.copy(demo, clientDemo);
            staged.cleanUp({demo, script});
            script = clientScript;
            demo = clientDemo;
        }
    }

    EnterGameFolder(platform, client.Dir);
    start.view().hide();
    const std::string note = PlayGame(start, client, client.Exe + " -nojoy +exec qwd_play.cfg", demo);
    staged.cleanUp({demo, script});
    EndAfterGame(start, note);
}

}  // namespace tavorin
