// A stand-in for a game in end-to-end tests: records how it was started and every file it can see
// in its current folder tree, then exits (after an optional delay, or once told to).
//
// Its settings are read from "testgame.cfg" beside its executable, lines of key=value:
//   record=<folder>  where each start records into a new subfolder run1, run2, ...
//   delay=<ms>       how long to stay before exiting
//   until=<file>     stay until this file exists (at most a minute)
//   exit=<code>      exit code
//   print=<text>     a line to write to standard output before exiting
//   relaunch=1       start a detached copy of itself and exit at once, without a record, as a
//                    store launcher does; the copy records, waits as told, records again what it
//                    sees into seen-end/ of the same run folder and exits
//   store=<program>  start that program (a copy of this one standing in for a store's client)
//   storedelay=<ms>  and exit at once, without a record; the client waits storedelay, then starts
//                    a copy of this game as relaunch does, waits for it and exits
// The environment variable TAVORIN_TESTGAME_RECORD names the record folder when the file names
// none. Each run folder holds command-line.txt (Windows: the command line as passed; elsewhere the
// arguments joined with single blanks), argv.txt (one argument a line), folder.txt (the current
// folder), program.txt (the executable's file name) and seen/ (a copy of the files below the
// current folder, by their relative paths), then done.txt last.
// A copy named as an engine with a per-user folder (quake2, quakespasm, ioquake3, ...) sees that
// folder's files too, below $HOME, over those of its current folder, as the real engines do.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// Text is UTF-8 throughout (records, settings), whatever characters the paths hold.
fs::path native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path ownPath(const char* argv0) {
#ifdef _WIN32
    (void)argv0;
    wchar_t buffer[4 * MAX_PATH] = {};
    GetModuleFileNameW(nullptr, buffer, 4 * MAX_PATH);
    return fs::path(buffer);
#else
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::absolute(argv0) : p;
#endif
}

std::map<std::string, std::string> readSettings(const fs::path& file) {
    std::map<std::string, std::string> settings;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return settings;
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Copies the files below `from` into `to`, leaving out the record folder and the test game's own
// files, so that a record shows only what was staged and what the test set up.
void snapshot(const fs::path& from, const fs::path& to, const fs::path& record,
              const fs::path& self) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const fs::path path = it->path();
        if (it->is_directory() && fs::equivalent(path, record, ec)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        if (path.filename() == "testgame.cfg" || fs::equivalent(path, self, ec)) continue;
        const fs::path target = to / path.lexically_relative(from);
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
    }
}

// The per-user folder below $HOME of an engine we stand in for, or empty.
fs::path userFolder(const fs::path& self) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    const std::string name = self.stem().string();
    static const std::map<std::string, std::string> folders{
        {"quake2", ".yq2"}, {"yamagi-quake2", ".yq2"}, {"quakespasm", ".quakespasm"},
        {"darkplaces", ".darkplaces"}, {"ioquake3", ".q3a"}, {"glhexen2", ".hexen2"}};
    const auto it = folders.find(name);
    return it == folders.end() ? fs::path() : fs::path(home) / it->second;
}

void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// Starts a program that outlives this one (detached), or that this one waits for.
bool start(const fs::path& program, bool wait) {
#ifdef _WIN32
    std::wstring line = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE,
                        wait ? 0 : DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                        &si, &pi))
        return false;
    if (wait) WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
#else
    std::string path = program.string();
    char* args[] = {path.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (!wait) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const bool ok = posix_spawn(&pid, path.c_str(), nullptr, &attr, args, environ) == 0;
    posix_spawnattr_destroy(&attr);
    if (ok && wait) waitpid(pid, nullptr, 0);
    return ok;
#endif
}

// Starts a copy of this program that outlives it, with TAVORIN_TESTGAME_COPY set.
bool startDetachedCopy(const fs::path& self) {
    setEnvironment("TAVORIN_TESTGAME_COPY", "1");
    return start(self, false);
}

}  // namespace

int main(int argc, char** argv) {
    // A store's client: starts the game it was given once it is ready, and stays while it plays.
    if (const char* game = std::getenv("TAVORIN_TESTGAME_STORE"); game && *game) {
        const fs::path program = native(game);
        setEnvironment("TAVORIN_TESTGAME_STORE", "");
        if (const char* delay = std::getenv("TAVORIN_TESTGAME_STORE_DELAY"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
        setEnvironment("TAVORIN_TESTGAME_COPY", "1");
        return start(program, true) ? 0 : 4;
    }
    const fs::path self = ownPath(argv[0]);
    auto settings = readSettings(self.parent_path() / "testgame.cfg");
    if (settings["record"].empty()) {
        if (const char* env = std::getenv("TAVORIN_TESTGAME_RECORD")) settings["record"] = env;
    }
    const bool copy = std::getenv("TAVORIN_TESTGAME_COPY") != nullptr;
    if (settings["relaunch"] == "1" && !copy) return startDetachedCopy(self) ? 0 : 4;
    if (!settings["store"].empty() && !copy) {
        setEnvironment("TAVORIN_TESTGAME_STORE", utf8Of(self));
        setEnvironment("TAVORIN_TESTGAME_STORE_DELAY", settings["storedelay"]);
        return start(native(settings["store"]), false) ? 0 : 4;
    }
    const fs::path record = native(settings["record"]);
    if (!record.empty()) {
        std::error_code ec;
        fs::create_directories(record, ec);
        fs::path run;
        for (int n = 1;; ++n) {
            run = record / ("run" + std::to_string(n));
            if (fs::create_directory(run, ec)) break;
            if (ec) return 3;
        }
        std::vector<std::string> words(argv, argv + argc);
#ifdef _WIN32
        // The wide command line: arguments in any characters arrive as they were sent.
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        words.clear();
        for (int i = 0; wide && i < count; ++i) words.push_back(utf8Of(fs::path(wide[i])));
        LocalFree(wide);
#endif
        std::string args, commandLine;
        for (std::size_t i = 0; i < words.size(); ++i) {
            args += words[i];
            args += '\n';
            if (i) commandLine += ' ';
            commandLine += words[i];
        }
#ifdef _WIN32
        commandLine = utf8Of(fs::path(GetCommandLineW()));
#endif
        writeText(run / "command-line.txt", commandLine);
        writeText(run / "argv.txt", args);
        const fs::path cwd = fs::current_path(ec);
        writeText(run / "folder.txt", utf8Of(cwd));
        writeText(run / "program.txt", utf8Of(self.filename()));
        snapshot(cwd, run / "seen", record, self);
        const fs::path user = userFolder(self);
        if (!user.empty()) snapshot(user, run / "seen", record, self);
        writeText(run / "done.txt", "");
        if (copy) {
            if (!settings["delay"].empty())
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::atoi(settings["delay"].c_str())));
            snapshot(cwd, run / "seen-end", record, self);
            return 0;
        }
    }
    if (!settings["print"].empty()) {
        std::printf("%s\n", settings["print"].c_str());
        std::fflush(stdout);
    }
    if (!settings["delay"].empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(settings["delay"].c_str())));
    if (!settings["until"].empty()) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!fs::exists(native(settings["until"])) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::atoi(settings["exit"].c_str());
}
