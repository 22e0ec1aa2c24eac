// End-to-end harness: the real program in a temporary program folder, the test game in place of
// each game's executable, message boxes answered and recorded, every run bounded in time. The
// same code runs natively on Linux and, cross-built, as a Windows program under Wine.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavorin::e2e {

// One start of the test game, as it recorded itself.
struct GameRun {
    std::string program;      // the executable's file name
    std::string commandLine;  // Windows: as passed; Linux: the arguments joined with one blank
    std::vector<std::string> words;  // the arguments, the program's own name first
    std::string folder;              // its current folder
    // The files below its current folder when it started, by relative path written with '/'.
    std::map<std::string, std::vector<std::uint8_t>> seen;
    // A relaunched copy (setGameRelaunch): what it saw just before it ended.
    std::map<std::string, std::vector<std::uint8_t>> seenAtEnd;

    bool sees(const std::string& relative) const { return seen.count(relative) != 0; }
    std::string text(const std::string& relative) const;  // empty when not seen
};

// What a program wrote, and how it ended.
struct Printed {
    int exit = -1;
    std::string text;
};

// How one run of the program ended.
struct ProgramRun {
    bool timedOut = false;  // killed after the time limit
    // The text of every message box, in order; lines joined by a carriage return.
    std::vector<std::string> messages;
    std::string errorOutput;  // Linux: the program's standard error, for failure reports
};

// A fresh folder tree for one test, removed at the end:
//   program/  the built program folder, the program renamed (so that a restart of the program
//             file by its fixed name starts the test game, which records it) and tavorin.ini
//   games/    game installations the test builds with addGame
//   record/   what the test game records
//   work/     the program's current folder when it starts
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Paths in the form the program uses (Windows paths under Wine).
    const std::string& root() const { return root_; }
    std::string programFolder() const;
    std::string games() const;
    // The program's per-user state folder (run journals and locks): Linux root/state/tavorin (the
    // program runs with XDG_STATE_HOME=root/state); Windows the user's %LOCALAPPDATA%\Tavorin,
    // shared with every other sandbox of the Wine prefix.
    std::string stateFolder() const;
    // root/relative, with relative written with '/'.
    std::string path(const std::string& relative) const;

    // Puts the test game at games/<relative> (written with '/', e.g. "Quake2/quake2.exe"),
    // creating its folders; returns its path, ready for setLocation.
    std::string addGame(const std::string& relative);
    // Makes the test game stay that many milliseconds before it exits.
    void setGameDelay(int milliseconds);
    void mkdir(const std::string& relative) const;
    void write(const std::string& relative, const std::string& content) const;
    void write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
    void copyIn(const std::string& from, const std::string& relative) const;
    bool exists(const std::string& relative) const;
    std::vector<std::uint8_t> bytes(const std::string& relative) const;
    // Every file below root/relative, by path relative to it written with '/', sorted.
    std::vector<std::string> filesUnder(const std::string& relative) const;

    // Writes key=path into section Tavorin of the program's tavorin.ini.
    void setLocation(const std::string& key, const std::string& path);

    // Runs the program with this command line (the text after its name), answering each message
    // box with OK, until it ends or the time limit passes.
    ProgramRun run(const std::string& commandLine, int timeoutMs = 30000);

    // Starts the program in the background (one at a time), for runs that overlap or are killed.
    void startInBackground(const std::string& commandLine);
    // Kills it at once, as a crash or a logoff would (SIGKILL, TerminateProcess).
    void killBackground();
    // Waits for it to end, answering its message boxes.
    ProgramRun finishBackground(int timeoutMs = 30000);
    // Makes the test game stay until the file root/relative exists (at most a minute).
    void setGameUntil(const std::string& relative);
    // Makes the test game exit with this status, printing this line first.
    void setGameExit(int status, const std::string& line = {});
    // Makes the test game start a detached copy of itself and exit at once; the copy records,
    // stays for the game delay and records again (GameRun::seenAtEnd).
    void setGameRelaunch();
    // Makes the test game start `store` (a test game too, added with addGame, standing in for a
    // store's client) and exit at once; that one starts a copy of the game after delayMs, as
    // setGameRelaunch's, and stays until it ends.
    void setGameStore(const std::string& store, int delayMs);
    // The program's check of games that end at once (3 s) is off in sandboxes, where the test
    // game ends at once by design; this turns it back on.
    void checkQuickExits();

    // Linux: the program (and commandFor's commands) run as an ordinary user, never root, whose
    // home is root/home: when the tests run as root, as user nobody, with the sandbox given to
    // that user except what makeReadOnly names. Elsewhere only the home folder changes.
    void runAsOrdinaryUser();
    // Makes root/relative and everything below it read-only for the program.
    void makeReadOnly(const std::string& relative);
    std::string home() const { return path("home"); }
    // The words to run a command with as the program runs (the user, the environment).
    std::vector<std::string> commandFor(std::vector<std::string> words);

    // Runs a program of the program folder ("tavorin-info"; "tavorin" is the program under test)
    // with these arguments as the program runs (the user, the environment) and waits for it: its
    // exit status and what it wrote to its standard output and error, lines ending in "\n".
    Printed output(const std::string& program, const std::vector<std::string>& arguments);
    // The same for tavorin-info, its text.
    std::string info(const std::vector<std::string>& arguments) {
        return output("tavorin-info", arguments).text;
    }

    // The test game's starts so far, in order (the restarted program file counts as one). A
    // start nobody waited for (the restarted program file) may still be on its way: give the
    // number expected at least, and this waits up to ten seconds for it.
    std::vector<GameRun> gameRuns(std::size_t atLeast = 0) const;

private:
    void writeGameSettings();

    std::string root_;
    std::vector<std::string> gameFolders_;
    std::map<std::string, std::string> locations_;
    int delay_ = 0;
    std::string until_;
    int exit_ = 0;
    std::string print_;
    bool relaunch_ = false;
    std::string store_;
    int storeDelay_ = 0;
    bool asUser_ = false;
    std::vector<std::string> readOnly_;
    void prepareForUser();
#ifdef _WIN32
    void* background_ = nullptr;
#else
    int background_ = 0;
#endif
    ProgramRun waitFor(int timeoutMs, const std::string& errors);
};

// Why end-to-end runs cannot take place here (no X display for Wine, no Xvfb or xdotool), or
// empty when they can. Tests skip with this reason.
std::string unavailable();

// The program file of this platform ("tavorin.exe" / "tavorin") and of a game in tests.
std::string exeName(const std::string& base);
// The native separator.
char separator();

#ifndef _WIN32
// Runs a shell command and gives back what it printed (xdotool look-ups and the like).
std::string runCapture(const std::string& command);
#endif

}  // namespace tavorin::e2e
