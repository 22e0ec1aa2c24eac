// Test helpers for files on the real disk.
#include "support/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace tavorin::test {

namespace {

// A folder of the build machine as this platform spells it (Wine reaches the Linux root as Z:).
fs::path hostFolder(std::string p) {
#ifdef _WIN32
    // A Linux path such as "/home/x" becomes "Z:/home/x", which make_preferred then spells
    // "Z:\home\x".
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
#endif
    return fs::path(p).make_preferred();
}

// The project's demos first, then the further folder when one is named.
std::vector<fs::path> demoFolders() {
    // TAVORIN_SOURCE_DIR is joined with the literal at compile time, so the project's folder is
    // always first and is the one corpusPath falls back to.
    std::vector<fs::path> folders{hostFolder(TAVORIN_SOURCE_DIR "/tests/data/demos")};
    // An unset or empty variable adds no folder.
    if (const char* extra = std::getenv("TAVORIN_CORPUS"); extra && *extra)
        folders.push_back(hostFolder(extra));
    return folders;
}

}  // namespace

std::string corpusPath(const std::string& relative) {
    const auto folders = demoFolders();
    // The first folder holding the path wins, so a project demo shadows a corpus file with the
    // same relative path.
    for (const fs::path& folder : folders) {
        const fs::path p = (folder / fs::path(relative)).make_preferred();
        if (fs::exists(p)) return p.string();
    }
    // When no folder holds it, the path below the project's folder is still returned, so the test
    // meets a missing file there rather than an empty string.
    return (folders.front() / fs::path(relative)).make_preferred().string();
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file throws rather than reading as empty.
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> corpusFiles(const std::string& folder) {
    std::map<std::string, std::string> byName;  // the first folder's copy of a name wins
    for (const fs::path& root : demoFolders()) {
        std::error_code ec;
        // With the error_code overload, a root lacking this subfolder yields no entries instead of
        // throwing.
        for (auto& e : fs::directory_iterator(root / folder, ec))
            if (e.is_regular_file())
                byName.emplace(e.path().filename().string(),
                               fs::path(e.path()).make_preferred().string());
    }
    std::vector<std::string> out;
    for (const auto& [name, path] : byName) out.push_back(path);
    return out;
}

TempFolder::TempFolder() {
    std::random_device rd;
    // create_directory returns false when the random name already exists, so the loop draws
    // another until it makes a new folder.
    for (;;) {
        fs::path p = fs::temp_directory_path() / ("tavorin-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            path_ = p.make_preferred().string();
            return;
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Owner permissions are added first so remove_all can delete folders a test made read-only;
    // errors are ignored so the destructor never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempFolder::operator/(const std::string& relative) const {
    fs::path p = fs::path(path_) / fs::path(relative);
    return p.make_preferred().string();
}

void TempFolder::write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(*this / relative);
    // Missing parents are made, so "a/b/c.txt" can be written in one call.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

void TempFolder::mkdir(const std::string& relative) const { fs::create_directories(*this / relative); }

#ifdef _WIN32
AnsiName NameInTheAnsiCodePage() {
    for (const wchar_t* candidate : {L"\u00DCbung_\u00E9t\u00E9", L"\u0418\u0433\u0440\u044B", L"\u65E5\u672C"}) {
        BOOL lost = FALSE;
        char a[64] = {}, u[64] = {};
        // WC_NO_BEST_FIT_CHARS plus the lost flag rejects a name that maps only approximately; n
        // counts the terminator, so n <= 1 means nothing was converted.
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, candidate, -1, a, sizeof a,
                                          nullptr, &lost);
        if (n <= 1 || lost) continue;
        WideCharToMultiByte(CP_UTF8, 0, candidate, -1, u, sizeof u, nullptr, nullptr);
        return {a, u};
    }
    // No candidate fits this code page.
    return {};
}
#endif

}  // namespace tavorin::test
