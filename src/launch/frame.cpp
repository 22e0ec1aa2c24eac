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
// A file being written front to back whose signature is taken as the bytes go by. A write
// anywhere else (a patch going back to a field it passed) leaves the signature to be read.
class SigningFile : public BinaryFile {
public:
    explicit SigningFile(BinaryFile& file) : file_(file) {}
    std::uint64_t length() override { return file_.length(); }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        return file_.read(pos, n);
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        return file_.readInto(pos, buffer, n);
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        file_.write(pos, data, n);
        if (pos == size_ + 1) {
            checksum_.add(data, n);
            size_ += n;
        } else {
            inOrder_ = false;
        }
    }
    // Copied by the layer: the signature is taken from the bytes as the layer shows them (the
    // one read of the source), never from the copy.
    std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        if (pos != size_ + 1) {
            inOrder_ = false;
            return file_.copyFrom(from, fromPos, pos, n, seen);
        }
        std::uint64_t signedBytes = 0;
        const std::uint64_t copied =
            file_.copyFrom(from, fromPos, pos, n, [&](const std::uint8_t* data, std::size_t got) {
                checksum_.add(data, got);
                signedBytes += got;
                if (seen) seen(data, got);
            });
        size_ += copied;
        // The source changed its length meanwhile: what was signed is not what was placed.
        if (signedBytes != copied) inOrder_ = false;
        return copied;
    }
    std::optional<FileSignature> signature() const {
        if (!inOrder_) return std::nullopt;
        return FileSignature{size_, checksum_.value()};
    }

private:
    BinaryFile& file_;
    Checksum checksum_;
    std::uint64_t size_ = 0;
    bool inOrder_ = true;
};

// A plain copy, by the layer.
void CopyBytes(BinaryFile& from, BinaryFile& to) { to.copyFrom(from, 1, 1, from.length()); }

std::string busyMessage(const std::string& folder) {
    return "Tavorin is already playing a demo in " + folder +
           ". Close the game, then try again.";
}

// The run's record needs its folder first; one that cannot be made (a home the player cannot
// write) is the player's to mend, and is named.
std::unique_ptr<RunJournal> openJournal(Platform& platform, const std::string& installationFolder) {
    try {
        platform.stateFolder(true);
    } catch (const PlatformError& e) {
        throw LaunchRefused("Tavorin cannot play this demo: it cannot make the folder " +
                            platform.stateFolder(false) + " (" + e.description() +
                            "), where it records what it places in game folders.\rPlease make "
                            "sure you can write to your home folder, then try again.");
    }
    return RunJournal::Open(platform, installationFolder);
}

}  // namespace

StagedFiles::StagedFiles(Platform& platform, const std::string& installationFolder)
    : platform_(platform), journal_(openJournal(platform, installationFolder)) {
    if (!journal_) throw LaunchRefused(busyMessage(installationFolder));
}

StagedFiles::~StagedFiles() {
    // Each undo would only meet the look's end, at the price of an exception.
    if (platform_.lookEnded()) return;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        try {
            undo(*it);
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

void StagedFiles::copy(const std::string& from, const std::string& to, const CopyBody& body) {
    refuseTaken(to);
    // A shipped file (ours, in the program folder) is signed before it is copied: the step on
    // disk names our bytes from the start. Any other copy's step names the new file as soon as
    // the system has made it, before a byte is written.
    const bool sign = !platform_.recordsOnly();
    std::optional<FileSignature> shipped;
    if (sign && !body && isShipped(from)) shipped = SignatureOf(platform_, from);
    journal_->add({JournalStep::Kind::File, to, {}, shipped, std::nullopt});
    std::optional<FileSignature> placed;
    std::optional<FileIdentity> made;
    try {
        platform_.copyFileThrough(from, to, [&](BinaryFile& source, BinaryFile& target) {
            // A look undoes nothing after the game: it needs no identity of what it places.
            if (sign) {
                made = platform_.fileIdentity(to);
                if (!shipped)
                    journal_->update({JournalStep::Kind::File, to, {}, std::nullopt, made});
            }
            // The signature of what we place is taken on the way: the copy is never read back.
            std::optional<SigningFile> signing;
            if (sign) signing.emplace(target);
            BinaryFile& placing = signing ? static_cast<BinaryFile&>(*signing) : target;
            if (body)
                body(source, placing);
            else
                CopyBytes(source, placing);
            if (signing) placed = signing->signature();
        });
    } catch (const PlatformError& e) {
        try {
            journal_->remove(to);
        } catch (const PlatformError&) {
        }
        if (e.number() == err::FileExists) throw LaunchRefused(InTheWayMessage(to));
        throw;
    }
    steps_.push_back({to, {}});
    // Only a narrowing of a step on disk already (its signature, or the new file's identity):
    // the next durable write takes it along.
    if (sign) {
        if (!made) made = platform_.fileIdentity(to);
        journal_->update({JournalStep::Kind::File, to, {}, placed ? placed : SignatureOf(platform_, to),
                          made},
                         false);
    }
}

bool StagedFiles::isShipped(const std::string& path) {
    std::string folder = platform_.programFolder();
    while (!folder.empty() && folder.back() == platform_.separator()) folder.pop_back();
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == platform_.separator();
}

void StagedFiles::rename(const std::string& from, const std::string& to) {
    if (platform_.entryKind(from) != EntryKind::File) throw LaunchRefused(InTheWayMessage(from));
    refuseTaken(to);
    // The user's file keeps what the system gave it through the rename, and its bytes: only that
    // very file is ever given its name back, even where the system numbers it anew.
    const std::optional<FileSignature> bytes =
        platform_.recordsOnly() ? std::nullopt : std::optional(SignatureOf(platform_, from));
    journal_->add({JournalStep::Kind::Rename, to, from, bytes, platform_.fileIdentity(from)});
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
    // A look undoes nothing after the game: its step needs neither identity nor signature.
    if (platform_.recordsOnly()) {
        change();
        return;
    }
    // While it changes, the step names the file by what the system gave it, whatever its bytes.
    journal_->update({JournalStep::Kind::File, path, {}, std::nullopt, platform_.fileIdentity(path)});
    change();
    journal_->update({JournalStep::Kind::File, path, {}, SignatureOf(platform_, path),
                      platform_.fileIdentity(path)});
}

void StagedFiles::undo(const Step& step) { journal_->undo(step.key); }

void StagedFiles::cleanUp(const std::vector<std::string>& paths) {
    if (platform_.lookEnded()) return;  // a look undoes nothing after the game
    for (const std::string& path : paths) {
        auto it = std::find_if(steps_.begin(), steps_.end(),
                               [&](const Step& s) { return s.key == path; });
        if (it == steps_.end()) throw std::logic_error("clean-up of a file that was not staged");
        // A game that has just ended may hold its files a moment longer (Windows): tried again
        // for a while, then the player is told which file stays and why.
        for (int tries = 1;; ++tries) {
            try {
                undo(*it);
                break;
            } catch (const PlatformError& e) {
                if (tries == kCleanUpTries) {
                    steps_.erase(it);  // its step stays in the journal, for the next start
                    throw LaunchRefused("Tavorin could not remove " + path + " after the game (" +
                                        e.description() +
                                        "). It tries again when it next starts; you may also "
                                        "delete the file yourself.");
                }
                platform_.pause(kCleanUpRetryMs);
            }
        }
        steps_.erase(it);
    }
}

std::vector<std::string> StagedFiles::pending() const {
    std::vector<std::string> keys;
    for (const Step& s : steps_) keys.push_back(s.key);
    return keys;
}

}  // namespace tavorin
