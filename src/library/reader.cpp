// The library's reader: one file into its row, over tavorin-info's examiner.
#include "library/reader.h"

#include "archive/archive.h"
#include "core/archive_demo.h"
#include "formats/demo_facts.h"
#include "info/archive_look.h"
#include "info/info.h"
#include "info/read_cache.h"

namespace tavorin::library {

// Takes the part after the last slash or backslash, with either separator counting on any
// platform; a path ending in one gives an empty name.
std::string fileName(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool isLibraryFile(const std::string& path) {
    const std::string name = fileName(path);
    if (isDemoName(name)) return true;
    if (!isArchivePath(name)) return false;
    // A .gz holds the demo it is named after (as a double-click plays it): settings and logs
    // packed the same way are no demos.
    return !isGzipPath(name) || !gzipDemoName(name).empty();
}

namespace {

// The dry run's verdict in a few words: what stops the demo first, or "plays".
std::string verdictOf(const info::DemoReport& r) {
    // The checks run in a fixed order, so the first obstacle wins: an unreadable file, then no
    // demo type, then an unconfigured installation, then the first refused or missing need, and
    // only then the dry run's outcome.
    if (r.exit == 2) return "cannot read the file";
    if (r.type.empty()) return "not a demo Tavorin plays";
    const info::InstallationFacts* inst =
        r.client ? &*r.client : r.installation ? &*r.installation : nullptr;
    if (inst && !inst->configured) return inst->name + " is not set up";
    for (const info::Need& n : r.needs) {
        if (n.state == "refused") return n.where;  // "DarkPlaces does not play protocol 999 demos"
        if (n.state != "missing") continue;
        if (n.what == "program") return "program missing: " + n.name;
        if (n.what == "folder") return "mod folder missing: " + n.name;
        if (n.what == "map") return "map missing: " + n.name;
    }
    if (!r.run || r.run->outcome == "plays") return "plays";
    if (r.run->outcome == "error" && !r.run->messages.empty()) {
        // The error report's own line: "Error # 2: File not found".
        const std::string& m = r.run->messages.front();
        const auto at = m.find("Error #");
        // Without a line end find_first_of gives npos, and npos - at still reaches past the end,
        // so the rest of the message is kept.
        if (at != std::string::npos) return m.substr(at, m.find_first_of("\r\n", at) - at);
    }
    if (!r.run->messages.empty()) {
        std::string m = r.run->messages.front();
        return m.substr(0, m.find_first_of("\r\n"));
    }
    return r.run->outcome;
}

void fill(LibraryRow& row, const info::DemoReport& r) {
    row.game = r.game;
    row.map = r.facts.map;
    row.title = r.facts.title;
    row.mod = r.facts.folder.value_or("");
    // Files that are no demos get no player list, and spectators are added only when there are
    // some.
    row.players = r.type.empty() ? std::string() : FormatDemoPlayers(r.facts.players);
    if (r.facts.spectators && !r.facts.spectators->empty())
        row.players += "  (watching: " + FormatDemoPlayers(r.facts.spectators) + ")";
    row.seconds = r.facts.duration;
    row.status = verdictOf(r);
    row.ofTheMoment = r.ofTheMoment;
    // An empty basis leaves row.basis null, so the index keeps the row without asking any question
    // again.
    if (!r.basis.empty()) row.basis = std::make_shared<const std::vector<std::string>>(r.basis);
    row.basisDigest = r.basisDigest;
}

class ExaminingReader : public RowReader {
public:
    // The examiner is built over the same platform that the reader keeps for archives.
    explicit ExaminingReader(Platform& platform) : platform_(platform), examiner_(platform) {}

    LibraryRow read(const FolderEntry& file) override {
        LibraryRow row;
        row.path = file.path;
        row.size = file.size;
        row.modified = file.modified;
        // Failures still return a row carrying path, size and time, with the failure as its
        // status.
        try {
            if (isArchivePath(file.path))
                readArchive(row);
            else
                fill(row, examiner_.examine(file.path, std::nullopt));
        } catch (const archive::ArchiveError& e) {
            // Archive faults are caught ahead of std::exception, so their own description becomes
            // the status.
            row.status = std::string("archive: ") + archive::describe(e.fault());
        } catch (const std::exception&) {
            row.status = "cannot read the file";
        } catch (const info::ReadStopped&) {
            row.status = "cancelled";  // never shown: the scan drops it
        }
        return row;
    }
    void stopWhen(std::function<bool()> stopped) override { examiner_.stopWhen(std::move(stopped)); }

private:
    // The archive's demo (a zip's first), examined as it is inflated.
    void readArchive(LibraryRow& row) {
        const auto reports = info::ExamineArchive(platform_, examiner_, row.path, std::nullopt, true);
        // An archive with no demo in it is left out of the list rather than given a status.
        if (reports.empty())
            row.listed = false;
        else
            fill(row, reports.front());
    }

    Platform& platform_;
    info::Examiner examiner_;
};

}  // namespace

std::unique_ptr<RowReader> makeExaminingReader(Platform& platform) {
    return std::make_unique<ExaminingReader>(platform);
}

// Takes ownership of the platform so that the reader cannot outlive it.
std::unique_ptr<RowReader> makeExaminingReader(std::unique_ptr<Platform> own) {
    class Owning : public RowReader {
    public:
        explicit Owning(std::unique_ptr<Platform> own)
            : platform_(std::move(own)), reader_(*platform_) {}
        LibraryRow read(const FolderEntry& file) override { return reader_.read(file); }
        void stopWhen(std::function<bool()> stopped) override { reader_.stopWhen(std::move(stopped)); }

    private:
        // Declared before reader_, so it is built first and destroyed last, while reader_ holds a
        // reference to it.
        std::unique_ptr<Platform> platform_;
        ExaminingReader reader_;
    };
    return std::make_unique<Owning>(std::move(own));
}

}  // namespace tavorin::library
