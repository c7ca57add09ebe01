// Moves a Z80 machine's time up to t the way the CPU does, firing every timer
// whose deadline passes on the way at its own time.
#pragma once
#include <cstdint>

#include "machines/chips/z80_core.h"
#include "machines/framework/zk_machine.h"

namespace machinetest {

inline void RunTimersTo(ZK_Machine& machine, chips::Z80Core& core, uint32_t t) {
  for (int guard = 0; guard < 1000000; ++guard) {
    const uint32_t deadline = core.deadline;
    if (int32_t(deadline - t) > 0 || int32_t(deadline - core.time) < 0) break;
    core.time = deadline;
    machine.RunTimers();
    if (core.deadline == deadline) break;
  }
  core.time = t;
  machine.RunTimers();
}

}  // namespace machinetest
