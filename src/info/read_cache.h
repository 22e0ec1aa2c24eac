// The real platform as tavorin-info reads it: nothing is written while it runs, so each look-up
// (a name, a kind, a setting, a folder's files, a text file) is asked of the disk once for all the
// demos of a run, and a folder of demos costs little more than reading the demos. A caller that
// changes the disk itself (the library unpacking an archive's demo) says so with forget().
// Small files are read once too: the launch reads a demo several times (its type, its facts, the
// staged copy) and our own scripts once per demo, so the bytes of the files read last stay in
// memory: the demo being looked at and our scripts, a few megabytes at most. A larger demo
// streams: its facts then read it through a buffer that stays in the processor's cache, and the
// other readers need only its first blocks.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tavorin::info {

// Thrown by a read once the look was stopped. Not a std::exception, so that no trap of the
// launch takes it for the file's failure.
struct ReadStopped {};

class ReadCache : public Platform {
public:
    explicit ReadCache(Platform& real) : real_(real) {}

    // Everything learnt so far is asked again.
    void forget();
    // A file that is not on the disk (a demo inside an archive, read as it is inflated) stands at
    // path until another is served: its look-ups find an ordinary file, and each opening gets a
    // fresh reader of it from `open`. An empty path serves nothing.
    using Opener = std::function<std::unique_ptr<BinaryFile>()>;
    void serve(const std::string& path, Opener open);
    // Asked as a file is opened and before each block read of a file streamed: once it says yes,
    // they throw ReadStopped (a cancelled scan does not wait for a long demo's end).
    void stopWhen(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

    char separator() const override { return real_.separator(); }
    std::string commandLine() override { return real_.commandLine(); }
    std::string programFolder() override;
    std::string settingsFolder() override;
    std::string programFileName() const override { return real_.programFileName(); }
    [[noreturn]] void endProgram() override;
    std::string readProfileString(const std::string& section, const std::string& key,
                                  const std::string& def, const std::string& path) override;
    bool writeProfileString(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& path) override {
        forget();
        return real_.writeProfileString(section, key, value, path);
    }
    void copyFile(const std::string& from, const std::string& to) override {
        forget();
        real_.copyFile(from, to);
    }
    void copyFileThrough(const std::string& from, const std::string& to,
                         const CopyBody& body) override {
        forget();
        real_.copyFileThrough(from, to, body);
    }
    void deleteFile(const std::string& path) override {
        forget();
        real_.deleteFile(path);
    }
    void renameFile(const std::string& from, const std::string& to) override {
        forget();
        real_.renameFile(from, to);
    }
    void createFolder(const std::string& path) override {
        forget();
        real_.createFolder(path);
    }
    std::string lookUpEntry(const std::string& path) override;
    bool entryExists(const std::string& path) override;
    std::string findFirstFile(const std::string& pattern) override;
    void setCurrentDrive(char drive) override {
        forget();
        real_.setCurrentDrive(drive);
    }
    void setCurrentFolder(const std::string& path) override {
        forget();
        real_.setCurrentFolder(path);
    }
    std::string currentFolder() override;
    // A file that could not be opened for reading fails again at once, with the same error.
    std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) override;
    std::vector<std::string> readTextLines(const std::string& path) override;
    EntryKind entryKind(const std::string& path) override;
    void copyToNewFile(const std::string& from, const std::string& to) override {
        forget();
        real_.copyToNewFile(from, to);
    }
    std::unique_ptr<RunLock> tryLock(const std::string& path) override {
        return real_.tryLock(path);
    }
    // A real run may start or end meanwhile: always asked.
    bool lockHeld(const std::string& path) override { return real_.lockHeld(path); }
    void pause(unsigned milliseconds) override { real_.pause(milliseconds); }
    std::string stateFolder(bool create) override;
    FileIdentity fileIdentity(const std::string& path) override;
    void writeFileDurably(const std::string& path, const std::string& text) override {
        forget();
        real_.writeFileDurably(path, text);
    }
    void writeFileSoon(const std::string& path, const std::string& text) override {
        forget();
        real_.writeFileSoon(path, text);
    }
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override;
    std::string cacheFolder() override { return real_.cacheFolder(); }
    std::string createPrivateFolder() override {
        forget();
        return real_.createPrivateFolder();
    }
    void removeFolder(const std::string& path) override {
        forget();
        real_.removeFolder(path);
    }
    ProcessId startProcess(const std::string& commandLine, const std::string& program) override {
        return real_.startProcess(commandLine, program);
    }
    void startProgramFile(const std::string& path) override { real_.startProgramFile(path); }
    void waitForProcess(ProcessId id) override { real_.waitForProcess(id); }
    ProcessEnd waitForProcessEnd(ProcessId id) override { return real_.waitForProcessEnd(id); }
    std::vector<ProcessId> processesInFolder(const std::string& folder) override {
        return real_.processesInFolder(folder);
    }
    void waitForOtherProcess(ProcessId id) override { real_.waitForOtherProcess(id); }
    std::uint64_t processStartTime(ProcessId id) override { return real_.processStartTime(id); }
    std::vector<RunningProcess> runningProcesses() override { return real_.runningProcesses(); }
    ProcessId ownProcessId() override { return real_.ownProcessId(); }
    std::unique_ptr<ReadWatch> watchReads(const std::string& path) override {
        return real_.watchReads(path);
    }
    std::string environmentValue(const std::string& name) override {
        return real_.environmentValue(name);
    }
    std::string userFolder(UserFolder which) override { return real_.userFolder(which); }
    std::string linkTarget(const std::string& path) override { return real_.linkTarget(path); }
    bool folderWritable(const std::string& path) override;
    bool folderLooksWritable(const std::string& path) override;
    void openWebAddress(const std::string& address) override { real_.openWebAddress(address); }
    std::vector<FolderEntry> listFilesBelow(const std::string& folder,
                                            const std::function<bool()>& stopped) override {
        return real_.listFilesBelow(folder, stopped);
    }
    using Platform::listFilesBelow;
    void startProgramWith(const std::string& path,
                          const std::vector<std::string>& arguments) override {
        real_.startProgramWith(path, arguments);
    }
    void showInFolder(const std::string& path) override { real_.showInFolder(path); }
    Answer messageBox(const std::string& text, MessageKind kind) override {
        return real_.messageBox(text, kind);
    }

    // Files up to this size are kept, the most recently read first, up to kKeptBytes in all: no
    // more than a demo and our scripts, so that the next demo is read into a buffer given up
    // (fresh pages cost a fault and a cleared page each, more than the read itself).
    static constexpr std::uint64_t kKeptFile = 1u << 20;
    static constexpr std::uint64_t kKeptBytes = 2u << 20;

private:
    struct Bytes {
        std::shared_ptr<ScratchBytes> bytes;  // read whole, never cleared first
        std::size_t size = 0;                 // of the file (the buffer may be larger)
        explicit operator bool() const { return bytes != nullptr; }
    };
    Bytes kept(const std::string& path);
    void keep(const std::string& path, Bytes bytes);
    // A buffer for n bytes: one given up by the cache when one fits, else a new one.
    std::shared_ptr<ScratchBytes> buffer(std::size_t n);

    bool served(const std::string& path) const { return !servedPath_.empty() && path == servedPath_; }

    Platform& real_;
    std::function<bool()> stopped_;
    std::string servedPath_;
    Opener serve_;
    std::list<std::pair<std::string, Bytes>> kept_;  // the most recent first
    std::uint64_t keptBytes_ = 0;
    // Buffers of files the cache gave up and nobody reads any more, kKeptFile bytes at most:
    // reading the next file into memory already in use costs no fresh pages (a fault and a
    // cleared page each).
    std::vector<std::shared_ptr<ScratchBytes>> spare_;
    std::size_t spareBytes_ = 0;
    std::optional<std::string> program_, settings_, current_, state_;
    std::map<std::tuple<std::string, std::string, std::string, std::string>, std::string>
        profile_;
    std::unordered_map<std::string, std::string> names_;
    std::unordered_map<std::string, bool> exists_;
    std::unordered_map<std::string, EntryKind> kinds_;
    std::unordered_map<std::string, std::string> firstFiles_;
    std::unordered_map<std::string, PlatformError> unreadable_;
    std::unordered_map<std::string, FileIdentity> identities_;
    std::unordered_map<std::string, bool> writable_;
    // A text file that cannot be read is asked again, so that its error shows each time.
    std::unordered_map<std::string, std::vector<std::string>> lines_;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> lists_;
};

}  // namespace tavorin::info
