// Where tests find the corpus of real demos, and temporary folders they clean up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorin::test {

// A file of the corpus, by its path below the corpus folder ("quake2/test10.dm2").
std::string corpusPath(const std::string& relative);
std::vector<std::uint8_t> readFileBytes(const std::string& path);
// Every file of one corpus folder ("quake"), sorted.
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

}  // namespace tavorin::test
