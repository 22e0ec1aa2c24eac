// LaunchHexen2: the demo in the game's data folder, and for the time of play our startup script in
// place of the game's own hexen.rc, which is never lost or left renamed.
#include "launch/frame.h"
#include "launch/launchers.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavorin {
namespace {

// True when both files hold the same bytes; false when either is missing.
bool sameBytes(Platform& platform, const std::string& a, const std::string& b) {
    std::unique_ptr<BinaryFile> fa, fb;
    try {
        fa = platform.openBinary(a, OpenMode::Read);
        fb = platform.openBinary(b, OpenMode::Read);
    } catch (const PlatformError&) {
        return false;
    }
    const std::uint64_t length = fa->length();
    if (fb->length() != length) return false;
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<std::uint8_t> bytesA(kBlock), bytesB(kBlock);  // two buffers for it all
    for (std::uint64_t pos = 1; pos <= length; pos += kBlock) {
        const std::size_t got = fa->readInto(pos, bytesA.data(), kBlock);
        if (fb->readInto(pos, bytesB.data(), kBlock) != got ||
            !std::equal(bytesA.data(), bytesA.data() + got, bytesB.data()))
            return false;
    }
    return true;
}

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void LaunchHexen2(Tavorin& start) {
    const InstallationRecord& h2 = CheckConfigured(start, "H2");
    Platform& platform = start.platform();
    const std::string program = platform.programFolder();
    // The mission pack (h2mp.exe) reads its own data folder.
    const std::string folder =
        joinPath(platform, h2.Dir, endsWith(h2.Exe, "mp.exe") ? "\\portals\\" : "\\data1\\");
    const std::string script = folder + "dem_play.cfg";
    const std::string demo = folder + "tempdemo.dem";
    const std::string rc = folder + "hexen.rc";
    const std::string bak = folder + "hexen.bak";
    const std::string replacement = joinPath(platform, program, "\\data\\tr-file2.bak");

    StagedFiles staged(platform);
    staged.copy(joinPath(platform, program, "\\dem-cfg.txt"), script);
    staged.copy(start.Command1, demo);

    // Names as the file system spells them, so that the user's file keeps its own spelling.
    std::string ownRc = platform.lookUpEntry(rc);
    if (const std::string leftBak = platform.lookUpEntry(bak); !leftBak.empty()) {
        // A run stopped during play left the user's script set aside: put it back when what
        // stands in its place is only our replacement; otherwise both files are the user's call.
        if (ownRc.empty() || !sameBytes(platform, folder + ownRc, replacement)) {
            staged.cleanUp({demo, script});
            start.view().hide();
            platform.messageBox(
                "Tavorin cannot play this Hexen II demo: " + bak + " and " + rc +
                " both exist, perhaps left by an interrupted run. Please keep your own "
                "startup script as hexen.rc, remove the other file and try again.");
            platform.endProgram();
        }
        platform.deleteFile(folder + ownRc);
        platform.renameFile(folder + leftBak, folder + ownRc);
    }

    // An installation that keeps hexen.rc only inside its pak has nothing to set aside.
    const bool setAside = !ownRc.empty();
    if (setAside) staged.rename(folder + ownRc, bak);
    try {
        staged.copy(replacement, rc);
    } catch (const PlatformError&) {
        // A copy that failed half-way must not keep the user's script from coming back.
        try {
            if (!platform.lookUpEntry(rc).empty()) platform.deleteFile(rc);
        } catch (const PlatformError&) {
        }
        throw;
    }

    EnterGameFolder(platform, h2.Dir);
    start.view().hide();
    RunGameAndWait(platform, h2.Exe + start.LoadGameDir + " -nojoy -noipx +exec dem_play.cfg");
    if (setAside)
        staged.cleanUp({demo, script, rc, bak});
    else
        staged.cleanUp({demo, script, rc});
    platform.endProgram();
    std::abort();  // not reached
}

}  // namespace tavorin
