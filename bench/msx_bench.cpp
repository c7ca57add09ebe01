// A whole MSX2 on the free C-BIOS ROMs (Debian's cbios package) side by side
// with the reference emulator (openMSX, a Debian package) in the same run.
// Two loads: a cartridge assembled here with pasmo (G4, that is SCREEN 5,
// with eight 16x16 sprites that move every frame, a rectangle filled by the
// VDP's HMMV command every frame and two PSG tones whose pitch changes every
// frame), and C-BIOS idle at its boot screen without a cartridge. Ours runs
// headless with the picture drawn (every line into the frame buffer, every
// frame copied to "bg_tex"); the reference runs headless with its renderer
// off and without throttling, timed from inside by its own script after the
// same boot time. Both report emulated time against CPU time on one core,
// the best of three runs each, taken in turns so both see the same load.
// Arguments: emulated seconds to measure (default 60); "ours" skips the
// reference; "cart" or "idle" runs that load alone.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/machines/machine_screen_binding.h"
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

constexpr double kBootSeconds = 3.0;
constexpr int kTurns = 3;

// The shared machine makes wall time noisy: both sides also count the CPU
// time the process used, which is the figure compared.
struct Result {
  bool ok = false;
  double emulated = 0.0, wall = 0.0, cpu = 0.0;
  double Speed() const { return ok && cpu > 0.0 ? emulated / cpu : 0.0; }
  double WallSpeed() const { return ok && wall > 0.0 ? emulated / wall : 0.0; }
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Our MSX2, booted for kBootSeconds, then measured; with a cartridge, it must
// be drawing (the sprites move) for the figure to count.
Result RunOurs(const std::string& folder, bool cartridge, double seconds, const char** state) {
  Result result;
  MSX machine;
  machine.SetPath("roms", (folder + "/").c_str());
  if (!machine.CreateMachine(QEN_String("MSX2")) ||
      (cartridge && !machine.AddConfiguredMapper("ROM", uint8_t(machine.GetCartridgePrimary(0)),
                                                 uint8_t(machine.GetCartridgeSecondary(0)), 2, "cart.rom", 0, ""))) {
    *state = "the machine could not be built";
    return result;
  }
  auto& cpu = *static_cast<MSX_CPU*>(machine.GetCPU());
  ZK_AudioMixer& mixer = *machine.GetMixer();
  auto* vdp = static_cast<MSX_VDP*>(machine.GetVideo());
  auto* psg = static_cast<ZK_PSG*>(machine.FindDevice("AY8910"));
  const double master = double(machine.GetMasterClock());
  // Runs frames until the emulated time has passed; the emulated seconds.
  auto run = [&](double length) {
    double emulated = 0.0;
    while (emulated < length) {
      const uint32_t before = cpu.GetTime();
      cpu.RunFrame();
      mixer.Update();
      emulated += double(uint32_t(cpu.GetTime() - before)) / master;
    }
    return emulated;
  };
  run(kBootSeconds);
  const uint8_t sprite_y = vdp->GetVramData()[0x7600];
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds();
  result.emulated = run(seconds);
  result.cpu = CpuSeconds() - cpu_start;
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool drawing = vdp->GetModeIndex() == 5 && vdp->GetVramData()[0x7600] != sprite_y;
  result.ok = !cartridge || drawing;
  *state = !cartridge ? "C-BIOS idle" : drawing ? (psg && !psg->skip_ ? "running, PSG sounding" : "running, PSG silent")
                                                : "cartridge NOT running";
  return result;
}

// The reference: its own script notes the wall clock and the process's CPU
// ticks (from /proc) at the end of the boot time and again kBootSeconds +
// seconds of emulated time later.
Result RunReference(const std::string& folder, bool cartridge, double seconds) {
  Result result;
  const std::string times = folder + "/reference_times.txt";
  std::filesystem::remove(times);
  std::ofstream(folder + "/reference.tcl")
      << "set renderer none\nset throttle off\nset mute on\n"
      << "proc bench_ticks {} {\n set f [open /proc/self/stat r]\n set s [read $f]\n close $f\n"
      << " set l [split [string range $s [expr {[string last \")\" $s] + 2}] end] \" \"]\n"
      << " return [expr {[lindex $l 11] + [lindex $l 12]}]\n}\n"
      << "after time " << kBootSeconds
      << " { set ::bench_start [clock microseconds]; set ::bench_ticks [bench_ticks] }\n"
      << "after time " << kBootSeconds + seconds << " {\n"
      << " set f [open \"" << times << "\" w]\n"
      << " puts $f \"[expr {[clock microseconds] - $::bench_start}] [expr {[bench_ticks] - $::bench_ticks}]\"\n"
      << " close $f\n exit\n}\n";
  const std::string command = "cd " + folder + " && HOME=" + folder +
                              " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy taskset -c " +
                              std::to_string(sched_getcpu()) + " openmsx -machine C-BIOS_MSX2" +
                              (cartridge ? " -cart cart.rom" : "") +
                              " -script reference.tcl >reference.log 2>&1";
  if (std::system(command.c_str()) != 0) return result;
  std::ifstream in(times);
  double microseconds = 0.0, ticks = 0.0;
  if (!(in >> microseconds >> ticks) || microseconds <= 0.0 || ticks <= 0.0) return result;
  result.ok = true;
  result.emulated = seconds;
  result.wall = microseconds / 1e6;
  result.cpu = ticks / double(sysconf(_SC_CLK_TCK));
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const double measure_seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const bool reference = !(argc > 2 && std::string(argv[2]) == "ours");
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

  // One core for both, so the figures compare.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);

  // The reference device headless: each frame goes into "bg_tex" as in a game.
  ResourceSystem::Init();
  Render render;
  render.SetVirtualSize(64, 48);
  render.InitDefaults(64, 48, 32, 0, nullptr, 0, false, false);
  ScopedRenderMachineScreen machine_screen;

  std::printf("MSX2 (C-BIOS), %.0f emulated s after %.0f s of boot, one core, as emulated time over CPU time;\n"
              "ours draws the picture, the reference (openMSX) runs with its renderer off\n",
              measure_seconds, kBootSeconds);
  bool ok = true;
  const std::string only = argc > 3 ? argv[3] : "";
  for (const bool cartridge : {true, false}) {
    if ((only == "cart" && !cartridge) || (only == "idle" && cartridge)) continue;
    const char* state = "";
    Result ours, theirs;
    bool reference_ran = true;
    for (int turn = 0; turn < kTurns; ++turn) {
      const Result mine = RunOurs(folder, cartridge, measure_seconds, &state);
      if (!mine.ok) ours.ok = false;
      if (turn == 0 || (ours.ok && mine.Speed() > ours.Speed())) ours = mine;
      if (!reference) continue;
      const Result other = RunReference(folder, cartridge, measure_seconds);
      reference_ran = reference_ran && other.ok;
      if (other.ok && other.Speed() > theirs.Speed()) theirs = other;
    }
    ok = ok && ours.ok;
    const char* load = cartridge ? "G4 + sprites + HMMV + PSG" : "idle at the boot screen";
    std::printf("  %-26s ours:      %6.1f x real time (wall clock %5.1f x; %s)\n", load, ours.Speed(),
                ours.WallSpeed(), state);
    if (!reference) continue;
    if (!reference_ran) {
      std::printf("  %-26s reference: did not run (is openmsx installed? see %s/reference.log)\n", "", folder.c_str());
      ok = false;
      continue;
    }
    std::printf("  %-26s reference: %6.1f x real time (wall clock %5.1f x); ours / reference = %.2f\n", "",
                theirs.Speed(), theirs.WallSpeed(), ours.Speed() / theirs.Speed());
  }
  if (ok) std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
