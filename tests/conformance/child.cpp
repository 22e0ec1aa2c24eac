// A child process for the process cases: writes its arguments, one a line, and its current
// folder into child-out.txt in its current folder, then exits. Text is written in UTF-8 (on
// Windows taken from the wide command line, so that any characters arrive as they were sent).
// Arguments "print=<text>" (a line to standard output), "error=<text>" (one to standard error),
// "stay=<ms>" (how long to stay) and "status=<n>" (its exit status) change how.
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
#endif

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
    }
    return status;
}
