// The library's index file: one line a row, read and written whole.
#include "library/index.h"

#include "core/user_files.h"

#include <functional>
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
        row.listed = f[10] != "0";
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
        out << '\t' << escape(row.status) << '\t' << (row.listed ? '1' : '0') << '\n';
    }
    platform.writeFileSoon(indexPath(platform), out.str());
}

}  // namespace tavorin::library
