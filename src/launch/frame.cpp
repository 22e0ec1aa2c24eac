// The launch frame shared by the eleven launchers.
#include "launch/frame.h"

#include "core/tavorin.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace tavorin {

const std::vector<LaunchCheck>& launchChecks() {
    static const std::vector<LaunchCheck> checks{
        {"Q1", Q, "You have not set any options for Quake demos yet. Please do so now."},
        {"H2", H2, "You have not set any options for Hexen 2 demos yet. Please do so now."},
        {"QW", QW24, "You have not set all options for QuakeWorld demos yet. Please do so now."},
        {"HW", HW, "You have not set any options for HexenWorld demos yet. Please do so now."},
        {"Q2", Q2, "You have not set any options for Quake 2 demos yet. Please do so now."},
        {"Q3", Q3, "You have not set any options for Quake 3: Arena demos yet. Please do so now."},
        {"CIN", Q2, "You have not set any options for Quake 2 demos yet. Please do so now."},
        {"SIN", SIN, "You have not set any options for Sin demos yet. Please do so now."},
        {"HL", HL, "You have not set any options for Half-Life demos yet. Please do so now."},
        {"HER2", HER2, "You have not set any options for Heretic II demos yet. Please do so now."},
        {"KP", KP, "You have not set any options for Kingpin demos yet. Please do so now."},
    };
    return checks;
}

void ReportNotConfigured(Tavorin& start, const std::string& message) {
    Platform& platform = start.platform();
    start.view().hide();
    platform.messageBox(message, MessageKind::Ok);
    // The fixed program file name, whatever the running file is called; nobody waits for it.
    platform.startProgramFile(joinPath(platform, platform.programFolder(), "\\") +
                              platform.programFileName());
    platform.endProgram();
    std::abort();  // not reached: ending the program never returns
}

InstallationRecord& CheckConfigured(Tavorin& start, std::string_view demoType) {
    const auto& checks = launchChecks();
    auto it = std::find_if(checks.begin(), checks.end(),
                           [&](const LaunchCheck& c) { return c.demoType == demoType; });
    if (it == checks.end()) throw std::logic_error("no launcher for this demo type");
    InstallationRecord& record = start.rec(it->record);
    if (record.Dir.empty()) ReportNotConfigured(start, it->message);
    return record;
}

void EnterGameFolder(Platform& platform, const std::string& dir) {
    platform.setCurrentDrive(dir.empty() ? '\0' : dir.front());
    platform.setCurrentFolder(dir);
}

void RunGameAndWait(Platform& platform, const std::string& commandLine) {
    const ProcessId id = platform.startProcess(commandLine);
    platform.waitForProcess(id);
}

bool IsPlainFolderName(std::string_view name) {
    if (name.empty() || name.front() == '-' || name.front() == '+' || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

void CreateFolderWhenMissing(Platform& platform, const std::string& path, std::string_view name) {
    std::string entry = platform.lookUpEntry(path);
    std::transform(entry.begin(), entry.end(), entry.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (entry != name) platform.createFolder(path);
}

bool ResolvesDotDotByName(const Platform& platform) { return platform.separator() == '\\'; }

StagedFiles::StagedFiles(Platform& platform) : platform_(platform) {}

StagedFiles::~StagedFiles() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        try {
            undo(*it);
        } catch (...) {
            // Best effort: the error on its way to the report matters more than this one.
        }
    }
}

void StagedFiles::copy(const std::string& from, const std::string& to, const CopyBody& body) {
    if (body)
        platform_.copyFileThrough(from, to, body);
    else
        platform_.copyFile(from, to);
    steps_.push_back({to, {}});
}

void StagedFiles::rename(const std::string& from, const std::string& to) {
    platform_.renameFile(from, to);
    steps_.push_back({to, from});
}

void StagedFiles::undo(const Step& step) {
    if (step.original.empty())
        platform_.deleteFile(step.key);
    else
        platform_.renameFile(step.key, step.original);
}

void StagedFiles::cleanUp(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        auto it = std::find_if(steps_.begin(), steps_.end(),
                               [&](const Step& s) { return s.key == path; });
        if (it == steps_.end()) throw std::logic_error("clean-up of a file that was not staged");
        undo(*it);
        steps_.erase(it);
    }
}

std::vector<std::string> StagedFiles::pending() const {
    std::vector<std::string> keys;
    for (const Step& s : steps_) keys.push_back(s.key);
    return keys;
}

}  // namespace tavorin
