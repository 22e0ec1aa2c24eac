// The shipped files the launchers stage: what each game will read from them.
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tavorin {
namespace {

using test::readFileBytes;

// Reads a file below the source tree's data folder as raw bytes, keeping NULs and CR/LF pairs as
// they are.
std::string shipped(const std::string& relative) {
    const auto bytes = readFileBytes(std::string(TAVORIN_SOURCE_DIR) + "/data/" + relative);
    return std::string(bytes.begin(), bytes.end());
}

// Little-endian 32-bit read at byte offset at. For example, bytes 01 02 03 04 give 0x04030201.
// s.at throws if the four bytes run past the end.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s.at(at + i));
    return v;
}

TEST(ShippedData, ScriptsPlayTheStagedCopyAndHoldNoCommandLineMarks) {
    struct Case {
        const char* file;
        const char* plays;
    } cases[] = {
        {"dem-cfg.txt", "playdemo tempdemo\r\n"},       {"qwd-cfg.txt", "playdemo tempdemo\r\n"},
        {"dm2-cfg.txt", "demomap ../tempdemo.dm2\r\n"}, {"cin-cfg.txt", "map ../tempdemo.cin\r\n"},
        {"hd2-cfg.txt", "demomap ../tempdemo.hd2\r\n"}, {"dm3-cfg.txt", "demo tempdemo\r\n"},
    };
    for (const Case& c : cases) {
        const std::string script = shipped(c.file);
        EXPECT_NE(script.find(c.plays), std::string::npos) << c.file;
        // A script may hold no '+' or '-' anywhere, so it cannot carry a command-line switch.
        EXPECT_EQ(script.find_first_of("+-"), std::string::npos) << c.file;
    }
}

TEST(ShippedData, QuakePakHoldsAStartupScriptWithoutTheAttractLoop) {
    const std::string pak = shipped("data/tr-file1.bak");
    ASSERT_EQ(pak.substr(0, 4), "PACK");
    // Quake PAK header: after the "PACK" magic come the directory offset and the directory length
    // in bytes.
    const std::uint32_t dir = le32(pak, 4), dirLength = le32(pak, 8);
    // Each directory entry is 64 bytes: a NUL-padded 56-byte name, then the file's offset and its
    // size.
    ASSERT_EQ(dirLength % 64, 0u);
    // The directory must end exactly at the end of the file.
    ASSERT_EQ(dir + dirLength, pak.size());
    bool found = false;
    for (std::uint32_t e = dir; e < dir + dirLength; e += 64) {
        // c_str() cuts the padded name at its first NUL.
        const std::string name = pak.substr(e, 56).c_str();
        const std::string rc = pak.substr(le32(pak, e + 56), le32(pak, e + 60));
        if (name != "quake.rc") continue;
        found = true;
        EXPECT_NE(rc.find("exec default.cfg"), std::string::npos);
        EXPECT_NE(rc.find("stuffcmds"), std::string::npos);  // the +exec of our command line
        EXPECT_EQ(rc.find("startdemos"), std::string::npos);
    }
    EXPECT_TRUE(found);
    const std::string hexenRc = shipped("data/tr-file2.bak");
    EXPECT_NE(hexenRc.find("stuffcmds"), std::string::npos);
    EXPECT_EQ(hexenRc.find("startdemos"), std::string::npos);
}

TEST(ShippedData, QuakeWorldTrailerIsOneFrameThatPlaysTheDemoAgain) {
    const std::string trailer = shipped("data/qwdloop.bin");
    // 32 bytes: a 4-byte length, then the 28-byte frame that it counts.
    ASSERT_EQ(trailer.size(), 32u);
    EXPECT_EQ(le32(trailer, 0), 28u);  // the rest of the file is that frame
    EXPECT_NE(le32(trailer, 4), 0xFFFFFFFFu);  // in sequence, not out of band
    EXPECT_EQ(le32(trailer, 4) >> 31, 0u);
    EXPECT_EQ(trailer[12], 9);  // svc_stufftext
    // The text fills the rest of the file: 13 + 19 = 32, where the 19 is "playdemo tempdemo\n"
    // plus its closing NUL.
    EXPECT_EQ(trailer.substr(13), std::string("playdemo tempdemo\n\0", 19));
}

TEST(ShippedData, ModListEndsWithTheEndHeadingAndNamesMissionPacks) {
    const std::string list = shipped("q1-mods.txt");
    // Headings start with '>' and the lines after them are map names, as hip1m1 follows >hipnotic.
    EXPECT_NE(list.find(">hipnotic\r\nhip1m1\r\n"), std::string::npos);
    EXPECT_NE(list.find("\r\n>rogue\r\n"), std::string::npos);
    EXPECT_EQ(list.find("\r\n\r\n"), std::string::npos);  // an empty line would match no map name
    const std::string tail = ">End_Of_File\r\n";
    EXPECT_EQ(list.substr(list.size() - tail.size()), tail);
}

}  // namespace
}  // namespace tavorin
