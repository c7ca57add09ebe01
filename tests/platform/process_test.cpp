// Programs started without a shell, with and without waiting, and the
// process table the single-instance test reads. Real programs throughout.
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(SpawnProgram, WaitingReturnsAfterTheProgramWithItsStatus) {
  kt::TempDir dir;
  const std::string marker = dir.File("done");
  plat::SpawnResult r = plat::SpawnProgram("/bin/sh", {"-c", "sleep 0.1; : > \"$0\"; exit 3", marker}, true);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_TRUE(Exists(marker)) << "returned before the program ended";
}

// The child blocks on a FIFO until this test opens it for writing: a spawn
// that waited would never return here.
TEST(SpawnProgram, NotWaitingReturnsWhileTheProgramRuns) {
  kt::TempDir dir;
  const std::string fifo = dir.File("pipe"), out = dir.File("out");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  plat::SpawnResult r = plat::SpawnProgram("/bin/sh", {"-c", "cat \"$0\" > \"$1\"", fifo, out}, false);
  ASSERT_TRUE(r.started);
  EXPECT_GT(r.pid, 0);
  const int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "x", 1), 1);
  close(fd);
}

TEST(SpawnProgram, FailedStartsReportTheSystemsReason) {
  kt::TempDir dir;
  const std::string text = dir.File("text.txt"), garbage = dir.File("garbage");
  std::ofstream(text) << "not a program\n";
  std::ofstream(garbage) << "\x01\x02\x03 not a known format";
  ASSERT_EQ(chmod(garbage.c_str(), 0700), 0);
  struct Case {
    std::string program;
    int error;
  } cases[] = {
      {dir.File("missing"), ENOENT},
      {text, EACCES},
      {garbage, ENOEXEC},
  };
  for (const Case& c : cases) {
    plat::SpawnResult r = plat::SpawnProgram(c.program, {}, true);
    EXPECT_FALSE(r.started) << c.program;
    EXPECT_EQ(r.error, c.error) << c.program;
  }
}

// A bare name is a file in the working folder unless PATH is asked for.
TEST(SpawnProgram, SearchPathFindsABareName) {
  plat::SpawnResult r = plat::SpawnProgram("sh", {"-c", "exit 5"}, true, true);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 5);
  r = plat::SpawnProgram("sh", {"-c", "exit 5"}, true);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, ENOENT);
}

TEST(SpawnProgram, MoreThan254ArgumentsAreRefused) {
  std::vector<std::string> args(plat::kMaxSpawnArguments, "a");
  EXPECT_TRUE(plat::SpawnProgram("/bin/true", args, true).started);
  args.push_back("one too many");
  plat::SpawnResult r = plat::SpawnProgram("/bin/true", args, true);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, E2BIG);
}

TEST(RunAndCapture, CollectsTheOutputAndStatus) {
  std::string out;
  int code = -1;
  ASSERT_TRUE(plat::RunAndCapture("sh", {"-c", "printf 'a|b\\nc'; exit 4"}, &out, &code));
  EXPECT_EQ(out, "a|b\nc");
  EXPECT_EQ(code, 4);
  // The cap cuts the text, not the program.
  ASSERT_TRUE(plat::RunAndCapture("sh", {"-c", "printf 0123456789"}, &out, &code, 4));
  EXPECT_EQ(out, "0123");
  EXPECT_FALSE(plat::RunAndCapture("no-such-program-anywhere", {}, &out, &code));
  EXPECT_FALSE(plat::ProgramAvailable("no-such-program-anywhere"));
  EXPECT_TRUE(plat::ProgramAvailable("sh"));
}

// Two copies of one program under a name of our own; the match ignores case.
TEST(CountProcessesNamed, SeesEachRunningCopy) {
  kt::TempDir dir;
  const std::string name = "KolvenTwin" + std::to_string(getpid());
  const std::string program = dir.File(name);
  ASSERT_EQ(kt::RunCommand(("cp /bin/sleep '" + program + "'").c_str()), 0);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(plat::CountProcessesNamed(lower), 0);
  plat::SpawnResult first = plat::SpawnProgram(program, {"60"}, false);
  ASSERT_TRUE(first.started);
  EXPECT_EQ(plat::CountProcessesNamed(lower), 1);
  plat::SpawnResult second = plat::SpawnProgram(program, {"60"}, false);
  ASSERT_TRUE(second.started);
  EXPECT_EQ(plat::CountProcessesNamed(lower), 2);
  kill(first.pid, SIGKILL);
  kill(second.pid, SIGKILL);
}

}  // namespace
