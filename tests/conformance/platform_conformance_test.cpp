// One table of cases for the platform layer of this build: natively the POSIX layer, cross-built
// under Wine the Win32 layer (the real API). Where the two disagree, the POSIX layer is wrong.
#include "support/test_paths.h"

#include "core/text.h"
#include "platform/platform.h"

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#include <windows.h>
#else
#include "platform/posix/posix_platform.h"
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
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

// What the system's own private-profile reader gives (Windows; nullopt elsewhere): the layer
// reads settings by its own rules, and files it reads or writes must read the same to Windows.
std::optional<std::string> systemProfileRead(const std::string& section, const std::string& key,
                                             const std::string& path) {
#ifdef _WIN32
    auto wide = [](const std::string& s) {
        std::wstring w(s.size(), L'\0');
        w.resize(static_cast<std::size_t>(MultiByteToWideChar(
            CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()))));
        return w;
    };
    wchar_t buf[255];
    const DWORD n = GetPrivateProfileStringW(wide(section).c_str(), wide(key).c_str(), L"default",
                                             buf, 255, wide(path).c_str());
    std::string out(4 * n, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(
        CP_UTF8, 0, buf, static_cast<int>(n), out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
#else
    (void)section, (void)key, (void)path;
    return std::nullopt;
#endif
}

// The layer reads `expected`, and so does Windows' own reader where there is one.
void expectProfile(Platform& p, const std::string& section, const std::string& key,
                   const std::string& path, const std::string& expected) {
    EXPECT_EQ(p.readProfileString(section, key, "default", path), expected) << key;
    if (auto system = systemProfileRead(section, key, path)) {
        EXPECT_EQ(*system, expected) << key << " (Windows' own reader)";
    }
}

// The whole file through the layer (names in any characters), and a new file written so.
std::string fileText(Platform& p, const std::string& path) {
    auto f = p.openBinary(path, OpenMode::Read);
    const auto bytes = f->read(1, static_cast<std::size_t>(f->length()));
    return {bytes.begin(), bytes.end()};
}
void newFile(Platform& p, const std::string& path, const std::string& text) {
    p.openBinary(path, OpenMode::CreateNew)->write(1, reinterpret_cast<const std::uint8_t*>(text.data()),
                                                   text.size());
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
    for (const Case& c : cases) expectProfile(*p, c.section, c.key, ini, c.expected);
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

long failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PlatformError& e) {
        return e.number();
    }
    return 0;
}

// Lone CR, CR LF and LF line ends: every line is a line of its own, for reading and for writing,
// to the layer and to Windows' own reader. A last line that another writer ended with a lone CR
// in a file of CR LF or LF line ends gets the file's line end before a key or section follows
// it: Windows would read it and the added line as one ("HL=h\rQuake2=q2") and lose keys.
TEST_F(Conformance, ProfileLineEndsOfEveryKind) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"lone-cr.ini", "[Tavorin]\rQuake1=a\rHL=h\r"},
        {"lone-cr-no-end.ini", "[Tavorin]\rQuake1=a\rHL=h"},
        {"crlf.ini", "[Tavorin]\r\nQuake1=a\r\nHL=h\r\n"},
        {"lf.ini", "[Tavorin]\nQuake1=a\nHL=h\n"},
        {"mixed.ini", "[Tavorin]\nQuake1=a\r\nHL=h\r"},
        {"crlf-last-lone-cr.ini", "[Tavorin]\r\nQuake1=a\r\nHL=h\r"},
        {"lf-last-lone-cr.ini", "[Other]\nx=1\n[Tavorin]\nQuake1=a\nHL=h\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.write(c.name, c.text);
        const std::string ini = t / c.name;
        expectProfile(*p, "Tavorin", "HL", ini, "h");
        EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake2", "q2", ini));
        EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake1", "b", ini));
        EXPECT_TRUE(p->writeProfileString("Added", "k", "v", ini));
        expectProfile(*p, "Tavorin", "Quake1", ini, "b");
        expectProfile(*p, "Tavorin", "HL", ini, "h");
        expectProfile(*p, "Tavorin", "Quake2", ini, "q2");
        expectProfile(*p, "Added", "k", ini, "v");
    }
    // The bytes both layers write after such a line: a key, then a section.
    t.write("glued.ini", "[Tavorin]\r\nHL=h\r");
    EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake2", "q2", t / "glued.ini"));
    EXPECT_EQ(slurp(t / "glued.ini"), "[Tavorin]\r\nHL=h\r\nQuake2=q2\r\n");
    t.write("glued.ini", "[Tavorin]\nHL=h\r");
    EXPECT_TRUE(p->writeProfileString("Added", "k", "v", t / "glued.ini"));
    EXPECT_EQ(slurp(t / "glued.ini"), "[Tavorin]\nHL=h\n[Added]\nk=v\n");
    expectProfile(*p, "Tavorin", "HL", t / "glued.ini", "h");
    expectProfile(*p, "Added", "k", t / "glued.ini", "v");
}

// Staging's own operations: any entry at the destination is refused and left alone, hidden
// files included; a folder as the source is refused before anything is created.
TEST_F(Conformance, CopiesToANewFileOnly) {
    t.write("src.dem", "demo bytes");
    t.mkdir("dest");
    t.mkdir("dest/folder");
    const std::string src = t / "src.dem";
    EXPECT_EQ(p->entryKind(t / "dest/new"), EntryKind::None);
    EXPECT_EQ(p->entryKind(t / "nowhere/new"), EntryKind::None);
    EXPECT_EQ(p->entryKind(src), EntryKind::File);
    EXPECT_EQ(p->entryKind(t / "dest/folder"), EntryKind::Other);
    const std::string hidden = hiddenName(t, "hidden.pak");
    EXPECT_EQ(p->entryKind(t / hidden), EntryKind::File);

    p->copyToNewFile(src, t / "dest/tempdemo.dem");
    EXPECT_EQ(slurp(t / "dest/tempdemo.dem"), "demo bytes");
    EXPECT_EQ(failureOf([&] { p->copyToNewFile(src, t / "dest/tempdemo.dem"); }), err::FileExists);
    EXPECT_EQ(failureOf([&] { p->copyToNewFile(src, t / hidden); }), err::FileExists);
    EXPECT_EQ(slurp(t / hidden), "x");
    EXPECT_EQ(failureOf([&] { p->copyToNewFile(src, t / "dest/folder"); }), err::FileExists);
    EXPECT_EQ(failureOf([&] { p->copyToNewFile(t / "dest/folder", t / "dest/x"); }),
              err::AccessDenied);
    EXPECT_EQ(p->entryKind(t / "dest/x"), EntryKind::None);
    EXPECT_EQ(failureOf([&] { p->copyToNewFile(t / "missing", t / "dest/y"); }), err::FileNotFound);
    EXPECT_EQ(failureOf([&] { p->openBinary(t / "dest/folder", OpenMode::Read); }),
              err::AccessDenied);
}

// The installation lock: one holder at a time, free again once its holder lets go, its file
// only this user's and gone with it; a look at it creates nothing and keeps nothing.
TEST_F(Conformance, ALockHasOneHolder) {
    const std::string lock = t / "run.lock";
    EXPECT_FALSE(p->lockHeld(lock));
    EXPECT_EQ(p->entryKind(lock), EntryKind::None);
    auto first = p->tryLock(lock);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p->tryLock(lock), nullptr);
    EXPECT_TRUE(p->lockHeld(lock));
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    first.reset();
    EXPECT_EQ(p->entryKind(lock), EntryKind::None);
    EXPECT_FALSE(p->lockHeld(lock));
    auto second = p->tryLock(lock);
    EXPECT_NE(second, nullptr);
    second.reset();
    EXPECT_EQ(p->entryKind(lock), EntryKind::None);
}

// What the system gives a file: kept through a rename and a change of its bytes, another for a
// new file at the same name.
TEST_F(Conformance, AFileKeepsItsIdentityAndANewOneGetsAnother) {
    t.write("a.dem", "one");
    const FileIdentity made = p->fileIdentity(t / "a.dem");
    EXPECT_EQ(p->fileIdentity(t / "a.dem"), made);
    p->renameFile(t / "a.dem", t / "b.dem");
    EXPECT_EQ(p->fileIdentity(t / "b.dem"), made);
    p->openBinary(t / "b.dem", OpenMode::ReadWrite)->write(4, std::vector<std::uint8_t>{'!'});
    EXPECT_EQ(p->fileIdentity(t / "b.dem"), made);
    t.write("a.dem", "one");
    EXPECT_NE(p->fileIdentity(t / "a.dem"), made);
    t.mkdir("folder");
    EXPECT_EQ(failureOf([&] { p->fileIdentity(t / "folder"); }), err::AccessDenied);
    EXPECT_EQ(failureOf([&] { p->fileIdentity(t / "missing"); }), err::FileNotFound);
}

// The state folder: its place is known without making it; a run makes it.
TEST_F(Conformance, TheStateFolderIsMadeOnlyWhenARunNeedsIt) {
#ifndef _WIN32
    const std::string base = t / "state/deeper";
    ::setenv("XDG_STATE_HOME", base.c_str(), 1);
    EXPECT_EQ(p->stateFolder(false), base + "/tavorin");
    EXPECT_EQ(p->entryKind(t / "state"), EntryKind::None);
    EXPECT_EQ(p->stateFolder(true), base + "/tavorin");
    struct stat st {};
    ASSERT_EQ(::stat((base + "/tavorin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::unsetenv("XDG_STATE_HOME");
#else
    const std::string folder = p->stateFolder(false);
    EXPECT_TRUE(folder.size() > 8 && folder.substr(folder.size() - 8) == "\\Tavorin") << folder;
    EXPECT_EQ(p->stateFolder(true), folder);
    EXPECT_EQ(p->entryKind(folder), EntryKind::Other);
#endif
}

TEST_F(Conformance, DurableWritesReplaceWholeAndListingsFindThem) {
    const std::string file = t / "tavorin-run-1.journal";
    p->writeFileDurably(file, "one\n");
    p->writeFileDurably(file, "two\n");
    EXPECT_EQ(slurp(file), "two\n");
    p->writeFileSoon(file, "three, not waited for\n");  // whole all the same
    EXPECT_EQ(slurp(file), "three, not waited for\n");
    t.write("tavorin-run-2.journal", "x");
    t.mkdir("tavorin-run-3.journal");
    t.write("other.txt", "x");
    auto names = p->listFiles(t.path(), "tavorin-run-*.journal");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tavorin-run-1.journal", "tavorin-run-2.journal"}));
    EXPECT_EQ(failureOf([&] { p->writeFileDurably(t / "no/such/x.journal", "x"); }),
              err::PathNotFound);
    EXPECT_EQ(failureOf([&] { p->writeFileSoon(t / "no/such/x.journal", "x"); }),
              err::PathNotFound);
}

#ifndef _WIN32
// Links are never followed at a staged name, and a pipe is refused at once rather than waited on.
TEST_F(Conformance, PosixLinksAndPipesAreNeverWrittenThroughOrWaitedOn) {
    namespace fs = std::filesystem;
    t.write("src.dem", "demo bytes");
    t.write("elsewhere.cfg", "the user's");
    fs::create_symlink(t / "elsewhere.cfg", t / "link.cfg");
    fs::create_symlink(t / "gone.pak", t / "dangling.pak");
    fs::create_symlink(t / "src.dem", t / "tempdemo.dem");
    for (const char* name : {"link.cfg", "dangling.pak", "tempdemo.dem"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(p->entryKind(t / name), EntryKind::Other);
        EXPECT_EQ(failureOf([&] { p->copyToNewFile(t / "src.dem", t / name); }), err::FileExists);
    }
    EXPECT_EQ(slurp(t / "elsewhere.cfg"), "the user's");
    EXPECT_FALSE(fs::exists(t / "gone.pak"));
    EXPECT_EQ(slurp(t / "src.dem"), "demo bytes");
    // A link to a demo is a fine source.
    p->copyToNewFile(t / "tempdemo.dem", t / "copy.dem");
    EXPECT_EQ(slurp(t / "copy.dem"), "demo bytes");

    ASSERT_EQ(::mkfifo((t / "pipe.dem").c_str(), 0644), 0);
    EXPECT_EQ(failureOf([&] { p->openBinary(t / "pipe.dem", OpenMode::Read); }), err::AccessDenied);
    EXPECT_EQ(failureOf([&] { p->copyToNewFile(t / "pipe.dem", t / "x.dem"); }), err::AccessDenied);
    EXPECT_FALSE(fs::exists(t / "x.dem"));
    EXPECT_EQ(failureOf([&] { p->openBinary("/dev/zero", OpenMode::Read); }), err::AccessDenied);
}

// Flatpak's exported launchers are links into the application's folder: the options window's
// test of a program path (findFirstFile, any letter case) takes a link to a file, not a dangling one.
TEST_F(Conformance, PosixALinkedLauncherIsAProgramPath) {
    namespace fs = std::filesystem;
    t.mkdir("app");
    t.mkdir("bin");
    t.write("app/org.yamagi.YamagiQ2", "#!/bin/sh\n");
    fs::create_symlink("../app/org.yamagi.YamagiQ2", t / "bin/org.yamagi.YamagiQ2");
    fs::create_symlink("../app/gone", t / "bin/io.github.ezQuake");
    EXPECT_EQ(p->findFirstFile(t / "bin/org.yamagi.yamagiq2"), "org.yamagi.YamagiQ2");
    EXPECT_EQ(p->findFirstFile(t / "bin/io.github.ezquake"), "");
}

// Settings saved through a symbolic link land in its target and the link stays; a save that
// cannot be completed leaves the old file as it was.
TEST_F(Conformance, PosixSettingsThroughALinkAndFailedSaves) {
    namespace fs = std::filesystem;
    t.mkdir("real");
    t.write("real/tavorin.ini", "[Tavorin]\r\nHL=h\r\n");
    fs::create_symlink("real/tavorin.ini", t / "tavorin.ini");
    EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake1", "q", t / "tavorin.ini"));
    EXPECT_TRUE(fs::is_symlink(t / "tavorin.ini"));
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "-", t / "real/tavorin.ini"), "q");
    EXPECT_EQ(p->readProfileString("Tavorin", "HL", "-", t / "real/tavorin.ini"), "h");

    // A folder we cannot write in: the save fails, the file stays whole. (Root writes anyway.)
    if (::geteuid() != 0) {
        fs::permissions(t / "real", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(p->writeProfileString("Tavorin", "Quake1", "other", t / "tavorin.ini"));
        fs::permissions(t / "real", fs::perms::owner_all);
        EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "-", t / "tavorin.ini"), "q");
    }
}
#endif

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

// The names of a folder's entries as the file system spells them.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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

// Names are found in any letter case by every operation; a new entry is made as written.
TEST_F(Conformance, EveryOperationFindsPathsInAnyLetterCase) {
    t.write("game/DemoQ3/pak0.pk3", "x");
    t.mkdir("game/baseq3/DEMOS");
    t.write("game/ID1/Config.CFG", "bind x y\r\n");
    t.mkdir("game/CTF");
    t.write("game/Settings.INI", "[Tavorin]\r\nQuake1=q\r\n");
    t.write("src.dem", "demo bytes");
    const std::string src = t / "src.dem";

    p->copyFile(src, t / "GAME/demoq3/tempdemo.dm3");
    p->copyFile(t / "SRC.DEM", t / "game/baseq3/demos/tempdemo.dm3");
    EXPECT_EQ(slurp(t / "game/DemoQ3/tempdemo.dm3"), "demo bytes");
    EXPECT_EQ(slurp(t / "game/baseq3/DEMOS/tempdemo.dm3"), "demo bytes");
    EXPECT_EQ(p->openBinary(t / "game/DEMOQ3/TEMPDEMO.DM3", OpenMode::Read)->length(), 10u);
    EXPECT_EQ(p->readTextLines(t / "game/id1/config.cfg"), std::vector<std::string>{"bind x y"});
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "-", t / "GAME/settings.ini"), "q");
    EXPECT_TRUE(p->writeProfileString("Tavorin", "KP", "k", t / "game/SETTINGS.ini"));
    EXPECT_EQ(p->readProfileString("Tavorin", "KP", "-", t / "game/Settings.INI"), "k");

    EXPECT_EQ(p->lookUpEntry(t / "GAME/id1"), "ID1");
    EXPECT_EQ(p->lookUpEntry(t / "game/ctf/missing"), "");
    EXPECT_EQ(p->findFirstFile(t / "Game/Id1/*.cfg"), "Config.CFG");
    EXPECT_TRUE(p->entryExists(t / "game/Baseq3/Demos"));
    EXPECT_FALSE(p->entryExists(t / "game/baseq3/demos/none.dm3"));

    EXPECT_EQ(failureOf([&] { p->createFolder(t / "game/ctf"); }), err::FileExists);
    p->createFolder(t / "game/ctf/Maps");                      // in CTF, as written
    p->copyFile(src, t / "game/ctf/maps/New.dem");             // in Maps, as written
    p->renameFile(t / "game/id1/CONFIG.cfg", t / "GAME/ID1/Config.Old");
    p->deleteFile(t / "game/demoq3/TEMPDEMO.dm3");
    p->renameFile(t / "game/baseq3/demos/tempdemo.DM3", t / "game/baseq3/demos/TempDemo.dm3");
    EXPECT_EQ(entriesOf(t / "game"),
              (std::vector<std::string>{"CTF", "DemoQ3", "ID1", "Settings.INI", "baseq3"}));
    EXPECT_EQ(entriesOf(t / "game/CTF/Maps"), std::vector<std::string>{"New.dem"});
    EXPECT_EQ(entriesOf(t / "game/ID1"), std::vector<std::string>{"Config.Old"});
    EXPECT_EQ(entriesOf(t / "game/DemoQ3"), std::vector<std::string>{"pak0.pk3"});
    // A rename to another spelling of the same name is no clash (Windows takes the new spelling,
    // Wine keeps the old one).
    const auto renamed = entriesOf(t / "game/baseq3/DEMOS");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_TRUE(renamed[0] == "TempDemo.dm3" || renamed[0] == "tempdemo.dm3") << renamed[0];

    p->setCurrentFolder(t / "GAME/DEMOQ3");
    EXPECT_EQ(p->findFirstFile(""), "pak0.pk3");
}

TEST_F(Conformance, AnyEntryOfTheNameExists) {
    t.write("game/Pak1.PAK", "x");
    t.mkdir("game/pak2.pak");
    const std::string hidden = hiddenName(t, "pak3.pak");
    EXPECT_TRUE(p->entryExists(t / "game/pak1.pak"));
    EXPECT_TRUE(p->entryExists(t / "game/pak2.pak"));  // a folder
    EXPECT_TRUE(p->entryExists(t / hidden));            // hidden
    EXPECT_FALSE(p->entryExists(t / "game/pak4.pak"));
    EXPECT_FALSE(p->entryExists(t / "nowhere/pak1.pak"));
#ifndef _WIN32
    // A link counts as itself, also when what it points to is gone.
    std::filesystem::create_symlink(t / "gone", t / "game/pak5.pak");
    EXPECT_TRUE(p->entryExists(t / "game/PAK5.pak"));
#endif
}

// A copy through our own code: the destination created as a new file, and removed again when
// the code fails part-way.
TEST_F(Conformance, CopiesThroughOurOwnCode) {
    t.write("src.dem", "demo bytes");
    t.write("old.dem", "an older and longer copy");
    const auto upper = [](BinaryFile& from, BinaryFile& to) {
        auto bytes = from.read(1, 64);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(std::toupper(b));
        to.write(1, bytes);
    };
    // Never over an existing file: ours are new files only.
    EXPECT_EQ(failureOf([&] { p->copyFileThrough(t / "src.dem", t / "old.dem", upper); }),
              err::FileExists);
    EXPECT_EQ(slurp(t / "old.dem"), "an older and longer copy");
    p->copyFileThrough(t / "src.dem", t / "new.dem", upper);
    EXPECT_EQ(slurp(t / "new.dem"), "DEMO BYTES");
    const auto failing = [](BinaryFile&, BinaryFile& to) {
        to.write(1, std::vector<std::uint8_t>(10, 'x'));
        throw PlatformError(err::DiskFull);
    };
    EXPECT_EQ(failureOf([&] { p->copyFileThrough(t / "src.dem", t / "part.dem", failing); }),
              err::DiskFull);
    EXPECT_FALSE(std::filesystem::exists(t / "part.dem"));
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

// A range of one file copied into another (inside the system where the layer can), at any
// offsets, a shift by one byte included, its bytes shown once each, front to back.
TEST_F(Conformance, CopiesARangeFromFileToFile) {
    std::string big(3 * 1024 * 1024 + 7, '\0');
    std::uint32_t x = 7;
    for (char& c : big) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    t.write("big.dem", big);
    t.write("small.dem", "0123456789");
    auto small = p->openBinary(t / "small.dem", OpenMode::Read);
    auto source = p->openBinary(t / "big.dem", OpenMode::Read);
    {
        auto to = p->openBinary(t / "a.dem", OpenMode::CreateNew);
        to->write(1, std::vector<std::uint8_t>{'A', 'B'});
        std::string seen;
        const auto see = [&](const std::uint8_t* data, std::size_t n) {
            seen.append(reinterpret_cast<const char*>(data), n);
        };
        EXPECT_EQ(to->copyFrom(*small, 4, 3, 5, see), 5u);
        EXPECT_EQ(seen, "34567");
        EXPECT_EQ(to->copyFrom(*small, 9, 8, 10), 2u);  // the source ends first
        EXPECT_EQ(to->copyFrom(*small, 11, 10, 4), 0u);
    }
    EXPECT_EQ(slurp(t / "a.dem"), "AB3456789");
    {
        // A long tail moved one byte towards the start, as the Quake II patch moves it.
        auto to = p->openBinary(t / "b.dem", OpenMode::CreateNew);
        to->write(1, std::vector<std::uint8_t>{'x'});
        std::string seen;
        EXPECT_EQ(to->copyFrom(*source, 3, 2, big.size(),
                               [&](const std::uint8_t* data, std::size_t n) {
                                   seen.append(reinterpret_cast<const char*>(data), n);
                               }),
                  big.size() - 2);
        EXPECT_EQ(seen, big.substr(2));
    }
    EXPECT_EQ(slurp(t / "b.dem"), "x" + big.substr(2));
    EXPECT_EQ(slurp(t / "big.dem"), big);
}

TEST_F(Conformance, ProcessesStartInTheCurrentFolderAndAreWaitedFor) {
#ifdef _WIN32
    const std::string program = "game.exe", written = "GAME.EXE";
#else
    const std::string program = "game", written = "GAME";
#endif
    std::filesystem::copy_file(buildPath(CHILD_PROGRAM), t / program);
    std::filesystem::permissions(t / program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    p->setCurrentFolder(t.path());
    ProcessId id = p->startProcess(written + " +game  +exec dm2_play.cfg");  // in any case
    p->waitForProcess(id);
    const std::string out = slurp(t / "child-out.txt");
    EXPECT_EQ(out.substr(0, out.find("cwd=")), "+game\n+exec\ndm2_play.cfg\n");
    EXPECT_EQ(failureOf([&] { p->startProcess("no-such-game +exec x.cfg"); }), err::FileNotFound);
}

TEST_F(Conformance, AGamesEndAndTheProcessesOfItsFolder) {
#ifdef _WIN32
    const std::string program = "game.exe";
    const ProcessId self = GetCurrentProcessId();
#else
    const std::string program = "game";
    const ProcessId self = static_cast<ProcessId>(::getpid());
#endif
    t.mkdir("install");
    t.mkdir("elsewhere");
    std::filesystem::copy_file(buildPath(CHILD_PROGRAM), t / ("install/" + program));
    std::filesystem::permissions(t / ("install/" + program), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    p->setCurrentFolder(t / "install");

    // A line in colour, as some engines print theirs: kept without the codes.
    const ProcessEnd end =
        p->waitForProcessEnd(p->startProcess(program + " print=\x1b[1;33mhello\x1b[m status=3"));
    EXPECT_EQ(end.status, 3);
    EXPECT_GE(end.seconds, 0.0);
    EXPECT_LT(end.seconds, 30.0);
#ifndef _WIN32
    EXPECT_EQ(end.lastLines, std::vector<std::string>{"hello"});  // kept on Linux only
    // Why it stops, on its standard error, then more lines of shutting down than are kept: the
    // error line comes first all the same.
    std::string shutdown;
    std::vector<std::string> expected{"Error:no-data"};
    for (int i = 1; i <= 12; ++i) {
        shutdown += " print=down" + std::to_string(i);
        if (i > 2) expected.push_back("down" + std::to_string(i));
    }
    EXPECT_EQ(p->waitForProcessEnd(
                   p->startProcess(program + " error=Error:no-data stay=200" + shutdown))
                  .lastLines,
              expected);
#endif

    const ProcessId id = p->startProcess(program + " stay=1500");
    // Start times order processes: the game's comes after ours.
    const std::uint64_t started = p->processStartTime(id);
    EXPECT_NE(started, 0u);
    EXPECT_GE(started, p->processStartTime(self));
    const auto listed = p->processesInFolder(t / "install");
    EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end());
    EXPECT_TRUE(p->processesInFolder(t / "elsewhere").empty());
    // The folder of this test program too.
    const std::string built = buildPath(CHILD_PROGRAM);
    const auto ours = p->processesInFolder(built.substr(0, built.find_last_of("/\\")));
    EXPECT_EQ(std::find(ours.begin(), ours.end(), self), ours.end());  // never ourselves
    const auto before = std::chrono::steady_clock::now();
    p->waitForOtherProcess(id);
    EXPECT_GT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_GT(p->waitForProcessEnd(id).seconds, 1.0);
}

// Who started whom, for telling a game's successors from other programs: a started game names
// us, and what it leaves running when it ends names the game (Windows) or us (Linux, where a
// game's orphans come to the program that started it), which reaps it once it ends.
TEST_F(Conformance, RunningProcessesAndTheirParents) {
#ifdef _WIN32
    const std::string program = "game.exe";
    EXPECT_EQ(p->ownProcessId(), GetCurrentProcessId());
#else
    const std::string program = "game";
    EXPECT_EQ(p->ownProcessId(), static_cast<ProcessId>(::getpid()));
#endif
    const ProcessId self = p->ownProcessId();
    std::filesystem::copy_file(buildPath(CHILD_PROGRAM), t / program);
    std::filesystem::permissions(t / program, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    p->setCurrentFolder(t.path());
    const auto shown = [&](ProcessId id) -> std::optional<RunningProcess> {
        for (const RunningProcess& process : p->runningProcesses())
            if (process.id == id) return process;
        return std::nullopt;
    };

    const ProcessId game = p->startProcess(program + " stay=1500");
    const auto started = shown(game);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->parent, self);
    EXPECT_EQ(started->started, p->processStartTime(game));
    EXPECT_EQ(LowerCase(started->name), program);
    ASSERT_TRUE(shown(self));
    EXPECT_LE(shown(self)->started, started->started);

    const ProcessId ended = p->startProcess(program + " orphan=1500");
    p->waitForProcessEnd(ended);
    const auto orphan = static_cast<ProcessId>(std::stoul(slurp(t / "orphan-id.txt")));
    ASSERT_NE(orphan, 0u);
    const auto left = shown(orphan);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->parent == ended || left->parent == self) << left->parent;
    EXPECT_GE(left->started, p->processStartTime(self));
    p->waitForOtherProcess(orphan);
    EXPECT_FALSE(shown(orphan));  // ended, and no zombie of ours left
    p->waitForProcessEnd(game);
}

// Whether a game opened the staged demo: told on Linux, by opens and reads of any process after
// the watch began (a look at its name is neither); Windows cannot tell.
TEST_F(Conformance, ReadsOfAFileAreToldWhereTheLayerCan) {
    t.write("tempdemo.dm2", "demo bytes");
    const auto watch = p->watchReads(t / "TEMPDEMO.DM2");  // in any case
#ifdef _WIN32
    EXPECT_FALSE(watch);
#else
    ASSERT_TRUE(watch);
    EXPECT_FALSE(watch->read());
    EXPECT_EQ(p->entryKind(t / "tempdemo.dm2"), EntryKind::File);
    EXPECT_FALSE(watch->read());
    EXPECT_EQ(slurp(t / "tempdemo.dm2"), "demo bytes");
    EXPECT_TRUE(watch->read());
    EXPECT_TRUE(watch->read());
    EXPECT_FALSE(p->watchReads(t / "missing.dm2"));
#endif
}

TEST_F(Conformance, WritableFoldersAndTheEnvironment) {
    EXPECT_TRUE(p->folderWritable(t.path()));
    EXPECT_FALSE(p->folderWritable(t / "missing"));
    t.write("file", "x");
    EXPECT_FALSE(p->folderWritable(t / "file"));
    EXPECT_TRUE(p->listFiles(t.path(), "*").size() == 1u);  // the probe leaves nothing
    // Looks side by side (tavorin-info's threads) each get the folder's own answer.
    std::atomic<int> refused{0};
    std::vector<std::thread> lookers;
    for (int i = 0; i < 4; ++i) {
        lookers.emplace_back([&] {
            for (int k = 0; k < 100; ++k)
                if (!p->folderWritable(t.path())) ++refused;
        });
    }
    for (std::thread& looker : lookers) looker.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_TRUE(p->listFiles(t.path(), "*").size() == 1u);
#ifdef _WIN32
    SetEnvironmentVariableA("TAVORIN_CONFORMANCE", "Value 1");
#else
    ::setenv("TAVORIN_CONFORMANCE", "Value 1", 1);
    if (::geteuid() != 0) {
        t.mkdir("locked");
        ::chmod((t / "locked").c_str(), 0555);
        EXPECT_FALSE(p->folderWritable(t / "locked"));
        ::chmod((t / "locked").c_str(), 0755);
    }
#endif
    EXPECT_EQ(p->environmentValue("TAVORIN_CONFORMANCE"), "Value 1");
    EXPECT_EQ(p->environmentValue("TAVORIN_CONFORMANCE_UNSET"), "");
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
    p->startProgramFile(t / ("MY GAMES/" + std::filesystem::path(program).filename().string()));
    // Nobody waits for it: look for what it wrote, for a bounded time.
    for (int i = 0; i < 200 && !std::filesystem::exists(t / "child-out.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(slurp(t / "child-out.txt").substr(0, 4), "cwd=");  // no arguments
    EXPECT_EQ(failureOf([&] { p->startProgramFile(t / "my games/missing"); }), err::FileNotFound);
}

// The library's operations: every file below a folder with its size and time, a cache folder,
// and a program started with arguments, each one whole.
TEST_F(Conformance, TheLibraryListsFilesBelowAFolderAndStartsAProgramWithArguments) {
    t.mkdir("demos");
    t.mkdir("demos/Sub Folder");
    t.mkdir("demos/empty");
    t.write("demos/a.dem", "12345");
    t.write("demos/Sub Folder/B.dm2", "1");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto files = p->listFilesBelow(t / "demos");
    std::sort(files.begin(), files.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, t / "demos/Sub Folder/B.dm2");
    EXPECT_EQ(files[0].size, 1u);
    EXPECT_EQ(files[1].path, t / "demos/a.dem");
    EXPECT_EQ(files[1].size, 5u);
    EXPECT_LT(std::abs(files[1].modified - static_cast<std::int64_t>(now)), 600);
    EXPECT_EQ(failureOf([&] { p->listFilesBelow(t / "no such folder"); }), err::PathNotFound);
    // A walk asked to stop as it enters the first folder ends with nothing; one never asked to
    // stop lists everything, and asks at each folder (the three here).
    int asked = 0;
    EXPECT_TRUE(p->listFilesBelow(t / "demos", [] { return true; }).empty());
    EXPECT_EQ(p->listFilesBelow(t / "demos", [&] { return ++asked, false; }).size(), 2u);
    EXPECT_EQ(asked, 3);

    const std::string cache = p->cacheFolder();
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    EXPECT_EQ(p->cacheFolder(), cache);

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
    const std::string demo = t / "demos/Sub Folder/B.dm2";
    p->startProgramWith(t / program, {"-mod", demo});
    for (int i = 0; i < 200 && !std::filesystem::exists(t / "child-out.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string out = slurp(t / "child-out.txt");
    EXPECT_EQ(out.substr(0, out.find("cwd=")), "-mod\n" + demo + "\n");
    EXPECT_NE(failureOf([&] { p->startProgramWith(t / "my games/missing", {demo}); }), 0);
#ifndef _WIN32
    // Once it ends it is reaped: no defunct "tavorin" stays a child of ours while we run on.
    const auto children = [](bool defunct) {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(e.path() / "stat");
            std::string stat;
            if (!std::getline(in, stat)) continue;
            const auto close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(tavorin)") == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (parent == ::getpid() && (state == 'Z') == defunct) ++n;
        }
        return n;
    };
    for (int i = 0; i < 250 && children(false) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 50 && children(true) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(children(true), 0);
#endif
}


// Names and settings in any characters (Cyrillic and CJK, outside any one ANSI code page): every
// file operation, a listing, a find, the current folder, a process started from such a folder
// with such an argument, and settings holding such text.
TEST_F(Conformance, AnyCharactersInNamesProcessesAndSettings) {
    const std::string folder = t / "Дмитрий";
    const char sep = p->separator();
    const std::string demo = folder + sep + "фраг_日本.dem";
    p->createFolder(folder);
    newFile(*p, demo, "demo bytes");
    EXPECT_EQ(p->entryKind(demo), EntryKind::File);
    EXPECT_TRUE(p->entryExists(folder));
    EXPECT_EQ(p->lookUpEntry(demo), "фраг_日本.dem");
    EXPECT_EQ(fileText(*p, demo), "demo bytes");

    p->copyFile(demo, folder + sep + "копия.dem");
    p->copyToNewFile(demo, folder + sep + "新しい.dem");
    p->copyFileThrough(demo, folder + sep + "через.dem", [](BinaryFile& from, BinaryFile& to) {
        to.write(1, from.read(1, 64));
    });
    p->renameFile(folder + sep + "копия.dem", folder + sep + "Ёжик.dem");
    auto listed = p->listFiles(folder, "*.dem");
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> want{"Ёжик.dem", "фраг_日本.dem", "через.dem", "新しい.dem"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want);
    EXPECT_EQ(fileText(*p, folder + sep + "新しい.dem"), "demo bytes");
    EXPECT_EQ(fileText(*p, folder + sep + "через.dem"), "demo bytes");

    p->setCurrentFolder(folder);
    EXPECT_EQ(p->currentFolder(), folder);
    EXPECT_EQ(p->findFirstFile("фраг_*.dem"), "фраг_日本.dem");

    // A game in that folder, started from it with a name in such characters.
#ifdef _WIN32
    const std::string game = "игра.exe";
#else
    const std::string game = "игра";
#endif
    p->copyFile(buildPath(CHILD_PROGRAM), folder + sep + game);
#ifndef _WIN32
    std::filesystem::permissions(folder + sep + game, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
#endif
    p->waitForProcess(p->startProcess(folder + sep + game + " +playdemo фраг_日本.dem"));
    EXPECT_EQ(fileText(*p, folder + sep + "child-out.txt"),
              "+playdemo\nфраг_日本.dem\ncwd=" + folder + "\n");

    // Settings with such text, in a file in such a folder; lists read as the user wrote them.
    const std::string ini = folder + sep + "настройки.ini";
    const std::string value = folder + sep + "Quake 日本" + sep + "quake.exe";
    EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake1", value, ini));
    EXPECT_TRUE(p->writeProfileString("Tavorin", "HL", "Ё", ini));
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "-", ini), value);
    EXPECT_EQ(p->readProfileString("Tavorin", "HL", "-", ini), "Ё");
    EXPECT_EQ(fileText(*p, ini), "[Tavorin]\r\nQuake1=" + value + "\r\nHL=Ё\r\n");  // UTF-8
    std::string longValue, cut;  // 300 characters of two bytes each: 254 characters come back
    for (int i = 0; i < 300; ++i) (i < 254 ? cut : longValue) += "Ж";
    longValue = cut + longValue;
    EXPECT_TRUE(p->writeProfileString("Long", "Path", longValue, ini));
    EXPECT_EQ(p->readProfileString("Long", "Path", "-", ini), cut);
    newFile(*p, folder + sep + "моды.txt", "маска 日本\r\nid1\n");
    EXPECT_EQ(p->readTextLines(folder + sep + "моды.txt"),
              (std::vector<std::string>{"маска 日本", "id1"}));

    p->setCurrentFolder(t.path());
    for (const auto& name : p->listFiles(folder, "*")) p->deleteFile(folder + sep + name);
    EXPECT_EQ(p->entryKind(demo), EntryKind::None);
    p->removeFolder(folder);
    EXPECT_FALSE(p->entryExists(folder));
}

#ifdef _WIN32
// A settings file or list an older version or an ANSI editor wrote in the system's ANSI code page
// reads as Windows' own reader reads it; a save keeps every value and writes the file in UTF-8.
TEST_F(Conformance, WindowsAnAnsiSettingsFileReadsAsBefore) {
    // A name the system's ANSI code page can hold (this program itself runs without a manifest).
    const auto [ansi, utf8] = test::NameInTheAnsiCodePage();
    ASSERT_FALSE(ansi.empty()) << "no test name fits code page " << GetACP();
    ASSERT_NE(ansi, utf8);
    const std::string old = "[Tavorin]\r\nQuake1=C:\\" + ansi + "\\quake.exe\r\nHL=h\r\n";
    t.write("tavorin.ini", old);
    const std::string ini = t / "tavorin.ini";
    expectProfile(*p, "Tavorin", "Quake1", ini, "C:\\" + utf8 + "\\quake.exe");
    EXPECT_TRUE(p->writeProfileString("Tavorin", "Quake2", "C:\\日本\\quake2.exe", ini));
    EXPECT_EQ(slurp(ini), "[Tavorin]\r\nQuake1=C:\\" + utf8 + "\\quake.exe\r\nHL=h\r\n"
                          "Quake2=C:\\日本\\quake2.exe\r\n");
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake1", "-", ini), "C:\\" + utf8 + "\\quake.exe");
    EXPECT_EQ(p->readProfileString("Tavorin", "Quake2", "-", ini), "C:\\日本\\quake2.exe");
    // A UTF-8 byte-order mark (Notepad's "UTF-8 with BOM") is no part of the first section.
    t.write("bom.ini", "\xEF\xBB\xBF[Tavorin]\r\nHL=" + utf8 + "\r\n");
    EXPECT_EQ(p->readProfileString("Tavorin", "HL", "-", t / "bom.ini"), utf8);
    t.write("mods.txt", ansi + "\r\nid1\r\n");
    EXPECT_EQ(p->readTextLines(t / "mods.txt"), (std::vector<std::string>{utf8, "id1"}));
}
#endif

}  // namespace
}  // namespace tavorin

namespace tavorin {
namespace {

// The private folder of an unpacked demo: made new in the user's cache folder (on disk, never the
// temporary folder), a new file created in it (never over an existing one), and both removed
// again. Linux: $XDG_CACHE_HOME/tavorin, its missing levels made private; Windows: the known
// local application data folder's Tavorin\cache.
TEST(ConformancePrivateFolder, MadeNewFilledAndRemoved) {
    TempFolder base, temp;
#ifdef _WIN32
    SetEnvironmentVariableA("TMP", temp.path().c_str());
#else
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base / "deep/cache").c_str(), 1);
#endif
    auto p = makePlatform();
    const std::string cache = p->cacheFolder();
#ifdef _WIN32
    EXPECT_TRUE(cache.ends_with("\\Tavorin\\cache")) << cache;
#else
    EXPECT_EQ(cache, base / "deep/cache/tavorin");
    EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    EXPECT_EQ(p->cacheFolder(), cache);  // made once, then found
    const std::string a = p->createPrivateFolder();
    const std::string b = p->createPrivateFolder();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(cache + p->separator(), 0), 0u) << a;
    EXPECT_TRUE(std::filesystem::is_directory(a));
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(a).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
#endif
    const std::string file = a + p->separator() + "duel.dm2";
    {
        auto f = p->openBinary(file, OpenMode::CreateNew);
        f->write(1, std::vector<std::uint8_t>{1, 2, 3});
    }
    EXPECT_EQ(slurp(file), "\x01\x02\x03");
    try {
        p->openBinary(file, OpenMode::CreateNew);
        ADD_FAILURE() << "created over an existing file";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.number(), err::FileExists);
    }
    EXPECT_THROW(p->removeFolder(a), PlatformError);  // not empty
    p->deleteFile(file);
    p->removeFolder(a);
    p->removeFolder(b);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_THROW(p->removeFolder(b), PlatformError);
#ifdef _WIN32
    SetEnvironmentVariableA("TMP", nullptr);
#else
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_CACHE_HOME");
#endif
}

}  // namespace
}  // namespace tavorin
