// One table of cases for the platform layer of this build: natively the POSIX layer, cross-built
// under Wine the Win32 layer (the real API). Where the two disagree, the POSIX layer is wrong.
#include "support/test_paths.h"

#include "platform/platform.h"

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#include <windows.h>
#else
#include "platform/posix/posix_platform.h"
#endif

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

namespace tavorin {
namespace {

using test::TempFolder;

std::unique_ptr<Platform> makePlatform() {
#ifdef _WIN32
    return std::make_unique<Win32Platform>();
#else
    static char name[] = "tavorin";
    static char* argv[] = {name, nullptr};
    return std::make_unique<PosixPlatform>(1, argv);
#endif
}

// A path of the build tree as this platform spells it (Wine reaches the Linux root as Z:).
std::string buildPath(std::string p) {
#ifdef _WIN32
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p) if (c == '/') c = '\\';
#endif
    return p;
}

// Hidden, as each system hides a file: the attribute on Windows, a leading dot elsewhere.
std::string hiddenName(const TempFolder& t, const std::string& name) {
#ifdef _WIN32
    t.write(name, "x");
    SetFileAttributesA((t / name).c_str(), FILE_ATTRIBUTE_HIDDEN);
    return name;
#else
    t.write("." + name, "x");
    return "." + name;
#endif
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Conformance : public ::testing::Test {
protected:
    void SetUp() override { saved_ = p->currentFolder(); }
    void TearDown() override { p->setCurrentFolder(saved_); }
    std::unique_ptr<Platform> p = makePlatform();
    TempFolder t;
    std::string saved_;
};

TEST_F(Conformance, ProfileReading) {
    t.write("a.ini",
            "; comment\r\n[Other]\r\nQuake1=wrong\r\n[tavorin]\r\n"
            "Quake1=C:\\Quake\\quake.exe\r\n"
            "quake2 = spaced \r\n"
            "Quake3=\"quoted value\"\r\n"
            "Hexen2='single'\r\n"
            "HW=\"open only\r\n"
            "Sin=" + std::string(300, 's') + "\r\n"
            "HL=\r\n"
            "KP = a=b\r\n");
    const std::string ini = t / "a.ini";
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"Tavorin", "Quake1", "C:\\Quake\\quake.exe"},
        {"TAVORIN", "QUAKE1", "C:\\Quake\\quake.exe"},
        {"Tavorin", "Quake2", "spaced"},
        {"Tavorin", "Quake3", "quoted value"},
        {"Tavorin", "Hexen2", "single"},
        {"Tavorin", "HW", "\"open only"},
        {"Tavorin", "Sin", std::string(254, 's')},
        {"Tavorin", "HL", ""},
        {"Tavorin", "KP", "a=b"},
        {"Tavorin", "Missing", "default"},
        {"Nowhere", "Quake1", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p->readProfileString(c.section, c.key, "default", ini), c.expected) << c.key;
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "", t / "missing.ini"), "");
}

TEST_F(Conformance, ProfileWriting) {
    t.write("w.ini", "; keep me\r\n[First]\r\na=1\r\n\r\n[Tavorin]\r\nQuake1=old\r\nHL=h\r\n\r\n[Last]\r\nz=9\r\n");
    const std::string ini = t / "w.ini";
    EXPECT_TRUE(p->writeProfileString("tavorin", "QUAKE1", "C:\\New\\q.exe", ini));
    EXPECT_TRUE(p->writeProfileString("Tavorin", "KP", "", ini));
    EXPECT_TRUE(p->writeProfileString("Added", "k", "v", ini));
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "-", ini), "C:\\New\\q.exe");
    EXPECT_EQ(p->readProfileString("Tavorin", "HL", "-", ini), "h");
    EXPECT_EQ(p->readProfileString("Tavorin", "KP", "-", ini), "");
    EXPECT_EQ(p->readProfileString("First", "a", "-", ini), "1");
    EXPECT_EQ(p->readProfileString("Last", "z", "-", ini), "9");
    EXPECT_EQ(p->readProfileString("Added", "k", "-", ini), "v");
    EXPECT_NE(slurp(ini).find("; keep me"), std::string::npos);
    // KP went into its own section, not at the end of the file.
    EXPECT_LT(slurp(ini).find("KP="), slurp(ini).find("[Last]"));

    const std::string fresh = t / "new.ini";
    EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake2", "D:\\q2.exe", fresh));
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake2", "-", fresh), "D:\\q2.exe");
    EXPECT_FALSE(p->writeProfileString("Tavorin", "Quake2", "x", t / "no/such/folder.ini"));
}

TEST_F(Conformance, LookUpAndExistence) {
    t.write("game/DemoQ3/pak0.pk3", "x");
    t.write("game/Quake.EXE", "x");
    t.mkdir("game/sub.exe");
    const std::string hidden = hiddenName(t, "secret.exe");
    const std::string game = t / "game";
    EXPECT_EQ(p->lookUpEntry(t / "game/demoq3"), "DemoQ3");
    EXPECT_EQ(p->lookUpEntry(t / "game/missing"), "");
    EXPECT_EQ(p->lookUpEntry(t / hidden), "");

    EXPECT_EQ(p->findFirstFile(t / "game/quake.exe"), "Quake.EXE");
    EXPECT_EQ(p->findFirstFile(t / "game/q*.e?e"), "Quake.EXE");
    EXPECT_EQ(p->findFirstFile(t / "game/*.*"), "Quake.EXE");
    EXPECT_EQ(p->findFirstFile(t / "game/sub.exe"), "");   // a folder never counts
    EXPECT_EQ(p->findFirstFile(t / "game/DemoQ3"), "");
    EXPECT_EQ(p->findFirstFile(t / hidden), "");            // nor a hidden file
    EXPECT_EQ(p->findFirstFile(t / "game/none.exe"), "");
    EXPECT_EQ(p->findFirstFile(t / "nowhere/none.exe"), "");

    p->setCurrentFolder(game);
    EXPECT_EQ(p->findFirstFile("quake.exe"), "Quake.EXE");  // relative to the current folder
    EXPECT_EQ(p->findFirstFile(""), "Quake.EXE");           // empty: any ordinary file here
    p->setCurrentFolder(t / "game/DemoQ3");
    EXPECT_EQ(p->findFirstFile(""), "pak0.pk3");
    t.mkdir("empty/sub");
    p->setCurrentFolder(t / "empty");
    EXPECT_EQ(p->findFirstFile(""), "");
}

long failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PlatformError& e) {
        return e.number();
    }
    return 0;
}

TEST_F(Conformance, FileOperationsAndTheirFailures) {
    t.write("src.dem", "demo bytes");
    t.write("old.cfg", "old");
    t.mkdir("dest");
    const std::string src = t / "src.dem";
    p->copyFile(src, t / "dest/tempdemo.dem");
    EXPECT_EQ(slurp(t / "dest/tempdemo.dem"), "demo bytes");
    p->copyFile(t / "old.cfg", t / "dest/tempdemo.dem");  // replaces
    EXPECT_EQ(slurp(t / "dest/tempdemo.dem"), "old");

    EXPECT_EQ(failureOf([&] { p->copyFile(t / "missing.dem", t / "dest/x"); }), err::FileNotFound);
    EXPECT_EQ(failureOf([&] { p->copyFile(src, t / "nowhere/x"); }), err::PathNotFound);
    EXPECT_EQ(failureOf([&] { p->deleteFile(t / "dest/missing"); }), err::FileNotFound);
    EXPECT_EQ(failureOf([&] { p->renameFile(t / "dest/missing", t / "dest/y"); }), err::FileNotFound);
    EXPECT_EQ(failureOf([&] { p->renameFile(src, t / "old.cfg"); }), err::FileExists);
    EXPECT_EQ(failureOf([&] { p->createFolder(t / "a/b"); }), err::PathNotFound);
    EXPECT_EQ(failureOf([&] { p->createFolder(t / "dest"); }), err::FileExists);
    EXPECT_EQ(failureOf([&] { p->setCurrentFolder(t / "nowhere"); }), err::FileNotFound);
    EXPECT_EQ(failureOf([&] { p->setCurrentFolder(t / "nowhere/deeper"); }), err::PathNotFound);
    EXPECT_EQ(failureOf([&] { p->openBinary(t / "missing.dem", OpenMode::Read); }), err::FileNotFound);

    p->renameFile(t / "old.cfg", t / "new.cfg");
    EXPECT_EQ(slurp(t / "new.cfg"), "old");
    p->createFolder(t / "a");
    p->deleteFile(t / "new.cfg");
    EXPECT_FALSE(std::filesystem::exists(t / "new.cfg"));
    EXPECT_EQ(p->readTextLines(src), std::vector<std::string>{"demo bytes"});
}

// A copy through our own code: the destination created empty (replacing a file), and removed
// again when the code fails part-way.
TEST_F(Conformance, CopiesThroughOurOwnCode) {
    t.write("src.dem", "demo bytes");
    t.write("old.dem", "an older and longer copy");
    const auto upper = [](BinaryFile& from, BinaryFile& to) {
        auto bytes = from.read(1, 64);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(std::toupper(b));
        to.write(1, bytes);
    };
    p->copyFileThrough(t / "src.dem", t / "old.dem", upper);
    EXPECT_EQ(slurp(t / "old.dem"), "DEMO BYTES");
    const auto failing = [](BinaryFile&, BinaryFile& to) {
        to.write(1, std::vector<std::uint8_t>(10, 'x'));
        throw PlatformError(err::DiskFull);
    };
    EXPECT_EQ(failureOf([&] { p->copyFileThrough(t / "src.dem", t / "old.dem", failing); }),
              err::DiskFull);
    EXPECT_FALSE(std::filesystem::exists(t / "old.dem"));
    EXPECT_EQ(failureOf([&] { p->copyFileThrough(t / "missing.dem", t / "x", upper); }),
              err::FileNotFound);
    EXPECT_EQ(failureOf([&] { p->copyFileThrough(t / "src.dem", t / "nowhere/x", upper); }),
              err::PathNotFound);
    EXPECT_EQ(slurp(t / "src.dem"), "demo bytes");
}

TEST_F(Conformance, BinaryFilesAtOneBasedPositions) {
    t.write("b.bin", "0123456789");
    {
        auto f = p->openBinary(t / "b.bin", OpenMode::ReadWrite);
        EXPECT_EQ(f->length(), 10u);
        auto r = f->read(9, 5);  // only what lies inside the file
        EXPECT_EQ(std::string(r.begin(), r.end()), "89");
        EXPECT_TRUE(f->read(11, 3).empty());
        const std::uint8_t patch[] = {'A', 'B', 'C'};
        f->write(9, patch, 3);  // grows the file by one byte
        EXPECT_EQ(f->length(), 11u);
    }
    EXPECT_EQ(slurp(t / "b.bin"), "01234567ABC");
}

TEST_F(Conformance, ProcessesStartInTheCurrentFolderAndAreWaitedFor) {
#ifdef _WIN32
    const std::string program = "game.exe";
#else
    const std::string program = "game";
#endif
    std::filesystem::copy_file(buildPath(CHILD_PROGRAM), t / program);
    std::filesystem::permissions(t / program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    p->setCurrentFolder(t.path());
    ProcessId id = p->startProcess(program + " +game  +exec dm2_play.cfg");
    p->waitForProcess(id);
    const std::string out = slurp(t / "child-out.txt");
    EXPECT_EQ(out.substr(0, out.find("cwd=")), "+game\n+exec\ndm2_play.cfg\n");
    EXPECT_EQ(failureOf([&] { p->startProcess("no-such-game +exec x.cfg"); }), err::FileNotFound);
}

TEST_F(Conformance, AProgramFileStartsWholeFromAFolderWithBlanks) {
#ifdef _WIN32
    const std::string program = "my games/tavorin.exe";
#else
    const std::string program = "my games/tavorin";
#endif
    t.mkdir("my games");
    std::filesystem::copy_file(buildPath(CHILD_PROGRAM), t / program);
    std::filesystem::permissions(t / program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    p->setCurrentFolder(t.path());
    p->startProgramFile(t / program);
    // Nobody waits for it: look for what it wrote, for a bounded time.
    for (int i = 0; i < 200 && !std::filesystem::exists(t / "child-out.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slurp(t / "child-out.txt").substr(0, 4), "cwd=");  // no arguments
    EXPECT_EQ(failureOf([&] { p->startProgramFile(t / "my games/missing"); }), err::FileNotFound);
}

}  // namespace
}  // namespace tavorin
