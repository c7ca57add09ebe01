// Runs the kolven program itself in a temporary folder.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#ifndef KOLVEN_PROGRAM
#error "KOLVEN_PROGRAM must name the built program"
#endif

TEST(KolvenProgram, StartsWritesBannerToGameLogAndExitsZero) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("main.pi"), "class Main { state \"Initial\" { System_Exit(); } }\n");
  int status = kt::RunCommand("cd '" + dir.path() + "' && '" KOLVEN_PROGRAM "' > stdout.txt 2>&1");
  EXPECT_EQ(status, 0);
  std::string log = kt::ReadFileText(dir.File("game_log.txt"));
  EXPECT_NE(log.find("KOLVEN's Engine 6.0\n"), std::string::npos) << log;
  EXPECT_NE(kt::ReadFileText(dir.File("stdout.txt")).find("KOLVEN's Engine 6.0"), std::string::npos);
}

// The statistics block needs play time; the allocator line ends every run.
TEST(KolvenProgram, FinalStatisticsOnlyAfterPlayTime) {
  struct Case {
    const char* main;
    bool statistics;
  };
  const Case cases[] = {
      {"class Main { state \"Initial\" { System_Exit(); } }\n", false},
      {"class Main { properties: n : int = 0; state \"Initial\" { n = n + 1; if (n == 3) { System_Exit(); } } }\n",
       true},
  };
  for (const Case& c : cases) {
    kt::TempDir dir;
    kt::WriteFileText(dir.File("main.pi"), c.main);
    int status = kt::RunCommand("cd '" + dir.path() +
                                "' && KOLVEN_TEST_CLOCK=2026-01-01T00:00:00Z '" KOLVEN_PROGRAM
                                "' -run main.pi -noSound -log out.txt > stdout.txt 2>&1");
    EXPECT_EQ(status, 0);
    std::string log = kt::ReadFileText(dir.File("out.txt"));
    EXPECT_EQ(log.find("PLAY_TIME: 00:00:00\n") != std::string::npos, c.statistics) << log;
    EXPECT_EQ(log.find("AVG FPS: ") != std::string::npos, c.statistics) << log;
    size_t mallocs = log.find("MALLOCS:");
    ASSERT_NE(mallocs, std::string::npos) << log;
    EXPECT_EQ(log.find('\n', mallocs), log.size() - 1) << "the last line";
  }
}
