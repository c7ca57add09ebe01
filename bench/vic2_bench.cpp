// The C64's VIC-II alone against wall time: PAL frames of a text screen with
// bad lines and two sprites shown, stepped cycle by cycle into its frame
// buffers, each frame uploaded into "bg_tex" on the reference device. The CPU
// does not run; its cycle counter moves with the chip so BA timing holds.
// Argument: emulated seconds to measure (default 20).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "machines/c64/c64.h"
#include "machines/c64/c64_cpu.h"
#include "machines/c64/c64_vic2.h"
#include "render/render.h"

int main(int argc, char** argv) {
  const double measure_seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  ResourceSystem::Init();
  Render render;
  render.SetVirtualSize(64, 48);
  render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false);
  ScopedRenderMachineScreen machine_screen;

  C64 machine;
  machine.SetPath("roms", "/nonexistent/");  // the chip reads RAM only here
  machine.CreateMachine(0);
  C64_VIC& vic = machine.GetVic();
  Mos6510Core& core = machine.GetC64CPU().GetCore();
  uint8_t* ram = machine.GetRam().GetData();
  for (uint32_t i = 0; i < 1000; ++i) {
    ram[0x0400 + i] = uint8_t(i * 7);
    ram[0xD800 + i] = uint8_t(i & 15);
  }
  for (uint32_t i = 0; i < 0x800; ++i) ram[0x2000 + i] = uint8_t(i * 13 + (i >> 3));
  for (uint32_t i = 0; i < 128; ++i) ram[0x3000 + i] = uint8_t(0xA5 ^ i);
  ram[0x07F8] = 0xC0;
  ram[0x07F9] = 0xC1;
  vic.WriteRegister(17, 0x1B);
  vic.WriteRegister(22, 0x08);
  vic.WriteRegister(24, 0x18);
  vic.WriteRegister(0, 120);
  vic.WriteRegister(1, 90);
  vic.WriteRegister(2, 160);
  vic.WriteRegister(3, 150);
  vic.WriteRegister(21, 0x03);
  vic.WriteRegister(28, 0x02);
  vic.WriteRegister(39, 1);
  vic.WriteRegister(40, 7);

  const uint32_t frame_cycles = C64_VIC::kPalCycles * C64_VIC::kPalLines;
  const double frame_seconds = double(frame_cycles) / double(C64::kPalClock);
  double emulated = 0.0;
  uint64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  while (emulated < measure_seconds) {
    for (uint32_t i = 0; i < frame_cycles; ++i) {
      vic.Step();
      ++core.cycleCounter;
    }
    vic.GetPipeline().GetCurrent().CopyToTexture(vic.GetBgTexture(), 0, -1, 1, 0);
    emulated += frame_seconds;
    ++frames;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Both sprites must have been fetched and drawn over the text characters.
  const bool drawing = vic.GetFrameCounter() == frames && (vic.ReadRegister(31) & 0x03) == 0x03;
  std::printf("C64 VIC-II alone, PAL, text screen with bad lines and two sprites, one core\n");
  std::printf("  %.0f frames a second: %.1f x real time (target: at least 40 x)%s\n", double(frames) / wall,
              emulated / wall, drawing ? "" : "  NOT DRAWING");
  return drawing ? 0 : 1;
}
