// The launch frame shared by the eleven launchers.
#include "launch/frame.h"

#include "core/tavorin.h"
#include "platform/platform.h"

#include <algorithm>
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

void CreateFolderWhenMissing(Platform& platform, const std::string& path) {
    if (!platform.entryExists(path)) platform.createFolder(path);
}

bool ResolvesDotDotByName(const Platform& platform) { return platform.separator() == '\\'; }

std::string InTheWayMessage(const std::string& path) {
    return "Tavorin cannot play this demo: " + path +
           " is in the way (a file Tavorin did not place there, a folder or a link). Please move "
           "it elsewhere and try again.";
}

namespace {
std::string busyMessage(const std::string& folder) {
    return "Tavorin is already playing a demo in " + folder +
           ". Close the game, then try again.";
}
}  // namespace

StagedFiles::StagedFiles(Platform& platform, const std::string& installationFolder)
    : platform_(platform), journal_(RunJournal::Open(platform, installationFolder)) {
    if (!journal_) throw LaunchRefused(busyMessage(installationFolder));
}

StagedFiles::~StagedFiles() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        try {
            undo(*it);
            journal_->remove(it->key);
        } catch (...) {
            // Best effort: the error on its way to the report matters more than this one.
        }
    }
}

void StagedFiles::lockAlso(const std::string& installationFolder) {
    if (!journal_->lockAlso(installationFolder))
        throw LaunchRefused(busyMessage(installationFolder));
}

void StagedFiles::refuseTaken(const std::string& path) {
    if (platform_.entryKind(path) != EntryKind::None) throw LaunchRefused(InTheWayMessage(path));
}

void StagedFiles::copy(const std::string& from, const std::string& to) {
    refuseTaken(to);
    // Read first: a source that is no ordinary file is refused before anything is written.
    const FileSignature placed = SignatureOf(platform_, from);
    journal_->add({JournalStep::Kind::File, to, {}, placed});
    try {
        platform_.copyToNewFile(from, to);
    } catch (const PlatformError& e) {
        // The name was free a moment ago: whatever is there now is the half of our copy, unless
        // someone else took the name in between.
        if (e.number() != err::FileExists) {
            try {
                if (platform_.entryKind(to) == EntryKind::File) platform_.deleteFile(to);
            } catch (const PlatformError&) {
            }
        }
        try {
            journal_->remove(to);
        } catch (const PlatformError&) {
        }
        if (e.number() == err::FileExists) throw LaunchRefused(InTheWayMessage(to));
        throw;
    }
    steps_.push_back({to, {}});
}

void StagedFiles::rename(const std::string& from, const std::string& to) {
    if (platform_.entryKind(from) != EntryKind::File) throw LaunchRefused(InTheWayMessage(from));
    refuseTaken(to);
    journal_->add({JournalStep::Kind::Rename, to, from, std::nullopt});
    try {
        platform_.renameFile(from, to);
    } catch (const PlatformError&) {
        try {
            journal_->remove(to);
        } catch (const PlatformError&) {
        }
        throw;
    }
    steps_.push_back({to, from});
}

void StagedFiles::modify(const std::string& path, const std::function<void()>& change) {
    // While it changes, any file at the name is ours: nothing else can have been put there.
    journal_->update({JournalStep::Kind::File, path, {}, std::nullopt});
    change();
    journal_->update({JournalStep::Kind::File, path, {}, SignatureOf(platform_, path)});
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
        const std::string key = it->key;
        steps_.erase(it);
        journal_->remove(key);
    }
}

std::vector<std::string> StagedFiles::pending() const {
    std::vector<std::string> keys;
    for (const Step& s : steps_) keys.push_back(s.key);
    return keys;
}

}  // namespace tavorin
