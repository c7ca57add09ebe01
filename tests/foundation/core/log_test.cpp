#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/core/log.h"
#include "tests/support/test_support.h"

namespace {

// Restores the quiet log of the test binary after each test.
class LogTest : public testing::Test {
 protected:
  void TearDown() override {
    LogSetNewLine(true);
    LogSetMode(LOG_MODE_FILE);
    LogOpen("", false);
  }
  kt::TempDir dir_;
};

}  // namespace

TEST_F(LogTest, FormattedTextGoesToStdoutFileAndCallbackWithoutNewline) {
  ASSERT_TRUE(LogOpen(dir_.File("game_log.txt").c_str(), false));
  LogSetMode(LOG_MODE_STDOUT);
  testing::internal::CaptureStdout();
  {
    kt::LogCapture capture;
    Log("value=%d", 5);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "value=5");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "value=5\n");
  // Switching to a non-zero mode closed the file opened before it.
  EXPECT_EQ(kt::ReadFileText(dir_.File("game_log.txt")), "");
}

TEST_F(LogTest, FileReceivesEveryTextInModeZeroAndNewlineSwitchJoinsThem) {
  ASSERT_TRUE(LogOpen(dir_.File("log.txt").c_str(), false));
  Log("%s", "one");
  LogSetNewLine(false);
  Log("%s", "two");
  Log("%s", "three");
  EXPECT_EQ(kt::ReadFileText(dir_.File("log.txt")), "one\ntwothree");
  EXPECT_EQ(LogGetSize(), 12u);
  EXPECT_STREQ(LogGetFileName().CStr(), dir_.File("log.txt").c_str());
}

TEST_F(LogTest, StartupOrderKeepsFileOpenInModeOne) {
  LogSetMode(LOG_MODE_STDOUT);
  ASSERT_TRUE(LogOpen(dir_.File("game_log.txt").c_str(), false));
  testing::internal::CaptureStdout();
  Log("banner %s", "x");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(kt::ReadFileText(dir_.File("game_log.txt")), "banner x\n");
}

TEST_F(LogTest, SettingTheSameModeKeepsTheFileAndANewModeClosesIt) {
  ASSERT_TRUE(LogOpen(dir_.File("log.txt").c_str(), false));
  LogSetMode(LOG_MODE_FILE);
  Log("%s", "kept");
  LogSetMode(LOG_MODE_STDERR);
  testing::internal::CaptureStderr();
  Log("%s", "to stderr only");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr only\n");
  LogSetMode(LOG_MODE_FILE);
  Log("%s", "not reopened");
  EXPECT_EQ(kt::ReadFileText(dir_.File("log.txt")), "kept\n");
}

TEST_F(LogTest, MessageBoxModeFallsBackToStandardErrorWithoutDisplay) {
  ASSERT_TRUE(LogOpen(dir_.File("log.txt").c_str(), false));
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  LogSetMode(LOG_MODE_MESSAGEBOX);
  testing::internal::CaptureStderr();
  Log("%s", "boxed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[LOG] boxed\n");
  EXPECT_EQ(kt::ReadFileText(dir_.File("log.txt")), "");
}

TEST_F(LogTest, OpenWithEmptyNameClosesAndSucceeds) {
  ASSERT_TRUE(LogOpen(dir_.File("log.txt").c_str(), false));
  Log("%s", "a");
  EXPECT_TRUE(LogOpen("", false));
  Log("%s", "b");
  EXPECT_EQ(kt::ReadFileText(dir_.File("log.txt")), "a\n");
  EXPECT_FALSE(LogOpen(dir_.File("missing/dir/log.txt").c_str(), false));
}

TEST_F(LogTest, RestartRecreatesInModeZeroAndDeletesOtherwise) {
  std::string name = dir_.File("log.txt");
  ASSERT_TRUE(LogOpen(name.c_str(), false));
  Log("%s", "old");
  LogRestart();
  Log("%s", "new");
  EXPECT_EQ(kt::ReadFileText(name), "new\n");

  LogSetMode(LOG_MODE_STDERR);
  testing::internal::CaptureStderr();
  LogRestart();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::ifstream(name).good());
}

TEST_F(LogTest, LongOutputIsCutByTheFormatLengthBound) {
  kt::LogCapture capture;
  std::string big(5000, 'x');
  Log("1234567%s", big.c_str());  // a 9-character format
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].size(), 9u + 1023u);

  capture.Clear();
  std::string long_format(9000, 'f');
  Log(long_format.c_str(), 0);  // NOLINT: bound tops at the buffer size
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].size(), 8191u);
}

TEST_F(LogTest, NullTextsAreIgnoredAndCallbackResultIsReturned) {
  kt::LogCapture capture;
  Log(nullptr);
  EXPECT_EQ(LogText(nullptr), 0);
  EXPECT_TRUE(capture.lines().empty());
  LogSetCallback([](const char*) { return 7; });
  EXPECT_EQ(LogText("x"), 7);
}

TEST_F(LogTest, ErrorReportsUseTheErrorModeAndRestore) {
  LogSetErrorMode(LOG_MODE_STDERR);
  testing::internal::CaptureStderr();
  LogError("script failed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "script failed\n");
  EXPECT_EQ(LogGetMode(), LOG_MODE_FILE);
  LogSetErrorMode(LOG_MODE_FILE);
}
