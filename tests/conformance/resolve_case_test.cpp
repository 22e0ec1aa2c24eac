// The POSIX layer's letter-case resolution on a real folder tree, including what Windows cannot
// hold: two names that differ only in case.
#include "platform/posix/resolve_case.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavorin {
namespace {

using test::TempFolder;

TEST(ResolveCase, FindsEachExistingComponentAndKeepsTheRestAsWritten) {
    TempFolder t;
    t.write("Quake/ID1/pak0.pak", "x");
    t.mkdir("Quake/CTF");
    t.mkdir("Q3/DemoQ3");
    t.mkdir("Q3/baseq3/DEMOS");
    t.mkdir("Hexen2/Data1");
    t.mkdir("Q2/BaseQ2");
    const std::string root = t.path();
    struct Case {
        std::string written, resolved;
    };
    const Case cases[] = {
        {"/quake/id1/PAK0.PAK", "/Quake/ID1/pak0.pak"},
        {"/quake/ctf/pak1.pak", "/Quake/CTF/pak1.pak"},         // a new file, as written
        {"/QUAKE/Ctf/New/Deeper", "/Quake/CTF/New/Deeper"},      // below a missing one as written
        {"/q3/demoq3/demos", "/Q3/DemoQ3/demos"},
        {"/q3/BASEQ3/demos/tempdemo.dm3", "/Q3/baseq3/DEMOS/tempdemo.dm3"},
        {"/hexen2/data1/hexen.rc", "/Hexen2/Data1/hexen.rc"},
        {"/q2/baseq2/", "/Q2/BaseQ2/"},                           // a trailing separator stays
        {"/q2//baseq2/./video/../x", "/Q2//BaseQ2/./video/../x"},  // so do "." and ".."
        {"/Quake/ID1/pak0.pak/x", "/Quake/ID1/pak0.pak/x"},       // below a file: as written
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveCase(root + c.written), root + c.resolved) << c.written;
}

TEST(ResolveCase, TheExactSpellingComesFirstThenTheFirstInByteOrder) {
    TempFolder t;
    t.mkdir("games/quake");
    t.mkdir("games/Quake");
    t.mkdir("games/QUAKE");
    const std::string root = t.path();
    EXPECT_EQ(resolveCase(root + "/games/quake"), root + "/games/quake");
    EXPECT_EQ(resolveCase(root + "/games/Quake"), root + "/games/Quake");
    EXPECT_EQ(resolveCase(root + "/games/qUAKE"), root + "/games/QUAKE");
}

TEST(ResolveCase, RelativePathsResolveInTheCurrentFolder) {
    TempFolder t;
    t.write("Game/QuakeSpasm", "x");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(t.path());
    EXPECT_EQ(resolveCase("game/quakespasm"), "Game/QuakeSpasm");
    EXPECT_EQ(resolveCase("./GAME"), "./Game");
    EXPECT_EQ(resolveCase("missing"), "missing");
    std::filesystem::current_path(saved);
}

}  // namespace
}  // namespace tavorin
