// tavorin-info's examination of one demo and its plain and JSON output.
#include "info/info.h"

#include "core/archive_demo.h"
#include "core/detection.h"
#include "core/tavorin.h"
#include "core/text.h"
#include "engines/engines.h"
#include "engines/game_data.h"
#include "engines/game_finder.h"
#include "formats/quakeworld/quakeworld_demo.h"
#include "info/dry_run_platform.h"
#include "info/read_cache.h"
#include "info/zip_names.h"
#include "launch/frame.h"
#include "launch/launchers.h"
#include "platform/platform.h"
#include "ui/modchooser/mod_chooser_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

namespace tavorin::info {
namespace {

// Every call a launch makes on its splash view does nothing here, so a Tavorin can be built and
// run for a look without any window appearing.
class NullView : public SplashView {
public:
    void makeTopmost() override {}
    void hide() override {}
    void startTimer(int) override {}
    void stopTimer() override {}
};

// The installation's table key and display name with its recorded path; it counts as configured
// only when the record's Dir is set, so a record with a Path but no Dir is reported as not
// configured.
InstallationFacts factsOf(const InstallationRecords& records, Installation which) {
    const InstallationRecord& r = records[which];
    return {kInstallationTable[which].key, kInstallationTable[which].displayName, r.Path,
            !r.Dir.empty()};
}

// With a backslash separator the name is cut after the last '\', '/' or ':', otherwise only after
// '/'. For example "C:\Quake\id1\pak0.pak" and "C:pak0.pak" both give "pak0.pak"; a path with no
// separator comes back whole.
std::string fileName(const std::string& path, char sep) {
    const auto cut = path.find_last_of(sep == '\\' ? "\\/:" : "/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The recorded steps summed up: what stands in the game folders when the game starts (or when
// the launch stops with its message).
RunFacts summarise(const std::vector<DryRunStep>& steps, char sep, bool failed) {
    // Steps are read in the order they were recorded, and the summary shows the state after them,
    // not the steps themselves.
    RunFacts run;
    bool started = false;
    // Messages and StartProgram steps are still taken after the game starts, so a message or
    // restart after the game is still shown; restarts keeps the last program started.
    for (const DryRunStep& s : steps) {
        if (s.kind == DryRunStep::Message) run.messages.push_back(s.text);
        if (s.kind == DryRunStep::StartProgram) run.restarts = s.path;
        // Past this point only what happens before StartGame counts.
        if (started) continue;  // the clean-up after the game is not shown
        switch (s.kind) {
        case DryRunStep::Copy: {
            // A second copy to the same path replaces the first entry, so each placed path is
            // listed once, with the source and slot of its last copy.
            std::erase_if(run.placed, [&](const PlacedFile& p) { return p.path == s.path; });
            // The copy step's own replaced name wins; only when it is empty is a rename looked
            // for, compared case-insensitively. For example, after hexen.rc was renamed away, a
            // copy to HEXEN.RC reports "replaces hexen.rc".
            std::string replaces = s.replaced;
            // In the place of a file set aside just before (Hexen II's hexen.rc, whatever its
            // letter case).
            for (const RenamedFile& r : run.renamed)
                if (replaces.empty() && LowerCase(r.from) == LowerCase(s.path))
                    replaces = fileName(r.from, sep);
            // The pak slot is worked out from the bare file name alone, not from its folder.
            run.placed.push_back({s.path, s.from, replaces, PakSlot(fileName(s.path, sep))});
            break;
        }
        case DryRunStep::Delete: {
            // Deleting a file the launch placed itself just forgets it; only a delete of something
            // not placed earlier counts as a removal. Either way the path drops out of the patched
            // list.
            const auto before = run.placed.size();
            std::erase_if(run.placed, [&](const PlacedFile& p) { return p.path == s.path; });
            std::erase(run.patched, s.path);
            if (run.placed.size() == before) run.removed.push_back(s.path);
            break;
        }
        case DryRunStep::Rename: {
            // A rename that exactly undoes an earlier one cancels it. For example, a step from a
            // to b records {from a, to b}; a later step from b to a finds it and both disappear,
            // so a file set aside and put back is not shown.
            const auto back = std::find_if(run.renamed.begin(), run.renamed.end(),
                                           [&](const RenamedFile& r) {
                                               return r.from == s.path && r.to == s.from;
                                           });
            if (back != run.renamed.end())
                run.renamed.erase(back);
            else
                run.renamed.push_back({s.from, s.path});
            break;
        }
        // Every CreateFolder is listed, duplicates included.
        case DryRunStep::CreateFolder: run.created.push_back(s.path); break;
        case DryRunStep::Write:
            // A file written several times is listed once, where it was first written.
            if (std::find(run.patched.begin(), run.patched.end(), s.path) == run.patched.end())
                run.patched.push_back(s.path);
            break;
        // The last EnterFolder before the start is kept; StartGame then sets the folder the game
        // really starts in.
        case DryRunStep::EnterFolder: run.enters = s.path; break;
        case DryRunStep::StartGame:
            run.enters = s.path;
            run.command = s.text;
            started = true;
            break;
        default: break;
        }
    }
    // Chosen in this order: a started game is "plays" even if messages appeared; then a failure is
    // "error"; then a launch with no message is "ends"; otherwise "message".
    run.outcome = started ? "plays" : failed ? "error" : run.messages.empty() ? "ends" : "message";
    // A folder entered by a launch that never started the game is not reported.
    if (!started) run.enters.clear();
    return run;
}

// The word after " -game " or " +game " on a command line, or empty.
std::string gameArgument(const std::string& command) {
    // Words are runs of non-blank characters; any amount of white space separates them.
    std::vector<std::string_view> words;
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = 0; at < command.size();) {
        while (at < command.size() && blank(command[at])) ++at;
        const std::size_t start = at;
        while (at < command.size() && !blank(command[at])) ++at;
        if (at > start) words.emplace_back(command.data() + start, at - start);
    }
    // The search starts at the second word, so the first word, the program, is never read as the
    // flag, and a flag needs a word after it. For example "quake.exe -game rogue +map e1m1" gives
    // "rogue"; "quake.exe -game +map" finds nothing, since "+map" starts with '+'.
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        if ((words[i] == "-game" || words[i] == "+game") && words[i + 1][0] != '+' &&
            words[i + 1][0] != '-')
            return std::string(words[i + 1]);
    }
    return {};
}

}  // namespace

// Runs the mod chooser's OK handler over a dry-run platform with mod as the typed text. Empty
// means the chooser accepted it, that is, it set the game folder; otherwise the first message it
// would have shown is returned.
std::string ModChooserRefusal(Platform& real, const std::string& mod) {
    // A chooser view that always reads back the given text and ignores the list and hiding.
    class Typed : public ModChooserView {
    public:
        explicit Typed(const std::string& text) : text_(text) {}
        void addItem(const std::string&) override {}
        std::string text() override { return text_; }
        void hide() override {}

    private:
        std::string text_;
    } typed(mod);
    DryRunPlatform dry(real);
    NullView splash;
    Tavorin start(dry, splash, launcherTable());
    frmMod form(dry, start, typed);
    form.Command1_Click();
    if (!start.GameDir.empty()) return {};
    for (const DryRunStep& s : dry.steps)
        if (s.kind == DryRunStep::Message) return s.text;
    return "no folder name";  // OK with nothing typed does nothing: the chooser stays open
}

// Unknown types come back as they were, so a new type still prints something.
std::string GameName(const std::string& type) {
    static const std::map<std::string, std::string> names{
        {"Q1", "Quake"},       {"H2", "Hexen II"},
        {"QW", "QuakeWorld"},  {"HW", "HexenWorld"},
        {"Q2", "Quake II"},    {"Q3", "Quake III: Arena"},
        {"CIN", "Quake II cinematic"}, {"SIN", "Sin"},
        {"HL", "Half-Life"},   {"HER2", "Heretic II"},
        {"KP", "Kingpin"},
    };
    const auto it = names.find(type);
    return it == names.end() ? type : it->second;
}

// real_ is bound to the read cache, so every read this examiner makes, including those made by the
// dry-run launches, goes through the cache and not straight to real. The installation records are
// read once, here.
Examiner::Examiner(Platform& real)
    : cache_(std::make_unique<ReadCache>(real)),
      real_(*cache_),
      disk_(std::make_unique<DryRunPlatform::RealDisk>()) {
    LoadIniFile(real_, records_);
}

Examiner::~Examiner() = default;

// The stop test is handed to the read cache.
void Examiner::stopWhen(std::function<bool()> stopped) { cache_->stopWhen(std::move(stopped)); }

// Forgets everything read from disk: the cache, the dry-run view of the real disk and the pak and
// zip name lists. It is needed before looking again once files may have changed.
void Examiner::forgetDisk() {
    cache_->forget();
    *disk_ = {};
    archives_.clear();
}

// Exit codes: 2 for a file that cannot be opened or read, 1 for an archive or an unrecognised
// demo. Otherwise the demo's facts are read, the launch is run dry, and what the game would need
// is checked.
DemoReport Examiner::examine(const std::string& path, const std::optional<std::string>& mod) {
    DemoReport report;
    report.file = path;
    // The file stays open only while the demo type and its facts are read.
    std::unique_ptr<BinaryFile> file;
    try {
        // By the name the launch will open it by, so that the bytes read here are read once.
        const std::string full = PathFrom(real_.currentFolder(), path, real_.separator());
        file = real_.openBinary(full, OpenMode::Read);
        // An archive's demo is known only once unpacked, which a look must not do.
        if (!isArchivePath(path)) report.type = DetectDemoType(real_, full);
    } catch (const PlatformError& e) {
        // An unreadable file gets no type and no run; the text output shows only the reason.
        report.exit = 2;
        report.reason = "cannot read the file: " + e.description();
        return report;
    }
    // Archives stop here with no type and no run, so the output treats them as not recognised.
    if (isArchivePath(path)) {
        report.exit = 1;
        report.reason = "an archive (.gz or .zip): Tavorin unpacks a demo from it to play it, but "
                        "tavorin-info does not look inside archives, so it cannot tell which";
        return report;
    }
    const std::string protocol = protocolExtension(path);
    // The reason is judged by the protocol extension if the name has one, else by the demo
    // extension. The run shows the message the launch would have given.
    if (report.type.empty()) {
        report.exit = 1;
        report.reason =
            WhyNotRecognised(file.get(), protocol.empty() ? demoExtension(path) : protocol);
        RunFacts run;
        run.outcome = "message";
        run.messages.push_back(kCannotDetect);
        report.run = run;
        return report;
    }
    report.game = GameName(report.type);
    report.facts = ReadDemoFacts(*file, report.type);
    // Quake III demos named by protocol say it in their name (dm_68).
    if (report.type == "Q3" && !protocol.empty())
        report.facts.protocol = std::stol(protocol.substr(3));
    file.reset();

    // When several checks name this demo type, the last one decides the installation.
    for (const LaunchCheck& check : launchChecks()) {
        if (check.demoType == report.type) report.installation = factsOf(records_, check.record);
    }
    // QuakeWorld demos are also tied to the client that their recorded version calls for.
    if (report.type == "QW")
        report.client = factsOf(records_, QuakeWorldClient(report.facts.qwVersion));

    // The launch itself, as the start window dispatches it, over the dry-run platform.
    DryRunPlatform dry(real_);
    // The dry run sees the real disk through the examiner's own RealDisk, which stays between
    // looks until forgetDisk resets it.
    dry.realDisk = disk_.get();
    NullView view;
    Tavorin start(dry, view, launcherTable());
    start.records = records_;
    start.Command1 = path;
    start.DemoType = report.type;
    // "-mod " is put in front whenever a mod was given, even an empty one; for example mod ""
    // gives "-mod demo.dem" while no game folder is set.
    dry.commandLineText = (mod ? "-mod " : "") + path;
    // Only a non-empty mod sets the game folder and its " -game name" argument, as if chosen in
    // the mod chooser.
    if (mod && !mod->empty()) {
        start.GameDir = *mod;
        start.LoadGameDir = " -game " + *mod;
    }
    bool failed = false;
    try {
        // The start window ends at once on a staged copy, before anything is staged.
        if (namesStagedCopy(dry.commandLineText)) dry.endProgram();
        // Every launcher row for this demo type runs in table order until one ends the look.
        for (const LauncherRow& row : launcherTable()) {
            if (row.demoType == report.type) row.run(start);
            if (dry.lookEnded()) break;
        }
    } catch (const DryRunEnded&) {
    } catch (const LaunchRefused& e) {
        // Busy installation or one of the user's entries at a staged name: the launch says so.
        dry.messageBox(e.what(), MessageKind::Ok);
    } catch (const PlatformError& e) {
        failed = true;
        dry.messageBox(errorReport(e.number(), e.description()), MessageKind::Ok);
    } catch (const std::exception& e) {
        failed = true;
        dry.messageBox(errorReport(err::Unexpected, e.what()), MessageKind::Ok);
    }
    // Built whatever way the launch stopped, so a report of a recognised demo always has a run.
    report.run = summarise(dry.steps, real_.separator(), failed);
    report.ofTheMoment = dry.metBusyLock;
    // Where the launch stages is reported only for a launch that reached the game.
    if (report.run->outcome == "plays") {
        report.run->stagesIn = start.StagesIn;
        report.run->stagesWhy = start.StagesWhy;
    }
    // The folder the launch chose before it stopped, if it stopped before the game.
    checkNeeds(report, gameArgument("game" + start.LoadGameDir));
    // Sorted and without duplicates, the questions give the same digest whatever order they were
    // asked in and however often.
    std::sort(report.basis.begin(), report.basis.end());
    report.basis.erase(std::unique(report.basis.begin(), report.basis.end()), report.basis.end());
    report.basisDigest =
        DigestOf(report.basis, [&](const std::string& q) { return AnswerOf(real_, q); });
    return report;
}

// A question is its kind and its path: 'n' the name a look-up finds (empty when nothing is
// there), 'a' an archive's length as well (a pak changed in place), 'p' the paks of a game folder
// by its family's rule (then the path, a tab, the demo type).
std::string Examiner::AnswerOf(Platform& platform, const std::string& question) {
    // Everything after the kind letter.
    const std::string path = question.substr(1);
    std::string answer;
    try {
        switch (question[0]) {
        case 'n': answer = platform.lookUpEntry(path); break;
        // Empty when nothing is found; otherwise the length, so a pak rewritten in place with a
        // new size gives a new answer.
        case 'a':
            if (!platform.lookUpEntry(path).empty())
                answer = std::to_string(platform.openBinary(path, OpenMode::Read)->length());
            break;
        // The paks are joined, each followed by '/', so their order and spelling are both part of
        // the answer.
        case 'p': {
            const auto tab = path.find('\t');
            for (const std::string& pak : GamePakFiles(platform, path.substr(0, tab), path.substr(tab + 1)))
                answer += pak + '/';
            break;
        }
        default: break;
        }
    } catch (const PlatformError& e) {
        // A failure gives its own answer, "!" and the error number, so a file that becomes
        // unreadable changes the digest too.
        answer = "!" + std::to_string(e.number());
    }
    return answer;
}

// Each answer is followed by a newline before hashing, so answers cannot run together. std::hash's
// value depends on the standard library, so digests compare only between runs of the same build.
std::string Examiner::DigestOf(const std::vector<std::string>& questions,
                               const std::function<std::string(const std::string&)>& answer) {
    std::string answers;
    for (const std::string& q : questions) answers += answer(q) + '\n';
    return std::to_string(std::hash<std::string>{}(answers));
}

// The question is recorded before it is answered, so the digest covers every look-up this report's
// needs rest on.
std::string Examiner::lookUp(DemoReport& report, const std::string& path) {
    report.basis.push_back("n" + path);
    return real_.lookUpEntry(path);
}

// The path is served from open for the length of one examine; Unserve's destructor stops serving
// it even when examine throws.
DemoReport Examiner::examineServed(const std::string& path,
                                   const std::function<std::unique_ptr<BinaryFile>()>& open,
                                   const std::optional<std::string>& mod) {
    cache_->serve(path, open);
    struct Unserve {
        ReadCache& cache;
        ~Unserve() { cache.serve({}, {}); }
    } unserve{*cache_};
    return examine(path, mod);
}

// The lower-cased entry names of a zip, or of a PACK file, kept per path. A file that cannot be
// read or is not a PACK file is kept as no list and comes back as null, so it is not read again
// until forgetDisk.
std::vector<std::string>* Examiner::archiveNames(const std::string& path, bool zip) {
    auto it = archives_.find(path);
    if (it == archives_.end()) {
        std::optional<std::vector<std::string>> names;
        try {
            auto file = real_.openBinary(path, OpenMode::Read);
            if (zip) {
                names = ZipEntryNames(*file);
            } else {
                // "PACK", directory offset, directory length; 64-byte entries, the name first.
                const auto header = file->read(1, 12);
                // Four bytes, least significant first: 10 00 00 00 reads as 16.
                auto int32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
                    return static_cast<std::uint64_t>(b[at]) | std::uint64_t{b[at + 1]} << 8 |
                           std::uint64_t{b[at + 2]} << 16 | std::uint64_t{b[at + 3]} << 24;
                };
                if (header.size() == 12 && std::equal(header.begin(), header.begin() + 4, "PACK")) {
                    const std::uint64_t offset = int32(header, 4), length = int32(header, 8);
                    // The directory must lie inside the file; both values fit in 32 bits, so their
                    // sum cannot overflow 64.
                    if (offset + length <= file->length()) {
                        const auto dir = file->read(offset + 1, static_cast<std::size_t>(length));
                        names.emplace();
                        // A trailing piece shorter than an entry is ignored. A name is at most 56
                        // bytes and ends at its first zero byte.
                        for (std::size_t at = 0; at + 64 <= dir.size(); at += 64) {
                            const auto* name = reinterpret_cast<const char*>(dir.data() + at);
                            names->emplace_back(name, strnlen(name, 56));
                        }
                    }
                }
            }
        } catch (const PlatformError&) {
        }
        if (names)
            for (auto& n : *names) n = LowerCase(n);
        it = archives_.emplace(path, std::move(names)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// Compared case-insensitively, since the list holds lower-cased names. An unreadable archive holds
// nothing.
bool Examiner::archiveHolds(const std::string& path, bool zip, const std::string& name) {
    const auto* names = archiveNames(path, zip);
    return names && std::find(names->begin(), names->end(), LowerCase(name)) != names->end();
}

// Adds the report's needs, in this order: program, protocol, mod folder, map. Each look-up made
// through lookUp also records its question for the digest.
void Examiner::checkNeeds(DemoReport& report, const std::string& chosen) {
    const char sep = real_.separator();
    const std::string& type = report.type;
    const RunFacts& run = *report.run;

    // The game's folder: where it starts, or where its installation says it lives.
    std::string root = run.enters;
    std::string exe;
    // The client, when there is one, stands for the installation.
    const InstallationFacts* inst = report.client ? &*report.client : &*report.installation;
    // The program is the command's first word, looked up in the folder the game starts in. With no
    // start, a configured installation's path is split at its last separator into folder and
    // program instead.
    if (!run.command.empty()) {
        exe = run.command.substr(0, run.command.find(' '));
        report.needs.push_back({"program", exe,
                                lookUp(report, joinName(real_, root, exe)).empty() ? "missing" : "present",
                                joinName(real_, root, exe)});
    } else if (inst->configured) {
        const auto cut = inst->path.rfind(sep);
        root = inst->path.substr(0, cut);
        exe = inst->path.substr(cut + 1);
    }

    // The folder on the command line; before a start, the one the demo names.
    std::string folder = !run.command.empty() ? gameArgument(run.command)
                         : !chosen.empty()    ? chosen
                                              : report.facts.folder.value_or("");
    if (!IsPlainFolderName(folder)) folder.clear();
    // The launchers' own rules: the folders the game reads (Hexen II's by its executable).
    std::vector<std::string> bases = GameBaseFolders(type, exe);
    // QuakeWorld and HexenWorld demos are checked against the folder they name, whatever the
    // command line says.
    if (type == "QW" || type == "HW") folder = report.facts.folder.value_or("");
    // A base folder of the game is not a mod, so it needs no check.
    if (std::find(bases.begin(), bases.end(), LowerCase(folder)) != bases.end()) folder.clear();

    // The engine that plays it, asked as the launch asks: where it reads, what it plays.
    std::optional<EngineSetup> setup;
    // When the game started, the engine is set up for the folder it starts in, not the recorded
    // one.
    if (inst->configured) {
        const auto check = std::find_if(launchChecks().begin(), launchChecks().end(),
                                        [&](const LaunchCheck& c) { return c.demoType == type; });
        const Installation which = report.client ? QuakeWorldClient(report.facts.qwVersion)
                                                 : check->record;
        InstallationRecord record = records_[which];
        if (!run.command.empty()) record.Dir = root;
        setup = SetUpEngine(real_, record, type);
    }
    // Q3 demos with no protocol are taken as the dm3 protocol; for other types no protocol means
    // -1, which asks nothing and leaves the name empty. No answer gives "cannot tell", an empty
    // one means the engine plays it and adds nothing, and any other is a refusal.
    if (setup && setup->engine) {
        const long protocol = report.facts.protocol.value_or(type == "Q3" ? kDm3Protocol : -1);
        const std::optional<std::string> refusal =
            protocol < 0 ? std::nullopt : ProtocolRefusal(*setup, type, protocol);
        const std::string name = protocol < 0 ? "" : ProtocolName(type, protocol);
        if (!refusal)
            report.needs.push_back({"protocol", name, "cannot tell", setup->engine->name});
        else if (!refusal->empty())
            report.needs.push_back({"protocol", name, "refused", *refusal});
    }

    // Without an engine setup there are no folders to read.
    const auto readFolders = [&](const std::string& sub) {
        return setup ? ReadFolders(real_, *setup, type, exe, sub) : std::vector<std::string>{};
    };
    if (!folder.empty()) {
        if (!setup) {
            report.needs.push_back({"folder", folder, "cannot tell", ""});
        } else {
            // The mod folder in any of the places the engine reads.
            std::string found;
            // Only read folders whose last part is the mod folder's name, in any letter case,
            // count; the first that exists is the one reported.
            for (const std::string& dir : readFolders(folder)) {
                if (LowerCase(dir.substr(dir.find_last_of(sep) + 1)) != LowerCase(folder)) continue;
                if (!lookUp(report, dir).empty()) {
                    found = dir;
                    break;
                }
            }
            // A missing folder is reported where it would be expected, in the engine's data
            // folder.
            report.needs.push_back({"folder", folder, found.empty() ? "missing" : "present",
                                    found.empty() ? joinName(real_, setup->dataFolder, folder) : found});
        }
    }

    const std::string map = report.facts.map;
    // Without a map name or an engine setup nothing can be looked for.
    if (map.empty() || !setup) {
        report.needs.push_back(
            {"map", map.empty() ? "" : "maps/" + map + ".bsp", "cannot tell", ""});
        return;
    }
    const std::string entry = "maps/" + map + ".bsp";
    // Each read folder in turn, in the engine's order: its loose maps file first, then its paks,
    // before the next folder is tried, so the first folder holding the map in either form is
    // reported.
    for (const std::string& dir : readFolders(folder)) {
        const std::string loose = joinName(real_, joinName(real_, dir, "maps"), map + ".bsp");
        if (!lookUp(report, loose).empty()) {
            report.needs.push_back({"map", entry, "present", loose});
            return;
        }
        // The paks the engine loads, by its family's rule.
        report.basis.push_back("p" + joinName(real_, dir, "") + '\t' + type);
        for (const std::string& spelled : GamePakFiles(real_, joinName(real_, dir, ""), type)) {
            const std::string found = joinName(real_, dir, spelled);
            report.basis.push_back("a" + found);
            // The last four characters of the pak's name, in lower case: ".pk3" is read as a zip,
            // anything else as a PACK file.
            const std::string ext = LowerCase(spelled.substr(spelled.size() - 4));
            if (archiveHolds(found, ext == ".pk3", entry)) {
                report.needs.push_back({"map", entry, "present", found});
                return;
            }
        }
    }
    report.needs.push_back({"map", entry, "missing", ""});
}

// --- output -------------------------------------------------------------------------------

namespace {

// The width of the label column; the values start after two spaces and this.
constexpr std::size_t kLabel = 14;

class Block {
public:
    explicit Block(bool colour) : colour_(colour) {}
    // Each '\r' or '\n' starts a new line, indented to the value column, so a "\r\n" pair leaves
    // an empty line. A label as long as the column or longer is followed by one space.
    void line(const std::string& label, const std::string& value) {
        // Messages keep their own lines, each under the value column.
        std::string text;
        for (char c : value) {
            if (c == '\r' || c == '\n')
                text += "\n" + std::string(2 + kLabel, ' ');
            else
                text += c;
        }
        out_ << "  " << label << std::string(kLabel > label.size() ? kLabel - label.size() : 1, ' ')
             << text << "\n";
    }
    // ANSI colours: green for present, red for missing or refused, yellow for anything else, each
    // reset after the word.
    std::string state(const std::string& s) const {
        if (!colour_) return s;
        const char* code = s == "present"                     ? "\033[32m"
                           : s == "missing" || s == "refused" ? "\033[31m"
                                                              : "\033[33m";
        return code + s + "\033[0m";
    }
    std::string str() const { return out_.str(); }
    // For text written without a label, such as the file name line.
    std::ostringstream& raw() { return out_; }

private:
    bool colour_;
    std::ostringstream out_;
};

// The path is shown only when configured; otherwise "not configured", even if a path is recorded.
std::string installationText(const InstallationFacts& i) {
    return i.name + " (" + i.key + "): " + (i.configured ? i.path : "not configured");
}

// The JSON report is appended to one string: a stream's cost for each small piece showed when
// a thousand demos were looked at.
class JsonText {
public:
    JsonText& operator<<(char c) {
        text_ += c;
        return *this;
    }
    JsonText& operator<<(const char* t) {
        text_ += t;
        return *this;
    }
    JsonText& operator<<(const std::string& t) {
        text_ += t;
        return *this;
    }
    JsonText& operator<<(long v) {
        text_ += std::to_string(v);
        return *this;
    }
    // An int is written as a long.
    JsonText& operator<<(int v) { return *this << static_cast<long>(v); }
    JsonText& operator<<(double v) {
        // As a stream writes it by default: six significant digits.
        char buffer[32];
        // %g writes 0.5 as "0.5" and 1234567 as "1.23457e+06".
        std::snprintf(buffer, sizeof buffer, "%g", v);
        text_ += buffer;
        return *this;
    }
    void write(const char* from, std::size_t n) { text_.append(from, n); }
    // Moves the text out, so it is meant to be called once.
    std::string str() { return std::move(text_); }

private:
    std::string text_;
};

// Quotes, backslashes and characters below 0x20 are escaped; bytes from 0x80 up pass as they are,
// so UTF-8 text stays whole.
void jsonString(JsonText& out, const std::string& s) {
    out << '"';
    // Runs of characters that need no escape go out whole.
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') continue;
        out.write(s.data() + from, i - from);
        from = i + 1;
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (c == '\n') {
            out << "\\n";
        } else if (c == '\r') {
            out << "\\r";
        } else if (c == '\t') {
            out << "\\t";
        } else {
            static const char* hex = "0123456789abcdef";
            out << "\\u00" << hex[u >> 4] << hex[u & 15];
        }
    }
    out.write(s.data() + from, s.size() - from);
    out << '"';
}

// An empty string and an absent value both become null.
void jsonStringOrNull(JsonText& out, const std::string& s) {
    if (s.empty())
        out << "null";
    else
        jsonString(out, s);
}

// each writes one item; commas go between items only.
template <class T, class F>
void jsonArray(JsonText& out, const std::vector<T>& items, F each) {
    out << '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out << ',';
        each(items[i]);
    }
    out << ']';
}

void jsonInstallation(JsonText& out, const std::optional<InstallationFacts>& i) {
    if (!i) {
        out << "null";
        return;
    }
    out << "{\"key\":";
    jsonString(out, i->key);
    out << ",\"name\":";
    jsonString(out, i->name);
    out << ",\"configured\":" << (i->configured ? "true" : "false") << ",\"path\":";
    jsonStringOrNull(out, i->path);
    out << '}';
}

}  // namespace

// Every installation in the table is listed in table order: "set" when the ini file has a path for
// it, else "found" when a search finds one, else "none". A set path always wins over a found one.
std::vector<GameLocation> GameLocations(Platform& real) {
    InstallationRecords records;
    LoadIniFile(real, records);
    const FoundGames found = FindGames(real);
    std::vector<GameLocation> games;
    for (int i = 0; i < kInstallations; ++i) {
        GameLocation game{kInstallationTable[i].key, kInstallationTable[i].displayName, "none", {}, {}};
        if (!records[i].Path.empty()) {
            game.state = "set";
            game.path = records[i].Path;
        } else if (found[i]) {
            game.state = "found";
            game.path = found[i]->path;
            game.where = found[i]->where;
        }
        games.push_back(std::move(game));
    }
    return games;
}

// Names are padded to the longest name plus two spaces, so the paths line up.
std::string FormatGamesText(const std::vector<GameLocation>& games) {
    std::size_t width = 0;
    for (const GameLocation& g : games) width = std::max(width, g.name.size());
    std::string text;
    for (const GameLocation& g : games) {
        text += g.name + std::string(width + 2 - g.name.size(), ' ');
        if (g.state == "set")
            text += g.path + " (set)";
        else if (g.state == "found")
            text += g.path + " (found: " + g.where + "; not set)";
        else
            text += "not set; none found";
        text += '\n';
    }
    return text;
}

std::string FormatGamesJson(const std::vector<GameLocation>& games) {
    JsonText out;
    jsonArray(out, games, [&](const GameLocation& g) {
        out << "{\"key\":";
        jsonString(out, g.key);
        out << ",\"name\":";
        jsonString(out, g.name);
        out << ",\"state\":";
        jsonString(out, g.state);
        out << ",\"path\":";
        jsonStringOrNull(out, g.path);
        out << ",\"where\":";
        jsonStringOrNull(out, g.where);
        out << '}';
    });
    return out.str();
}

// An unreadable file shows only its reason, and an unrecognised one its reason and the messages;
// everything below runs only for a recognised type.
std::string FormatText(const DemoReport& r, bool colour) {
    Block b(colour);
    b.raw() << r.file << "\n";
    if (r.exit == 2) {
        b.line("unreadable", r.reason);
        return b.str();
    }
    if (r.type.empty()) {
        b.line("type", "not recognised: " + r.reason);
        if (r.run)
            for (const auto& m : r.run->messages) b.line("shows", m);
        return b.str();
    }
    const DemoFacts& f = r.facts;
    b.line("type", r.type + " - " + r.game);
    if (f.protocol) {
        std::string p = std::to_string(*f.protocol);
        if (f.netProtocol) p += " (network " + std::to_string(*f.netProtocol) + ")";
        b.line("protocol", p);
    }
    b.line("map", f.map.empty() ? "(not named in the demo)" : f.map);
    // A list of names the way players are listed: "a, b".
    const auto list = [](const std::vector<std::string>& names) { return FormatDemoPlayers(names); };
    if (f.maps.size() > 1) b.line("maps", list(f.maps));
    if (!f.title.empty()) b.line("title", f.title);
    // An empty folder named by the demo means the base game.
    if (f.folder) b.line("folder", f.folder->empty() ? "(the base game)" : *f.folder);
    if (!f.extensions.empty())
        b.line("extensions",
               list(f.extensions) + "  (only a client that knows them plays it: QuakeWorld 2.4)");
    b.line("players", FormatDemoPlayers(f.players));
    if (f.spectators && !f.spectators->empty()) b.line("spectators", FormatDemoPlayers(f.spectators));
    b.line("duration", FormatDemoLength(f.duration));
    if (r.installation) b.line("installation", installationText(*r.installation));
    if (r.client) b.line("client", installationText(*r.client));
    // Set by examine on every path that gives a type, so it is there whenever this is reached.
    const RunFacts& run = *r.run;
    b.line("outcome", run.outcome);
    if (!run.stagesIn.empty())
        b.line("stages in", run.stagesIn + "  (" +
                                (run.stagesWhy.empty() ? "the installation's folder"
                                                       : run.stagesWhy) +
                                ")");
    // Only the first placed file carries the label; the rest line up under it with an empty label.
    bool first = true;
    for (const PlacedFile& p : run.placed) {
        std::string what = p.path + "  (" +
                           (p.slot ? "pak slot " + std::to_string(*p.slot) + ", "
                                   : std::string()) +
                           (p.replaces.empty() ? "new" : "replaces " + p.replaces) + ", from " +
                           p.from + ")";
        b.line(first ? "places" : "", what);
        first = false;
    }
    for (const RenamedFile& n : run.renamed) b.line("renames", n.from + " -> " + n.to);
    for (const std::string& c : run.created) b.line("creates", c);
    for (const std::string& c : run.removed) b.line("removes", c);
    for (const std::string& c : run.patched) b.line("patches", c);
    if (!run.enters.empty()) b.line("enters", run.enters);
    if (!run.command.empty()) b.line("runs", run.command);
    for (const std::string& m : run.messages) b.line("shows", m);
    if (!run.restarts.empty()) b.line("restarts", run.restarts);
    for (const Need& n : r.needs) {
        const std::string label = n.what == "map"        ? "map file"
                                  : n.what == "folder"   ? "mod folder"
                                  : n.what == "protocol" ? "protocol"
                                                         : "program";
        std::string value = b.state(n.state);
        // A program's name is left out, since where already holds its full path.
        if (!n.name.empty() && n.what != "program") value += "  " + n.name;
        if (!n.where.empty()) value += "  " + n.where;
        b.line(label, value);
    }
    return b.str();
}

// Every key is always written, with null for what is absent or empty, so readers find the same
// fields in every report.
std::string FormatJson(const DemoReport& r) {
    JsonText out;
    const DemoFacts& f = r.facts;
    out << "{\"file\":";
    jsonString(out, r.file);
    out << ",\"exit\":" << r.exit << ",\"type\":";
    jsonStringOrNull(out, r.type);
    out << ",\"game\":";
    jsonStringOrNull(out, r.game);
    out << ",\"reason\":";
    jsonStringOrNull(out, r.reason);
    out << ",\"protocol\":";
    if (f.protocol) out << *f.protocol; else out << "null";
    out << ",\"net_protocol\":";
    if (f.netProtocol) out << *f.netProtocol; else out << "null";
    out << ",\"map\":";
    jsonStringOrNull(out, f.map);
    out << ",\"maps\":";
    jsonArray(out, f.maps, [&](const std::string& s) { jsonString(out, s); });
    out << ",\"title\":";
    jsonStringOrNull(out, f.title);
    out << ",\"folder\":";
    if (f.folder) jsonString(out, *f.folder); else out << "null";
    out << ",\"extensions\":";
    jsonArray(out, f.extensions, [&](const std::string& s) { jsonString(out, s); });
    out << ",\"players\":";
    if (f.players)
        jsonArray(out, *f.players, [&](const std::string& s) { jsonString(out, s); });
    else
        out << "null";
    out << ",\"spectators\":";
    if (f.spectators)
        jsonArray(out, *f.spectators, [&](const std::string& s) { jsonString(out, s); });
    else
        out << "null";
    out << ",\"duration\":";
    if (f.duration) out << *f.duration; else out << "null";
    out << ",\"installation\":";
    jsonInstallation(out, r.installation);
    out << ",\"client\":";
    jsonInstallation(out, r.client);
    out << ",\"run\":";
    if (!r.run) {
        out << "null";
    } else {
        const RunFacts& run = *r.run;
        auto strings = [&](const std::vector<std::string>& v) {
            jsonArray(out, v, [&](const std::string& s) { jsonString(out, s); });
        };
        out << "{\"outcome\":";
        jsonString(out, run.outcome);
        out << ",\"placed\":";
        jsonArray(out, run.placed, [&](const PlacedFile& p) {
            out << "{\"path\":";
            jsonString(out, p.path);
            out << ",\"from\":";
            jsonString(out, p.from);
            out << ",\"replaces\":";
            jsonStringOrNull(out, p.replaces);
            out << ",\"slot\":";
            if (p.slot) out << *p.slot; else out << "null";
            out << '}';
        });
        out << ",\"renamed\":";
        jsonArray(out, run.renamed, [&](const RenamedFile& n) {
            out << "{\"from\":";
            jsonString(out, n.from);
            out << ",\"to\":";
            jsonString(out, n.to);
            out << '}';
        });
        out << ",\"created\":";
        strings(run.created);
        out << ",\"removed\":";
        strings(run.removed);
        out << ",\"patched\":";
        strings(run.patched);
        out << ",\"enters\":";
        jsonStringOrNull(out, run.enters);
        out << ",\"command\":";
        jsonStringOrNull(out, run.command);
        out << ",\"messages\":";
        strings(run.messages);
        out << ",\"restarts\":";
        jsonStringOrNull(out, run.restarts);
        out << ",\"stages_in\":";
        jsonStringOrNull(out, run.stagesIn);
        out << ",\"stages_why\":";
        jsonStringOrNull(out, run.stagesWhy);
        out << '}';
    }
    out << ",\"needs\":";
    jsonArray(out, r.needs, [&](const Need& n) {
        out << "{\"what\":";
        jsonString(out, n.what);
        out << ",\"name\":";
        jsonStringOrNull(out, n.name);
        out << ",\"state\":";
        jsonString(out, n.state);
        out << ",\"where\":";
        jsonStringOrNull(out, n.where);
        out << '}';
    });
    out << '}';
    return out.str();
}

}  // namespace tavorin::info
