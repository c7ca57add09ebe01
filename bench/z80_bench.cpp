// Emulation speed of our Z80 core against libz80ex on the same mix of
// ordinary instructions on flat memory. Both run the same instructions, so
// both are credited with the same Zilog T-states; the summary gives each
// speed, their ratio and the multiple of a real 3.58 MHz Z80.
#include <benchmark/benchmark.h>
#include <z80ex/z80ex.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "machines/chips/z80_core.h"

namespace {

// Loads, ALU, 16-bit steps, stack, calls, an indexed load and a loop.
const std::vector<uint8_t> kProgram = {
    0x21, 0x00, 0x80,  // 0000 ld hl,8000h
    0x11, 0x00, 0x90,  // 0003 ld de,9000h
    0x0E, 0x00,        // 0006 ld c,0
    0x7E,              // 0008 loop: ld a,(hl)
    0x80,              // 0009 add a,b
    0x12,              // 000A ld (de),a
    0x23,              // 000B inc hl
    0x13,              // 000C inc de
    0xCB, 0x27,        // 000D sla a
    0xE6, 0x0F,        // 000F and 0Fh
    0xC5,              // 0011 push bc
    0xCD, 0x30, 0x00,  // 0012 call sub
    0xC1,              // 0015 pop bc
    0xDD, 0x7E, 0x01,  // 0016 ld a,(ix+1)
    0x0D,              // 0019 dec c
    0x20, 0xEC,        // 001A jr nz,loop
    0xC3, 0x00, 0x00,  // 001C jp 0
};
const std::vector<uint8_t> kSubroutine = {0x3C, 0x47, 0xC9};  // 0030 sub: inc a; ld b,a; ret

constexpr int kInstructions = 1 << 20;

std::vector<uint8_t> Memory() {
  std::vector<uint8_t> ram(0x10000, 0x5A);
  for (size_t i = 0; i < kProgram.size(); i++) ram[i] = kProgram[i];
  for (size_t i = 0; i < kSubroutine.size(); i++) ram[0x30 + i] = kSubroutine[i];
  return ram;
}

double ourSeconds = 0, theirSeconds = 0;
uint64_t zilogT = 0;  // T-states of kInstructions as libz80ex counts them

void OurCore(benchmark::State& state) {
  std::vector<uint8_t> ram = Memory();
  chips::Z80Core core;
  for (int block = 0; block < 8; block++) {
    int e = (block >> 1) * 8 + block;
    core.readPages[e] = core.writePages[e] = ram.data() + block * 0x2000;
  }
  for (auto _ : state) {
    for (int i = 0; i < kInstructions; i++) {
      core.Step();
      core.ServiceInterrupts();
    }
  }
  benchmark::DoNotOptimize(core.regs.af.w());
  state.counters["instr/s"] = benchmark::Counter(double(kInstructions), benchmark::Counter::kIsIterationInvariantRate);
}

struct Flat {
  std::vector<uint8_t> ram = Memory();
  static Z80EX_BYTE Read(Z80EX_CONTEXT*, Z80EX_WORD a, int, void* d) { return static_cast<Flat*>(d)->ram[a]; }
  static void Write(Z80EX_CONTEXT*, Z80EX_WORD a, Z80EX_BYTE v, void* d) { static_cast<Flat*>(d)->ram[a] = v; }
  static Z80EX_BYTE In(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
  static void Out(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
  static Z80EX_BYTE Int(Z80EX_CONTEXT*, void*) { return 0xFF; }
};

void Libz80ex(benchmark::State& state) {
  Flat flat;
  Z80EX_CONTEXT* cpu = z80ex_create(&Flat::Read, &flat, &Flat::Write, &flat, &Flat::In, &flat, &Flat::Out, &flat,
                                    &Flat::Int, &flat);
  uint64_t t = 0;
  for (auto _ : state) {
    t = 0;
    for (int i = 0; i < kInstructions; i++) {
      do t += uint64_t(z80ex_step(cpu));
      while (z80ex_last_op_type(cpu) != 0);
    }
  }
  zilogT = t;
  z80ex_destroy(cpu);
  state.counters["instr/s"] = benchmark::Counter(double(kInstructions), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(OurCore)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Libz80ex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's real time per iteration for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      double seconds = r.GetAdjustedRealTime() / 1e3;  // reported in milliseconds
      if (r.benchmark_name().rfind("OurCore", 0) == 0) ourSeconds = seconds;
      if (r.benchmark_name().rfind("Libz80ex", 0) == 0) theirSeconds = seconds;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (ourSeconds <= 0 || theirSeconds <= 0 || zilogT == 0) return 0;
  constexpr double kRealZ80 = 3579545.0;
  double ours = double(zilogT) / ourSeconds, theirs = double(zilogT) / theirSeconds;
  std::printf("\nSame %d instructions, %llu Zilog T-states each run\n", kInstructions,
              static_cast<unsigned long long>(zilogT));
  std::printf("our core:  %.0f T/s, %.1f x a real Z80\n", ours, ours / kRealZ80);
  std::printf("libz80ex:  %.0f T/s, %.1f x a real Z80\n", theirs, theirs / kRealZ80);
  std::printf("ratio ours / libz80ex: %.2f\n", ours / theirs);
  return 0;
}
