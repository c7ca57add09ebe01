// A whole MSX2 on the free C-BIOS ROMs (Debian's cbios package) running a
// cartridge assembled here with pasmo: G4 (screen 5) with eight 16x16
// sprites that move every frame, a rectangle filled by the VDP's HMMV
// command every frame and two PSG tones whose pitch changes every frame.
// It runs headless (CPU, VDP, PSG, mixer; no screen drawing) and reports
// emulated time against wall time on this core. Arguments: emulated seconds
// to measure (default 30).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "machines/chips/psg/zk_psg.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/msx/msx.h"
#include "render/render.h"

namespace {

constexpr const char* kCbios = "/usr/share/cbios/";

constexpr const char* kCartridge = R"(
        org 4000h
        db "AB"
        dw start
        ds 12, 0
start:  di
        ld hl, vdpinit
        ld b, (vdpend - vdpinit) / 2
init:   ld a, (hl)
        out (99h), a
        inc hl
        ld a, (hl)
        or 80h
        out (99h), a
        inc hl
        djnz init
        xor a               ; sprite pattern 0 at 7800h: a solid block
        out (99h), a
        ld a, 78h
        out (99h), a
        ld b, 32
        ld a, 0FFh
pat:    out (98h), a
        djnz pat
        ld hl, psginit
        ld b, 0
psg:    ld a, b
        out (0A0h), a
        ld a, (hl)
        out (0A1h), a
        inc hl
        inc b
        ld a, b
        cp 14
        jr nz, psg
        ld e, 0
frame:  ei
        halt
        di
        inc e
        ld a, 36            ; HMMV through R#17, from R#36 on
        out (99h), a
        ld a, 80h + 17
        out (99h), a
        ld a, e
        add a, a
        out (9Bh), a        ; DX
        xor a
        out (9Bh), a
        ld a, e
        and 7Fh
        out (9Bh), a        ; DY
        xor a
        out (9Bh), a
        ld a, 64
        out (9Bh), a        ; NX
        xor a
        out (9Bh), a
        ld a, 48
        out (9Bh), a        ; NY
        xor a
        out (9Bh), a
        ld a, e
        out (9Bh), a        ; colour
        xor a
        out (9Bh), a
        ld a, 0C0h
        out (9Bh), a        ; HMMV
        xor a               ; sprite attributes at 7600h (R#14 = 1)
        out (99h), a
        ld a, 76h
        out (99h), a
        ld b, 8
        ld d, e
sprite: ld a, d
        and 0BFh
        out (98h), a        ; y
        ld a, d
        add a, a
        out (98h), a        ; x
        xor a
        out (98h), a        ; pattern
        out (98h), a
        ld a, d
        add a, 20
        ld d, a
        djnz sprite
        ld a, 0D8h          ; no more sprites
        out (98h), a
        xor a
        out (0A0h), a
        ld a, e
        out (0A1h), a       ; channel A's pitch
        ld a, 2
        out (0A0h), a
        ld a, e
        cpl
        out (0A1h), a       ; channel B's
        jr frame
vdpinit:
        db 06h, 0, 62h, 1, 1Fh, 2, 0EFh, 5, 0Fh, 6, 4, 7, 08h, 8, 0, 9, 0, 11, 1, 14
vdpend:
psginit:
        db 254, 0, 127, 0, 0, 0, 0, 0BCh, 12, 10, 0, 0, 0, 0
)";

bool Copy(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  const double measure_seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  char folder_template[] = "/tmp/msx_bench_XXXXXX";
  const char* folder_name = mkdtemp(folder_template);
  if (!folder_name) return 1;
  const std::string folder = folder_name;
  std::filesystem::create_directories(folder + "/msx");
  if (!Copy(std::string(kCbios) + "cbios_main_msx2.rom", folder + "/msx/msx2.rom") ||
      !Copy(std::string(kCbios) + "cbios_sub.rom", folder + "/msx/msx2ext.rom")) {
    std::fprintf(stderr, "the cbios package is missing\n");
    return 1;
  }
  std::ofstream(folder + "/cart.asm") << kCartridge;
  const std::string assemble =
      std::string(KOLVEN_PASMO) + " --bin " + folder + "/cart.asm " + folder + "/cart.rom >/dev/null 2>&1";
  if (std::system(assemble.c_str()) != 0) {
    std::fprintf(stderr, "pasmo failed\n");
    return 1;
  }
  std::filesystem::resize_file(folder + "/cart.rom", 16384);

  // The reference device headless: each frame goes into "bg_tex" as in a game.
  ResourceSystem::Init();
  Render render;
  render.virtualWidth = 64;
  render.virtualHeight = 48;
  render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false);

  MSX machine;
  machine.SetPath("roms", (folder + "/").c_str());
  if (!machine.CreateMachine(QEN_String("MSX2")) ||
      !machine.AddConfiguredMapper("ROM", uint8_t(machine.GetCartridgePrimary(0)),
                                   uint8_t(machine.GetCartridgeSecondary(0)), 2, "cart.rom", 0, "")) {
    std::fprintf(stderr, "the machine could not be built\n");
    return 1;
  }
  auto& cpu = *static_cast<MSX_CPU*>(machine.GetCPU());
  ZK_AudioMixer& mixer = *machine.GetMixer();
  auto* vdp = static_cast<MSX_VDP*>(machine.GetVideo());
  auto* psg = static_cast<ZK_PSG*>(machine.FindDevice("AY8910"));
  const double master = double(machine.GetMasterClock());

  // Runs frames until the emulated time has passed; the emulated seconds.
  auto run = [&](double seconds) {
    double emulated = 0.0;
    while (emulated < seconds) {
      const uint32_t before = cpu.GetTime();
      cpu.RunFrame();
      mixer.Update();
      emulated += double(uint32_t(cpu.GetTime() - before)) / master;
    }
    return emulated;
  };
  run(3.0);  // boot into the cartridge
  const uint8_t sprite_y = vdp->GetVramData()[0x7600];
  const auto start = std::chrono::steady_clock::now();
  const double emulated = run(measure_seconds);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool drawing = vdp->GetModeIndex() != 0 && vdp->GetVramData()[0x7600] != sprite_y;
  std::printf("MSX2 (C-BIOS) G4 + sprites + HMMV + PSG, headless, one core\n");
  std::printf("  cartridge running: %s (VDP mode index %d, PSG %s)\n", drawing ? "yes" : "NO", vdp->GetModeIndex(),
              psg && !psg->skip_ ? "sounding" : "silent");
  std::printf("  emulated %.2f s in %.3f s of wall time\n", emulated, wall);
  std::printf("  speed: %.1f x real time (target: at least 50 x)\n", emulated / wall);
  std::filesystem::remove_all(folder);
  return drawing ? 0 : 1;
}
