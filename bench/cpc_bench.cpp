// The Amstrad CPC 464 against wall time, headless on the reference device:
// first the gate array with the CRTC alone (idle CPU frames: the gate array's
// timer runs the CRTC, every monitor line is drawn and each frame is uploaded
// into "bg_tex"), then the whole machine running a ROM assembled here with
// pasmo that programs the CRTC and gate array as the firmware does and keeps
// the Z80 busy with screen writes, pen changes and AY tone changes through
// the PPI, with the mixer catching up every frame. Arguments: emulated
// seconds to measure for each part (default 20).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "machines/cpc/cpc.h"
#include "machines/cpc/cpc_cpu.h"
#include "machines/cpc/cpc_crt.h"
#include "machines/cpc/cpc_gate_array.h"
#include "machines/cpc/cpc_i8255.h"
#include "machines/framework/zk_audio_mixer.h"
#include "render/render.h"

namespace {

constexpr const char* kBusyRom = R"(
        org 0
        jp start
        org 38h
        ei
        ret
start:  di
        ld sp, 0BF00h
        im 1
        ld hl, crtc
        ld d, 0
crtcl:  ld b, 0BCh
        out (c), d
        ld b, 0BDh
        ld a, (hl)
        out (c), a
        inc hl
        inc d
        ld a, d
        cp 16
        jr nz, crtcl
        ld bc, 7F00h + 89h      ; mode 1, upper ROM off
        out (c), c
        ld bc, 0F782h           ; PPI: A and C outputs
        out (c), c
        ld d, 7                 ; AY: three tones, no noise
        ld e, 38h
        call ay
        ld d, 8
        ld e, 15
        call ay
        ei
main:   ld a, (9000h)
        inc a
        ld (9000h), a
        ld hl, 0C000h
        ld (hl), a
        ld de, 0C001h
        ld bc, 07FFh
        ldir                    ; a screen line's worth of bytes
        ld bc, 7F10h            ; border colour from the pass count
        out (c), c
        and 1Fh
        or 40h
        out (c), a
        ld d, 0                 ; channel A's pitch
        ld a, (9000h)
        ld e, a
        call ay
        ld b, 0F5h
        in a, (c)               ; VSYNC
        jr main
ay:     ld b, 0F4h              ; register D := E, the firmware's way
        out (c), d
        ld bc, 0F6C0h
        out (c), c
        ld bc, 0F600h
        out (c), c
        ld b, 0F4h
        out (c), e
        ld bc, 0F680h
        out (c), c
        ld bc, 0F600h
        out (c), c
        ret
crtc:   db 63, 40, 46, 8Eh, 38, 0, 25, 30, 0, 7, 0, 0, 30h, 0, 0, 0
)";

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const double measure_seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  char folder_template[] = "/tmp/cpc_bench_XXXXXX";
  const char* folder_name = mkdtemp(folder_template);
  if (!folder_name) return 1;
  const std::string folder = folder_name;
  std::filesystem::create_directories(folder + "/cpc");
  std::ofstream(folder + "/rom.asm") << kBusyRom;
  const std::string assemble =
      std::string(KOLVEN_PASMO) + " --bin " + folder + "/rom.asm " + folder + "/cpc/464_os.rom >/dev/null 2>&1";
  if (std::system(assemble.c_str()) != 0) {
    std::fprintf(stderr, "pasmo failed\n");
    return 1;
  }

  ResourceSystem::Init();
  Render render;
  render.SetVirtualSize(64, 48);
  render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false);
  ScopedRenderMachineScreen machine_screen;

  CPC machine;
  machine.SetPath("roms", (folder + "/").c_str());
  machine.CreateMachine(0);
  CPC_CPU& cpu = *machine.GetCPCCPU();
  CPC_GateArray& gate_array = *machine.GetGateArray();
  CPC_CRT& crtc = *machine.GetCRTC();
  ZK_AudioMixer& mixer = *machine.GetMixer();
  const double master = double(machine.GetMasterClock());
  auto upload = [&]() {
    gate_array.GetFrameBuffer().CopyToTexture(gate_array.GetTexture(nullptr), 0,
                                              int32_t(CPC_GateArray::kFrameHeight) - 1, 1, 0);
  };

  // The gate array and CRTC alone: the firmware's CRTC layout, mode 2 over a screen of every byte.
  const uint8_t crtc_values[16] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0, 0, 0};
  for (uint32_t i = 0; i < 16; ++i) crtc.SetRegister(i, crtc_values[i]);
  cpu.Out(0x7F00, 0x8E);
  for (uint32_t i = 0xC000; i < 0x10000; ++i) machine.GetRam()[i] = uint8_t(i * 37);
  double emulated = 0.0;
  const uint64_t lines_before = crtc.GetMonitorLinesStarted();
  auto start = std::chrono::steady_clock::now();
  while (emulated < measure_seconds) {
    const uint32_t before = cpu.GetTime();
    cpu.RunIdleFrame();
    upload();
    emulated += double(uint32_t(cpu.GetTime() - before)) / master;
  }
  const double video_speed = emulated / Seconds(start);
  const bool drawing = crtc.GetMonitorLinesStarted() - lines_before > 312;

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
  const bool running =
      machine.GetRam()[0x9000] != 0 && machine.GetPSG()->GetRegisterValue(7) == 0x38 && gate_array.GetMode() == 1;

  std::printf("Amstrad CPC 464, headless on the reference device, one core\n");
  std::printf("  gate array and CRTC alone, frames drawn and uploaded (%s): %.1f x real time (target: at least 50 x)\n",
              drawing ? "drawing" : "NOT DRAWING", video_speed);
  std::printf("  whole machine on the busy ROM (%s): %.1f x real time (target: at least 25 x)\n",
              running ? "running" : "NOT RUNNING", machine_speed);
  std::filesystem::remove_all(folder);
  return running && drawing ? 0 : 1;
}
