// One emulated second (985,257 cycles) of the SID engine with three voices
// playing and the filter on, clocked in spans of a frame's cycles the way the
// machine does, on one core. The figure that counts is the ratio to real
// time (target: 200, that is at most 5 ms per emulated second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "machines/c64/sid_engine.h"

namespace {

constexpr int32_t kCyclesPerSecond = 985257;
constexpr int32_t kFrameCycles = 19656;

void Voices(SidEngine& sid, bool filter) {
  const uint8_t waves[3] = {0x41, 0x21, 0x11};  // pulse, sawtooth, triangle, gates on
  const uint16_t frequencies[3] = {0x1CD6, 0x2B34, 0x0E6B};
  for (uint32_t v = 0; v < 3; ++v) {
    const uint32_t base = v * 7;
    sid.Write(base + 0, uint8_t(frequencies[v]));
    sid.Write(base + 1, uint8_t(frequencies[v] >> 8));
    sid.Write(base + 2, 0x00);
    sid.Write(base + 3, 0x08);
    sid.Write(base + 5, 0x09);
    sid.Write(base + 6, 0xA9);
    sid.Write(base + 4, waves[v]);
  }
  sid.Write(0x15, 0x03);
  sid.Write(0x16, 0x90);
  sid.Write(0x17, filter ? 0xF7 : 0x00);  // resonance 15, all three voices filtered
  sid.Write(0x18, filter ? 0x1F : 0x0F);
}

void BM_SidSecond(benchmark::State& state) {
  SidEngine sid;
  Voices(sid, state.range(0) != 0);
  std::vector<int16_t> buffer(4096);
  int64_t samples = 0;
  for (auto _ : state) {
    for (int32_t done = 0; done < kCyclesPerSecond; done += kFrameCycles) {
      int32_t span = done + kFrameCycles <= kCyclesPerSecond ? kFrameCycles : kCyclesPerSecond - done;
      while (span > 0) samples += sid.Clock(&span, buffer.data(), int32_t(buffer.size()));
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["samples_per_second"] = double(samples) / double(state.iterations());
}
BENCHMARK(BM_SidSecond)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
