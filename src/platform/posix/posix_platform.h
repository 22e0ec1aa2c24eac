// The platform on Linux: our own calls giving the results Windows gives (private profiles,
// existing path components found in any letter case, dot files hidden, the game's command line
// split at blanks).
#pragma once

#include "platform/platform.h"

namespace tavorin {

// Apart from the constructor, makeSettingsFolder and commandLine_, each function here overrides a
// Platform call; the inline ones below give fixed answers and make no system call.
class PosixPlatform : public Platform {
public:
    PosixPlatform(int argc, char** argv);

    // False for a program that only looks (tavorin-info): the settings folder is looked up, never
    // made.
    bool makeSettingsFolder = true;

    // Always '/', the separator POSIX paths use, so code that joins path parts through this call
    // builds Linux paths.
    char separator() const override { return '/'; }
    // Returns a copy of commandLine_, so a caller that edits the result leaves the stored line
    // unchanged.
    std::string commandLine() override { return commandLine_; }
    std::string programFolder() override;
    std::string settingsFolder() override;
    std::string accountHome() override;
    // A fixed name, not taken from argv, so it stays the same however the program was started.
    std::string programFileName() const override { return "tavorin"; }
    // Marked [[noreturn]]: callers may rely on control never coming back, so the definition must
    // end the process rather than return.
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
    // POSIX paths have no drive letters, so the drive argument is ignored and the call does
    // nothing.
    void setCurrentDrive(char) override {}
    void setCurrentFolder(const std::string& path) override;
    std::string currentFolder() override;
    // The caller owns the returned file through the unique_ptr, and the file object is destroyed
    // with that pointer.
    std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) override;
    std::vector<std::string> readTextLines(const std::string& path) override;
    EntryKind entryKind(const std::string& path) override;
    void copyToNewFile(const std::string& from, const std::string& to) override;
    // The returned lock belongs to the caller; how long it lives is decided by how long the caller
    // keeps the pointer.
    std::unique_ptr<RunLock> tryLock(const std::string& path) override;
    bool lockHeld(const std::string& path) override;
    std::string stateFolder(bool create) override;
    FileIdentity fileIdentity(const std::string& path) override;
    void writeFileDurably(const std::string& path, const std::string& text) override;
    void writeFileSoon(const std::string& path, const std::string& text) override;
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override;
    std::string cacheFolder() override;
    std::string createPrivateFolder() override;
    void removeFolder(const std::string& path) override;
    // The using declaration below keeps Platform's other startProcess overloads callable on a
    // PosixPlatform; without it this override would hide them.
    ProcessId startProcess(const std::string& commandLine, const std::string& program) override;
    using Platform::startProcess;
    void startProgramFile(const std::string& path) override;
    void waitForProcess(ProcessId id) override;
    ProcessEnd waitForProcessEnd(ProcessId id) override;
    std::vector<ProcessId> processesInFolder(const std::string& folder) override;
    std::uint64_t processStartTime(ProcessId id) override;
    void waitForOtherProcess(ProcessId id) override;
    std::vector<RunningProcess> runningProcesses() override;
    ProcessId ownProcessId() override;
    std::unique_ptr<ReadWatch> watchReads(const std::string& path) override;
    std::string environmentValue(const std::string& name) override;
    std::string linkTarget(const std::string& path) override;
    bool folderWritable(const std::string& path) override;
    void openWebAddress(const std::string& address) override;
    // The demo library's operations (posix_library.cpp).
    std::vector<FolderEntry> listFilesBelow(const std::string& folder,
                                            const std::function<bool()>& stopped) override;
    using Platform::listFilesBelow;
    void startProgramWith(const std::string& path,
                          const std::vector<std::string>& arguments) override;
    void showInFolder(const std::string& path) override;
    // Without a toolkit there is no window: the text goes to standard error, after "Tavorin: ".
    Answer messageBox(const std::string& text, MessageKind kind) override;

private:
    // The text commandLine() hands out, copied on each call.
    std::string commandLine_;
};

}  // namespace tavorin
