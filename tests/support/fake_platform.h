// An in-memory platform with Windows semantics (case-insensitive names, drive letters, '\\' as
// separator) for unit tests: files, folders, processes and message boxes are recorded, ending
// the program throws ProgramEnded, and any operation can be made to fail.
#pragma once

#include "platform/platform.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavorin::test {

// Thrown by FakePlatform::endProgram, so that code after an end never runs in tests. It is not a
// std::exception, so no trap of the program catches it.
struct ProgramEnded {};

struct RecordedMessage {
    std::string text;
    MessageKind kind;
};

struct StartedProcess {
    std::string commandLine;
    std::string folder;  // current folder when it was started
    ProcessId id;
    // The program file named apart from the command line (its name may hold blanks); empty when
    // the command line's first word names it.
    std::string program = {};
};

class FakePlatform : public Platform {
public:
    explicit FakePlatform(char separator = '\\');

    // --- setting the scene --------------------------------------------------------------
    void addFolder(const std::string& path, bool hidden = false);  // creates parents
    void addFile(const std::string& path, std::string content = {}, bool hidden = false);
    void addFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
    // The whole disk, to stand for a process killed at this moment: restoring an image taken
    // during play is the disk such a run leaves behind (the process's locks are gone with it).
    struct DiskImage;
    std::shared_ptr<const DiskImage> image() const;
    void restore(const DiskImage& disk);

    // A symbolic link or other entry that is neither an ordinary file nor a folder.
    void addLink(const std::string& path);
    bool exists(const std::string& path) const;
    bool isFolder(const std::string& path) const;
    std::string content(const std::string& path) const;  // throws when missing
    std::vector<std::uint8_t> bytes(const std::string& path) const;
    std::vector<std::string> files() const;  // every file, as spelled

    // The next operation named op ("copyFile" (every copy), "writeFileDurably", "deleteFile",
    // "renameFile", "createFolder", "setCurrentFolder", "openBinary", "readTextLines",
    // "startProcess", "writeProfileString", "cacheFolder", "createPrivateFolder", "removeFolder",
    // "write" of an open file) on a path (or first word, for startProcess) containing `part` fails with
    // `number`.
    void failOn(std::string op, std::string part, long number);

    // Answers for the next message boxes, in order; Ok / No when none is queued.
    std::deque<Answer> answers;
    // Runs while a started process "plays", before the wait returns.
    std::function<void(const StartedProcess&)> onWait;
    // How the started processes end, in order of their waits; once used up, after a minute
    // with status 0 and no output.
    std::deque<ProcessEnd> ends;
    // What processesInFolder answers, one listing a call (the last one repeats; none: nothing
    // runs). The folder asked about goes to processFolders.
    std::deque<std::vector<ProcessId>> processListings;
    std::vector<std::string> processFolders;
    // Runs while a process this program did not start is waited for.
    std::function<void(ProcessId)> onWaitOther;
    std::vector<ProcessId> waitedOthers;
    int pausedMs = 0;
    // The environment, and the folders (any case) this user cannot write: folderWritable says
    // so, and every change in them or below fails with AccessDenied.
    std::map<std::string, std::string> environment;
    std::set<std::string> readOnlyFolders;
    // When true, startProcess needs the program (first word) to exist in the current folder.
    bool requireProgramFile = true;

    // --- what happened ------------------------------------------------------------------
    std::vector<RecordedMessage> messages;
    std::vector<StartedProcess> started;
    std::vector<ProcessId> waited;
    std::vector<std::string> log;  // "copy A -> B", "delete A", "rename A -> B", "mkdir A", "cd A"
    std::vector<std::string> opened;  // web addresses
    bool ended = false;

    std::string commandLineText;
    std::string programFolderPath = "C:\\Tavorin";
    // The cache folder, where createPrivateFolder makes its folders (created when missing).
    std::string cacheFolderPath = "C:\\Cache";
    // Empty: the settings folder is the program folder.
    std::string settingsFolderPath;
    // The per-user state folder (made by stateFolder(true) when missing).
    std::string stateFolderPath = "C:\\Users\\me\\AppData\\Local\\Tavorin";

    // --- Platform -----------------------------------------------------------------------
    char separator() const override { return sep_; }
    std::string commandLine() override { return commandLineText; }
    std::string programFolder() override { return programFolderPath; }
    std::string settingsFolder() override {
        return settingsFolderPath.empty() ? programFolderPath : settingsFolderPath;
    }
    std::string programFileName() const override { return "tavorin.exe"; }
    [[noreturn]] void endProgram() override;
    std::string readProfileString(const std::string& section, const std::string& key,
                                  const std::string& def, const std::string& path) override;
    bool writeProfileString(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& path) override;
    void copyFile(const std::string& from, const std::string& to) override;
    void copyFileThrough(const std::string& from, const std::string& to,
                         const CopyBody& body) override;
    void deleteFile(const std::string& path) override;
    void renameFile(const std::string& from, const std::string& to) override;
    void createFolder(const std::string& path) override;
    std::string lookUpEntry(const std::string& path) override;
    // As on Windows, a drive itself ("C:", "C:\\") is no entry that a find sees.
    bool entryExists(const std::string& path) override {
        const bool drive = sep_ == '\\' && (path.size() == 2 || path.size() == 3) &&
                           path[1] == ':' && (path.size() == 2 || path[2] == '\\');
        return !drive && exists(path);
    }
    std::string findFirstFile(const std::string& pattern) override;
    void setCurrentDrive(char drive) override;
    void setCurrentFolder(const std::string& path) override;
    std::string currentFolder() override { return cwd_; }
    std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) override;
    std::vector<std::string> readTextLines(const std::string& path) override;
    EntryKind entryKind(const std::string& path) override;
    void copyToNewFile(const std::string& from, const std::string& to) override;
    std::unique_ptr<RunLock> tryLock(const std::string& path) override;
    // Held: a lock in heldLocks (this process's or, added by a test, another's).
    bool lockHeld(const std::string& path) override;
    // Records the wait and runs onPause instead of waiting.
    void pause(unsigned milliseconds) override;
    std::string stateFolder(bool create) override;
    FileIdentity fileIdentity(const std::string& path) override;
    // The volume every identity names; a test changes it as a reboot may renumber a disk.
    std::uint64_t volumeNumber = 1;
    void writeFileDurably(const std::string& path, const std::string& text) override;
    void writeFileSoon(const std::string& path, const std::string& text) override;
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override;
    std::string cacheFolder() override;
    std::string createPrivateFolder() override;
    void removeFolder(const std::string& path) override;
    ProcessId startProcess(const std::string& commandLine, const std::string& program) override;
    using Platform::startProcess;
    void startProgramFile(const std::string& path) override;
    void waitForProcess(ProcessId id) override;
    ProcessEnd waitForProcessEnd(ProcessId id) override;
    std::vector<ProcessId> processesInFolder(const std::string& folder) override;
    // When each process started: those this program starts get 1000, 1001, ...; a test sets
    // the others' (none set: 0, not known).
    std::map<ProcessId, std::uint64_t> processStarts;
    std::uint64_t processStartTime(ProcessId id) override {
        const auto it = processStarts.find(id);
        return it == processStarts.end() ? 0 : it->second;
    }
    void waitForOtherProcess(ProcessId id) override;
    // What runningProcesses answers (a test changes it as processes come and go), and our id.
    std::vector<RunningProcess> running;
    ProcessId ownId = 1;
    std::vector<RunningProcess> runningProcesses() override { return running; }
    ProcessId ownProcessId() override { return ownId; }
    // When true, watchReads tells whether a file was opened since (openBinary, as a game reading
    // it would), as the Linux layer does; otherwise it cannot tell, as on Windows.
    bool tellsReads = false;
    std::unique_ptr<ReadWatch> watchReads(const std::string& path) override;
    // Links by path (any case) and the file each leads to; every other path leads to itself when
    // it exists.
    std::map<std::string, std::string> links;
    std::string linkTarget(const std::string& path) override {
        for (const auto& [from, to] : links)
            if (key(from) == key(path)) return to;
        return entryExists(path) ? path : std::string();
    }
    // Registry values by "key|name".
    std::map<std::string, std::string> registry;
    std::string registryValue(const std::string& key, const std::string& name) override {
        const auto it = registry.find(key + "|" + name);
        return it == registry.end() ? std::string() : it->second;
    }
    std::string environmentValue(const std::string& name) override {
        const auto it = environment.find(name);
        return it == environment.end() ? std::string() : it->second;
    }
    bool folderWritable(const std::string& path) override;
    void openWebAddress(const std::string& address) override { opened.push_back(address); }
    // The library's operations: files below a folder (their times from setModified, else 0), a
    // cache folder made when missing, program starts recorded in `started` as a Windows command
    // line would read, folders shown recorded in `shownInFolder`.
    std::vector<FolderEntry> listFilesBelow(const std::string& folder,
                                            const std::function<bool()>& stopped) override;
    using Platform::listFilesBelow;
    void startProgramWith(const std::string& path,
                          const std::vector<std::string>& arguments) override;
    void showInFolder(const std::string& path) override { shownInFolder.push_back(path); }
    void setModified(const std::string& path, std::int64_t seconds) {
        modifiedTimes_[key(path)] = seconds;
    }
    std::vector<std::string> shownInFolder;
    Answer messageBox(const std::string& text, MessageKind kind) override;

    // Open binary files (a staged copy must be closed before it is deleted or copied).
    int openFiles = 0;

    // Locks by path (lower-cased), held by this process or, when a test adds one, by another.
    std::set<std::string> heldLocks;
    // When set, a failed copy (failOn "copyFile") leaves this much of its destination behind, as
    // a layer that does not tidy up would.
    std::optional<std::size_t> partialCopyBytes;
    // Durable writes so far (the run journal), by path.
    std::vector<std::string> durableWrites;
    // Waits (pause) so far, in milliseconds, and what happens during one.
    std::vector<unsigned> pauses;
    std::function<void()> onPause;
    // When true, writeFileSoon keeps its text only until powerCut(): the disk then shows the
    // last durable text (or nothing) at each path written soon since.
    bool soonWritesLost = false;
    void powerCut();

    struct Node {
        std::string name;  // as spelled
        bool folder = false;
        bool hidden = false;
        std::vector<std::uint8_t> data;
        bool link = false;
        // What the system gives a new file: a node made anew gets another, a renamed or
        // rewritten one keeps it.
        std::uint64_t id = ++lastId;
        static inline std::uint64_t lastId = 0;
    };

private:
    std::string key(const std::string& path) const;  // absolute, lower-cased, no trailing sep
    std::string absolute(const std::string& path) const;
    std::string parentKey(const std::string& k) const;
    Node* node(const std::string& path);
    const Node* node(const std::string& path) const;
    void maybeFail(const std::string& op, const std::string& path);

    struct Failure {
        std::string op, part;
        long number;
    };
    char sep_;
    std::map<std::string, Node> nodes_;  // by key
    std::vector<Failure> failures_;
    std::map<std::string, std::optional<Node>> unflushed_;  // by key: the node before soon writes
    std::string cwd_;
    ProcessId nextPid_ = 100;
    std::map<std::string, std::int64_t> modifiedTimes_;  // by key
    std::map<std::string, int> opens_;                   // by key

    friend class FakeBinaryFile;

public:
    struct DiskImage {
        std::map<std::string, Node> nodes;
    };
};

}  // namespace tavorin::test
