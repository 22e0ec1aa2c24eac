// A child process for the process cases: writes its arguments, one a line, and its current
// folder into child-out.txt in its current folder, then exits. Text is written in UTF-8 (on
// Windows taken from the wide command line, so that any characters arrive as they were sent).
// Arguments "print=<text>" (a line to standard output), "error=<text>" (one to standard error),
// "stay=<ms>" (how long to stay), "status=<n>" (its exit status) and "orphan=<ms>" (start a copy of
// itself that stays that long, outliving this one, and write its process id into orphan-id.txt)
// change how.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

namespace {
std::string utf8(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}
}  // namespace
#else
#include <spawn.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {
// Starts a copy of this program with one argument; its process id, 0 when it did not start.
unsigned long startCopy(const std::string& argument) {
#ifdef _WIN32
    wchar_t self[4 * MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, 4 * MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " +
                        std::wstring(argument.begin(), argument.end());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return pi.dwProcessId;
#else
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string(), arg = argument;
    char* args[] = {self.data(), arg.data(), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) == 0 ? pid : 0;
#endif
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string cwd;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 1; i < n; ++i) args.push_back(utf8(w[i]));
    wchar_t folder[4 * MAX_PATH] = {};
    GetCurrentDirectoryW(4 * MAX_PATH, folder);
    cwd = utf8(folder);
#else
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    cwd = std::filesystem::current_path().string();
#endif
    {
        std::ofstream out("child-out.txt", std::ios::binary);
        for (const std::string& a : args) out << a << '\n';
        out << "cwd=" << cwd << '\n';
    }
    int status = 0;
    for (const std::string& a : args) {
        if (a.rfind("print=", 0) == 0) std::printf("%s\n", a.substr(6).c_str());
        if (a.rfind("error=", 0) == 0) std::fprintf(stderr, "%s\n", a.substr(6).c_str());
        if (a.rfind("stay=", 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(a.c_str() + 5)));
        if (a.rfind("status=", 0) == 0) status = std::atoi(a.c_str() + 7);
        if (a.rfind("orphan=", 0) == 0)
            std::ofstream("orphan-id.txt") << startCopy("stay=" + a.substr(7)) << '\n';
    }
    return status;
}
