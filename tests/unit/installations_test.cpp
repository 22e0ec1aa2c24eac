// Reading the thirteen installations from tavorin.ini.
#include "core/installations.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::FakePlatform;

// With '\\' as the separator a forward slash also splits, at whichever of the two comes last; a
// file in a root like "C:\\quake.exe" gives the bare drive "C:" as Dir, and a trailing separator
// gives an empty Exe.
TEST(SplitInstallationPath, SplitsAtTheLastSeparatorOnly) {
    struct Case {
        const char* path;
        const char* exe;
        const char* dir;
    };
    const Case cases[] = {
        {"C:\\Games\\Quake\\quake.exe", "quake.exe", "C:\\Games\\Quake"},
        {"C:\\quake.exe", "quake.exe", "C:"},
        {"C:\\Games\\Quake\\", "", "C:\\Games\\Quake"},
        {"D:\\a\\b\\c\\Q2.EXE", "Q2.EXE", "D:\\a\\b\\c"},
        {"quake.exe", "", ""},
        // Windows takes forward slashes too: such a path is configured.
        {"C:/Games/Quake/quake.exe", "quake.exe", "C:/Games/Quake"},
        {"C:\\Games/Quake\\quake.exe", "quake.exe", "C:\\Games/Quake"},
        {"C:/Games\\Quake/quake.exe", "quake.exe", "C:/Games\\Quake"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Exe and Dir start empty, so the cases without any separator expect both to stay empty.
        InstallationRecord r{c.path, "", ""};
        SplitInstallationPath(r, '\\');
        EXPECT_EQ(r.Exe, c.exe) << c.path;
        EXPECT_EQ(r.Dir, c.dir) << c.path;
    }
}

// A path with no separator leaves Exe and Dir as they were instead of clearing them.
TEST(SplitInstallationPath, WithoutSeparatorKeepsEarlierValues) {
    InstallationRecord r{"quake.exe", "old.exe", "C:\\old"};
    SplitInstallationPath(r, '\\');
    EXPECT_EQ(r.Exe, "old.exe");
    EXPECT_EQ(r.Dir, "C:\\old");
}

// With '/' a backslash is no separator, so the Windows path below finds none and Dir keeps its
// empty start.
TEST(SplitInstallationPath, LinuxSplitsAtSlash) {
    InstallationRecord r{"/usr/games/quakespasm", "", ""};
    SplitInstallationPath(r, '/');
    EXPECT_EQ(r.Exe, "quakespasm");
    EXPECT_EQ(r.Dir, "/usr/games");
    InstallationRecord back{"C:\\Games\\quake.exe", "", ""};
    SplitInstallationPath(back, '/');
    EXPECT_EQ(back.Dir, "");
}

// This platform has no tavorin.ini at all, so loading has to cope with the missing file.
TEST(LoadIniFile, NoSettingsFileLeavesEveryRecordEmpty) {
    FakePlatform p;
    InstallationRecords records;
    LoadIniFile(p, records);
    for (auto& r : records) {
        EXPECT_EQ(r.Path, "");
        EXPECT_EQ(r.Dir, "");
    }
}

TEST(LoadIniFile, ReadsEveryKeyIntoItsRecord) {
    FakePlatform p;
    // The Quake1 key under [Other] must not reach its record, and "[TAVORIN]" here and "[Tavorin]"
    // in the next test are both read, so section names are matched without regard to case.
    std::string ini = "[Other]\r\nQuake1=C:\\wrong\\q.exe\r\n[TAVORIN]\r\n";
    for (std::size_t i = 0; i < kInstallationTable.size(); ++i)
        ini += std::string(kInstallationTable[i].key) + "=C:\\G" + std::to_string(i) + "\\g.exe\r\n";
    p.addFile("C:\\Tavorin\\tavorin.ini", ini);
    InstallationRecords records;
    LoadIniFile(p, records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Path, "C:\\G" + std::to_string(i) + "\\g.exe");
        EXPECT_EQ(records[i].Dir, "C:\\G" + std::to_string(i));
        EXPECT_EQ(records[i].Exe, "g.exe");
    }
}

TEST(LoadIniFile, ValuesFollowTheProfileRules) {
    FakePlatform p;
    // 3 + 300 + 6 = 309 characters, longer than the 254 that are kept.
    const std::string longPath = "C:\\" + std::string(300, 'x') + "\\q.exe";
    p.addFile("C:\\Tavorin\\tavorin.ini",
              "[Tavorin]\r\nquake1 =  \"C:\\Quake\\quake.exe\" \r\nQUAKE2='D:\\Q2\\q2.exe'\r\n"
              "HL=" + longPath + "\r\nKP=kingpin.exe\r\n");
    InstallationRecords records;
    LoadIniFile(p, records);
    EXPECT_EQ(records[Q].Path, "C:\\Quake\\quake.exe");
    EXPECT_EQ(records[Q2].Dir, "D:\\Q2");
    // The first 254 characters are "C:\\" followed by 251 x's, so the only separator left comes
    // right after the drive.
    EXPECT_EQ(records[HL].Path, longPath.substr(0, 254));
    EXPECT_EQ(records[HL].Dir, "C:");  // the cut removed every later separator
    EXPECT_EQ(records[KP].Path, "kingpin.exe");
    EXPECT_EQ(records[KP].Dir, "");  // a path without a separator is not configured
    InstallationRecords again = records;
    LoadIniFile(p, again);  // read twice at every start, with the same result
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(again[i].Dir, records[i].Dir);
}

}  // namespace
}  // namespace tavorin
