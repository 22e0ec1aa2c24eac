// The platform on Windows: the real Win32 calls.
#pragma once

#include "platform/platform.h"

#include <map>

struct _GUID;

namespace tavorin {

class Win32Platform : public Platform {
public:
    char separator() const override { return '\\'; }
    std::string commandLine() override;
    std::string programFolder() override;
    std::string programFileName() const override { return "tavorin.exe"; }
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
    std::string currentFolder() override;
    std::unique_ptr<BinaryFile> openBinary(const std::string& path, OpenMode mode) override;
    std::vector<std::string> readTextLines(const std::string& path) override;
    EntryKind entryKind(const std::string& path) override;
    void copyToNewFile(const std::string& from, const std::string& to) override;
    std::unique_ptr<RunLock> tryLock(const std::string& path) override;
    bool lockHeld(const std::string& path) override;
    std::string stateFolder(bool create) override;
    FileIdentity fileIdentity(const std::string& path) override;
    void writeFileDurably(const std::string& path, const std::string& text) override;
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) override;
    std::string cacheFolder() override;
    std::string createPrivateFolder() override;
    void removeFolder(const std::string& path) override;
    ProcessId startProcess(const std::string& commandLine, const std::string& program) override;
    using Platform::startProcess;
    void startProgramFile(const std::string& path) override;
    void waitForProcess(ProcessId id) override;
    // These eight: win32_processes.cpp.
    ProcessEnd waitForProcessEnd(ProcessId id) override;
    std::vector<ProcessId> processesInFolder(const std::string& folder) override;
    std::uint64_t processStartTime(ProcessId id) override;
    void waitForOtherProcess(ProcessId id) override;
    std::vector<RunningProcess> runningProcesses() override;
    ProcessId ownProcessId() override;
    std::string environmentValue(const std::string& name) override;
    bool folderWritable(const std::string& path) override;
    bool folderLooksWritable(const std::string& path) override;
    std::string userFolder(UserFolder which) override;
    std::string registryValue(const std::string& key, const std::string& name) override;
    void openWebAddress(const std::string& address) override;
    // The demo library's operations (win32_library.cpp).
    std::vector<FolderEntry> listFilesBelow(const std::string& folder,
                                            const std::function<bool()>& stopped) override;
    using Platform::listFilesBelow;
    void startProgramWith(const std::string& path,
                          const std::vector<std::string>& arguments) override;
    void showInFolder(const std::string& path) override;
    Answer messageBox(const std::string& text, MessageKind kind) override;

    // The window that owns message boxes (the start window, or the options window later).
    void setOwner(void* hwnd) { owner_ = hwnd; }

private:
    void* owner_ = nullptr;
    std::map<ProcessId, void*> started_;
};

// The last Win32 error in the shared scheme.
[[noreturn]] void throwLastError();

// The absolute form of a path, relative to the current folder; the path itself where Windows
// cannot tell.
std::wstring FullPath(const std::wstring& path);

// The path of one of the shell's known folders (a FOLDERID_ value, KF_FLAG_ flags), without a
// trailing separator; empty when the shell gives none.
std::string KnownFolderPath(const _GUID& id, unsigned long flags);

}  // namespace tavorin
