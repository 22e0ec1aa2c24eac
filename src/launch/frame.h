// The launch frame every launcher follows: configuration check, staging with an owner that undoes
// it on failure, entering the game folder, starting the game and waiting for it.
#pragma once

#include "core/installations.h"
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

// True for a folder name that is safe on a game's command line: letters, digits, "_", "-" and
// "."; not empty and not beginning with "-", "+" or ".". Names read from demos are outside input.
bool IsPlainFolderName(std::string_view name);

// Creates the folder at path (one level) unless an entry there, lower-cased, is called name.
void CreateFolderWhenMissing(Platform& platform, const std::string& path, std::string_view name);

// True on a platform whose file system resolves ".." only through folders that exist (POSIX);
// Windows resolves "x\..\y" by name.
bool ResolvesDotDotByName(const Platform& platform);

// The owner of everything a launch put into a game folder. Each step is recorded once it has
// succeeded; unless the launch has undone them all in its own clean-up, the owner undoes what is
// left in reverse order when it goes out of scope (a failure on its way to the error report, or
// a launcher that returns early). Undoing is best effort: a step that fails is skipped.
class StagedFiles {
public:
    explicit StagedFiles(Platform& platform);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Copies from -> to (replacing `to`) and records `to` for deletion. With a body, the bytes
    // pass through it on their way (Platform::copyFileThrough).
    void copy(const std::string& from, const std::string& to, const CopyBody& body = {});
    // Renames from -> to and records the rename back, keyed by `to`.
    void rename(const std::string& from, const std::string& to);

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
    void undo(const Step& step);

    Platform& platform_;
    std::vector<Step> steps_;
};

}  // namespace tavorin
