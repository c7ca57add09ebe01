// The debug report through the kolven program: reached by the DebugReport
// native and by LShift+F1, every section in order, and the overlay's play
// time split into hours, minutes and seconds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/core/game_app.h"
#include "app/debug/game_hotkeys.h"
#include "tests/support/test_support.h"

#ifndef KOLVEN_PROGRAM
#error "KOLVEN_PROGRAM must name the built program"
#endif

namespace {

const char* const kRule =
    "-----------------------------------------------------------------------------------------------------------------";

int RunMain(const kt::TempDir& dir, const std::string& main, const std::string& input) {
  kt::WriteFileText(dir.File("main.pi"), main);
  std::string feed;
  if (!input.empty()) {
    kt::WriteFileText(dir.File("keys.input"), input);
    feed = "KOLVEN_TEST_INPUT='" + dir.File("keys.input") + "' ";
  }
  return kt::RunCommand("cd '" + dir.path() + "' && " + feed +
                        "KOLVEN_TEST_CLOCK=2026-01-01T00:00:00Z TZ=UTC SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
                        KOLVEN_PROGRAM "' -run main.pi -debug -noSound -log out.txt > stdout.txt 2>&1");
}

// Positions of the section titles, in the order they appear.
std::vector<size_t> SectionsIn(const std::string& log) {
  std::vector<size_t> at;
  for (const char* title : {"> Memory\n", "> Scripts\n", "> Performance\n", "> Services\n", "> Timers\n", "> Sprites\n",
                            "> Scenes\n", "> Resources\n", "> Contexts\n", "> Render Objects\n"})
    at.push_back(log.find(title));
  return at;
}

void ExpectOneReport(const std::string& log) {
  const std::string head = std::string(kRule) + "\nKOLVEN's Engine 6.0 REPORT : 2026/01/01 - 00:00:00\n" + kRule + "\n";
  const size_t start = log.find(head);
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_EQ(log.find(head, start + 1), std::string::npos) << "one report only";
  size_t previous = start;
  for (size_t at : SectionsIn(log)) {
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(at, previous);
    previous = at;
  }
  // The main service and its context are live; one script is loaded.
  EXPECT_NE(log.find("                           Total:                1\n                         Running:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("                         main.pi: "), std::string::npos) << log;
  EXPECT_NE(log.find("                        Textures:                0\n"), std::string::npos) << log;
}

// The Kb figures of the Memory section's "Classes" lines, report by report.
std::vector<int> ClassKbIn(const std::string& log) {
  std::vector<int> kb;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(" Classes: ");
    if (at == std::string::npos || line.find(" Kb (") == std::string::npos) continue;
    kb.push_back(std::stoi(line.substr(at + 10)));
  }
  return kb;
}

}  // namespace

TEST(DebugReport, TheNativeWritesEverySectionInOrder) {
  kt::TempDir dir;
  EXPECT_EQ(RunMain(dir, "class Main { state \"Initial\" { DebugReport(); System_Exit(); } }\n", ""), 0);
  ExpectOneReport(kt::ReadFileText(dir.File("out.txt")));
}

TEST(DebugReport, LeftShiftF1WritesIt) {
  kt::TempDir dir;
  const char* main =
      "class Main { properties: n : int = 0;\n"
      "  state \"Initial\" { n = n + 1; if (n == 6) { System_Exit(); } } }\n";
  EXPECT_EQ(RunMain(dir, main, "2 keydown Left_Shift\n3 keydown F1\n"), 0);
  ExpectOneReport(kt::ReadFileText(dir.File("out.txt")));
}

TEST(DebugOverlay, PlayTimeSplitsIntoHoursMinutesAndSeconds) {
  struct Case {
    int64_t ms;
    int32_t h, m, s, rest;
  };
  const Case cases[] = {{3725000, 1, 2, 5, 0}, {59999, 0, 0, 59, 999}, {360000000 + 61001, 100, 1, 1, 1}};
  for (const Case& c : cases) {
    int32_t h = -1, m = -1, s = -1, rest = -1;
    GameHotkeys::SplitPlayTime(c.ms, &h, &m, &s, &rest);
    EXPECT_EQ(h, c.h) << c.ms;
    EXPECT_EQ(m, c.m) << c.ms;
    EXPECT_EQ(s, c.s) << c.ms;
    EXPECT_EQ(rest, c.rest) << c.ms;
  }
}

// Script objects of one class share its compiled script: the class is
// counted once, each object only for itself. The class here has so many
// properties that counting it per object would show as hundreds of Kb.
TEST(DebugReport, ObjectsOfOneClassCountItsScriptOnce) {
  kt::TempDir dir;
  std::string big = "class Big {\n  properties:\n";
  for (int i = 0; i < 3000; ++i) big += "    p" + std::to_string(i) + " : int = 0;\n";
  big += "  state \"Initial\" { }\n}\n";
  kt::WriteFileText(dir.File("big.pi"), big);
  const char* main =
      "class Main { state \"Initial\" {\n"
      "  a = Class_New(\"big.pi\"); DebugReport();\n"
      "  b = Class_New(\"big.pi\"); c = Class_New(\"big.pi\"); DebugReport();\n"
      "  System_Exit(); } }\n";
  EXPECT_EQ(RunMain(dir, main, ""), 0);
  const std::vector<int> kb = ClassKbIn(kt::ReadFileText(dir.File("out.txt")));
  ASSERT_EQ(kb.size(), 2u);
  EXPECT_GT(kb[0], 100) << "one object and its class";
  EXPECT_LE(kb[1] - kb[0], 1) << "two more objects of the same class";
}
