// Fuzz target: the settings reader and writer. Any text reads without harm; a key written into
// any text reads back as written, and every other key of the section keeps its value.
#include "platform/profile.h"
#include "support/memory_platform.h"

#include <string>

using namespace tavorin;

namespace {
// A plain name: what the program itself writes as a section or key.
std::string plainName(const std::string& raw) {
    std::string out;
    for (char c : raw)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            out += c;
    return out.empty() ? std::string("K") : out.substr(0, 16);
}
// A value as the options window writes it: one line, no blanks at its ends, no enclosing quotes.
std::string plainValue(const std::string& raw) {
    std::string out;
    for (char c : raw)
        if (c != '\r' && c != '\n' && c != '\0' && c != '"' && c != '\'') out += c;
    out = out.substr(0, profile::kMaxValue);
    while (!out.empty() && (out.front() == ' ' || out.front() == '\t')) out.erase(0, 1);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input: section NUL key NUL other-key NUL value NUL file text.
    std::string fields[5];
    std::size_t field = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && field < 4) ++field;
        else fields[field] += static_cast<char>(data[i]);
    }
    const std::string section = plainName(fields[0]), key = plainName(fields[1]),
                      other = plainName(fields[2]), value = plainValue(fields[3]);
    const std::string& text = fields[4];

    const auto before = profile::read(text, section, other);
    if (before) FUZZ_REQUIRE(before->size() <= profile::kMaxValue);
    const std::string written = profile::write(text, section, key, value);
    const auto back = profile::read(written, section, key);
    FUZZ_REQUIRE(back && *back == value);
    // Another key of the section keeps its value (a line end of any kind never glues two lines).
    bool sameName = other.size() == key.size();
    for (std::size_t i = 0; sameName && i < key.size(); ++i)
        sameName = std::tolower(static_cast<unsigned char>(other[i])) ==
                   std::tolower(static_cast<unsigned char>(key[i]));
    if (!sameName) FUZZ_REQUIRE(profile::read(written, section, other) == before);
    return 0;
}
