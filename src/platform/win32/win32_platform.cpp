// Windows platform layer.
#include "platform/win32/win32_platform.h"

#include "core/version.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tavorin {
namespace {

long fromWin32(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND: return err::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_DIRECTORY: return err::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return err::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return err::FileInUse;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return err::FileExists;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return err::InvalidArgument;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return err::DiskFull;
    case ERROR_BAD_EXE_FORMAT: return err::InvalidArgument;
    default: return err::Unexpected;
    }
}

struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

struct FindHandle {
    HANDLE h;
    explicit FindHandle(HANDLE handle) : h(handle) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
};

bool ordinaryFile(const WIN32_FIND_DATAA& d) {
    return !(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE));
}

class Win32File : public BinaryFile {
public:
    explicit Win32File(HANDLE h) : handle_(h) {}
    std::uint64_t length() override {
        LARGE_INTEGER size;
        if (!GetFileSizeEx(handle_.h, &size)) throwLastError();
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    std::vector<std::uint8_t> read(std::uint64_t pos, std::size_t n) override {
        std::vector<std::uint8_t> out(n);
        out.resize(readInto(pos, out.data(), n));
        return out;
    }
    std::size_t readInto(std::uint64_t pos, std::uint8_t* buffer, std::size_t n) override {
        if (pos < 1) return 0;
        std::size_t got = 0;
        while (got < n) {
            OVERLAPPED at{};
            const std::uint64_t offset = pos - 1 + got;
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
            DWORD r = 0;
            if (!ReadFile(handle_.h, buffer + got, chunk, &r, &at)) {
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                throwLastError();
            }
            if (r == 0) break;
            got += r;
        }
        return got;
    }
    void write(std::uint64_t pos, const std::uint8_t* data, std::size_t n) override {
        if (pos < 1) throw PlatformError(err::InvalidArgument);
        std::size_t done = 0;
        while (done < n) {
            OVERLAPPED at{};
            const std::uint64_t offset = pos - 1 + done;
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD w = 0;
            if (!WriteFile(handle_.h, data + done, chunk, &w, &at)) throwLastError();
            done += w;
        }
    }

private:
    Handle handle_;
};

}  // namespace

void throwLastError() { throw PlatformError(fromWin32(GetLastError())); }

std::string Win32Platform::commandLine() {
    // The raw text after the program's own name and the blanks after it.
    const char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

std::string Win32Platform::programFolder() {
    char buf[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string exe(buf, n);
    auto cut = exe.rfind('\\');
    return cut == std::string::npos ? std::string(".") : exe.substr(0, cut);
}

void Win32Platform::endProgram() {
    runBeforeEnd();
    ExitProcess(0);
}

std::string Win32Platform::readProfileString(const std::string& section, const std::string& key,
                                             const std::string& def, const std::string& path) {
    std::string buf(255, ' ');
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buf.data(), 255,
                                       path.c_str());
    return buf.substr(0, n);
}

bool Win32Platform::writeProfileString(const std::string& section, const std::string& key,
                                       const std::string& value, const std::string& path) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != 0;
}

void Win32Platform::copyFile(const std::string& from, const std::string& to) {
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) throwLastError();
}

void Win32Platform::deleteFile(const std::string& path) {
    if (!DeleteFileA(path.c_str())) throwLastError();
}

void Win32Platform::renameFile(const std::string& from, const std::string& to) {
    if (!MoveFileA(from.c_str(), to.c_str())) throwLastError();
}

void Win32Platform::createFolder(const std::string& path) {
    if (!CreateDirectoryA(path.c_str(), nullptr)) throwLastError();
}

std::string Win32Platform::lookUpEntry(const std::string& path) {
    WIN32_FIND_DATAA d;
    FindHandle f(FindFirstFileA(path.c_str(), &d));
    if (f.h == INVALID_HANDLE_VALUE) return {};
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return {};
    return d.cFileName;
}

bool Win32Platform::entryExists(const std::string& path) {
    // A find, not an open: it sees entries in use, and a link as itself.
    WIN32_FIND_DATAA d;
    FindHandle f(FindFirstFileA(path.c_str(), &d));
    return f.h != INVALID_HANDLE_VALUE;
}

std::string Win32Platform::findFirstFile(const std::string& pattern) {
    // FindFirstFileA("") fails; an empty text means any file of the current folder.
    WIN32_FIND_DATAA d;
    FindHandle f(FindFirstFileA(pattern.empty() ? "*" : pattern.c_str(), &d));
    if (f.h == INVALID_HANDLE_VALUE) return {};
    do {
        if (ordinaryFile(d)) return d.cFileName;
    } while (FindNextFileA(f.h, &d));
    return {};
}

void Win32Platform::setCurrentDrive(char drive) {
    // The current folder of that drive becomes the current folder, as ChDrive does.
    char env[4] = {'=', drive, ':', 0};
    char buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableA(env, buf, sizeof buf);
    std::string target = (n > 0 && n < sizeof buf) ? std::string(buf, n) : std::string{drive, ':', '\\'};
    if (!SetCurrentDirectoryA(target.c_str())) {
        if (!SetCurrentDirectoryA((std::string{drive, ':', '\\'}).c_str())) throwLastError();
    }
}

void Win32Platform::setCurrentFolder(const std::string& path) {
    if (!SetCurrentDirectoryA(path.c_str())) throwLastError();
}

std::string Win32Platform::currentFolder() {
    char buf[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    return std::string(buf, n);
}

std::unique_ptr<BinaryFile> Win32Platform::openBinary(const std::string& path, OpenMode mode) {
    DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == OpenMode::CreateNew ? CREATE_NEW : OPEN_EXISTING;
    HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throwLastError();
    // Only files on disk are read: a device or pipe ("CON", "\\.\pipe\x") could wait forever.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw PlatformError(err::AccessDenied);
    }
    return std::make_unique<Win32File>(h);
}

EntryKind Win32Platform::entryKind(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? EntryKind::None
                                                                        : EntryKind::Other;
    }
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return EntryKind::Other;
    return EntryKind::File;
}

void Win32Platform::copyToNewFile(const std::string& from, const std::string& to) {
    // Refuse a folder, device or pipe as the source before anything is created.
    openBinary(from, OpenMode::Read);
    if (entryKind(to) != EntryKind::None) throw PlatformError(err::FileExists);
    if (!CopyFileA(from.c_str(), to.c_str(), TRUE)) {
        const DWORD e = GetLastError();
        // Never leave half a file; an entry that was there already is not ours to remove.
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) DeleteFileA(to.c_str());
        throw PlatformError(fromWin32(e));
    }
    // The copy takes the source's attributes: a read-only demo would make ours undeletable.
    SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// tryLock, lockHeld, stateFolder and fileIdentity: win32_run_state.cpp.

void Win32Platform::writeFileDurably(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        Handle h(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.h == INVALID_HANDLE_VALUE) throwLastError();
        DWORD written = 0;
        if (!WriteFile(h.h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !FlushFileBuffers(h.h)) {
            const DWORD e = GetLastError();
            CloseHandle(h.h);
            h.h = INVALID_HANDLE_VALUE;
            DeleteFileA(temp.c_str());
            throw PlatformError(fromWin32(e));
        }
    }
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        DeleteFileA(temp.c_str());
        throw PlatformError(fromWin32(e));
    }
}

std::vector<std::string> Win32Platform::listFiles(const std::string& folder,
                                                  const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA d;
    FindHandle f(FindFirstFileA((folder + "\\" + pattern).c_str(), &d));
    if (f.h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                    FILE_ATTRIBUTE_DEVICE)))
            names.push_back(d.cFileName);
    } while (FindNextFileA(f.h, &d));
    return names;
}

namespace cache_paths {

std::wstring wideOf(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) throw PlatformError(err::InvalidArgument);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string utf8Of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                      0, nullptr, nullptr);
    if (n <= 0) throw PlatformError(err::InvalidArgument);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

// One level, made when missing.
void makeFolder(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throwLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw PlatformError(err::PathNotFound);
}

}  // namespace cache_paths

std::string Win32Platform::cacheFolder() {
    // The known-folder API, not %LOCALAPPDATA%: the variable can be missing or stale. The user's
    // local application data is private to the user already, and never roams.
    PWSTR local = nullptr;
    const HRESULT got = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
    std::wstring folder = SUCCEEDED(got) && local ? local : L"";
    CoTaskMemFree(local);
    if (folder.empty()) throw PlatformError(err::PathNotFound);
    if (folder.back() == L'\\') folder.pop_back();
    folder += L"\\Tavorin";
    cache_paths::makeFolder(folder);
    folder += L"\\cache";
    cache_paths::makeFolder(folder);
    return cache_paths::utf8Of(folder);
}

std::string Win32Platform::createPrivateFolder() {
    const std::string folder = cacheFolder();
    // Inside the user's own folder, private to the user already; the name only has to be new.
    for (DWORD attempt = 0;; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "\\run-%08lx%04lx",
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>((GetTickCount() + attempt * 7919u) & 0xFFFFu));
        const std::string path = folder + name;
        if (CreateDirectoryW(cache_paths::wideOf(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) throwLastError();
    }
}

void Win32Platform::removeFolder(const std::string& path) {
    if (!RemoveDirectoryA(path.c_str())) throwLastError();
}

std::vector<std::string> Win32Platform::readTextLines(const std::string& path) {
    auto file = openBinary(path, OpenMode::Read);
    auto bytes = file->read(1, static_cast<std::size_t>(file->length()));
    std::vector<std::string> lines;
    std::string line;
    for (auto b : bytes) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

namespace {

// Starts a process shown normally with the focus; the caller owns both handles.
PROCESS_INFORMATION createProcess(const char* program, std::string commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        throwLastError();
    return pi;
}

}  // namespace

ProcessId Win32Platform::startProcess(const std::string& commandLine) {
    const PROCESS_INFORMATION pi = createProcess(nullptr, commandLine);
    CloseHandle(pi.hThread);
    // Held until the wait, so the id cannot name another process in between.
    started_[pi.dwProcessId] = pi.hProcess;
    return pi.dwProcessId;
}

void Win32Platform::startProgramFile(const std::string& path) {
    const PROCESS_INFORMATION pi = createProcess(path.c_str(), "\"" + path + "\"");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void Win32Platform::waitForProcess(ProcessId id) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, id);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    auto it = started_.find(id);
    if (it != started_.end()) {
        CloseHandle(static_cast<HANDLE>(it->second));
        started_.erase(it);
    }
}

void Win32Platform::openWebAddress(const std::string& address) {
    ShellExecuteA(static_cast<HWND>(owner_), "open", address.c_str(), "", "", SW_SHOWNORMAL);
}

Answer Win32Platform::messageBox(const std::string& text, MessageKind kind) {
    UINT style = kind == MessageKind::Ok ? MB_OK : (MB_YESNO | MB_ICONQUESTION);
    int r = MessageBoxA(static_cast<HWND>(owner_), text.c_str(), kTitle, style);
    if (kind == MessageKind::Ok) return Answer::Ok;
    return r == IDYES ? Answer::Yes : Answer::No;
}

}  // namespace tavorin
