// SIGINT and SIGTERM set the quit request once; the second one ends the
// process by that signal. Run in a child process each (death tests), since
// the handlers and the request belong to the whole process.
#include "platform/quit_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Exit codes the child leaves when a step went wrong.
[[noreturn]] void RaiseTwice(int number) {
  plat::InstallQuitSignals();
  if (plat::QuitRequested()) _exit(2);
  raise(number);
  if (!plat::QuitRequested()) _exit(3);
  raise(number);
  _exit(4);  // the second signal did not end the process
}

}  // namespace

TEST(QuitSignalDeathTest, FirstSignalAsksSecondEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int number : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(RaiseTwice(number), testing::KilledBySignal(number), "") << number;
  }
}
