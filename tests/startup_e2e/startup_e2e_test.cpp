// The real program from its start to its end, before any launcher runs: staged copies end it at
// once, an unknown file ends with the "Cannot detect" message, a missing demo with the report.
#include "e2e/e2e.h"

#include <gtest/gtest.h>

namespace tavorin::e2e {
namespace {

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

TEST(StartupE2E, AMissingDemoEndsInTheErrorReport) {
    Sandbox box;
    const ProgramRun run = box.run(box.path("work/missing.dem"));
    EXPECT_FALSE(run.timedOut);
    ASSERT_EQ(run.messages.size(), 1u);
    const std::string& text = run.messages[0];
    EXPECT_EQ(text.rfind("An unexpected error has occurred.\rError # 2: File not found\r", 0), 0u) << text;
    EXPECT_NE(text.find("Try reinstalling Tavorin before emailing "), std::string::npos) << text;
    EXPECT_TRUE(box.gameRuns().empty());
}

}  // namespace
}  // namespace tavorin::e2e
