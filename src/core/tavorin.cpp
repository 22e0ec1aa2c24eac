// Start-up and dispatch of the start window.
#include "core/tavorin.h"

#include "core/archive_demo.h"
#include "core/detection.h"
#include "core/run_journal.h"
#include "core/text.h"
#include "core/version.h"
#include "platform/platform.h"

#include <cstdlib>
#include <optional>

namespace tavorin {

std::string errorLine(long number, const std::string& description) {
    std::string line = "Error #";
    if (number >= 0) line += ' ';
    line += std::to_string(number);
    line += ": ";
    line += description;
    return line;
}

std::string errorReport(long number, const std::string& description) {
    return std::string("An unexpected error has occurred.") + '\r' + errorLine(number, description) +
           '\r' + "Try reinstalling " + kTitle + " before emailing " + kSupportEmail +
           " to report this error.";
}

void reportFailureAndEnd(Platform& platform) {
    try {
        throw;
    } catch (const PlatformError& e) {
        platform.messageBox(errorLine(e.number(), e.description()));
    } catch (const std::exception& e) {
        platform.messageBox(errorLine(err::Unexpected, e.what()));
    }
    platform.endProgram();
    std::abort();  // not reached: ending the program never returns
}

namespace {

bool startsWithModPrefix(const std::string& text) { return text.compare(0, 4, "-mod") == 0; }

// An association with "%1" hands Windows' quoted path to us: take it without its quotes.
std::string unquote(std::string text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

std::string demoPathOf(const std::string& commandLine) {
    std::string path = commandLine;
    if (startsWithModPrefix(path)) {
        if (path.size() < 5) throw PlatformError(err::InvalidArgument);
        path.erase(0, 5);
    }
    return unquote(path);
}

bool namesStagedCopy(const std::string& commandLine) {
    std::string text = commandLine;
    if (startsWithModPrefix(text) && text.size() >= 5) text.erase(0, 5);
    text = LowerCase(unquote(text));
    std::string tail = text.substr(text.size() > 12 ? text.size() - 12 : 0).substr(0, 8);
    if (tail == "tempdemo") return true;
    // Quake III's copies are named by protocol: tempdemo.dm_68.
    const std::string protocol = protocolExtension(text);
    const std::string staged = "tempdemo." + protocol;
    return !protocol.empty() && text.size() >= staged.size() &&
           text.compare(text.size() - staged.size(), staged.size(), staged) == 0;
}

namespace {
bool isOnlyOption(const std::string& commandLine, std::string_view option) {
    const std::size_t first = commandLine.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::size_t last = commandLine.find_last_not_of(" \t");
    return commandLine.compare(first, last - first + 1, option) == 0;
}
}  // namespace

bool isRecoverCommand(const std::string& commandLine) {
    return isOnlyOption(commandLine, "--recover");
}

bool isVersionCommand(const std::string& commandLine) {
    return isOnlyOption(commandLine, "--version");
}

void RecoverAndEnd(Platform& platform) {
    try {
        RecoverInterruptedRuns(platform);
    } catch (...) {
        // What cannot be undone now stays in its journal for the next start.
    }
    platform.endProgram();
    std::abort();  // not reached: ending the program never returns
}

Tavorin::Tavorin(Platform& platform, SplashView& view, LauncherTable launchers)
    : platform_(platform), view_(view), launchers_(launchers) {}

void Tavorin::LoadIniFile() { tavorin::LoadIniFile(platform_, records); }

void Tavorin::DetectDemoType() { DemoType = tavorin::DetectDemoType(platform_, Command1); }

void Tavorin::StartupChecks() {
    if (startsWithModPrefix(platform_.commandLine()) && modChooser) modChooser->showModal(*this);
    if (!GameDir.empty()) LoadGameDir = " -game " + GameDir;
    view_.makeTopmost();
    if (namesStagedCopy(platform_.commandLine())) platform_.endProgram();
}

void Tavorin::Form_Load() {
    try {
        // First of all: what runs that were killed left in game folders goes.
        RecoverInterruptedRuns(platform_);
        StartupChecks();
        LoadIniFile();
        if (options) options->load();
        view_.startTimer(1000);
    } catch (const std::exception&) {
        reportFailureAndEnd(platform_);
    }
}

void Tavorin::trap(long number, const std::string& description) {
    view_.hide();
    platform_.messageBox(errorReport(number, description));
    platform_.endProgram();
    std::abort();  // not reached: ending the program never returns
}

void Tavorin::Timer1_Timer() {
    try {
        view_.stopTimer();
        Command1 = demoPathOf(platform_.commandLine());
        // A demo inside an archive plays as if the user had opened the unpacked copy.
        std::optional<UnpackedDemo> unpacked;
        if (isArchivePath(Command1)) {
            unpacked.emplace(platform_);
            OpenArchive(*this, *unpacked);
        }
        if (Command1.empty()) {
            view_.hide();
            if (options) options->showModeless();
        }
        DetectDemoType();
        if (Command1.empty()) DemoType = "NoDemo";
        for (const LauncherRow& row : launchers_) {
            if (DemoType == row.demoType) row.run(*this);
        }
        if (!DemoType.empty()) {
            // Every launcher ends the program itself; one that returned has nothing left to do.
            if (DemoType != "NoDemo") platform_.endProgram();
            return;
        }
        view_.hide();
        platform_.messageBox(kCannotDetect);
        platform_.endProgram();
    } catch (const LaunchRefused& e) {
        view_.hide();
        platform_.messageBox(e.what());
        platform_.endProgram();
    } catch (const PlatformError& e) {
        // A demo that is not there (moved, deleted, a stale shortcut) is no fault of ours: no
        // error report, no advice to reinstall.
        if ((e.number() == err::FileNotFound || e.number() == err::PathNotFound) &&
            !Command1.empty() && !platform_.entryExists(Command1)) {
            view_.hide();
            platform_.messageBox("The demo " + Command1 +
                                 " does not exist. It may have been moved or deleted.");
            platform_.endProgram();
        }
        trap(e.number(), e.description());
    } catch (const std::exception& e) {
        trap(err::Unexpected, e.what());
    }
}

}  // namespace tavorin
