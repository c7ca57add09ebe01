// The ZX Spectrum 128 against wall time, headless on the reference device:
// first the ULA alone (idle CPU frames: line timers, interrupts and whole
// pictures drawn, each frame uploaded into "bg_tex"), then the whole machine
// running a ROM assembled here with pasmo that keeps the Z80 busy with
// contended block copies into the screen, border and beeper writes and AY
// tone changes, with the mixer catching up every frame. Arguments: emulated
// seconds to measure for each part (default 20).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_ay8910.h"
#include "machines/zx/zx_cpu.h"
#include "machines/zx/zx_ula.h"
#include "render/render.h"

namespace {

constexpr const char* kBusyRom = R"(
        org 0
        di
        ld sp, 0BF00h
        im 1
        ld bc, 0FFFDh
        ld a, 7
        out (c), a
        ld b, 0BFh
        ld a, 38h           ; three tones, no noise
        out (c), a
        ld b, 0FFh
        ld a, 8
        out (c), a
        ld b, 0BFh
        ld a, 15
        out (c), a          ; channel A loud
        ei
main:   ld a, (9000h)
        inc a
        ld (9000h), a
        ld hl, 4000h
        ld (hl), a
        ld de, 4001h
        ld bc, 1AFFh
        ldir                ; reads of 4000-5AFF are contended
        and 17h
        out (0FEh), a       ; border and beeper
        ld bc, 0FFFDh
        xor a
        out (c), a
        ld a, (9000h)
        ld b, 0BFh
        out (c), a          ; channel A's pitch
        jr main
        org 38h
        ei
        ret
)";

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double measure_seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  char folder_template[] = "/tmp/zx_bench_XXXXXX";
  const char* folder_name = mkdtemp(folder_template);
  if (!folder_name) return 1;
  const std::string folder = folder_name;
  std::filesystem::create_directories(folder + "/zx");
  std::ofstream(folder + "/rom.asm") << kBusyRom;
  const std::string assemble =
      std::string(KOLVEN_PASMO) + " --bin " + folder + "/rom.asm " + folder + "/zx/128-0.rom >/dev/null 2>&1";
  if (std::system(assemble.c_str()) != 0) {
    std::fprintf(stderr, "pasmo failed\n");
    return 1;
  }

  ResourceSystem::Init();
  Render render;
  render.SetVirtualSize(64, 48);
  render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false);
  ScopedRenderMachineScreen machine_screen;

  ZX machine;
  machine.SetPath("roms", folder.c_str());
  machine.CreateMachine(3);
  ZX_CPU& cpu = *machine.GetZXCPU();
  ZX_ULA& ula = *machine.GetULA();
  ZK_AudioMixer& mixer = *machine.GetMixer();
  const double master = double(machine.GetMasterClock());
  auto upload = [&]() {
    ula.GetFrameBuffer().CopyToTexture(ula.GetTexture(nullptr), 0, int32_t(ZX_ULA::kFrameHeight) - 1, 1, 0);
  };

  // The ULA alone: a screen with every attribute, flashing ones included.
  uint8_t* screen = machine.GetRam() + ZX_ULA::kScreenBank5;
  for (uint32_t i = 0; i < 0x1800; ++i) screen[i] = uint8_t(i * 37);
  for (uint32_t i = 0; i < 768; ++i) screen[0x1800 + i] = uint8_t(i);
  double emulated = 0.0;
  auto start = std::chrono::steady_clock::now();
  while (emulated < measure_seconds) {
    const uint32_t before = cpu.GetTime();
    cpu.RunIdleFrame();
    upload();
    emulated += double(uint32_t(cpu.GetTime() - before)) / master;
  }
  const double ula_speed = emulated / Seconds(start);

  // The whole machine on the busy ROM.
  machine.Reset();
  emulated = 0.0;
  start = std::chrono::steady_clock::now();
  while (emulated < measure_seconds) {
    const uint32_t before = cpu.GetTime();
    cpu.RunFrame();
    upload();
    mixer.Update();
    emulated += double(uint32_t(cpu.GetTime() - before)) / master;
  }
  const double machine_speed = emulated / Seconds(start);
  const uint8_t passes = machine.GetRam()[0x8000 + 0x1000];
  const bool running = passes != 0 && machine.GetPSG()->GetRegisterValue(7) == 0x38;

  std::printf("ZX Spectrum 128, headless on the reference device, one core\n");
  std::printf("  ULA alone, frames drawn and uploaded: %.1f x real time (target: at least 100 x)\n", ula_speed);
  std::printf("  whole machine on the busy ROM (%s): %.1f x real time (target: at least 40 x)\n",
              running ? "running" : "NOT RUNNING", machine_speed);
  std::filesystem::remove_all(folder);
  return running ? 0 : 1;
}
