// The run journal: what a run placed in a game installation, written down before each step, so
// that a run that ended without tidying up (killed, a crash, a power cut) is undone at the next
// start; and the lock that keeps two runs out of the same installation.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {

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
        // A file we placed at `path`: deleted only while it is still ours (StepMayBeUndone).
        File,
        // A file we renamed from `original` to `path`: renamed back while `path` is still that
        // file and `original` is free.
        Rename,
        // A folder we made at `path` (an unpacked demo's private folder): removed once empty.
        // Its files' steps come after it, so they are undone first.
        Folder,
    };
    Kind kind = Kind::File;
    std::string path;
    std::string original;                    // Rename only
    // File: size and checksum of our bytes; Rename: of the file set aside (none in journals of
    // older versions).
    std::optional<FileSignature> signature;
    // File: what the system gave the new file; Rename: the renamed file's.
    std::optional<FileIdentity> identity;
};

// A journal as it is on disk: the folders it may touch and its steps.
struct JournalRecord {
    std::string folder;              // the installation it is keyed by, or our private folder
    bool privateFolder = false;      // folder is a private folder of ours (an unpacked demo)
    std::vector<std::string> also;   // further installations the run locked (lockAlso)
    std::vector<JournalStep> steps;
};

// The one rule of what a journal may touch: a staged name (tempdemo.*, *_play.cfg, pak0-9.pak,
// hexen.rc set aside as hexen.bak) inside one of the record's installations, or, for a private
// folder, that folder and the files right in it. Anything else in a journal is not ours to undo.
bool StepIsInItsFolders(const JournalRecord& record, const JournalStep& step, char separator);

// The journal of this run for one installation, holding that installation's lock. Every change
// is on disk before the method returns unless it says otherwise; the file is removed once no step
// is left. Journals and locks live in the platform's per-user state folder.
class RunJournal {
public:
    // Takes the lock of the installation at folder (waiting up to about half a second while it is
    // only being looked at) and undoes what a run that is gone left in its journal. Null when
    // another run holds the lock.
    static std::unique_ptr<RunJournal> Open(Platform& platform, const std::string& folder);
    // The same for a private folder of ours (an unpacked demo): its steps are the folder and the
    // files right in it.
    static std::unique_ptr<RunJournal> OpenPrivate(Platform& platform, const std::string& folder);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    void add(const JournalStep& step);
    // Replaces the step keyed by path (a signature or identity for a file now placed). Not on
    // disk at once where the step only narrows one that is (onDisk false).
    void update(const JournalStep& step, bool onDisk = true);
    // The step keyed by path is undone (or was never taken): forgets it.
    void remove(const std::string& path);
    // Undoes the step keyed by path now, by the one rule recovery follows too: a file that is no
    // longer ours stays and the step is forgotten; a failure throws as the platform does and the
    // step stays, as does a rename back whose name a newer step still holds.
    void undo(const std::string& path);

    // Another installation this run stages into (QuakeWorld's client folders, a per-user game
    // folder): its lock too, and its name in the journal. False when another run holds it.
    bool lockAlso(const std::string& folder);

    // Once no step is left: releases the locks (their files go with them).
    void releaseAndForget() noexcept;

private:
    RunJournal(Platform& platform, std::string file, JournalRecord record);
    void save(bool onDisk = true);
    static std::unique_ptr<RunJournal> open(Platform& platform, const std::string& folder,
                                            bool privateFolder);

    Platform& platform_;
    std::string file_;
    JournalRecord record_;  // its steps: this run's
    std::vector<std::unique_ptr<RunLock>> locks_;
    std::vector<JournalStep> inherited_;  // left by an earlier run, not undoable now
    bool writtenInLook_ = false;          // a look (tavorin-info) has written it once
};

// Every start: moves journals from where older versions kept them (beside the settings file)
// into the state folder, then undoes the journals of runs that are gone (their lock is free). A
// journal that cannot be read is set aside (.bad), kept and named in one message, as is one
// naming a path outside its folders (those steps are left alone). Best effort; a step that cannot
// be undone now stays in its journal for the next start. Never throws.
void RecoverInterruptedRuns(Platform& platform);

// The journal text and back (exposed for tests and fuzzing). Nothing when the text cannot be read
// whole (empty, damaged, cut short, a newer format).
std::string JournalText(const JournalRecord& record);
std::optional<JournalRecord> ParseJournal(const std::string& text);

}  // namespace tavorin
