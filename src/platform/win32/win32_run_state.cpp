// Windows platform layer: run state (the per-user state folder, run locks, file identities).
// Wide calls throughout, with UTF-8 text on our side (wide.h).
#include "platform/win32/win32_platform.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace tavorin {
namespace {

// UTF-8 on our side, UTF-16 for Windows.
std::wstring wide(const std::string& text) { return win32::Wide(text); }

std::string localAppData() {
    const std::string folder = KnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT);
    if (folder.empty()) throw PlatformError(err::PathNotFound);
    return folder;
}

class Win32RunLock : public RunLock {
public:
    explicit Win32RunLock(HANDLE h) : handle_(h) {}
    // Closing the only handle releases the lock and, opened delete-on-close, removes its file;
    // the system does the same when the process ends, however it ends.
    ~Win32RunLock() override { CloseHandle(handle_); }

private:
    HANDLE handle_;
};

}  // namespace

std::unique_ptr<RunLock> Win32Platform::tryLock(const std::string& path) {
    const std::wstring name = wide(path);
    // No sharing: every other open fails while the lock is held. The file is the user's own
    // (created in the user's state folder, which only the user and the system can enter).
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_SHARING_VIOLATION) return nullptr;
        // A lock file on its way out (its run let go while another process looked at it).
        if (e == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            return nullptr;
        SetLastError(e);
        throwLastError();
    }
    return std::make_unique<Win32RunLock>(h);
}

bool Win32Platform::lockHeld(const std::string& path) {
    const std::wstring name = wide(path);
    // Read access, so that the look meets the holder's sharing rule; all sharing allowed, so that
    // the look keeps nothing from the holder.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}

std::string Win32Platform::stateFolder(bool create) {
    const std::string folder = localAppData() + "\\Tavorin";
    if (create && !CreateDirectoryW(wide(folder).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
        throwLastError();
    return folder;
}

FileIdentity Win32Platform::fileIdentity(const std::string& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok) {
        SetLastError(e);
        throwLastError();
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                 FILE_ATTRIBUTE_DEVICE))
        throw PlatformError(err::AccessDenied);
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace tavorin
