// The real program from its start to its end, before any launcher runs: staged copies end it at
// once, an unknown file ends with the "Cannot detect" message, a missing demo is named.
#include "e2e/e2e.h"

#include "core/version.h"

#include <gtest/gtest.h>

namespace tavorin::e2e {
namespace {

// Both programs name their version, from the one place the window title takes it, and end.
TEST(StartupE2E, VersionIsPrintedByBothPrograms) {
    Sandbox box;
    const auto line = [](std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    };
    EXPECT_EQ(line(box.output("tavorin", {"--version"}).text), "Tavorin " + versionText());
    EXPECT_EQ(line(box.info({"--version"})), "tavorin-info (Tavorin) " + versionText());
    EXPECT_TRUE(box.gameRuns().empty());
}

TEST(StartupE2E, AStagedCopyEndsAtOnceWithNothingShown) {
    Sandbox box;
    const std::string game = box.addGame("Quake/quake.exe");
    box.setLocation("Quake1", game);
    box.write("games/Quake/id1/tempdemo.dem", "progs/");
    for (const std::string& line : {box.path("games/Quake/id1/tempdemo.dem"),
                                    "\"" + box.path("games/Quake/id1/TEMPDEMO.DEM") + "\""}) {
        const ProgramRun run = box.run(line);
        EXPECT_FALSE(run.timedOut) << line;
        EXPECT_TRUE(run.messages.empty()) << line;
    }
    EXPECT_TRUE(box.gameRuns().empty());
    EXPECT_TRUE(box.exists("games/Quake/id1/tempdemo.dem"));  // the user's file is left alone
}

TEST(StartupE2E, AnUnknownFileEndsWithTheCannotDetectMessage) {
    Sandbox box;
    box.write("work/notes.txt", "not a demo");
    box.write("work/odd.dem", "no model names in here");
    for (const std::string& line : {box.path("work/notes.txt"), box.path("work/odd.dem")}) {
        const ProgramRun run = box.run(line);
        EXPECT_FALSE(run.timedOut) << line;
        EXPECT_EQ(run.messages,
                  std::vector<std::string>{
                      "Cannot detect demo type. This does not appear to be a valid demo file."})
            << line;
    }
    EXPECT_TRUE(box.gameRuns().empty());
}

TEST(StartupE2E, AMissingDemoIsNamedWithoutAdviceToReinstall) {
    Sandbox box;
    const ProgramRun run = box.run(box.path("work/missing.dem"));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.messages, std::vector<std::string>{"The demo " + box.path("work/missing.dem") +
                                                     " does not exist. It may have been moved or "
                                                     "deleted."});
    EXPECT_TRUE(box.gameRuns().empty());
}

}  // namespace
}  // namespace tavorin::e2e
