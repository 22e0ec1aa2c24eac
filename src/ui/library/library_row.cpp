// The library's rows: cell texts, the reader over tavorin-info's examiner, the index file.
#include "ui/library/library_row.h"

#include "archive/archive.h"
#include "core/archive_demo.h"
#include "formats/demo_facts.h"
#include "core/user_files.h"
#include "info/archive_look.h"
#include "info/info.h"

#include <cstdio>
#include <ctime>
#include <functional>
#include <sstream>

namespace tavorin::library {

const char* columnTitle(Column column) {
    static const char* const titles[] = {"File",    "Game",   "Map",  "Title", "Mod folder",
                                         "Players", "Length", "Date", "Size",  "Status"};
    return titles[static_cast<int>(column)];
}

std::string fileName(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

std::string sizeText(std::uint64_t size) {
    char text[32];
    if (size < 1024)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(size));
    else if (size < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(size) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size) / (1024 * 1024));
    return text;
}

std::string dateText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&t);  // the window's thread only
    if (!local) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", local);
    return text;
}

}  // namespace

std::string cellText(const LibraryRow& row, Column column) {
    switch (column) {
        case Column::File: return fileName(row.path);
        case Column::Game: return row.game;
        case Column::Map: return row.map;
        case Column::Title: return row.title;
        case Column::Mod: return row.mod;
        case Column::Players: return row.players;
        case Column::Length: return row.game.empty() ? std::string() : FormatDemoLength(row.seconds);
        case Column::Date: return dateText(row.modified);
        case Column::Size: return sizeText(row.size);
        case Column::Status: return row.status;
        case Column::Count: break;
    }
    return {};
}

std::string detailsText(const LibraryRow& row) {
    std::string out = "Path: " + row.path + "\n";
    for (int c = 0; c < kColumns; ++c) {
        const auto column = static_cast<Column>(c);
        out += std::string(columnTitle(column)) + ": " + cellText(row, column) + "\n";
    }
    return out;
}

bool isLibraryFile(const std::string& path) {
    const std::string name = fileName(path);
    if (isDemoName(name)) return true;
    if (!isArchivePath(name)) return false;
    // A .gz holds the demo it is named after (as a double-click plays it): settings and logs
    // packed the same way are no demos.
    return !isGzipPath(name) || !gzipDemoName(name).empty();
}

// --- reading a row ------------------------------------------------------------------------------

namespace {

// The dry run's verdict in a few words: what stops the demo first, or "plays".
std::string verdictOf(const info::DemoReport& r) {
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
    row.players = r.type.empty() ? std::string() : FormatDemoPlayers(r.facts.players);
    if (r.facts.spectators && !r.facts.spectators->empty())
        row.players += "  (watching: " + FormatDemoPlayers(r.facts.spectators) + ")";
    row.seconds = r.facts.duration;
    row.status = verdictOf(r);
}

class ExaminingReader : public RowReader {
public:
    explicit ExaminingReader(Platform& platform) : platform_(platform), examiner_(platform) {}

    LibraryRow read(const FolderEntry& file) override {
        LibraryRow row;
        row.path = file.path;
        row.size = file.size;
        row.modified = file.modified;
        try {
            if (isArchivePath(file.path))
                readArchive(row);
            else
                fill(row, examiner_.examine(file.path, std::nullopt));
        } catch (const archive::ArchiveError& e) {
            row.status = std::string("archive: ") + archive::describe(e.fault());
        } catch (const std::exception&) {
            row.status = "cannot read the file";
        }
        return row;
    }

private:
    // The archive's demo (a zip's first), unpacked beside nothing else and examined there.
    void readArchive(LibraryRow& row) {
        const auto reports = info::ExamineArchive(platform_, examiner_, row.path, std::nullopt, true);
        if (reports.empty())
            row.status = "holds no demo Tavorin plays";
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

std::unique_ptr<RowReader> makeExaminingReader(std::unique_ptr<Platform> own) {
    class Owning : public RowReader {
    public:
        explicit Owning(std::unique_ptr<Platform> own)
            : platform_(std::move(own)), reader_(*platform_) {}
        LibraryRow read(const FolderEntry& file) override { return reader_.read(file); }

    private:
        std::unique_ptr<Platform> platform_;
        ExaminingReader reader_;
    };
    return std::make_unique<Owning>(std::move(own));
}

// --- the index ----------------------------------------------------------------------------------

namespace {

constexpr const char* kIndexHeader = "tavorin-library-index 2";

// Tabs and line ends inside a field as %09, %0A, %0D, and % itself as %25; paths stay readable.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else if (c == '\t') out += "%09";
        else if (c == '\n') out += "%0A";
        else if (c == '\r') out += "%0D";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string code = text.substr(i + 1, 2);
            const char c = code == "25" ? '%' : code == "09" ? '\t' : code == "0A" ? '\n'
                         : code == "0D" ? '\r' : '\0';
            if (c) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            fields.push_back(unescape(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return fields;
}

}  // namespace

// The settings the verdicts were reached under: an index made under other settings (a game set
// up since, say) is read again whole.
std::string settingsStamp(Platform& platform) {
    std::string text;
    try {
        const std::string path = SettingsFilePath(platform);
        if (platform.entryExists(path))
            for (const auto& line : platform.readTextLines(path)) text += line + '\n';
    } catch (const PlatformError&) {
        // No settings: the stamp of none.
    }
    return std::to_string(std::hash<std::string>{}(text));
}

std::string indexPath(Platform& platform) {
    return platform.cacheFolder() + platform.separator() + "library-index.txt";
}

Index readIndex(Platform& platform) {
    Index index;
    std::vector<std::string> lines;
    try {
        const std::string path = indexPath(platform);
        if (!platform.entryExists(path)) return index;
        lines = platform.readTextLines(path);
    } catch (const PlatformError&) {
        return index;  // no index: every file is read
    }
    if (lines.empty() || lines[0] != std::string(kIndexHeader) + " " + settingsStamp(platform))
        return index;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = split(lines[i]);
        if (f.size() != 11) continue;
        LibraryRow row;
        row.path = f[0];
        try {
            row.size = std::stoull(f[1]);
            row.modified = std::stoll(f[2]);
            if (!f[8].empty()) row.seconds = std::stod(f[8]);
        } catch (const std::exception&) {
            continue;
        }
        row.game = f[3];
        row.map = f[4];
        row.title = f[5];
        row.mod = f[6];
        row.players = f[7];
        row.status = f[9];
        index.emplace(row.path, std::move(row));
    }
    return index;
}

void writeIndex(Platform& platform, const Index& index) {
    std::ostringstream out;
    out << kIndexHeader << ' ' << settingsStamp(platform) << '\n';
    out.precision(17);
    for (const auto& [path, row] : index) {
        out << escape(row.path) << '\t' << row.size << '\t' << row.modified << '\t'
            << escape(row.game) << '\t' << escape(row.map) << '\t' << escape(row.title) << '\t'
            << escape(row.mod) << '\t' << escape(row.players) << '\t';
        if (row.seconds) out << *row.seconds;
        out << '\t' << escape(row.status) << "\t-\n";
    }
    platform.writeFileSoon(indexPath(platform), out.str());
}

}  // namespace tavorin::library
