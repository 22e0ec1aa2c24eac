// The private-profile rules over text (the POSIX layer and the fake use them; the conformance
// table checks them against Windows itself).
#include "platform/profile.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

TEST(ProfileWrite, KeepsOtherLinesAndAddsWhatIsMissing) {
    const std::string text = "; mine\r\n[A]\r\nx=1\r\n\r\n[Tavorin]\r\nQuake1=old\r\nHL=h\r\n\r\n[B]\r\ny=2\r\n";
    std::string out = profile::write(text, "tavorin", "QUAKE1", "new");
    EXPECT_EQ(out, "; mine\r\n[A]\r\nx=1\r\n\r\n[Tavorin]\r\nQUAKE1=new\r\nHL=h\r\n\r\n[B]\r\ny=2\r\n");
    out = profile::write(out, "Tavorin", "KP", "k");
    EXPECT_EQ(out, "; mine\r\n[A]\r\nx=1\r\n\r\n[Tavorin]\r\nQUAKE1=new\r\nHL=h\r\nKP=k\r\n\r\n[B]\r\ny=2\r\n");
    out = profile::write("x=1", "New", "k", "v");
    EXPECT_EQ(out, "x=1\r\n[New]\r\nk=v\r\n");
    EXPECT_EQ(profile::write("", "S", "k", ""), "[S]\r\nk=\r\n");
}

// Added lines take the file's own line end; a line another writer ended with a lone CR gets
// that line end before anything is added after it (Windows would read the two as one line).
TEST(ProfileWrite, AddedLinesTakeTheFileLineEnds) {
    struct Case {
        const char* before;
        const char* section;
        const char* after;
    };
    const Case cases[] = {
        {"[Tavorin]\r\nQuake1=a\r\nHL=h\r", "Tavorin", "[Tavorin]\r\nQuake1=a\r\nHL=h\r\nKP=k\r\n"},
        {"[Tavorin]\nHL=h\r", "Tavorin", "[Tavorin]\nHL=h\nKP=k\n"},
        {"[Tavorin]\nHL=h\r\n[B]\ny=2\n", "Tavorin", "[Tavorin]\nHL=h\r\nKP=k\n[B]\ny=2\n"},
        {"[Tavorin]\r\nHL=h\r", "New", "[Tavorin]\r\nHL=h\r\n[New]\r\nKP=k\r\n"},
        {"[Tavorin]\nHL=h", "New", "[Tavorin]\nHL=h\n[New]\nKP=k\n"},
        // A file of lone CRs only stays one: Windows reads that as lines.
        {"[Tavorin]\rHL=h\r", "Tavorin", "[Tavorin]\rHL=h\rKP=k\r"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile::write(c.before, c.section, "KP", "k"), c.after) << c.before;
}

TEST(ProfileRead, TakesTheFirstMatchingSectionAndKey) {
    const std::string text = "[S]\nk=first\nk=second\n[S2]\nk=other\n";
    EXPECT_EQ(profile::read(text, "s", "K").value(), "first");
    EXPECT_EQ(profile::read(text, "S2", "k").value(), "other");
    EXPECT_FALSE(profile::read(text, "S3", "k").has_value());
    EXPECT_FALSE(profile::read(text, "S", "missing").has_value());
    EXPECT_EQ(profile::read("[S]\nk=\"a\" b\"\n", "S", "k").value(), "a\" b");
    EXPECT_EQ(profile::read("[S]\nk=\"only one\n", "S", "k").value(), "\"only one");
}

}  // namespace
}  // namespace tavorin
