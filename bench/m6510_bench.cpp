// Emulated 6510 cycles per second on one core: a loop of ordinary documented
// instructions (loads, stores, arithmetic, read-modify-write, indexed and
// indirect modes, a subroutine call and branches) on a flat 64 KB map, driven
// the way the machines drive it: deadline check, one micro-step, count.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "machines/chips/mos6510_core.h"

namespace {

struct FlatMachine {
  std::array<uint8_t, 65536> mem{};
  Mos6510Core cpu;

  FlatMachine() {
    cpu.ownerData = this;
    cpu.readCallback = [](void* owner, uint16_t a) { return static_cast<FlatMachine*>(owner)->mem[a]; };
    cpu.writeCallback = [](void* owner, uint16_t a, uint8_t v) {
      static_cast<FlatMachine*>(owner)->mem[a] = v;
    };
    cpu.deadlineHook = [](void* owner) { static_cast<FlatMachine*>(owner)->cpu.deadline += 19656; };
    const uint8_t program[] = {
        0xA2, 0x00,        // 0200 LDX #0
        0xA0, 0x10,        // 0202 LDY #16
        0xBD, 0x00, 0x30,  // 0204 LDA 3000,X
        0x18,              // 0207 CLC
        0x69, 0x07,        // 0208 ADC #7
        0x9D, 0x00, 0x31,  // 020A STA 3100,X
        0x51, 0x80,        // 020D EOR (80),Y
        0x91, 0x80,        // 020F STA (80),Y
        0xE6, 0x90,        // 0211 INC 90
        0x3E, 0x00, 0x32,  // 0213 ROL 3200,X
        0x20, 0x40, 0x02,  // 0216 JSR 0240
        0xE8,              // 0219 INX
        0xD0, 0xE8,        // 021A BNE 0204
        0x4C, 0x00, 0x02,  // 021C JMP 0200
    };
    const uint8_t subroutine[] = {
        0x48,              // 0240 PHA
        0xA5, 0x90,        // 0241 LDA 90
        0xC9, 0x40,        // 0243 CMP #40
        0x68,              // 0245 PLA
        0x60,              // 0246 RTS
    };
    for (size_t i = 0; i < sizeof program; ++i) mem[0x0200 + i] = program[i];
    for (size_t i = 0; i < sizeof subroutine; ++i) mem[0x0240 + i] = subroutine[i];
    mem[0x80] = 0x00;
    mem[0x81] = 0x40;
    cpu.Reset();
    cpu.PC = 0x0200;
    cpu.S = 0xFF;
    cpu.deadline = 19656;
  }
};

constexpr double kC64Clock = 985257.0;

void BM_DocumentedInstructions(benchmark::State& state) {
  FlatMachine m;
  const uint64_t kCyclesPerIteration = 1'000'000;
  for (auto _ : state) {
    for (uint64_t i = 0; i < kCyclesPerIteration; ++i) m.cpu.RunCycle();
    benchmark::DoNotOptimize(m.cpu.A);
  }
  double cycles = static_cast<double>(state.iterations()) * kCyclesPerIteration;
  state.counters["cycles_per_second"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
  state.counters["times_C64"] =
      benchmark::Counter(cycles / kC64Clock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentedInstructions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
