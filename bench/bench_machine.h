// A bare machine for the chip benchmarks: the real Z80 CPU device and timer
// list with nothing else, and emulated time moved forward the way the CPU
// does, firing the timers on the way.
#pragma once
#include <cstdint>

#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_machine.h"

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
