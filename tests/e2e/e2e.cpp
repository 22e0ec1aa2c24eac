// End-to-end harness: sandbox, program runs with message boxes answered, the test game's records.
#include "e2e.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Passed to posix_spawnp so each child inherits this process's current environment, including any
// DISPLAY and TAVORIN_ variables set earlier with setenv.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace tavorin::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// A path the build tree gives us. Under Wine a Unix path is reached through drive Z:.
fs::path hostPath(const std::string& unixPath) {
#ifdef _WIN32
    // An absolute Unix path such as "/build/out" becomes "Z:\build\out". Relative paths, and every
    // path on other systems, pass unchanged.
    if (!unixPath.empty() && unixPath.front() == '/') {
        std::string p = "Z:" + unixPath;
        std::replace(p.begin(), p.end(), '/', '\\');
        return fs::path(p);
    }
#endif
    return fs::path(unixPath);
}

// Paths in the tests' strings are UTF-8 (names in any characters); std::filesystem takes them as
// such only through char8_t, on Windows.
fs::path native(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
// The reverse of native: a path's UTF-8 bytes in a plain std::string.
std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A missing or unreadable file reads as an empty string without throwing, unlike readBytes below.
// waitFor relies on this when a program wrote no error output.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Throws when the file cannot be opened, so a test asking for a file's bytes fails loudly rather
// than seeing nothing.
std::vector<std::uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are made first. The stream is checked only after writing, which catches both a
// failed open and a failed write.
void writeBytes(const fs::path& file, const char* data, std::size_t n) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(n));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The built program is copied into the sandbox under this name, while its own file name holds the
// test game.
const char* kProgramUnderTest = "tavorin-under-test";

#ifndef _WIN32
// One X server per test process, so that parallel tests never answer each other's boxes.
struct XServer {
    // Filled in by posix_spawnp; the destructor stops the server only when it is above zero.
    pid_t pid = 0;
    std::string display;
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe's write end becomes descriptor 3 in Xvfb, matching "-displayfd 3", and its
        // error output goes to /dev/null.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start Xvfb");
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Xvfb writes the display number and a line end once it accepts connections.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        // If Xvfb exits before writing, the pipe closes, read returns 0 and number stays empty.
        // This works because the parent closed its own write end above.
        if (number.empty()) throw std::runtime_error("Xvfb gave no display");
        // A reply of "99" becomes ":99". Setting DISPLAY here makes every program and xdotool
        // command started later use this server.
        display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    ~XServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

XServer& xServer() {
    // A function-local static: the server starts on the first call only and is stopped by its
    // destructor at process exit.
    static XServer server;
    return server;
}

std::string visibleMessageBox() {
    // xdotool prints one window id per line. Only the first visible window titled exactly
    // "Tavorin" is taken, and the result is "" when there is none.
    std::istringstream ids(runCapture("xdotool search --onlyvisible --name '^Tavorin$' 2>/dev/null"));
    std::string id;
    ids >> id;
    return id;
}
#endif

}  // namespace

// Gives the reason the end-to-end tests cannot run here, or an empty string when they can.
std::string unavailable() {
#ifdef _WIN32
    char display[256] = {};
    if (GetEnvironmentVariableA("DISPLAY", display, sizeof display) == 0)
        return "Wine needs an X display (DISPLAY) to show the program's windows";
#else
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (runCapture(std::string("command -v ") + tool + " 2>/dev/null").empty())
            return std::string(tool) + " is not installed";
    }
#endif
    return {};
}

std::string exeName(const std::string& base) {
#ifdef _WIN32
    return base + ".exe";
#else
    return base;
#endif
}

char separator() { return static_cast<char>(fs::path::preferred_separator); }

// A file the run did not record gives an empty string, the same as an empty file.
std::string GameRun::text(const std::string& relative) const {
    auto it = seen.find(relative);
    return it == seen.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

Sandbox::Sandbox() {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    // Tries random names until create_directory makes a new folder, since it returns false for a
    // name that already exists.
    for (;;) {
        fs::path p = base / ("tavorin-e2e-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            root_ = p.make_preferred().string();
            break;
        }
    }
    for (const char* f : {"program", "games", "record", "work"}) fs::create_directory(path(f));

    const fs::path built = hostPath(TAVORIN_PROGRAM_DIR);
    const fs::path program = path("program");
    // Copies the build tree except the program file and tavorin.ini, which the sandbox supplies
    // itself.
    for (auto it = fs::recursive_directory_iterator(built); it != fs::end(it); ++it) {
        const fs::path rel = it->path().lexically_relative(built);
        if (it->is_directory()) {
            fs::create_directories(program / rel);
        } else if (rel != fs::path(exeName("tavorin")) && rel != fs::path("tavorin.ini")) {
            fs::copy_file(it->path(), program / rel, fs::copy_options::overwrite_existing);
        }
    }
    // The program keeps running under kProgramUnderTest, while its usual name is taken by the test
    // game.
    fs::copy_file(built / exeName("tavorin"), program / exeName(kProgramUnderTest));
    // A restart of the program file by its fixed name starts the test game instead.
    fs::copy_file(hostPath(TAVORIN_TESTGAME), program / exeName("tavorin"));
    // The program folder is a game folder too, so writeGameSettings puts a testgame.cfg beside the
    // copied test game.
    gameFolders_.push_back(program.string());
    writeGameSettings();
    // The ini starts with only its section header; setLocation rewrites it whole.
    write("program/tavorin.ini", std::string("[Tavorin]\r\n"));
    // The test game ends at once: no message for it unless a test asks.
#ifdef _WIN32
    SetEnvironmentVariableA("TAVORIN_QUICK_EXIT_SECONDS", "0");
#else
    ::setenv("TAVORIN_QUICK_EXIT_SECONDS", "0", 1);
    // The distribution's folders (/usr/share/games, ...) are the sandbox's games/usr/..., never
    // this machine's.
    ::setenv("TAVORIN_TEST_SYSTEM_ROOT", games().c_str(), 1);
#endif
}

Sandbox::~Sandbox() {
    // A test that stopped early must not leave its program behind: one waiting for OK on a box
    // keeps the test runner's output open until its time limit.
    if (background_) killBackground();
    // The error_code overloads keep the destructor from throwing; an error ends the walk of that
    // folder early.
    std::error_code ec;
    // What was made read-only must be writable again to be removed.
    for (const std::string& relative : readOnly_) {
        fs::permissions(path(relative), fs::perms::owner_write, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path(relative), ec);
             !ec && it != fs::end(it); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
    // Removes the whole sandbox, including every copied program and record.
    fs::remove_all(root_, ec);
}

void Sandbox::checkQuickExits() {
#ifdef _WIN32
    // Unsetting the variable drops the zero set in the constructor, so the test game waits as long
    // as it would by default.
    SetEnvironmentVariableA("TAVORIN_QUICK_EXIT_SECONDS", nullptr);
#else
    ::unsetenv("TAVORIN_QUICK_EXIT_SECONDS");
#endif
}

void Sandbox::setGameExit(int status, const std::string& line) {
    exit_ = status;
    print_ = line;
    writeGameSettings();
}

void Sandbox::setGameRelaunch() {
    relaunch_ = true;
    writeGameSettings();
}

void Sandbox::setGameStore(const std::string& store, int delayMs) {
    store_ = store;
    storeDelay_ = delayMs;
    writeGameSettings();
}

void Sandbox::runAsOrdinaryUser() {
    fs::create_directories(home());
#ifndef _WIN32
    ::setenv("HOME", home().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    // Only root can switch user, so commandFor drops to the unprivileged uid only when these tests
    // run as root.
    asUser_ = ::geteuid() == 0;
#endif
}

void Sandbox::makeReadOnly(const std::string& relative) { readOnly_.push_back(relative); }

std::vector<std::string> Sandbox::commandFor(std::vector<std::string> words) {
    prepareForUser();
    // The prefix runs the program as uid and gid 65534 with no extra groups. prepareForUser runs
    // before every start, so files written since the last run get the same owner and permissions.
    if (asUser_)
        words.insert(words.begin(), {"setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--"});
    return words;
}

// Root can write anything: the sandbox goes to the user the program runs as, the read-only
// parts stay root's. Without root, write permission is taken away instead.
void Sandbox::prepareForUser() {
#ifndef _WIN32
    // The whole sandbox goes to uid 65534 first, then each read-only part goes back to root.
    // Applying the two in the other order would undo the read-only ownership.
    if (asUser_) runCapture("chown -R 65534:65534 '" + root_ + "'");
    for (const std::string& relative : readOnly_) {
        if (asUser_) runCapture("chown -R 0:0 '" + path(relative) + "'");
        runCapture("chmod -R a-w '" + path(relative) + "'");
    }
#endif
}

Printed Sandbox::output(const std::string& name, const std::vector<std::string>& arguments) {
    // "tavorin" means the copied program under test; any other name runs that file from the
    // program folder.
    const std::string program =
        path("program/" + exeName(name == "tavorin" ? kProgramUnderTest : name));
    // Into a file of its own per run (Wine may hold the last one a moment after its process
    // ends), not a pipe: a process Wine starts for the program may inherit a pipe and hold it
    // open after the program has ended.
    static int runs = 0;
    // The counter is static and shared by every Sandbox in the process, so each run gets a fresh
    // file: output-1.txt, output-2.txt and so on.
    const std::string file = path("record/output-" + std::to_string(++runs) + ".txt");
    fs::create_directories(native(file).parent_path());
    Printed result;
#ifdef _WIN32
    // Quoted only where a blank needs it, as a command prompt passes them.
    std::string text = "\"" + program + "\"";
    // For example, arguments {"-x", "a b"} give "\"<program>\" -x \"a b\"".
    for (const std::string& a : arguments)
        text += a.find(' ') == std::string::npos ? " " + a : " \"" + a + "\"";
    std::wstring line = native(text).wstring();
    // The handle must be inheritable, with bInheritHandles TRUE below, for the child to write its
    // output and errors into the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(native(file).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + file);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &si, &pi);
    // The child holds its own copy of the handle, so the parent's copy is closed at once whether
    // or not the start worked.
    CloseHandle(out);
    if (!ok) throw std::runtime_error("cannot start " + program);
    // A run still going after two minutes is terminated with code 99.
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    result.exit = static_cast<int>(code);
#else
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words = commandFor(words);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 1 is opened on the file first, then copied to 2, so output and errors share one
    // file in the order written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    // Retries when a signal interrupts the wait, so the status is always the child's.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal reports -1 rather than an exit code.
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    std::istringstream in(readText(native(file)));
    for (std::string l; std::getline(in, l);) {
        // Dropping a trailing "\r" makes Windows and Linux output compare alike. Every line, the
        // last included, ends in "\n" in the result.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        result.text += l + "\n";
    }
    return result;
}

std::string Sandbox::programFolder() const { return path("program"); }

std::string Sandbox::stateFolder() const {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    // On Windows this is the real local application data folder; on Linux it lies in the sandbox,
    // under the XDG_STATE_HOME that startProgram sets.
    return std::string(local ? local : "") + "\\Tavorin";
#else
    return path("state/tavorin");
#endif
}
std::string Sandbox::games() const { return path("games"); }

std::string Sandbox::path(const std::string& relative) const {
    // Joins the root and the relative path, uses the platform's separators and returns UTF-8 text.
    return utf8Of((native(root_) / native(relative)).make_preferred());
}

std::string Sandbox::addGame(const std::string& relative) {
    const fs::path exe = native(path("games/" + relative));
    fs::create_directories(exe.parent_path());
    fs::copy_file(hostPath(TAVORIN_TESTGAME), exe, fs::copy_options::overwrite_existing);
    // The new game's folder is registered so that this and later writeGameSettings calls give it a
    // testgame.cfg as well.
    gameFolders_.push_back(utf8Of(exe.parent_path()));
    writeGameSettings();
    return utf8Of(exe);
}

void Sandbox::setGameDelay(int milliseconds) {
    delay_ = milliseconds;
    writeGameSettings();
}

void Sandbox::writeGameSettings() {
    // Only settings that differ from their defaults are written. For example, delay 500 and exit 3
    // give "record=<root>/record\ndelay=500\nexit=3\n".
    std::string cfg = "record=" + path("record") + "\n";
    if (delay_) cfg += "delay=" + std::to_string(delay_) + "\n";
    if (!until_.empty()) cfg += "until=" + path(until_) + "\n";
    if (exit_) cfg += "exit=" + std::to_string(exit_) + "\n";
    if (!print_.empty()) cfg += "print=" + print_ + "\n";
    if (relaunch_) cfg += "relaunch=1\n";
    if (!store_.empty()) cfg += "store=" + store_ + "\nstoredelay=" + std::to_string(storeDelay_) + "\n";
    // The same text goes to every registered game folder, so each setter rewrites every copy of
    // testgame.cfg.
    for (const std::string& folder : gameFolders_)
        writeBytes(native(folder) / "testgame.cfg", cfg.data(), cfg.size());
}

void Sandbox::setGameUntil(const std::string& relative) {
    until_ = relative;
    writeGameSettings();
}

void Sandbox::mkdir(const std::string& relative) const { fs::create_directories(native(path(relative))); }

void Sandbox::write(const std::string& relative, const std::string& content) const {
    writeBytes(native(path(relative)), content.data(), content.size());
}

void Sandbox::write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    writeBytes(native(path(relative)), reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Sandbox::copyIn(const std::string& from, const std::string& relative) const {
    const auto data = readBytes(hostPath(from));
    write(relative, data);
}

bool Sandbox::exists(const std::string& relative) const { return fs::exists(native(path(relative))); }

std::vector<std::uint8_t> Sandbox::bytes(const std::string& relative) const {
    return readBytes(native(path(relative)));
}

std::vector<std::string> Sandbox::filesUnder(const std::string& relative) const {
    std::vector<std::string> out;
    const fs::path base = native(path(relative));
    for (auto it = fs::recursive_directory_iterator(base); it != fs::end(it); ++it)
        if (it->is_regular_file())
            out.push_back(utf8Of(it->path().lexically_relative(base).generic_string<char8_t>()));
    // generic_string gives forward slashes on every system, and sorting makes the list's order
    // independent of the directory walk.
    std::sort(out.begin(), out.end());
    return out;
}

void Sandbox::setLocation(const std::string& key, const std::string& value) {
    // Setting a key again replaces its value.
    locations_[key] = value;
    std::string ini = "[Tavorin]\r\n";
    // The whole ini is rebuilt from locations_ each time, with the header first and CRLF line
    // ends.
    for (const auto& [k, v] : locations_) ini += k + "=" + v + "\r\n";
    write("program/tavorin.ini", ini);
}

#ifdef _WIN32

namespace {
HANDLE startProgram(const Sandbox& box, const std::string& commandLine) {
    std::string line = "\"";
    // The program's path is quoted, and the rest of the command line is passed exactly as given.
    line += box.path("program/" + exeName(kProgramUnderTest));
    line += '"';
    if (!commandLine.empty()) {
        line += ' ';
        line += commandLine;
    }
    // The wide form: the command line may name a demo in any characters.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring wideLine = native(line).wstring();
    // Every run starts in the sandbox's work folder.
    const std::wstring work = native(box.path("work")).wstring();
    if (!CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(),
                        &si, &pi))
        throw std::runtime_error("cannot start the program");
    CloseHandle(pi.hThread);
    return pi.hProcess;
}
}  // namespace

ProgramRun Sandbox::run(const std::string& commandLine, int timeoutMs) {
    // Saving and restoring the field lets waitFor use it for this run, while a program started by
    // startInBackground stays tracked.
    const HANDLE saved = static_cast<HANDLE>(background_);
    background_ = startProgram(*this, commandLine);
    ProgramRun result = waitFor(timeoutMs, {});
    background_ = saved;
    return result;
}

void Sandbox::startInBackground(const std::string& commandLine) {
    background_ = startProgram(*this, commandLine);
}

void Sandbox::killBackground() {
    HANDLE h = static_cast<HANDLE>(background_);
    TerminateProcess(h, 1);
    // Waits up to five seconds for the terminated process before its handle is closed.
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    background_ = nullptr;
}

ProgramRun Sandbox::finishBackground(int timeoutMs) {
    ProgramRun result = waitFor(timeoutMs, {});
    background_ = nullptr;
    return result;
}

ProgramRun Sandbox::waitFor(int timeoutMs, const std::string&) {
    ProgramRun result;
    PROCESS_INFORMATION pi{};
    pi.hProcess = static_cast<HANDLE>(background_);
    // The deadline is checked once per 50 ms round, so a run may overrun timeoutMs by about one
    // round.
    const auto limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
        if (Clock::now() > limit) {
            TerminateProcess(pi.hProcess, 1);
            WaitForSingleObject(pi.hProcess, 5000);
            result.timedOut = true;
            break;
        }
        // A visible dialog titled "Tavorin" is treated as the program's message box: its text is
        // recorded and OK is posted to it.
        HWND box = FindWindowA("#32770", "Tavorin");
        if (!box || !IsWindowVisible(box)) continue;
        char text[4096] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        result.messages.emplace_back(text);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // Waits up to five seconds for the box to close, so the same box is not recorded twice.
        for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    }
    CloseHandle(pi.hProcess);
    return result;
}

#else

namespace {
pid_t startProgram(Sandbox& box, const std::string& commandLine, const std::string& errors) {
    // Makes sure the per-process X server runs and DISPLAY is set before the program starts.
    xServer();
    std::vector<std::string> args{box.path("program/" + exeName(kProgramUnderTest))};
    // The Linux program joins its arguments with single blanks: split at each blank to give it
    // back exactly this text.
    if (!commandLine.empty()) {
        std::size_t from = 0;
        // Splits at every blank, keeping empty words: "a  b" gives "a", "" and "b", which joined
        // with single blanks is "a  b" again.
        for (std::size_t at; (at = commandLine.find(' ', from)) != std::string::npos; from = at + 1)
            args.push_back(commandLine.substr(from, at - from));
        args.push_back(commandLine.substr(from));
    }
    args = box.commandFor(args);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // A prefix test: any QT_QPA_PLATFORM entry is dropped and replaced with xcb, so windows
        // appear on the X server where xdotool can find them.
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    // Run state of its own, never the home folder's.
    bool stateSet = false;
    for (std::string& e : env) {
        if (e.rfind("XDG_STATE_HOME=", 0) == 0) {
            e = "XDG_STATE_HOME=" + box.path("state");
            stateSet = true;
        }
    }
    // XDG_STATE_HOME is replaced if it was inherited and added otherwise, so every run's state
    // lands in the sandbox.
    if (!stateSet) env.push_back("XDG_STATE_HOME=" + box.path("state"));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is thrown away, while errors go to a file, because waitFor reads the
    // messages from there.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The child starts in the sandbox's work folder; this is a GNU extension to posix_spawn.
    posix_spawn_file_actions_addchdir_np(&actions, box.path("work").c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start the program");

    return pid;
}
}  // namespace

ProgramRun Sandbox::run(const std::string& commandLine, int timeoutMs) {
    const int saved = background_;
    // Each run overwrites stderr.txt, so its messages are only this run's.
    const std::string errors = path("stderr.txt");
    background_ = startProgram(*this, commandLine, errors);
    ProgramRun result = waitFor(timeoutMs, errors);
    background_ = saved;
    return result;
}

void Sandbox::startInBackground(const std::string& commandLine) {
    background_ = startProgram(*this, commandLine, path("stderr-background.txt"));
}

void Sandbox::killBackground() {
    ::kill(background_, SIGKILL);
    ::waitpid(background_, nullptr, 0);
    // A zero field marks that no program runs in the background.
    background_ = 0;
}

ProgramRun Sandbox::finishBackground(int timeoutMs) {
    ProgramRun result = waitFor(timeoutMs, path("stderr-background.txt"));
    background_ = 0;
    return result;
}

ProgramRun Sandbox::waitFor(int timeoutMs, const std::string& errors) {
    ProgramRun result;
    // The field holds this run's pid; run and finishBackground set or clear it around the call.
    const pid_t pid = background_;
    const auto limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        // A non-blocking check: the loop ends once the child has exited.
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        // Past the deadline the program is killed and reaped, and the result is marked as timed
        // out.
        if (Clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        const std::string box = visibleMessageBox();
        if (box.empty()) {
            sleepMs(50);
            continue;
        }
        // Focuses the box and presses Return to accept it. The text is taken afterwards from the
        // error output instead.
        runCapture("xdotool windowfocus --sync " + box + " key Return 2>/dev/null");
        // Waits up to five seconds for that box to go, so it is answered only once.
        for (int i = 0; i < 100 && visibleMessageBox() == box; ++i) sleepMs(50);
    }
    // Each message also goes to standard error as "Tavorin: " and its lines.
    result.errorOutput = readText(errors);
    // For example, "Tavorin: Cannot open", then "file x", then "qt.qpa: note" gives one message,
    // "Cannot open\rfile x". The qt. line ends the message.
    std::istringstream in(result.errorOutput);
    bool inMessage = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Tavorin: ", 0) == 0) {
            // 9 is the length of "Tavorin: ".
            result.messages.push_back(line.substr(9));
            inMessage = true;
        } else if (inMessage && !line.empty() && line.find(": ") != 0 &&
                   line.rfind("qt.", 0) != 0 && line.rfind("QStandardPaths", 0) != 0) {
            // Continuation lines are joined with '\r'. An empty line, or one starting ": ", "qt."
            // or "QStandardPaths", ends the message.
            result.messages.back() += '\r' + line;
        } else {
            inMessage = false;
        }
    }
    return result;
}

#endif

std::vector<GameRun> Sandbox::gameRuns(std::size_t atLeast) const {
    // Waits up to a minute for the folder of the atLeast-th run; a value of 0 reads only what is
    // already there.
    if (atLeast > 0) {
        const fs::path last = path("record/run" + std::to_string(atLeast));
        // A minute: a loaded machine starts Wine programs slowly.
        for (int i = 0; i < 1200 && !fs::exists(last); ++i) sleepMs(50);
    }
    std::vector<GameRun> runs;
    // Reads run1, run2 and so on, stopping at the first number with no folder.
    for (int n = 1;; ++n) {
        const fs::path run = path("record/run" + std::to_string(n));
        if (!fs::exists(run)) break;
        // A restarted program file is not waited for: give it time to finish its record.
        for (int i = 0; i < 100 && !fs::exists(run / "done.txt"); ++i) sleepMs(50);
        // Files the run did not write read as empty strings.
        GameRun r;
        r.program = readText(run / "program.txt");
        r.commandLine = readText(run / "command-line.txt");
        std::istringstream words(readText(run / "argv.txt"));
        for (std::string w; std::getline(words, w);) r.words.push_back(w);
        r.folder = readText(run / "folder.txt");
        // Fills seen and seenAtEnd with each recorded file, keyed by its path relative to the
        // folder with forward slashes. A run without such a folder leaves the map empty.
        for (const auto& [folder, files] :
             {std::pair{run / "seen", &r.seen}, std::pair{run / "seen-end", &r.seenAtEnd}}) {
            if (!fs::exists(folder)) continue;
            for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it)
                if (it->is_regular_file())
                    (*files)[utf8Of(it->path().lexically_relative(folder).generic_string<char8_t>())] =
                        readBytes(it->path());
        }
        runs.push_back(std::move(r));
    }
    return runs;
}

#ifndef _WIN32
std::string runCapture(const std::string& command) {
    std::string out;
    // Runs the command through the shell and collects its standard output. If popen fails the
    // result is empty, and error output is caught only when the command redirects it.
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        ::pclose(f);
    }
    return out;
}
#endif

}  // namespace tavorin::e2e
