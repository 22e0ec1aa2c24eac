// Windows platform layer.
#include "platform/win32/win32_platform.h"

#include "core/version.h"
#include "platform/profile.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace tavorin {
namespace {

using win32::Utf8;
using win32::Wide;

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

bool ordinaryFile(const WIN32_FIND_DATAW& d) {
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
    // Bytes someone must see (a signature) are read by a helper and written from its buffers
    // here, side by side.
    std::uint64_t copyFrom(BinaryFile& from, std::uint64_t fromPos, std::uint64_t pos,
                           std::uint64_t n, const Seen& seen) override {
        if (seen && n > kShownBesideFrom && dynamic_cast<Win32File*>(&from))
            return copyShownBeside(from, fromPos, pos, n, seen);
        return BinaryFile::copyFrom(from, fromPos, pos, n, seen);
    }

private:
    Handle handle_;
};

}  // namespace

void throwLastError() { throw PlatformError(fromWin32(GetLastError())); }

std::string Win32Platform::commandLine() {
    // The raw text after the program's own name and the blanks after it.
    const wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return Utf8(p);
}

std::string Win32Platform::programFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n;
    // A longer path than the buffer is cut to fit: grow until it is whole.
    while ((n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()))) == buf.size())
        buf.resize(buf.size() * 2);
    std::string exe = Utf8(std::wstring_view(buf.data(), n));
    auto cut = exe.rfind('\\');
    return cut == std::string::npos ? std::string(".") : exe.substr(0, cut);
}

void Win32Platform::endProgram() {
    runBeforeEnd();
    ExitProcess(0);
}

namespace {

// The whole file's bytes; false when it is missing or cannot be read.
bool readWhole(const std::string& path, std::string& bytes) {
    Handle h(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.h == INVALID_HANDLE_VALUE || GetFileType(h.h) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.h, &size) || size.QuadPart > (1 << 26)) return false;
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    return ReadFile(h.h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
           got == bytes.size();
}

}  // namespace

// Settings files are read and written by the same rules as on Linux, over text in UTF-8, not by
// Windows' private-profile calls: those write a file without a byte-order mark in the ANSI code
// page, which cannot hold a Cyrillic path on a Western system, nor a CJK one on a Cyrillic one.
// A file an older version wrote in the ANSI code page reads as before (win32::TextAsUtf8); a save
// writes the whole file anew in UTF-8, in place of the old one at once.
std::string Win32Platform::readProfileString(const std::string& section, const std::string& key,
                                             const std::string& def, const std::string& path) {
    std::string bytes;
    std::optional<std::string> value;
    if (readWhole(path, bytes)) value = profile::read(win32::TextAsUtf8(bytes), section, key);
    std::string out = value ? *value : def;
    profile::cutToMaxValue(out);
    return out;
}

bool Win32Platform::writeProfileString(const std::string& section, const std::string& key,
                                       const std::string& value, const std::string& path) {
    std::string bytes;
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
        if (!readWhole(path, bytes)) return false;  // unreadable: saving would lose its other lines
    }
    const std::string text = profile::write(win32::TextAsUtf8(bytes), section, key, value);
    try {
        writeFileDurably(path, text);
    } catch (const PlatformError&) {
        return false;
    }
    return true;
}

void Win32Platform::copyFile(const std::string& from, const std::string& to) {
    if (!CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE)) throwLastError();
}

void Win32Platform::deleteFile(const std::string& path) {
    if (!DeleteFileW(Wide(path).c_str())) throwLastError();
}

void Win32Platform::renameFile(const std::string& from, const std::string& to) {
    if (!MoveFileW(Wide(from).c_str(), Wide(to).c_str())) throwLastError();
}

void Win32Platform::createFolder(const std::string& path) {
    if (!CreateDirectoryW(Wide(path).c_str(), nullptr)) throwLastError();
}

namespace {

// A folder as FindFirstFileW finds it: without the trailing separator that installers and users
// write ("C:\\Games\\vkQuake\\"), for which it finds no entry; a drive's root keeps its own.
std::wstring FindablePath(const std::string& path) {
    std::wstring w = Wide(path);
    while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return w;
}

}  // namespace

std::string Win32Platform::lookUpEntry(const std::string& path) {
    WIN32_FIND_DATAW d;
    FindHandle f(FindFirstFileW(FindablePath(path).c_str(), &d));
    if (f.h == INVALID_HANDLE_VALUE) return {};
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return {};
    return Utf8(d.cFileName);
}

bool Win32Platform::entryExists(const std::string& path) {
    // A find, not an open: it sees entries in use, and a link as itself.
    WIN32_FIND_DATAW d;
    FindHandle f(FindFirstFileW(FindablePath(path).c_str(), &d));
    return f.h != INVALID_HANDLE_VALUE;
}

std::string Win32Platform::findFirstFile(const std::string& pattern) {
    // FindFirstFileW(L"") fails; an empty text means any file of the current folder.
    WIN32_FIND_DATAW d;
    FindHandle f(FindFirstFileW(pattern.empty() ? L"*" : Wide(pattern).c_str(), &d));
    if (f.h == INVALID_HANDLE_VALUE) return {};
    do {
        if (ordinaryFile(d)) return Utf8(d.cFileName);
    } while (FindNextFileW(f.h, &d));
    return {};
}

void Win32Platform::setCurrentDrive(char drive) {
    // The current folder of that drive becomes the current folder, as ChDrive does.
    const wchar_t letter = static_cast<wchar_t>(static_cast<unsigned char>(drive));
    const wchar_t env[4] = {L'=', letter, L':', 0};
    wchar_t buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(env, buf, MAX_PATH);
    std::wstring target = (n > 0 && n < MAX_PATH) ? std::wstring(buf, n) : std::wstring{letter, L':', L'\\'};
    if (!SetCurrentDirectoryW(target.c_str())) {
        if (!SetCurrentDirectoryW((std::wstring{letter, L':', L'\\'}).c_str())) throwLastError();
    }
}

void Win32Platform::setCurrentFolder(const std::string& path) {
    if (!SetCurrentDirectoryW(Wide(path).c_str())) throwLastError();
}

std::string Win32Platform::currentFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n >= buf.size()) {
        buf.resize(n);
        n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    }
    return Utf8(std::wstring_view(buf.data(), n < buf.size() ? n : 0));
}

std::unique_ptr<BinaryFile> Win32Platform::openBinary(const std::string& path, OpenMode mode) {
    DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD disposition = mode == OpenMode::CreateNew ? CREATE_NEW : OPEN_EXISTING;
    HANDLE h = CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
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
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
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
    const std::wstring target = Wide(to);
    if (!CopyFileW(Wide(from).c_str(), target.c_str(), TRUE)) {
        const DWORD e = GetLastError();
        // Never leave half a file; an entry that was there already is not ours to remove.
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) DeleteFileW(target.c_str());
        throw PlatformError(fromWin32(e));
    }
    // The copy takes the source's attributes: a read-only demo would make ours undeletable.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// tryLock, lockHeld, stateFolder and fileIdentity: win32_run_state.cpp.

void Win32Platform::writeFileDurably(const std::string& path, const std::string& text) {
    const std::wstring temp = Wide(path + ".new");
    {
        Handle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.h == INVALID_HANDLE_VALUE) throwLastError();
        DWORD written = 0;
        if (!WriteFile(h.h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !FlushFileBuffers(h.h)) {
            const DWORD e = GetLastError();
            CloseHandle(h.h);
            h.h = INVALID_HANDLE_VALUE;
            DeleteFileW(temp.c_str());
            throw PlatformError(fromWin32(e));
        }
    }
    if (!MoveFileExW(temp.c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        DeleteFileW(temp.c_str());
        throw PlatformError(fromWin32(e));
    }
}

std::vector<std::string> Win32Platform::listFiles(const std::string& folder,
                                                  const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW d;
    FindHandle f(FindFirstFileW(Wide(folder + "\\" + pattern).c_str(), &d));
    if (f.h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                    FILE_ATTRIBUTE_DEVICE)))
            names.push_back(Utf8(d.cFileName));
    } while (FindNextFileW(f.h, &d));
    return names;
}

namespace cache_paths {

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
    std::wstring folder = Wide(KnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE));
    if (folder.empty()) throw PlatformError(err::PathNotFound);
    folder += L"\\Tavorin";
    cache_paths::makeFolder(folder);
    folder += L"\\cache";
    cache_paths::makeFolder(folder);
    return Utf8(folder);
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
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 100) throwLastError();
    }
}

void Win32Platform::removeFolder(const std::string& path) {
    if (!RemoveDirectoryW(Wide(path).c_str())) throwLastError();
}

std::vector<std::string> Win32Platform::readTextLines(const std::string& path) {
    auto file = openBinary(path, OpenMode::Read);
    const auto raw = file->read(1, static_cast<std::size_t>(file->length()));
    // Lists the user edits: in UTF-8, or in the ANSI code page of an older editor.
    const std::string bytes = win32::TextAsUtf8(std::string(raw.begin(), raw.end()));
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
PROCESS_INFORMATION createProcess(const std::wstring* program, std::wstring commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program ? program->c_str() : nullptr, commandLine.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, nullptr, &si, &pi))
        throwLastError();
    return pi;
}

}  // namespace

ProcessId Win32Platform::startProcess(const std::string& commandLine, const std::string& program) {
    // Named as the application, the program is the file the player chose: the command line alone
    // would be split at its first blank ("quake spasm.exe" starts a quake.exe beside it) and
    // searched for in Tavorin's own folder first.
    const std::wstring application = program.empty() ? std::wstring() : FullPath(Wide(program));
    const PROCESS_INFORMATION pi =
        createProcess(application.empty() ? nullptr : &application, Wide(commandLine));
    CloseHandle(pi.hThread);
    // Held until the wait, so the id cannot name another process in between.
    started_[pi.dwProcessId] = pi.hProcess;
    return pi.dwProcessId;
}

void Win32Platform::startProgramFile(const std::string& path) {
    const std::wstring program = Wide(path);
    const PROCESS_INFORMATION pi = createProcess(&program, L"\"" + program + L"\"");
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
    ShellExecuteW(static_cast<HWND>(owner_), L"open", Wide(address).c_str(), L"", L"", SW_SHOWNORMAL);
}

Answer Win32Platform::messageBox(const std::string& text, MessageKind kind) {
    UINT style = kind == MessageKind::Ok ? MB_OK : (MB_YESNO | MB_ICONQUESTION);
    int r = MessageBoxW(static_cast<HWND>(owner_), Wide(text).c_str(), Wide(kTitle).c_str(), style);
    if (kind == MessageKind::Ok) return Answer::Ok;
    return r == IDYES ? Answer::Yes : Answer::No;
}

}  // namespace tavorin
