// tavorin-info: what a demo is and what a double-click on it would do, found by running the
// launchers' own code over a dry-run platform, and the two ways of printing it.
#pragma once

#include "core/installations.h"
#include "formats/demo_facts.h"
#include "info/dry_run_platform.h"
#include "info/unrecognised.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavorin {
class Platform;
}

namespace tavorin::info {

struct InstallationFacts {
    std::string key;   // the settings key ("Quake2")
    std::string name;  // "Quake II"
    std::string path;  // the settings value; empty when not configured
    bool configured = false;
};

struct PlacedFile {
    std::string path;
    std::string from;
    std::string replaces;  // the existing file's name it replaces, empty for a new file
    std::optional<int> slot;  // the pak slot it takes (pak<slot>.pak), none for another file
};

struct RenamedFile {
    std::string from, to;
};

// The dry run: the state the launch reaches when the game starts, or when it stops with a message.
struct RunFacts {
    // "plays", "message" (it stops and says why), "error" (the error report) or "ends" (at once,
    // without a word: the demo is a staged copy, tempdemo.<ext>)
    std::string outcome;
    std::vector<PlacedFile> placed;
    std::vector<RenamedFile> renamed;
    std::vector<std::string> created;  // folders
    std::vector<std::string> removed;  // existing files deleted before the game starts
    std::vector<std::string> patched;  // placed files changed after their copy
    std::string enters;                // the folder the game starts in
    std::string command;               // the game's command line
    std::vector<std::string> messages;
    std::string restarts;  // the program file started again after a message
    // The game folder the demo is staged in, and why there when it is the engine's per-user
    // folder (empty: the installation's own).
    std::string stagesIn;
    std::string stagesWhy;
};

struct Need {
    std::string what;   // "program", "folder", "protocol" or "map"
    std::string name;   // the executable, the folder name, the protocol, or maps/<map>.bsp
    // "present", "missing" or "cannot tell"; a protocol: "refused" or "cannot tell" (the engine
    // plays it: no need is listed)
    std::string state;
    // where it was found or looked for, empty when nowhere; a protocol: the engine's refusal, or
    // the engine whose protocols are not known
    std::string where;
};

struct DemoReport {
    std::string file;
    int exit = 0;          // 0 recognised, 1 not recognised, 2 unreadable
    std::string type;      // empty when not recognised
    std::string game;
    std::string reason;    // why not recognised, or why unreadable
    DemoFacts facts;
    std::optional<InstallationFacts> installation;
    std::optional<InstallationFacts> client;  // QuakeWorld: the client of the demo's protocol
    std::optional<RunFacts> run;
    std::vector<Need> needs;
    // The run's outcome rests on a run in progress (an installation's lock held): true of this
    // moment only, not of the file.
    bool ofTheMoment = false;
    // What the needs were found by: the questions asked of the game folders (a program, a mod
    // folder, a map loose or in the paks), sorted, and a digest of their answers. Asked again
    // later (Examiner::DigestOf), a different digest means the needs may be judged otherwise now.
    std::vector<std::string> basis;
    std::string basisDigest;
};

// The game's name of a demo type code ("Q2" -> "Quake II").
std::string GameName(const std::string& type);

class ReadCache;

class Examiner {
public:
    // Reads the settings and the program folder through `real`, which nothing here writes to.
    explicit Examiner(Platform& real);
    ~Examiner();
    // Asked between the blocks of the files read: once it says yes, reading throws ReadStopped.
    void stopWhen(std::function<bool()> stopped);
    // The disk was changed by the caller (an archive's demo unpacked or removed): what the
    // examiner learnt of it is asked again.
    void forgetDisk();
    // mod: the folder -mod names, as the mod chooser would set it.
    DemoReport examine(const std::string& path, const std::optional<std::string>& mod);
    // The same for a demo that is not on the disk (one inside an archive): it stands at path,
    // where nothing can be (below the archive's own name), for this look only, and each opening
    // reads it afresh from `open`.
    DemoReport examineServed(const std::string& path,
                             const std::function<std::unique_ptr<BinaryFile>()>& open,
                             const std::optional<std::string>& mod);

    // The disk's answer now to one question of a report's basis, and the digest of the answers to
    // all of them (each answered by `answer`, which may answer from what it learnt before).
    static std::string AnswerOf(Platform& platform, const std::string& question);
    static std::string DigestOf(const std::vector<std::string>& questions,
                                const std::function<std::string(const std::string&)>& answer);

private:
    std::vector<std::string>* archiveNames(const std::string& path, bool zip);
    bool archiveHolds(const std::string& path, bool zip, const std::string& name);
    void checkNeeds(DemoReport& report, const std::string& chosen);
    // A look-up the needs rest on, kept in the report's basis.
    std::string lookUp(DemoReport& report, const std::string& path);

    // The disk read once for all the demos of a run (nothing here changes it).
    std::unique_ptr<ReadCache> cache_;
    Platform& real_;
    InstallationRecords records_;
    // Archive directories read once per run: a folder of demos shares the game's paks.
    std::map<std::string, std::optional<std::vector<std::string>>> archives_;
    // What the dry runs learnt of the real disk, shared by all of them.
    std::unique_ptr<DryRunPlatform::RealDisk> disk_;
};

// The mod chooser's own verdict on a folder name typed into it and accepted with OK: empty when it
// takes the name, else the message it shows (its form runs over a dry run of `real`).
std::string ModChooserRefusal(Platform& real, const std::string& mod);

// tavorin-info --games: one installation, as set or as found.
struct GameLocation {
    std::string key;    // the settings key ("Quake2")
    std::string name;   // "Quake II"
    std::string state;  // "set", "found" or "none" (neither)
    std::string path;   // the setting, or the program found; empty for "none"
    std::string where;  // how it was found; empty unless "found"
};

// The thirteen installations in the settings' order: what is set, else what is found on this
// system (which only looks).
std::vector<GameLocation> GameLocations(Platform& real);
// One line each: the game, then the path and how it was found, or "not set; none found".
std::string FormatGamesText(const std::vector<GameLocation>& games);
// One JSON array on one line.
std::string FormatGamesJson(const std::vector<GameLocation>& games);

// One aligned block per demo; colour only where asked for (a terminal).
std::string FormatText(const DemoReport& report, bool colour);
// One JSON object on one line.
std::string FormatJson(const DemoReport& report);

}  // namespace tavorin::info
