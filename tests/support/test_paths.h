// Where tests find real demos (the project's own, tests/data/demos, and a further folder laid out
// the same way when the environment variable TAVORIN_CORPUS names one), and temporary folders
// they clean up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin::test {

// A real demo by its path below a demo folder ("quake2/libq2_testduel.dm2"): the project's copy,
// else the one in TAVORIN_CORPUS.
std::string corpusPath(const std::string& relative);
std::vector<std::uint8_t> readFileBytes(const std::string& path);
// Every file of one demo folder ("quake"): the project's, then those of TAVORIN_CORPUS that the
// project has no copy of; sorted by name.
std::vector<std::string> corpusFiles(const std::string& folder);

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    // path() + native separator + relative (written with '/').
    std::string operator/(const std::string& relative) const;
    void write(const std::string& relative, const std::string& content) const;
    void mkdir(const std::string& relative) const;

private:
    std::string path_;
};

#ifdef _WIN32
// A folder name outside ASCII that the system's ANSI code page holds: its bytes in that code page
// and in UTF-8; both empty when no candidate fits the code page.
struct AnsiName {
    std::string ansi, utf8;
};
AnsiName NameInTheAnsiCodePage();
#endif

}  // namespace tavorin::test
