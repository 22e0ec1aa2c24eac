// The library's reader and index apart from any window: they build on the platform interface
// alone, and the index gives back the rows it was given.
#include "library/index.h"
#include "library/reader.h"

#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <regex>

namespace tavorin::library {
namespace {

// The reader and the index are shown by both front ends: no toolkit, no system header, nothing of
// the windows that show them.
TEST(LibraryLayer, TheReaderAndTheIndexIncludeNoToolkitSystemOrWindowHeader) {
    const std::filesystem::path folder = std::filesystem::path(TAVORIN_SOURCE_DIR) / "src" / "library";
    const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    const std::regex forbidden(R"(^(Q[A-Za-z]*|windows\.h|unistd\.h|sys/.*|shlobj\.h|commctrl\.h|ui/.*|platform/(posix|win32|qt)/.*)$)");
    int files = 0;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(folder, none)) {
        const auto ext = entry.path().extension();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            EXPECT_FALSE(std::regex_match(m[1].str(), forbidden))
                << entry.path().filename().string() << ": " << line;
        }
    }
    EXPECT_GE(files, 4);  // the reader and the index, each a header and its source
}

TEST(LibraryIndex, RowsComeBackAsWrittenWhateverTheirTextsHold) {
    test::FakePlatform p;
    p.addFile("C:\\Tavorin\\tavorin.ini", "[Tavorin]\r\n");
    LibraryRow plain;
    plain.path = "C:\\Demos\\a.dem";
    plain.size = 1234;
    plain.modified = 1700000000;
    plain.game = "Quake";
    plain.map = "e1m1";
    plain.players = "player";
    plain.seconds = 30.5;
    plain.status = "plays";
    // The questions a verdict rests on, shared with another row, tabs and all.
    plain.basis = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"nC:\\Games\\Quake\\quake.exe", "pC:\\Games\\Quake\\id1\\\tQ1"});
    plain.basisDigest = "12345";
    // Tabs, line ends and the escape character itself in names a demo or a file system may hold.
    LibraryRow odd;
    odd.path = "C:\\Demos\\50%\tof\nit.dm2";
    odd.size = 99;
    odd.modified = -5;
    odd.game = "Quake II";
    odd.map = "q2\tdm1";
    odd.title = "The\r\nTitle";
    odd.mod = "%09";
    odd.players = "a\tb, 100%";
    odd.status = "map missing: maps/q2\tdm1.bsp";
    odd.listed = false;
    LibraryRow same = plain;
    same.path = "C:\\Demos\\b.dem";
    same.basisDigest = "678";
    Index index{{plain.path, plain}, {odd.path, odd}, {same.path, same}};
    writeIndex(p, index);
    const Index back = readIndex(p);
    ASSERT_EQ(back.size(), 3u);
    for (const LibraryRow* row : {&plain, &odd, &same}) {
        ASSERT_TRUE(back.count(row->path)) << row->path;
        const LibraryRow& r = back.at(row->path);
        EXPECT_EQ(r.size, row->size);
        EXPECT_EQ(r.modified, row->modified);
        EXPECT_EQ(r.game, row->game);
        EXPECT_EQ(r.map, row->map);
        EXPECT_EQ(r.title, row->title);
        EXPECT_EQ(r.mod, row->mod);
        EXPECT_EQ(r.players, row->players);
        EXPECT_EQ(r.seconds, row->seconds);
        EXPECT_EQ(r.status, row->status);
        EXPECT_EQ(r.listed, row->listed);
        EXPECT_EQ(r.basisDigest, row->basisDigest);
        ASSERT_EQ(!r.basis, !row->basis);
        if (r.basis) {
            EXPECT_EQ(*r.basis, *row->basis);
        }
    }
}

}  // namespace
}  // namespace tavorin::library
