// Test helpers for files on the real disk.
#include "support/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tavorin::test {

std::string corpusPath(const std::string& relative) {
    fs::path p = fs::path(TAVORIN_CORPUS) / fs::path(relative);
    return p.make_preferred().string();
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> corpusFiles(const std::string& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(fs::path(TAVORIN_CORPUS) / folder))
        if (e.is_regular_file()) out.push_back(fs::path(e.path()).make_preferred().string());
    std::sort(out.begin(), out.end());
    return out;
}

TempFolder::TempFolder() {
    std::random_device rd;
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
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempFolder::operator/(const std::string& relative) const {
    fs::path p = fs::path(path_) / fs::path(relative);
    return p.make_preferred().string();
}

void TempFolder::write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(*this / relative);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

void TempFolder::mkdir(const std::string& relative) const { fs::create_directories(*this / relative); }

}  // namespace tavorin::test
