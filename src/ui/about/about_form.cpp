// The About box's logic.
#include "ui/about/about_form.h"

#include "core/version.h"
#include "platform/platform.h"

#include <cctype>
#include <exception>

namespace tavorin {
namespace {

// "C:" of "C:\Tavorin"; empty for a path without a drive letter.
std::string driveOf(const std::string& path) {
    // "c:\Tavorin" gives "C:". Upper-casing makes "c:" and "C:" compare equal.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])))) + ":";
    return {};
}

}  // namespace

frmAbout::frmAbout(Platform& platform, AboutView& view, SystemKeys& keys)
    : platform_(platform), view_(view), keys_(keys) {}

void frmAbout::Form_Load() {
    view_.setCaption(std::string("About ") + kTitle);
    view_.setVersion("Version " + versionText());
    view_.setTitle(kTitle);
    view_.underlineLink();
    view_.setLinkCursor();
    // The program folder becomes current only on the current drive: another drive's folder
    // would not change which folder is current.
    const std::string folder = platform_.programFolder();
    // Two paths without drive letters both give "" and compare equal, so the change happens for
    // them too.
    if (driveOf(folder) == driveOf(platform_.currentFolder())) platform_.setCurrentFolder(folder);
}

void frmAbout::Timer1_Timer() {
    view_.showFrame(Countr);
    // Shows the current frame, then advances. With 10 frames, the counter runs 0 to 9 and wraps to
    // 0 after frame 9.
    Countr = Countr + 1 < kLogoFrames ? Countr + 1 : 0;
}

void frmAbout::Label1_MouseDown() { view_.setLinkColour(kLinkPressedColour); }
void frmAbout::Label1_MouseUp() { view_.setLinkColour(kLinkColour); }
void frmAbout::Label1_MouseMove() { view_.showLinkCursor(); }
void frmAbout::Label1_Click() { view_.openLink(kWebAddress); }

void frmAbout::cmdOK_Click() { view_.unload(); }
void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::StartSysInfo() {
    try {
        std::string tool;
        // The tool's full path is looked up first. Failing that, its folder is looked up and
        // joined with MSINFO32.EXE, and the file must be found there.
        if (!keys_.GetKeyValue(KeyRoot::LocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                               "PATH", tool)) {
            std::string folder;
            if (!keys_.GetKeyValue(KeyRoot::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", folder))
                throw PlatformError(err::FileNotFound);
            tool = joinPath(platform_, folder, "\\MSINFO32.EXE");
            if (platform_.findFirstFile(tool).empty()) throw PlatformError(err::FileNotFound);
        }
        platform_.startProcess(tool);
        return;
    } catch (const std::exception&) {
    }
    platform_.messageBox(kSysInfoUnavailable);
}

}  // namespace tavorin
