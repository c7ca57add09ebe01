// Headless frame passes without a draw: 200 services without scripts and
// 200 stopped timers, on the test clock so no pass waits.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/core/game.h"
#include "app/services/game_timers.h"
#include "platform/clock.h"

static void BM_FramePassNoDraw(benchmark::State& state) {
  setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
  plat::ReloadTestClock();
  {
    Game game;
    game.headless = true;
    game.OwnConfig().width = 320;
    game.OwnConfig().height = 240;
    if (!game.InitSystem()) {
      state.SkipWithError("InitSystem failed");
      return;
    }
    for (int i = 0; i < 200; ++i) {
      auto* s = new GameService(&game.ServiceTree(), nullptr);
      s->priority = static_cast<uint8_t>(i % 7);
      game.StartService(s);
      game.Timers().New(QEN_String("t"), nullptr, 1000.0, false);
    }
    for (auto _ : state) {
      plat::AdvanceTestClock(plat::kCounterFrequency / 60);
      game.Frame(FRAME_UPDATE | FRAME_RELEASE);
    }
    state.SetItemsProcessed(state.iterations());
    game.Shutdown();
  }
  unsetenv("KOLVEN_TEST_CLOCK");
  plat::ReloadTestClock();
}
BENCHMARK(BM_FramePassNoDraw);

BENCHMARK_MAIN();
