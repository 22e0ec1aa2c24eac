// The start window: owner of the run's state, start-up, the dispatch to one launcher and the one
// error report of the demo path.
#pragma once

#include "core/installations.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavorin {

class Platform;
class PlatformError;
class Tavorin;
class DemoChooser;

// What the start window's form needs of its window: the splash banner.
class SplashView {
public:
    virtual ~SplashView() = default;
    virtual void makeTopmost() = 0;
    virtual void hide() = 0;
    // Shows the banner again, drawn at once, for work that has no window of its own (a demo
    // picked from an archive being unpacked and staged).
    virtual void showBusy() {}
    // One timer; when it fires the view calls Tavorin::Timer1_Timer.
    virtual void startTimer(int milliseconds) = 0;
    virtual void stopTimer() = 0;
};

// The mod chooser, shown modally. Returns only after OK with a non-empty entry, with GameDir set;
// every other way out ends the program.
class ModChooser {
public:
    virtual ~ModChooser() = default;
    virtual void showModal(Tavorin& start) = 0;
};

// The options window: loaded hidden at every start, shown only when there is no demo.
class OptionsWindow {
public:
    virtual ~OptionsWindow() = default;
    virtual void load() = 0;
    virtual void showModeless() = 0;  // owned by the hidden start window
};

using LaunchFunction = void (*)(Tavorin&);

// One row of the dispatch: the demo type code and the launcher that plays it.
struct LauncherRow {
    std::string_view demoType;
    std::string_view name;
    LaunchFunction run;
};
using LauncherTable = std::span<const LauncherRow>;

// The report of the dispatch error trap.
std::string errorReport(long number, const std::string& description);
// "Error # 2: File not found": the failure line of the report and of start-up failures.
std::string errorLine(long number, const std::string& description);
// Shows the failure being handled as a plain message (its error line) and ends the program.
// Call it from a catch block.
[[noreturn]] void reportFailureAndEnd(Platform& platform);

// A launch that stops before the game starts, with a message for the user (its what()): the
// installation is busy with another run, or one of the user's entries is in the way. Whatever
// the launch staged is undone on the way to the message.
class LaunchRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kCannotDetect =
    "Cannot detect demo type. This does not appear to be a valid demo file.";

// The demo path of a command line: less a leading "-mod" prefix (five characters) and less one
// pair of enclosing double quotes. Throws PlatformError (invalid argument) for exactly "-mod".
std::string demoPathOf(const std::string& commandLine);
// True when the command line names a staged copy: a path ending in tempdemo.<three characters>
// or in tempdemo.dm_<digits>.
bool namesStagedCopy(const std::string& commandLine);

// The uninstaller's call: the command line "--recover" (blanks around it allowed).
bool isRecoverCommand(const std::string& commandLine);
// The command line "--version": the program prints its name and version ("Tavorin 2.4") and ends.
bool isVersionCommand(const std::string& commandLine);
// What --recover does: undoes what runs that were stopped left in game folders, as every start
// does first, then ends the program; no window is made and failures are ignored, so that an
// uninstaller waiting for it always goes on.
[[noreturn]] void RecoverAndEnd(Platform& platform);

class Tavorin {
public:
    Tavorin(Platform& platform, SplashView& view, LauncherTable launchers);

    // Set by the program's wiring before Form_Load.
    ModChooser* modChooser = nullptr;
    OptionsWindow* options = nullptr;
    DemoChooser* demoChooser = nullptr;  // for a zip archive holding several demos

    void Form_Load();
    void StartupChecks();
    void Timer1_Timer();
    void LoadIniFile();
    void DetectDemoType();

    // The state of the run.
    std::string Command1;
    std::string DemoType;
    std::string GameDir;
    std::string LoadGameDir;
    // Where the launch stages the demo, and why there when not in the installation (empty).
    std::string StagesIn;
    std::string StagesWhy;
    InstallationRecords records;

    InstallationRecord& rec(Installation which) { return records[which]; }
    Platform& platform() { return platform_; }
    SplashView& view() { return view_; }

private:
    [[noreturn]] void trap(long number, const std::string& description);

    Platform& platform_;
    SplashView& view_;
    LauncherTable launchers_;
};

}  // namespace tavorin
