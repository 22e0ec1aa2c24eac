// The demo library's operations on Windows, through the wide (UTF-16) calls: the folder walk, the
// cache folder, starting a program with arguments, showing a file in Explorer. Paths are UTF-8.
#include "platform/win32/win32_platform.h"
#include "platform/win32/wide.h"

#include <windows.h>
#include <shellapi.h>

namespace tavorin {
namespace {

// UTF-8 on our side, UTF-16 for Windows.
std::wstring wide(const std::string& text) { return win32::Wide(text); }
std::string narrow(std::wstring_view text) { return win32::Utf8(text); }

// FILETIME counts 100-nanosecond ticks from the Windows epoch; dividing by 10,000,000 gives
// seconds, and subtracting 11644473600 moves them to the Unix epoch, so 116444736000000000 ticks
// becomes 0.
std::int64_t unixSeconds(const FILETIME& t) {
    const std::uint64_t ticks = static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

// Only files are added, each named by spelled plus its UTF-8 name, so results keep the caller's
// spelling of the base; stopped is asked once per folder, before it is listed.
void walk(const std::wstring& folder, const std::string& spelled, std::vector<FolderEntry>& out,
          int depth, const std::function<bool()>& stopped) {
    if (stopped && stopped()) return;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = d.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::string child = spelled + '\\' + narrow(name);
        // Tested before the folder bit, so a junction or symbolic link to a folder is skipped, not
        // walked.
        if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // links: not followed
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Folders more than 64 levels below the start are left out without notice.
            if (depth < 64) walk(folder + L"\\" + name, child, out, depth + 1, stopped);
        } else {
            out.push_back({child,
                           static_cast<std::uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow,
                           unixSeconds(d.ftLastWriteTime)});
        }
    } while (FindNextFileW(h, &d));
    FindClose(h);
}

// An argument starting with '-' is passed bare and any other is wrapped in double quotes: "-game"
// stays, C:\my maps becomes "C:\my maps".
std::wstring quoted(const std::string& argument) {
    if (!argument.empty() && argument[0] == '-') return wide(argument);
    return L"\"" + wide(argument) + L"\"";
}

}  // namespace

std::vector<FolderEntry> Win32Platform::listFilesBelow(const std::string& folder,
                                                       const std::function<bool()>& stopped) {
    std::string base = folder;
    while (base.size() > 3 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    const DWORD attributes = GetFileAttributesW(wide(base).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // As listing "folder\\*" says it: the folder is a path not found.
        const long error = static_cast<long>(GetLastError());
        throw PlatformError(error == ERROR_FILE_NOT_FOUND ? err::PathNotFound : error);
    }
    // A plain file given as the folder is reported as a missing path too.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw PlatformError(err::PathNotFound);
    std::vector<FolderEntry> out;
    // walk adds its own backslash, so "C:\" becomes "C:" and is listed as "C:\*".
    if (!base.empty() && base.back() == '\\') base.pop_back();  // a drive's root: "C:"
    walk(wide(base), base, out, 0, stopped);
    return out;
}

void Win32Platform::startProgramWith(const std::string& path,
                                     const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + wide(path) + L"\"";
    for (const auto& a : arguments) line += L" " + quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    // Naming the path as the application keeps Windows from splitting it at a blank or searching
    // for it elsewhere.
    if (!CreateProcessW(wide(path).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &pi))
        throw PlatformError(static_cast<long>(GetLastError()));
    // Both handles are released at once: nothing waits on the started program.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

void Win32Platform::showInFolder(const std::string& path) {
    // /select, opens the file's folder with the file highlighted; ShellExecuteW's result is not
    // checked, so a failure goes unreported.
    const std::wstring parameters = L"/select,\"" + wide(path) + L"\"";
    ShellExecuteW(nullptr, L"open", L"explorer.exe", parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

}  // namespace tavorin
