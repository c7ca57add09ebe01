// Whole V9990 frames per second on one core: the chip's own timers draw
// every line and copy the frame into "bg_tex" at the next frame start, in
// P1 with all 125 sprites on screen and in a 512-wide 16-bit bitmap mode.
// The figure that counts is the ratio to real time at 50 Hz (target: 50).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "api/machines/machine_screen_binding.h"
#include "bench/bench_machine.h"
#include "foundation/containers/resource_system.h"
#include "machines/chips/v9990/msx_v9990.h"
#include "render/render.h"

namespace {

struct Bench {
  Bench() {
    InitBenchRender(render);
    machine = std::make_unique<BenchMachine>();
    chip = std::make_unique<MSX_V9990>(machine.get());
    chip->visible_ = true;
    uint8_t* vram = chip->Vram();
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < MSX_V9990::kVramSize; ++i) {
      seed = seed * 214013 + 2531011;
      vram[i] = uint8_t(seed >> 16);
    }
  }
  ~Bench() {
    chip.reset();
    machine.reset();
    render.ReleaseAllResources();
  }
  void Reg(uint8_t n, uint8_t value) {
    chip->WriteIO(0x64, uint8_t(0x80 | n));
    chip->WriteIO(0x63, value);
  }
  // Emulated time to the next frame start, firing the chip's timers.
  void Frame() {
    const uint32_t end = chip->GetFrameStart() + uint32_t(chip->Vertical().total) * MSX_V9990::kLineTicks;
    machine->RunTo(end);
  }

  Render render;
  ScopedRenderMachineScreen machine_screen;
  std::unique_ptr<BenchMachine> machine;
  std::unique_ptr<MSX_V9990> chip;
};


void BM_P1With125Sprites(benchmark::State& state) {
  Bench bench;
  uint8_t* vram = bench.chip->Vram();
  // Every sprite visible, spread over the display, none hidden.
  for (uint32_t i = 0; i < 125; ++i) {
    uint8_t* attr = vram + 0x3FE00 + i * 4;
    attr[0] = uint8_t(i * 13 % 200);
    attr[1] = uint8_t(i);
    attr[2] = uint8_t(i * 37);
    attr[3] = uint8_t((i & 0xE0) | (i & 1));
    attr[3] &= uint8_t(~0x10);
  }
  bench.Reg(7, 0x08);  // PAL
  bench.Reg(8, 0x80);  // display on, sprites on
  bench.Reg(6, 0x00);
  RunFrames(state, bench);
}

void BM_Bitmap512x16Bits(benchmark::State& state) {
  Bench bench;
  bench.Reg(7, 0x08);
  bench.Reg(8, 0x80);
  bench.Reg(6, 0x97);  // mode 5, 512-wide image, 16 bits a pixel
  RunFrames(state, bench);
}

BENCHMARK(BM_P1With125Sprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bitmap512x16Bits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
