// The Half-Life game-folder probe: small fixtures, the block edges of its scan, and every real
// Half-Life demo in the corpus.
#include "formats/halflife/halflife_demo.h"

#include "formats/probe_support.h"

#include <gtest/gtest.h>

namespace tavorin {
namespace {

using test::forEachCorpusDemo;

TEST(ReadHalfLifeGameDir, TakesTheBytesBetweenTheFirstMarkerAndItsQuote) {
    using namespace std::string_literals;
    const std::string head = "HLDEMO\0"s;  // seven bytes: a marker may begin at position 8
    struct Case {
        std::string bytes;
        std::optional<std::string> dir;
    };
    const Case cases[] = {
        {head + "\\*gamedir\\tfc\"\n", "tfc"},  // marker at position 8
        {"HLDEMO"
         "\\*gamedir\\tfc\"",
         std::nullopt},  // at position 7: not seen
        {head + "..\\*gamedir\\valve\"", "valve"},
        {head + "\\*gamedir\\Valve\"", "Valve"},
        {head + "\\*gamedir\\\"", ""},             // quote right after the marker
        {head + "\\*gamedir\\tfc", std::nullopt},  // no quote
        {head + "\\*gamedir\\tfc\\map\\2fort\"", "tfc\\map\\2fort"},  // taken whole
        {head + "\\*gamedir\\" + std::string(22, 'a') + "\"", std::string(22, 'a')},
        {head + "\\*gamedir\\" + std::string(23, 'a') + "\"", std::nullopt},  // beyond reach
        {head + "\\*gamedir\\x \\*gamedir\\tfc\"", "x \\*gamedir\\tfc"},
        {head + "\\*gamedir\\" + std::string(30, 'a') + " \\*gamedir\\tfc\"", std::nullopt},
        {head + "\\*GAMEDIR\\tfc\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        test::expectAtEveryBlockSize(
            c.bytes, [](BinaryFile& f, std::size_t block) { return ReadHalfLifeGameDir(f, block); },
            c.dir);
    }
}

TEST(Corpus, HalfLifeGameDirs) {
    const std::map<std::string, std::optional<std::string>> dirs{
        {"basic.dem", "valve"},
        {"frame-types.dem", std::nullopt},
        {"won_1016.dem", "valve"},
        {"won_cool.dem", "tfc"},
    };
    forEachCorpusDemo<std::optional<std::string>>(
        "halflife", dirs, [](const auto& bytes, const std::optional<std::string>& dir) {
            EXPECT_EQ(ReadHalfLifeGameDir(bytes), dir);
            ByteView view(bytes);
            EXPECT_EQ(ReadHalfLifeGameDir(view, 64), dir);
        });
}

}  // namespace
}  // namespace tavorin
