// The raster threads' sharing: whoever joins a run, each piece of work is
// done once, a step's results are all there before the next step reads
// them, and the run is over for everyone when it returns.
#include "platform/gfx/raster_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

using gfx::Claims;
using gfx::RasterThreads;

TEST(GfxRasterThreads, EveryPieceIsDoneOnceAndEachStepSeesTheLastWhole) {
  RasterThreads threads;
  threads.Grow(7);
  ASSERT_GT(threads.Workers(), 0);
  // Pieces fewer than, as many as and more than the threads.
  const int kPieces[] = {1, 3, 8, 37, 200};
  for (int round = 0; round < 200; ++round) {
    const int helpers = round % (threads.Workers() + 1);
    const int pieces = kPieces[round % 5];
    // Each piece of the first step fills a row of cells, enough work that
    // a second step started early would find rows still empty.
    constexpr int kCells = 1024;
    std::vector<int> first(static_cast<size_t>(pieces) * kCells, 0), second(static_cast<size_t>(pieces), 0);
    Claims firstStep(pieces), secondStep(pieces);
    std::atomic<int> sawHoles{0};
    threads.Run(helpers, [&] {
      for (int p; (p = firstStep.Take()) >= 0; firstStep.Done())
        for (int c = 0; c < kCells; ++c) first[static_cast<size_t>(p) * kCells + static_cast<size_t>(c)] += p + 1;
      firstStep.AwaitAll();
      // Each piece of the second step reads the last cell of every row.
      for (int p; (p = secondStep.Take()) >= 0;) {
        for (int q = 0; q < pieces; ++q)
          if (first[static_cast<size_t>(q) * kCells + kCells - 1] != q + 1) sawHoles.fetch_add(1);
        second[static_cast<size_t>(p)] += 1;
      }
    });
    EXPECT_EQ(sawHoles.load(), 0) << "round " << round;
    for (int p = 0; p < pieces; ++p) {
      EXPECT_EQ(first[static_cast<size_t>(p) * kCells + kCells - 1], p + 1) << "round " << round << " piece " << p;
      EXPECT_EQ(second[static_cast<size_t>(p)], 1) << "round " << round << " piece " << p;
    }
  }
}

TEST(GfxRasterThreads, ARunWithoutWorkersIsTheCallersAlone) {
  RasterThreads threads;  // none started
  Claims claims(5);
  int taken = 0;
  threads.Run(3, [&] {
    for (int p; (p = claims.Take()) >= 0; claims.Done()) ++taken;
    claims.AwaitAll();
  });
  EXPECT_EQ(taken, 5);
}

#if defined(__linux__)
// A process pinned to some cores (taskset) draws on those, not on every
// core of the machine.
TEST(GfxRasterThreads, UsableCoresFollowTheAffinityMask) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int all = CPU_COUNT(&allowed);
  EXPECT_EQ(gfx::UsableCores(), all);
  for (int want : {1, 2, 3}) {
    if (want > all) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < want; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &some), ++taken;
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(gfx::UsableCores(), want) << want << " cores allowed";
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  }
  EXPECT_EQ(gfx::UsableCores(), all);
}
#endif

}  // namespace
