// Runs the kolven program itself in a temporary folder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include "tests/app/child_program.h"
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

// SIGTERM or SIGINT asks a running game to quit as closing its window does:
// the final step runs, the log is complete and the exit status is 0.
TEST(KolvenProgram, QuitSignalEndsTheGameLikeClosingItsWindow) {
  for (int number : {SIGTERM, SIGINT}) {
    kt::TempDir dir;
    kt::WriteFileText(dir.File("main.pi"),
                      "class Main { properties: n : int = 0;\n"
                      "  state \"Initial\" { n = n + 1; if (n == 3) { System_CaptureScreenshot(\"ready.png\"); } } }\n");
    kt::ChildProgram game(KOLVEN_PROGRAM, {"-run", "main.pi", "-noSound", "-log", "out.txt"}, dir.path(),
                          {"SDL_VIDEODRIVER=dummy"});
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(kt::WaitForFile(game, dir.File("ready.png"), 60)) << kt::ReadFileText(dir.File("stdout.txt"));
    game.Signal(number);
    ASSERT_TRUE(game.Wait(60)) << "still running after signal " << number;
    ASSERT_TRUE(WIFEXITED(game.ExitStatus())) << "signal " << number;
    EXPECT_EQ(WEXITSTATUS(game.ExitStatus()), 0) << "signal " << number;
    const std::string log = kt::ReadFileText(dir.File("out.txt"));
    EXPECT_NE(log.find("Game :: asked to quit by a signal\n"), std::string::npos) << log;
    EXPECT_NE(log.find("AVG FPS: "), std::string::npos) << "the final step ran";
    const size_t mallocs = log.find("MALLOCS:");
    ASSERT_NE(mallocs, std::string::npos) << log;
    EXPECT_EQ(log.find('\n', mallocs), log.size() - 1) << "the last line";
  }
}

// A quit signal ends a web request that waits on a silent server: the wait
// gives up, the game quits as from its window and exits 0. The request's own
// limits are set far beyond the test's wait, so only the signal can end it.
TEST(KolvenProgram, QuitSignalEndsANetworkWait) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/silent";
  kt::TempDir dir;
  kt::WriteFileText(dir.File("main.pi"),
                    "class Main { properties: n : int = 0;\n"
                    "  state \"Initial\" { n = n + 1;\n"
                    "    if (n == 1) { System_CaptureScreenshot(\"ready.png\"); }\n"
                    "    if (n == 3) { web = Internet_Open(\"kolven-test\"); b = Buffer_New();\n"
                    "      r = Internet_Query(web, \"" +
                        url + "\", b); DebugLog(\"query\", r); } } }\n");
  kt::ChildProgram game(KOLVEN_PROGRAM, {"-run", "main.pi", "-debug", "-noSound", "-log", "out.txt"}, dir.path(),
                        {"SDL_VIDEODRIVER=dummy", "KOLVEN_TEST_NET_TIMEOUT_MS=600000"});
  ASSERT_TRUE(game.Started());
  ASSERT_TRUE(kt::WaitForFile(game, dir.File("ready.png"), 60)) << kt::ReadFileText(dir.File("stdout.txt"));
  // The request is under way once its connection comes in; it never gets a byte.
  pollfd incoming{listener, POLLIN, 0};
  ASSERT_EQ(poll(&incoming, 1, 120000), 1) << "the request never reached the listener";
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  game.Signal(SIGTERM);
  ASSERT_TRUE(game.Wait(60)) << "the network wait did not end at the signal";
  ASSERT_TRUE(WIFEXITED(game.ExitStatus()));
  EXPECT_EQ(WEXITSTATUS(game.ExitStatus()), 0);
  const std::string log = kt::ReadFileText(dir.File("out.txt"));
  EXPECT_NE(log.find("cancelled"), std::string::npos) << log;
  EXPECT_NE(log.find("query 0"), std::string::npos) << log;
  EXPECT_NE(log.find("Game :: asked to quit by a signal\n"), std::string::npos) << log;
  close(peer);
  close(listener);
}

// A game that never comes back to its loop cannot quit: a second signal
// ends the process at once, by that signal.
TEST(KolvenProgram, SecondQuitSignalEndsTheProcessAtOnce) {
  for (int number : {SIGTERM, SIGINT}) {
    kt::TempDir dir;
    kt::WriteFileText(dir.File("main.pi"),
                      "class Main { properties: n : int = 0;\n"
                      "  state \"Initial\" { System_CaptureScreenshot(\"ready.png\"); while (n < 1) { n = 0; } } }\n");
    kt::ChildProgram game(KOLVEN_PROGRAM, {"-run", "main.pi", "-noSound", "-log", "out.txt"}, dir.path(),
                          {"SDL_VIDEODRIVER=dummy"});
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(kt::WaitForFile(game, dir.File("ready.png"), 60)) << kt::ReadFileText(dir.File("stdout.txt"));
    game.Signal(number);
    usleep(250000);
    EXPECT_TRUE(game.Running()) << "one signal asks, it does not end";
    // Two signals sent before the first is taken are one: the second goes
    // again until the program is gone.
    for (int i = 0; i < 40 && game.Running(); ++i) {
      game.Signal(number);
      usleep(250000);
    }
    ASSERT_TRUE(game.Wait(10)) << "still running after two signals " << number;
    ASSERT_TRUE(WIFSIGNALED(game.ExitStatus())) << "signal " << number;
    EXPECT_EQ(WTERMSIG(game.ExitStatus()), number);
  }
}
