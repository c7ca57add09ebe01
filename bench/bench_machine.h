// A bare machine for the chip benchmarks: the real Z80 CPU device and timer
// list with nothing else, and emulated time moved forward the way the CPU
// does, firing the timers on the way.
#pragma once
#include <cstdint>

#include <benchmark/benchmark.h>

#include "foundation/containers/resource_system.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_machine.h"
#include "render/render.h"

class BenchMachine : public ZK_Machine {
 public:
  BenchMachine() : ZK_Machine(nullptr, nullptr, 2) {
    cpu_ = new MSX_CPU(this);
    timer_base_time_ = cpu_->GetTime();
  }
  MSX_CPU& cpu() { return *static_cast<MSX_CPU*>(cpu_); }
  void RunTo(uint32_t end) {
    chips::Z80Core& core = cpu().GetCore();
    while (int32_t(end - core.time) > 0) {
      const uint32_t deadline = core.deadline;
      core.time = int32_t(deadline - end) < 0 && int32_t(deadline - core.time) >= 0 ? deadline : end;
      RunTimers();
    }
  }
};

// Times whole frames of a video-chip bench (after two to settle) and reports
// them as frames a second and as times real time at 50 Hz.
template <class FrameBench>
void RunFrames(benchmark::State& state, FrameBench& bench) {
  bench.Frame();
  bench.Frame();
  for (auto _ : state) bench.Frame();
  const double frames = double(state.iterations());
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_real_time_50Hz"] = benchmark::Counter(frames / 50.0, benchmark::Counter::kIsRate);
}

// The small headless renderer the video-chip benches draw into.
inline void InitBenchRender(Render& render) {
  static const bool registry_ready = (ResourceSystem::Init(), true);
  (void)registry_ready;
  render.SetVirtualSize(64, 48);
  render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false);
}
