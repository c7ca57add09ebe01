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
