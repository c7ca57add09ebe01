// Whole MSX video frames per second on one core: the chip's raster driven by
// its own timers draws every row and copies the frame into "bg_tex" at the
// next frame start, in text 1 and in G4 with 32 sprites, still and scrolled
// a line every frame. The figure that counts is the ratio to real time at
// 50 Hz (target: 100).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "api/machines/machine_screen_binding.h"
#include "bench/bench_machine.h"
#include "foundation/containers/resource_system.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "render/render.h"

namespace {

constexpr uint32_t kLine = 1368;

struct Bench {
  Bench() {
    InitBenchRender(render);
    machine = std::make_unique<BenchMachine>();
    vdp = std::make_unique<MSX_VDP>(machine.get());
    vdp->framerate_mode_ = 1;  // 50 Hz
    vdp->InitChip(MSX_VDP::kVDP9938, 8);
    vdp->visible_ = true;
  }
  ~Bench() {
    vdp.reset();
    machine.reset();
    render.ReleaseAllResources();
  }
  // Emulated time to the next frame start, firing the chip's timers.
  void Frame() {
    const uint32_t end = vdp->GetFrameStart() + uint32_t(vdp->GetLinesPerFrame()) * kLine;
    machine->RunTo(end);
  }
  void Reg(uint8_t reg, uint8_t value) {
    vdp->WriteIO(0x99, value);
    vdp->WriteIO(0x99, uint8_t(0x80 | reg));
  }

  Render render;
  ScopedRenderMachineScreen machine_screen;
  std::unique_ptr<BenchMachine> machine;
  std::unique_ptr<MSX_VDP> vdp;
};


void BM_Text1(benchmark::State& state) {
  Bench bench;
  bench.Reg(7, 0xF4);
  bench.vdp->SetScreenMode(0);
  uint8_t* vram = bench.vdp->GetVramData();
  for (uint32_t i = 0; i < 960; ++i) vram[i] = uint8_t(32 + i % 96);
  for (uint32_t i = 0; i < 2048; ++i) vram[0x800 + i] = uint8_t(i * 37);
  RunFrames(state, bench);
}
BENCHMARK(BM_Text1)->Unit(benchmark::kMicrosecond);

void SetUpG4With32Sprites(Bench& bench) {
  bench.Reg(1, 0x40);
  bench.vdp->SetScreenMode(5);
  bench.Reg(1, 0x42);  // 16 x 16 sprites
  uint8_t* vram = bench.vdp->GetVramData();
  for (uint32_t i = 0; i < 128 * 212; ++i) vram[i] = uint8_t(i * 13 + i / 128);
  for (uint32_t i = 0; i < 32 * 32; ++i) vram[0x7800 + i] = uint8_t(0xA5 ^ i);
  for (uint32_t n = 0; n < 32; ++n) {
    const uint32_t a = 0x7600 + n * 4;
    vram[a] = uint8_t(n * 6);
    vram[a + 1] = uint8_t(n * 7);
    vram[a + 2] = uint8_t(n * 4);
    vram[a + 3] = 0;
    for (uint32_t row = 0; row < 16; ++row) vram[0x7400 + n * 16 + row] = uint8_t(1 + n % 15);
  }
}

// The same picture every frame: rows whose lines did not change are kept.
void BM_G4With32Sprites(benchmark::State& state) {
  Bench bench;
  SetUpG4With32Sprites(bench);
  RunFrames(state, bench);
}
BENCHMARK(BM_G4With32Sprites)->Unit(benchmark::kMicrosecond);

// Scrolled by a line every frame: every line is drawn.
struct ScrollingBench : Bench {
  void Frame() {
    Reg(23, ++scroll);
    Bench::Frame();
  }
  uint8_t scroll = 0;
};

void BM_G4ScrollingWith32Sprites(benchmark::State& state) {
  ScrollingBench bench;
  SetUpG4With32Sprites(bench);
  RunFrames(state, bench);
}
BENCHMARK(BM_G4ScrollingWith32Sprites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
