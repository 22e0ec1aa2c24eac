// The run journal: what a run placed in a game installation, written down before each step, so
// that a run that ended without tidying up (killed, a crash, a power cut) is undone at the next
// start; and the lock that keeps two runs out of the same installation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

class Platform;
class RunLock;

// A 64-bit checksum of a byte stream fed in pieces of any size (four lanes of 64-bit words, so
// that summing a long demo costs a fraction of copying it).
class Checksum {
public:
    void add(const std::uint8_t* data, std::size_t n);
    std::uint64_t value() const;

private:
    void stripe(const std::uint8_t* p);

    std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ull, 0xC2B2AE3D27D4EB4Full,
                               0x165667B19E3779F9ull, 0x85EBCA77C2B2AE63ull};
    std::uint8_t tail_[32] = {};
    std::size_t tailSize_ = 0;
    std::uint64_t total_ = 0;
};

// Size and checksum of a file's bytes.
struct FileSignature {
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
    bool operator==(const FileSignature&) const = default;
};
// The signature of the ordinary file at path; throws as the platform does (a folder, device or
// pipe is refused without being read).
FileSignature SignatureOf(Platform& platform, const std::string& path);

// One undoable step. The journal keeps them in the order they were taken and undoes them in
// reverse.
struct JournalStep {
    enum class Kind {
        // A file we placed at `path`: deleted only while it is still exactly ours (its signature
        // matches; no signature: any ordinary file there, for the moment a placed file is being
        // changed). Any file of ours fits here: a staged copy, an unpacked demo.
        File,
        // A file we renamed from `original` to `path`: renamed back while `path` is there and
        // `original` is free.
        Rename,
        // A folder we made at `path` (an unpacked demo's private folder): removed once empty.
        // Its files' steps come after it, so they are undone first.
        Folder,
    };
    Kind kind = Kind::File;
    std::string path;
    std::string original;                    // Rename only
    std::optional<FileSignature> signature;  // File only
};

// The journal of this run for one installation, holding that installation's lock. Every change
// is on disk before the method returns; the file is removed once no step is left.
class RunJournal {
public:
    // Takes the lock of the installation at folder and undoes what a run that is gone left in its
    // journal. Null when another run holds the lock.
    static std::unique_ptr<RunJournal> Open(Platform& platform, const std::string& folder);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    void add(const JournalStep& step);
    // Replaces the step keyed by path (a new signature for a file that was changed). Not on disk
    // at once where the step only narrows one that is (a signature for "any file there").
    void update(const JournalStep& step, bool onDisk = true);
    // The step keyed by path is undone (or was never taken): forgets it.
    void remove(const std::string& path);

    // Another installation this run stages into (QuakeWorld's client folders): its lock too.
    // False when another run holds it.
    bool lockAlso(const std::string& folder);

    // Once no step is left: releases the locks and deletes the first one's file, best effort.
    // Only for a folder no other run ever names (a private temporary one, a lock file per run);
    // an installation's lock file stays, as deleting it could let two runs lock it at once.
    void releaseAndForget() noexcept;

private:
    RunJournal(Platform& platform, std::string file, std::string folder,
               std::unique_ptr<RunLock> lock);
    void save(bool onDisk = true);

    Platform& platform_;
    std::string file_;
    std::string folder_;
    std::string lockFile_;
    std::vector<std::unique_ptr<RunLock>> locks_;
    std::vector<JournalStep> inherited_;  // left by an earlier run, not undoable now
    std::vector<JournalStep> steps_;
};

// Every start: undoes the journals of runs that are gone (their lock is free). Best effort; a
// step that cannot be undone now stays in its journal for the next start. Never throws.
void RecoverInterruptedRuns(Platform& platform);

// The journal text and back (exposed for tests and fuzzing). Unknown lines are skipped.
std::string JournalText(const std::string& folder, const std::vector<JournalStep>& steps);
std::vector<JournalStep> ParseJournal(const std::string& text, std::string* folder = nullptr);

}  // namespace tavorin
