// The launch frame every launcher follows: configuration check, staging with an owner that undoes
// it on failure, entering the game folder, starting the game and waiting for it.
#pragma once

#include "core/folder_name.h"
#include "core/installations.h"
#include "core/run_journal.h"

#include <functional>
#include <memory>
#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavorin {

class Platform;
class Tavorin;

// The message of a launcher whose installation is not configured, by its demo type code.
struct LaunchCheck {
    std::string_view demoType;
    Installation record;  // the record tested
    const char* message;
};
// All eleven launchers, in dispatch order.
const std::vector<LaunchCheck>& launchChecks();

// Hides the start window, shows the message, starts a fresh copy of the program without a demo
// (so that its options window opens) and ends the program.
[[noreturn]] void ReportNotConfigured(Tavorin& start, const std::string& message);

// The configuration check of the launcher for demoType: returns its installation record when
// that has a folder; otherwise reports it (ReportNotConfigured) and never returns.
InstallationRecord& CheckConfigured(Tavorin& start, std::string_view demoType);

// Makes the folder's drive (its first character) current, then the folder itself.
void EnterGameFolder(Platform& platform, const std::string& dir);

// Starts the game from its command line (the bare executable name first, found in the current
// folder) and waits without a time limit until its process has ended.
void RunGameAndWait(Platform& platform, const std::string& commandLine);

// A game that ends sooner than this after its start cannot have played a demo: it refused, or it
// handed over to another process (a store launcher, a wrapper that starts the real game).
inline constexpr double kQuickExitSeconds = 3.0;
// How long a program that ended at once is given to have its successor show up.
inline constexpr int kRelaunchWaitMs = 2000;
// The same while a store client the game started runs: it may log in or update first.
inline constexpr int kStoreClientWaitMs = 60000;
// A staged file the ended game still holds is tried this many times, this far apart.
inline constexpr int kCleanUpTries = 10;
inline constexpr int kCleanUpRetryMs = 200;

// Starts the game as RunGameAndWait does and waits for it. When it ends within kQuickExitSeconds
// (TAVORIN_QUICK_EXIT_SECONDS in the environment sets another limit, 0 none), or where the
// platform tells reads without having opened stagedDemo, waits as well for its successors: the
// processes of the installation's folder that the game or a store client started after it,
// shown up within kRelaunchWaitMs (kStoreClientWaitMs while a store client it started runs).
// Returns the message to show once the staged files are gone: empty, or when the game ended at
// once or without opening the demo and nothing took over, what is known of its end. A game that
// opened the demo and ended by itself with status 0 played it. (game_end.cpp)
std::string PlayGame(Tavorin& start, const InstallationRecord& record,
                     const std::string& commandLine, const std::string& stagedDemo);
// Shows the message PlayGame returned, if any, and ends the program; a look, which ended where
// the game started, returns from here.
void EndAfterGame(Tavorin& start, const std::string& note);

// Creates the folder at path (one level) unless an entry of that name is there already.
void CreateFolderWhenMissing(Platform& platform, const std::string& path);

// True on a platform whose file system resolves ".." only through folders that exist (POSIX);
// Windows resolves "x\..\y" by name.
bool ResolvesDotDotByName(const Platform& platform);

// The owner of everything a launch put into a game folder. It holds the installation's lock for
// the whole run and writes each step to the run journal before taking it, so that a run that is
// killed is undone at the next start. Unless the launch has undone every step in its own
// clean-up, the owner undoes what is left in reverse order when it goes out of scope (a failure
// on its way to the error report, or a launcher that returns early). Undoing is best effort: a
// step that fails is skipped (and stays in the journal).
//
// Nothing of the user's is ever written over: any entry already at a staged name (a file, hidden
// or not, a folder, a link) stops the launch with a message (LaunchRefused) before anything more
// is done, and links are never followed.
class StagedFiles {
public:
    // Takes the lock of the installation at installationFolder; when another run holds it, throws
    // LaunchRefused ("already playing a demo in ...").
    StagedFiles(Platform& platform, const std::string& installationFolder);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Copies the ordinary file `from` to the new file `to` and records `to` for deletion. With a
    // body, the bytes pass through it on their way (Platform::copyFileThrough). A copy that fails
    // leaves nothing at `to`.
    void copy(const std::string& from, const std::string& to, const CopyBody& body = {});
    // Renames the ordinary file `from` to the free name `to` and records the rename back, keyed
    // by `to`.
    void rename(const std::string& from, const std::string& to);
    // Changes a file this run placed (a patch, an appended trailer) and records its new contents.
    void modify(const std::string& path, const std::function<void()>& change);
    // Another installation this run stages into: takes its lock as well (LaunchRefused when busy).
    void lockAlso(const std::string& installationFolder);

    // Clean-up: undoes the steps keyed by these paths now, in this order (deletes a copy, renames
    // back a renamed file). A failure throws as the platform does; the steps not yet undone stay
    // with the owner, which undoes them as it goes out of scope.
    void cleanUp(const std::vector<std::string>& paths);

    // The recorded steps not yet undone, by key, oldest first.
    std::vector<std::string> pending() const;

private:
    struct Step {
        std::string key;       // the staged path (copy) or the new name (rename)
        std::string original;  // for a rename: the name to restore; empty for a copy
    };
    // Undone by the journal's own rule: what is no longer ours stays.
    void undo(const Step& step);
    bool isShipped(const std::string& path);
    void refuseTaken(const std::string& path);

    Platform& platform_;
    std::unique_ptr<RunJournal> journal_;
    std::vector<Step> steps_;
};

// The message of a staged name that is taken by an entry of the user's.
std::string InTheWayMessage(const std::string& path);

}  // namespace tavorin
