// Windows platform layer: how a game ended, the processes of an installation and waiting for
// them, and the environment. Wide-character calls throughout, with UTF-8 text on our side.
#include "platform/win32/win32_platform.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace tavorin {
namespace {

// UTF-8 on our side, UTF-16 for Windows.
std::wstring wide(const std::string& text) { return win32::Wide(text); }
std::string narrow(std::wstring_view text) { return win32::Utf8(text); }

std::wstring folded(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

std::uint64_t ticks(const FILETIME& t) {
    return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

}  // namespace

// A process this object did not start (not in started_) is waited for with waitForProcess and
// reported with a default ProcessEnd. For one it did start, the stored handle gives the exit code
// and run time, and is then closed and dropped from started_, so a second call for the same id
// takes the first path.
ProcessEnd Win32Platform::waitForProcessEnd(ProcessId id) {
    ProcessEnd end;
    auto it = started_.find(id);
    if (it == started_.end()) {
        waitForProcess(id);
        return end;
    }
    HANDLE h = static_cast<HANDLE>(it->second);
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(h, &code)) end.status = static_cast<long>(code);
    FILETIME created{}, exited{}, kernel{}, user{};
    // FILETIME counts 100-nanosecond units, so 25,000,000 ticks between creation and exit give 2.5
    // seconds. A zero creation time means no time was read, and seconds keeps its default.
    if (GetProcessTimes(h, &created, &exited, &kernel, &user) && ticks(created) != 0) {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // An exit time not later than the creation time is treated as unset, and the current time
        // closes the span instead.
        const std::uint64_t stop = ticks(exited) > ticks(created) ? ticks(exited) : ticks(now);
        if (stop > ticks(created)) end.seconds = static_cast<double>(stop - ticks(created)) / 1e7;
    }
    CloseHandle(h);
    started_.erase(it);
    return end;
}

// Lists the ids of processes whose program file lies in the given folder or below it, in ascending
// order. The own process and id 0 are left out. A process that cannot be opened for a limited
// query is skipped, so the list can be shorter than what runs there.
std::vector<ProcessId> Win32Platform::processesInFolder(const std::string& folder) {
    std::vector<ProcessId> found;
    std::wstring prefix = folded(FullPath(wide(folder)));
    if (prefix.empty()) return found;
    // The trailing separator keeps a sibling with a longer name out: with prefix "c:\games\tav\",
    // an image in "c:\games\tavorin2\" does not match.
    if (prefix.back() != L'\\') prefix += L'\\';
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    const DWORD self = GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
        HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = MAX_PATH * 4;
        if (QueryFullProcessImageNameW(process, 0, image, &size)) {
            // Both sides are folded the same way, so the prefix test ignores case and slash
            // direction.
            const std::wstring path = folded(std::wstring(image, size));
            if (path.compare(0, prefix.size(), prefix) == 0) found.push_back(entry.th32ProcessID);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    std::sort(found.begin(), found.end());
    return found;
}

// Returns the creation time in FILETIME ticks, or 0 when the process cannot be opened or queried.
// Callers can therefore read 0 as unknown.
std::uint64_t Win32Platform::processStartTime(ProcessId id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    const BOOL ok = GetProcessTimes(process, &created, &exited, &kernel, &user);
    CloseHandle(process);
    if (!ok) return 0;
    return ticks(created);
}

std::vector<RunningProcess> Win32Platform::runningProcesses() {
    std::vector<RunningProcess> all;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return all;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        // Id 0 is skipped. Every other entry is kept, even when its start time cannot be read and
        // comes back as 0.
        if (entry.th32ProcessID == 0) continue;
        // The parent's id as it was when this one started: the start times tell a reused one.
        all.push_back({entry.th32ProcessID, entry.th32ParentProcessID,
                       processStartTime(entry.th32ProcessID), narrow(entry.szExeFile)});
    }
    CloseHandle(snapshot);
    return all;
}

ProcessId Win32Platform::ownProcessId() { return GetCurrentProcessId(); }

void Win32Platform::waitForOtherProcess(ProcessId id) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!h) return;  // gone already, or not ours to wait for
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
}

std::string Win32Platform::environmentValue(const std::string& name) {
    const std::wstring key = wide(name);
    // With no buffer, the call returns the length the value needs, terminator included. A result
    // of 0 means the variable is unset, or set to nothing; both give "".
    const DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), n);
    // On success the second call returns the length without the terminator. A value that grew
    // between the two calls returns a length of at least n, and the result is then empty.
    value.resize(got < n ? got : 0);
    return narrow(value);
}

bool Win32Platform::folderWritable(const std::string& path) {
    // A probe file that goes with its handle: rights, a read-only medium and a full disk all tell.
    // Its name is this thread's (looks run side by side), and one taken by a probe left over
    // from a crash says nothing: the next name is tried.
    std::wstring folder = wide(path);
    // With no separator, "D:\Games" would give a probe named "D:\Gamestavorin-probe-…". An empty
    // path leaves the probe name relative to the current folder.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    const std::wstring name = folder + L"tavorin-probe-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(GetCurrentThreadId());
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The tries are named "…-pid-tid.tmp", then "…-pid-tid-1.tmp" up to "-7". Only an existing
        // file moves on to the next name; any other error answers false at once.
        const std::wstring probe = name + (attempt ? L"-" + std::to_wstring(attempt) : L"") + L".tmp";
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

// Judges writability without creating anything. The path must be an existing folder on a volume
// not marked read-only, and this process's token must be granted FILE_ADD_FILE by the folder's
// security descriptor. Any step that fails answers false.
bool Win32Platform::folderLooksWritable(const std::string& path) {
    const std::wstring folder = wide(path);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // A read-only medium (a CD, a write-protected card) refuses whatever the rights say.
    wchar_t volume[MAX_PATH * 4];
    DWORD flags = 0;
    if (GetVolumePathNameW(folder.c_str(), volume, MAX_PATH * 4) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        (flags & FILE_READ_ONLY_VOLUME))
        return false;
    // The folder's rights for this user: may a file be added?
    HANDLE h = CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD needed = 0;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The first call, with no buffer, only reports the size the descriptor needs.
    GetKernelObjectSecurity(h, what, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    const bool read = needed > 0 && GetKernelObjectSecurity(h, what, descriptor.data(), needed, &needed);
    CloseHandle(h);
    if (!read) return false;
    HANDLE process = nullptr, token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) return false;
    // AccessCheck takes an impersonation token, not the process's primary one, hence the
    // duplicate.
    const bool duplicated = DuplicateToken(process, SecurityImpersonation, &token);
    CloseHandle(process);
    if (!duplicated) return false;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD wanted = FILE_ADD_FILE;
    // FILE_ADD_FILE is a specific right. Mapping leaves it as it is but keeps the request in the
    // form AccessCheck expects.
    MapGenericMask(&wanted, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges, granted = 0;
    BOOL allowed = FALSE;
    const bool checked = AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges,
                                     &privilegesSize, &granted, &allowed);
    CloseHandle(token);
    return checked && allowed;
}

std::string Win32Platform::userFolder(UserFolder which) {
    const KNOWNFOLDERID* id = nullptr;
    switch (which) {
    case UserFolder::Home: id = &FOLDERID_Profile; break;
    case UserFolder::AppData: id = &FOLDERID_RoamingAppData; break;
    case UserFolder::LocalAppData: id = &FOLDERID_LocalAppData; break;
    case UserFolder::Documents: id = &FOLDERID_Documents; break;
    case UserFolder::SavedGames: id = &FOLDERID_SavedGames; break;
    default: return {};
    }
    // The shell's answer follows a folder the user moved (Documents on another drive).
    const std::string folder = KnownFolderPath(*id, KF_FLAG_DONT_VERIFY);
    // When the shell gives no path, the base class's answer is used.
    return folder.empty() ? Platform::userFolder(which) : folder;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 4];
    // GetFullPathNameW returns the length without the terminator on success, the size it needs
    // when the buffer is too small, and 0 on failure. Only a length inside the buffer is taken.
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
    return n > 0 && n < MAX_PATH * 4 ? std::wstring(buffer, n) : path;
}

std::string KnownFolderPath(const GUID& id, unsigned long flags) {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path)) && path) folder = narrow(path);
    // The shell's string is freed on every path, including when the call failed and path is null.
    // The trimming that follows keeps at least three characters, so a root such as "C:\" keeps its
    // separator.
    CoTaskMemFree(path);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

std::string Win32Platform::registryValue(const std::string& key, const std::string& name) {
    HKEY root = nullptr;
    std::string rest;
    // Only keys beginning "HKLM\" or "HKCU\" are understood. "HKLM\SOFTWARE\X" gives the local
    // machine hive and the subkey "SOFTWARE\X"; any other key answers empty.
    for (const auto& [prefix, hive] : {std::pair<const char*, HKEY>{"HKLM\\", HKEY_LOCAL_MACHINE},
                                       std::pair<const char*, HKEY>{"HKCU\\", HKEY_CURRENT_USER}}) {
        const std::size_t n = std::char_traits<char>::length(prefix);
        if (key.compare(0, n, prefix) == 0) {
            root = hive;
            rest = key.substr(n);
        }
    }
    if (!root) return {};
    const std::wstring subKey = wide(rest);
    const std::wstring valueName = wide(name);
    // The 64-bit view first, then the 32-bit one, where 32-bit installers write.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        HKEY h = nullptr;
        if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &h) != ERROR_SUCCESS)
            continue;
        DWORD type = 0, bytes = 0;
        std::wstring value;
        if (RegQueryValueExW(h, valueName.c_str(), nullptr, &type, nullptr, &bytes) ==
                ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > 0 && bytes < (1u << 16)) {
            // One extra character is reserved because a stored string need not end in a
            // terminator. wcsnlen then cuts the text at the first terminator within the data read.
            value.resize(bytes / sizeof(wchar_t) + 1);
            if (RegQueryValueExW(h, valueName.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(value.data()), &bytes) == ERROR_SUCCESS)
                value.resize(wcsnlen(value.c_str(), bytes / sizeof(wchar_t)));
            else
                value.clear();
        }
        RegCloseKey(h);
        // An empty or unreadable value in the 64-bit view falls through to the 32-bit view.
        if (!value.empty()) return narrow(value);
    }
    return {};
}

}  // namespace tavorin
