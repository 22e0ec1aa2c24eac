// The library's index file: one line a row, read and written whole.
#include "library/index.h"

#include "core/user_files.h"
#include "info/info.h"
#include "info/read_cache.h"

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace tavorin::library {

namespace {

constexpr const char* kIndexHeader = "tavorin-library-index 3";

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

// After the header: the questions the verdicts rest on ("q", one a line, numbered from 0), the
// sets of them rows share ("b", question numbers), then the rows ("r"), each naming its set.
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
    std::vector<std::string> questions;
    std::vector<std::shared_ptr<const std::vector<std::string>>> bases;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = split(lines[i]);
        if (f.size() == 2 && f[0] == "q") {
            questions.push_back(f[1]);
            continue;
        }
        if (f.size() == 2 && f[0] == "b") {
            auto basis = std::make_shared<std::vector<std::string>>();
            std::istringstream ids(f[1]);
            for (std::size_t id; ids >> id;) {
                if (id < questions.size()) basis->push_back(questions[id]);
                ids.ignore(1);
            }
            bases.push_back(std::move(basis));
            continue;
        }
        if (f.size() != 14 || f[0] != "r") continue;
        LibraryRow row;
        row.path = f[1];
        try {
            row.size = std::stoull(f[2]);
            row.modified = std::stoll(f[3]);
            if (!f[9].empty()) row.seconds = std::stod(f[9]);
            if (!f[12].empty()) {
                const std::size_t basis = std::stoull(f[12]);
                if (basis >= bases.size()) continue;
                row.basis = bases[basis];
            }
        } catch (const std::exception&) {
            continue;
        }
        row.game = f[4];
        row.map = f[5];
        row.title = f[6];
        row.mod = f[7];
        row.players = f[8];
        row.status = f[10];
        row.listed = f[11] != "0";
        row.basisDigest = f[13];
        index.emplace(row.path, std::move(row));
    }
    return index;
}

void writeIndex(Platform& platform, const Index& index) {
    std::ostringstream out;
    out << kIndexHeader << ' ' << settingsStamp(platform) << '\n';
    // Each question and each set of them once, however many rows share them.
    std::map<std::string, std::size_t> questions;
    std::map<std::vector<std::string>, std::size_t> bases;
    for (const auto& [path, row] : index) {
        if (!row.basis || bases.count(*row.basis)) continue;
        std::string ids;
        for (const std::string& q : *row.basis) {
            auto [it, added] = questions.emplace(q, questions.size());
            if (added) out << "q\t" << escape(q) << '\n';
            ids += (ids.empty() ? "" : ",") + std::to_string(it->second);
        }
        bases.emplace(*row.basis, bases.size());
        out << "b\t" << ids << '\n';
    }
    out.precision(17);
    for (const auto& [path, row] : index) {
        out << "r\t" << escape(row.path) << '\t' << row.size << '\t' << row.modified << '\t'
            << escape(row.game) << '\t' << escape(row.map) << '\t' << escape(row.title) << '\t'
            << escape(row.mod) << '\t' << escape(row.players) << '\t';
        if (row.seconds) out << *row.seconds;
        out << '\t' << escape(row.status) << '\t' << (row.listed ? '1' : '0') << '\t';
        if (row.basis) out << bases.at(*row.basis);
        out << '\t' << escape(row.basisDigest) << '\n';
    }
    platform.writeFileSoon(indexPath(platform), out.str());
}

void dropChangedVerdicts(Platform& platform, Index& index) {
    // Each question is asked once, and each set of them (shared by the rows that asked the same,
    // once read back) digested once.
    info::ReadCache disk(platform);
    std::map<std::string, std::string> answers;
    const auto answer = [&](const std::string& q) -> const std::string& {
        auto it = answers.find(q);
        if (it == answers.end()) it = answers.emplace(q, info::Examiner::AnswerOf(disk, q)).first;
        return it->second;
    };
    std::map<const std::vector<std::string>*, std::string> digests;
    for (auto it = index.begin(); it != index.end();) {
        const LibraryRow& row = it->second;
        if (!row.basis) {
            ++it;
            continue;
        }
        auto found = digests.find(row.basis.get());
        if (found == digests.end())
            found = digests.emplace(row.basis.get(), info::Examiner::DigestOf(*row.basis, answer)).first;
        it = found->second == row.basisDigest ? std::next(it) : index.erase(it);
    }
}

}  // namespace tavorin::library
