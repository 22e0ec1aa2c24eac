// A platform that reads the real file system through another platform and records, instead of
// doing, every change a launch would make: the launchers' own code runs over it as a dry run.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavorin::info {

// Thrown by DryRunPlatform::endProgram so that nothing after an end runs. Not a std::exception,
// so no trap of the launchers catches it.
struct DryRunEnded {};

// path as seen from folder: itself when absolute (on Windows with a drive or from the root).
std::string PathFrom(const std::string& folder, const std::string& path, char separator);

// One recorded step, in the order the launch took it.
struct DryRunStep {
    enum Kind {
        Copy,         // from -> path; replaced: the existing entry's name it replaces, if any
        Delete,       // path
        Rename,       // from -> path
        CreateFolder, // path
        Write,        // path: bytes written into an open file
        EnterFolder,  // path
        StartGame,    // text: the command line; path: the current folder
        StartProgram, // path: a program file started without waiting
        Message,      // text
        WriteSetting, // path: the settings file; text: "section/key=value"
        OpenAddress,  // text
        RemoveFolder, // path
    };
    Kind kind;
    std::string path;
    std::string from;
    std::string text;
    std::string replaced;
};

class DryRunPlatform : public Platform {
public:
    explicit DryRunPlatform(Platform& real) : real_(real), cwd_(real.currentFolder()) {}

    std::vector<DryRunStep> steps;
    bool ended = false;
    // A real run held a lock the launch tried: its verdict holds for this moment only.
    bool metBusyLock = false;
    std::string commandLineText;
    // A path as the platform resolves it: its key in the overlay, whether the real file system
    // may hold it, and whether the launch removed the entry the platform would find there.
    struct Resolved {
        std::string key;
        bool gone = false;
        bool real = false;
    };
    // What the real disk answered: it does not change during a run, so dry runs of several demos
    // may share what they learnt (each has its own otherwise).
    struct RealDisk {
        // Paths as written -> as resolved where nothing the launch changed lies on the way.
        std::unordered_map<std::string, Resolved> resolved;
        std::unordered_map<std::string, std::string> names;  // look-ups
        std::unordered_map<std::string, bool> exists;
        std::unordered_map<std::string, bool> opens;  // entries that are no ordinary file, opened as one
        std::unordered_map<std::string, bool> folders;  // absolute paths -> a folder there
    };
    RealDisk* realDisk = nullptr;

    // --- Platform -----------------------------------------------------------------------
    bool recordsOnly() const override { return true; }
    bool lookEnded() const override { return playing_; }
    char separator() const override { return real_.separator(); }
    std::string commandLine() override { return commandLineText; }
    std::string programFolder() override { return real_.programFolder(); }
    // The real one; where a real run would make it, it stands in the overlay (not a step).
    std::string settingsFolder() override;
    std::string programFileName() const override { return real_.programFileName(); }
    [[noreturn]] void endProgram() override;
    std::string readProfileString(const std::string& section, const std::string& key,
                                  const std::string& def, const std::string& path) override;
    bool writeProfileString(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& path) override;
    void copyFile(const std::string& from, const std::string& to) override;
    void deleteFile(const std::string& path) override;
    void renameFile(const std::string& from, const std::string& to) override;
    void createFolder(const std::string& path) override;
    std::string lookUpEntry(const std::string& path) override;
    bool entryExists(const std::string& path) override;
    std::string findFirstFile(const std::string& pattern) override;
    void setCurrentDrive(char drive) override;
    void setCurrentFolder(const std::string& path) override;
    std::string currentFolder() override { return cwd_; }
    std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) override;
    std::vector<std::string> readTextLines(const std::string& path) override;
    EntryKind entryKind(const std::string& path) override;
    void copyToNewFile(const std::string& from, const std::string& to) override;
    void copyFileThrough(const std::string& from, const std::string& to,
                         const CopyBody& body) override;
    // Succeeds without touching the disk; null only when a real run holds the lock. The real lock
    // is only looked at (Platform::lockHeld): nothing is created, and a real start is never kept
    // out by the look.
    std::unique_ptr<RunLock> tryLock(const std::string& path) override;
    bool lockHeld(const std::string& path) override;
    // The real state folder's path; a run that needs it has it made in the overlay only.
    std::string stateFolder(bool create) override;
    // The real file's, or one made up for a file of the overlay.
    FileIdentity fileIdentity(const std::string& path) override;
    // Into the overlay; the run journal is internal and never shown as a step.
    void writeFileDurably(const std::string& path, const std::string& text) override;
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override;
    std::string cacheFolder() override;
    std::string createPrivateFolder() override;
    void removeFolder(const std::string& path) override;
    ProcessId startProcess(const std::string& commandLine, const std::string& program) override;
    using Platform::startProcess;
    void startProgramFile(const std::string& path) override;
    // The game "plays" for good: the dry run ends where a real run would wait for it, and
    // nothing after that (the clean-up of what is staged) is asked of it or shown. Waiting for
    // the game's end returns, so that the launch comes back through its own code (lookEnded);
    // any other wait ends the look at once.
    [[noreturn]] void waitForProcess(ProcessId) override;
    ProcessEnd waitForProcessEnd(ProcessId) override;
    std::vector<ProcessId> processesInFolder(const std::string&) override { return {}; }
    void waitForOtherProcess(ProcessId) override {}
    // The staged demo lies in the overlay only, and no game starts to read it.
    std::unique_ptr<ReadWatch> watchReads(const std::string&) override { return nullptr; }
    void pause(unsigned) override {}
    std::string environmentValue(const std::string& name) override {
        return real_.environmentValue(name);
    }
    std::string userFolder(UserFolder which) override { return real_.userFolder(which); }
    std::string linkTarget(const std::string& path) override { return real_.linkTarget(path); }
    // A folder the dry run made is as writable as the one it was made in.
    bool folderWritable(const std::string& path) override;
    void openWebAddress(const std::string& address) override;
    // The library's: the folder walk and the cache folder read through; a start or a folder
    // shown is a step, as startProgramFile's.
    std::vector<FolderEntry> listFilesBelow(const std::string& folder,
                                            const std::function<bool()>& stopped) override {
        return real_.listFilesBelow(folder, stopped);
    }
    using Platform::listFilesBelow;
    void startProgramWith(const std::string& path,
                          const std::vector<std::string>& arguments) override;
    void showInFolder(const std::string& path) override;
    Answer messageBox(const std::string& text, MessageKind kind) override;

    // Bytes written into an open file, kept in order so that a later read sees them on top. A
    // copy's run of the source's own bytes moved by `shift` (a byte dropped before it) is kept as
    // that, not as bytes: `length` bytes at pos read as the source's at pos + shift.
    struct Patch {
        std::uint64_t pos;  // 1-based
        std::vector<std::uint8_t> bytes;
        std::uint64_t length = 0;  // of a moved run; 0 for bytes
        std::uint64_t shift = 0;
    };

private:
    // What the dry run changed at one path. A file entry reads back as its source (a real file,
    // empty for none) with its patches on top.
    struct Entry {
        enum State { File, Folder, Gone } state = File;
        std::string name;    // the entry's name as spelled
        std::string source;  // the real file its bytes come from
        std::shared_ptr<std::vector<Patch>> patches = std::make_shared<std::vector<Patch>>();
        // A copy made shorter than its source ends here (bytes); none when it is not.
        std::uint64_t cut = ~std::uint64_t{0};
    };

    std::string key(const std::string& path) const;
    const Resolved& resolve(const std::string& path) const;
    const Resolved& resolveWalking(const std::string& written) const;
    // Whether the overlay has an entry in the root or a folder a resolved key passes through.
    bool overlayTouches(const std::string& key) const;
    // The real platform's look-ups, asked once per path.
    const std::string& realName(const std::string& path) const;
    bool realExists(const std::string& path) const;
    // Changes to the overlay, which change how paths resolve.
    void put(const std::string& path, Entry e);
    void erase(const std::string& path);
    std::string absolute(const std::string& path) const;
    std::string parentOf(const std::string& path) const;
    std::string nameOf(const std::string& path) const;
    const Entry* entry(const std::string& path) const;
    // The overlay's entry for a name found on disk in the folder of that key, if any.
    const Entry* entryIn(const std::string& folderKey, std::string name) const;
    // True when a file (not a folder) is at path, as the launch would see it.
    bool fileExists(const std::string& path);
    bool folderExists(const std::string& path);
    void record(DryRunStep step);
    // The run journal's own files (tavorin-run-*): bookkeeping, not a change to show.
    bool internal(const std::string& path) const;
    // The entry describing the bytes at path now: an overlay entry or the real file.
    Entry fileEntry(const std::string& path);

    // Forgets the look-ups an entry added or removed at changedKey may answer differently.
    void forgetLookUpsIn(const std::string& changedKey);
    // Once the game plays, every further call ends the dry run at once (DryRunEnded), so that
    // the clean-up on the way out (best effort, it catches everything) costs nothing.
    void live() const {
        if (playing_) throw DryRunEnded{};
    }
    bool playing_ = false;

    Platform& real_;
    std::string cwd_;
    std::map<std::string, Entry> overlay_;
    // Paths as written -> as resolved, until the overlay changes.
    mutable std::unordered_map<std::string, Resolved> resolved_;
    mutable RealDisk ownRealDisk_;
    RealDisk& disk() const { return realDisk ? *realDisk : ownRealDisk_; }
    ProcessId nextId_ = 1;
    int privateFolders_ = 0;
};

}  // namespace tavorin::info
