// The game's end: a game that ends at once or leaves the demo unopened says so, and one that hands
// over to another process of its installation is waited for through that process.
#include "launch/frame.h"

#include "core/tavorin.h"
#include "core/text.h"
#include "engines/engines.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace tavorin {
namespace {

double quickExitLimit(Platform& platform) {
    const std::string set = platform.environmentValue("TAVORIN_QUICK_EXIT_SECONDS");
    if (set.empty()) return kQuickExitSeconds;
    char* end = nullptr;
    const double value = std::strtod(set.c_str(), &end);
    return end != set.c_str() && value >= 0 ? value : kQuickExitSeconds;
}

std::string gameName(Tavorin& start, const InstallationRecord& record) {
    for (std::size_t i = 0; i < start.records.size(); ++i)
        if (&start.records[i] == &record) return kInstallationTable[i].displayName;
    return record.Exe;
}

// The programs of the stores that start a game bought there, by file name in lower case: such a
// game, started by itself, may start its store's client and end, and the client starts it again.
constexpr std::string_view kStoreClients[] = {"steam", "steam.exe", "galaxyclient.exe",
                                              "epicgameslauncher.exe"};

bool isStoreClient(const RunningProcess& process) {
    const std::string name = LowerCase(process.name);
    return std::find(std::begin(kStoreClients), std::end(kStoreClients), name) !=
           std::end(kStoreClients);
}

// One look at the running processes: who started whom.
class Lineage {
public:
    Lineage(Platform& platform, ProcessId game)
        : game_(game), self_(platform.ownProcessId()), all_(platform.runningProcesses()) {
        for (const RunningProcess& process : all_) byId_[process.id] = &process;
    }

    // True when the process descends from the game, from us (Linux hands us what the game leaves
    // behind when it ends) or from a store client; also when its parent is not shown, as nothing
    // then tells it from a successor.
    bool descendsFromGame(ProcessId id) const {
        const RunningProcess* child = find(id);
        if (!child || child->parent == 0) return true;
        for (int depth = 0; depth < 64; ++depth) {
            const ProcessId parent = child->parent;
            if (parent == 0) return false;
            const RunningProcess* p = find(parent);
            // Windows gave an ended parent's id to a later process: that one is not the parent.
            if (p && p->started != 0 && child->started != 0 && p->started > child->started)
                return false;
            if (parent == game_ || (self_ != 0 && parent == self_)) return true;
            if (!p) return false;  // ended: who started it is not known
            if (isStoreClient(*p)) return true;
            child = p;
        }
        return false;
    }

    // True when a store client started with the game or after it runs.
    bool storeClientStartedSince(std::uint64_t since) const {
        return std::any_of(all_.begin(), all_.end(), [&](const RunningProcess& process) {
            return since != 0 && process.started >= since && isStoreClient(process);
        });
    }

private:
    const RunningProcess* find(ProcessId id) const {
        const auto it = byId_.find(id);
        return it == byId_.end() ? nullptr : it->second;
    }

    ProcessId game_, self_;
    std::vector<RunningProcess> all_;
    std::map<ProcessId, const RunningProcess*> byId_;
};

// Waits for the game's successors: the processes running from folder that started with the game
// or after it (`since`, the game's start; 0 when not known: any) and descend from it, and those
// that start there while it waits, until none has shown up for kRelaunchWaitMs (the first one
// for up to kStoreClientWaitMs while a store client started since runs). True when there was any. A
// program of the folder that was running before the game, or that something else started, is no
// successor of it.
bool waitForSuccessors(Platform& platform, const std::string& folder, ProcessId game,
                       std::uint64_t since) {
    constexpr int kStep = 100;
    bool storeClient = false;
    const auto successors = [&] {
        std::vector<ProcessId> found = platform.processesInFolder(folder);
        const Lineage lineage(platform, game);
        storeClient = lineage.storeClientStartedSince(since);
        std::erase_if(found, [&](ProcessId id) {
            if (since != 0) {
                const std::uint64_t started = platform.processStartTime(id);
                if (started == 0 || started < since) return true;
            }
            return !lineage.descendsFromGame(id);
        });
        return found;
    };
    bool any = false;
    for (;;) {
        std::vector<ProcessId> running = successors();
        for (int waited = 0;
             running.empty() &&
             (waited < kRelaunchWaitMs || (storeClient && !any && waited < kStoreClientWaitMs));
             waited += kStep) {
            platform.pause(kStep);
            running = successors();
        }
        if (running.empty()) return any;
        any = true;
        for (const ProcessId id : running) platform.waitForOtherProcess(id);
    }
}

}  // namespace

std::string PlayGame(Tavorin& start, const InstallationRecord& record,
                     const std::string& commandLine, const std::string& stagedDemo) {
    Platform& platform = start.platform();
    // A command line that begins with the program's name (blanks and all) gets the engine's own
    // needs after it: where its data lies, the options it refuses.
    const bool named = commandLine.compare(0, record.Exe.size(), record.Exe) == 0;
    const std::string started =
        named ? EngineCommandLine(SetUpEngine(platform, record, start.DemoType), record.Exe,
                                  commandLine.substr(record.Exe.size()))
              : commandLine;
    // Watched from just before the game starts: nothing of ours opens the demo from here on.
    const std::unique_ptr<ReadWatch> watch = platform.watchReads(stagedDemo);
    const ProcessId id = platform.startProcess(started, named ? record.Exe : std::string());
    const std::uint64_t since = platform.processStartTime(id);
    const ProcessEnd end = platform.waitForProcessEnd(id);
    if (platform.lookEnded()) return {};  // a look ends where the game starts
    const double limit = quickExitLimit(platform);
    if (limit <= 0) return {};
    const bool quick = end.seconds < limit;
    // Where reads can be told, a game that opened the demo played it, and one that did not has
    // not, however long it ran; elsewhere only a quick end tells.
    if (!quick && (!watch || watch->read())) return {};
    // From a folder of many programs, what runs there is the desktop's, never the game's.
    if (!IsSharedProgramFolder(platform, record.Dir) &&
        waitForSuccessors(platform, record.Dir, id, since))
        return {};
    const bool unread = watch && !watch->read();
    // A short clip that ended by itself.
    if (watch && !unread && end.status == 0) return {};

    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", end.seconds);
    std::string note = gameName(start, record) + " ended after " + seconds + " seconds";
    if (end.status != 0) note += ", with status " + std::to_string(end.status);
    note += unread ? " without opening the demo." : ". It may not have played the demo.";
    if (!end.lastLines.empty()) {
        note += " Its last words:";
        for (const std::string& line : end.lastLines) note += "\r" + line;
    }
    return note;
}

void EndAfterGame(Tavorin& start, const std::string& note) {
    Platform& platform = start.platform();
    if (platform.lookEnded()) return;
    if (!note.empty()) platform.messageBox(note, MessageKind::Ok);
    platform.endProgram();
    std::abort();  // not reached
}

}  // namespace tavorin
