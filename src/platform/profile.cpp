// Private-profile reading and writing over text: the rules GetPrivateProfileStringA and
// WritePrivateProfileStringA follow.
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace tavorin::profile {
namespace {

struct Line {
    std::size_t begin;  // offset of the line's first character
    std::size_t end;    // offset just past its last character (before the line end)
    std::size_t next;   // offset of the next line
};

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    // A line ends at CR LF, LF or a lone CR, as Windows reads them.
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next;
        if (end == std::string::npos) {
            end = next = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            next = end + 2;
        } else {
            next = end + 1;
        }
        lines.push_back({pos, end, next});
        pos = next;
    }
    return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    std::size_t close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    return trim(line);
}

struct Entry {
    std::string_view key;
    std::optional<std::string_view> value;  // none for a line without '='
};

Entry entryOf(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return {trim(line), std::nullopt};
    return {trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

// Where a section's lines are: [first, last) line indices after its header; npos when missing.
struct SectionSpan {
    std::size_t header = std::string::npos;
    std::size_t end = 0;
};

SectionSpan findSection(const std::string& text, const std::vector<Line>& lines,
                        const std::string& section) {
    SectionSpan span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionName(std::string_view(text).substr(lines[i].begin,
                                                              lines[i].end - lines[i].begin));
        if (!name) continue;
        if (span.header != std::string::npos) {
            span.end = i;
            return span;
        }
        if (sameName(*name, section)) span.header = i;
    }
    if (span.header != std::string::npos) span.end = lines.size();
    return span;
}

// The line end the file uses (its first one), CR LF for a file without any: added lines take it.
std::string lineEndOf(const std::string& text) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos) return "\r\n";
    if (text[at] == '\n') return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

void cutToMaxValue(std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A character starts at every byte but a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > kMaxValue) {
            text.resize(i);
            return;
        }
    }
}

std::optional<std::string> read(const std::string& text, const std::string& section,
                                const std::string& key) {
    const auto lines = splitLines(text);
    const auto span = findSection(text, lines, section);
    if (span.header == std::string::npos) return std::nullopt;
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        std::string_view line(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
        Entry e = entryOf(line);
        if (e.key.empty() || !sameName(e.key, key)) continue;
        std::string_view v = e.value.value_or(std::string_view{});
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        std::string value(v);
        cutToMaxValue(value);
        return value;
    }
    return std::nullopt;
}

std::string write(const std::string& text, const std::string& section, const std::string& key,
                  const std::string& value) {
    const std::string entry = key + "=" + value;
    const std::string eol = lineEndOf(text);
    const auto lines = splitLines(text);
    const auto span = findSection(text, lines, section);
    // A line that ends in a lone CR in a file of LF or CR LF line ends (another writer's last
    // line) gets the file's line end before anything follows it: Windows reads a lone CR there as
    // part of the line, so the line and the one added after it would read as one.
    auto endLine = [&](std::string& out, const Line& line) {
        if (line.next == line.end) {
            out += eol;  // that line had no line end
        } else if (line.next == line.end + 1 && text[line.end] == '\r' && eol != "\r") {
            out.pop_back();
            out += eol;
        }
    };
    if (span.header == std::string::npos) {
        std::string out = text;
        if (!lines.empty()) endLine(out, lines.back());
        out += "[" + section + "]" + eol + entry + eol;
        return out;
    }
    std::size_t lastEntry = span.header;
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        std::string_view line(text.data() + lines[i].begin, lines[i].end - lines[i].begin);
        if (trim(line).empty()) continue;
        lastEntry = i;
        Entry e = entryOf(line);
        if (!e.key.empty() && sameName(e.key, key)) {
            return text.substr(0, lines[i].begin) + entry + text.substr(lines[i].end);
        }
    }
    // A new key goes right after the section's last entry.
    const Line& after = lines[lastEntry];
    std::string out = text.substr(0, after.next);
    endLine(out, after);
    out += entry + eol;
    out += text.substr(after.next);
    return out;
}

}  // namespace tavorin::profile
