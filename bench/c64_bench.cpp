// The whole C64 against CPU time, headless: the 6510, the video chip, both
// CIAs, the SID and a 1541 with a D64 inserted and its drive program reading
// the disk, the datasette stopped. The KERNAL and the drive ROM are assembled
// here with ca65/ld65: the C64 keeps the screen, two sprites, the border and
// the SID busy; the drive spins the disk, reading bytes and stepping the
// head. The mixer catches up every frame. Argument: emulated seconds to
// measure (default 20). Two loads: that busy program, and the machine idle
// as BASIC waits for a key with the drive waiting for a command.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machines/c64/c64.h"
#include "machines/c64/c64_cpu.h"
#include "machines/c64/c64_drive1541.h"
#include "machines/framework/zk_audio_mixer.h"

namespace {

constexpr const char* kBusyKernal = R"(
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #$03            ; two sprites
        sta $d015
        lda #$0f
        sta $d418           ; SID volume
        lda #$21
        sta $d404           ; voice 1 sawtooth, gate on
main:   inc $02
        lda $02
        ldx #0
fill:   sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $06e8,x
        inx
        bne fill
        sta $d000           ; sprite 0 x
        sta $d401           ; voice 1 pitch
        sta $d020           ; border
        eor #$ff
        sta $d002           ; sprite 1 x
        lsr
        sta $d001
        sta $d003
        jmp main
nmi:
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
)";

// Idle as BASIC waits for a key: the screen cleared, a CIA timer interrupt
// every 1/60 s blinking the cursor cell, the main loop polling the keyboard.
constexpr const char* kIdleKernal = R"(
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        cld
        lda #$20
        ldx #0
clear:  sta $0400,x
        sta $0500,x
        sta $0600,x
        sta $06e8,x
        inx
        bne clear
        lda #$95            ; CIA 1 timer A: 1/60 s, interrupts on
        sta $dc04
        lda #$42
        sta $dc05
        lda #$81
        sta $dc0d
        lda #$11
        sta $dc0e
        cli
wait:   lda #$00            ; every row selected: any key?
        sta $dc00
        lda $dc01
        cmp #$ff
        beq wait
        jmp wait
nmi:    rti
irq:    pha
        lda $dc0d
        inc $03
        lda $03
        and #$10
        beq off
        lda #$a0
        bne put
off:    lda #$20
put:    sta $0400
        pla
        rti
.segment "VECTORS"
        .word nmi, reset, irq
)";

constexpr const char* kKernalConfig = R"(
MEMORY { ROM: start = $E000, size = $2000, fill = yes, fillval = $EA, file = %O; }
SEGMENTS { CODE: load = ROM, start = $FCE2; VECTORS: load = ROM, start = $FFFA; }
)";

constexpr const char* kSpinningDrive = R"(
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        lda #$6f
        sta $1c02
        lda #$0c            ; motor and LED on
        sta $1c00
        lda #$01
        sta $1c0b           ; latch port A
        lda #$0e
        sta $1c0c           ; byte ready
        ldy #0
read:   bvc read
        clv
        lda $1c01
        sta $0300,y
        iny
        bne read
        inc $10             ; every 256 bytes one half-track step, in then out
        lda $10
        and #3
        ora #$0c
        sta $1c00
        jmp read
nmi:
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
)";

// The drive waiting for a command with its motor off.
constexpr const char* kIdleDrive = R"(
.segment "CODE"
reset:  sei
        ldx #$ff
        txs
        lda #$00
        sta $1c00
        inc $10
wait:   lda $1800           ; the serial bus
        and #$04
        beq wait
        jmp wait
nmi:
irq:    rti
.segment "VECTORS"
        .word nmi, reset, irq
)";

constexpr const char* kDriveConfig = R"(
MEMORY { ROM: start = $C000, size = $4000, fill = yes, fillval = $EA, file = %O; }
SEGMENTS { CODE: load = ROM, start = $EAA0; VECTORS: load = ROM, start = $FFFA; }
)";

bool Assemble(const std::string& folder, const char* name, const char* source, const char* config,
              const std::string& image) {
  const std::string base = folder + "/" + name;
  std::ofstream(base + ".s") << source;
  std::ofstream(base + ".cfg") << config;
  const std::string command = std::string(KOLVEN_CA65) + " -o " + base + ".o " + base + ".s && " + KOLVEN_LD65 +
                              " -C " + base + ".cfg -o " + image + " " + base + ".o >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The shared machine makes wall time noisy: the CPU time the process used
// is the figure reported.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Load {
  const char* name;
  const char* kernal;
  const char* drive;
  uint8_t running_address;  // zero-page byte the program keeps changing
};
const Load kLoads[] = {
    {"busy: screen, sprites, border and SID rewritten, drive reading", kBusyKernal, kSpinningDrive, 0x02},
    {"idle: cursor blinking on a CIA interrupt, drive waiting", kIdleKernal, kIdleDrive, 0x03},
};

// One load: emulated time over CPU time, or 0 when the program did not run.
double Measure(const Load& load, double measure_seconds, uint64_t* frames_out) {
  char folder_template[] = "/tmp/c64_bench_XXXXXX";
  const char* folder_name = mkdtemp(folder_template);
  if (!folder_name) return 0.0;
  const std::string folder = folder_name;
  std::filesystem::create_directories(folder + "/c64");
  if (!Assemble(folder, "kernal", load.kernal, kKernalConfig, folder + "/c64/kernal.901227-03.bin") ||
      !Assemble(folder, "drive", load.drive, kDriveConfig, folder + "/c64/1541-II.355640-01.bin")) {
    std::fprintf(stderr, "ca65/ld65 failed\n");
    return 0.0;
  }
  // A 35-track D64 of patterned sectors.
  std::vector<char> d64(174848);
  for (size_t i = 0; i < d64.size(); ++i) d64[i] = char(i * 7 + (i >> 8));
  std::ofstream(folder + "/disk.d64", std::ios::binary).write(d64.data(), std::streamsize(d64.size()));

  C64 machine;
  machine.SetPath("roms", (folder + "/").c_str());
  machine.CreateMachine(0);
  const bool inserted = machine.InsertDisk(0, (folder + "/disk.d64").c_str(), false);
  ZK_CPU& cpu = *machine.GetCPU();
  ZK_AudioMixer& mixer = *machine.GetMixer();

  double emulated = 0.0;
  uint64_t frames = 0;
  const double start = CpuSeconds();
  while (emulated < measure_seconds) {
    const uint32_t before = cpu.GetTime();
    cpu.RunFrame();
    mixer.Update();
    emulated += double(uint32_t(cpu.GetTime() - before)) / double(C64::kPalClock);
    ++frames;
  }
  const double wall = CpuSeconds() - start;
  const C64_Drive1541& drive = *machine.GetDrive(0);
  const bool running =
      inserted && machine.GetRam().GetData()[load.running_address] != 0 && drive.GetMemory()[0x10] != 0;
  std::filesystem::remove_all(folder);
  *frames_out = frames;
  return running ? emulated / wall : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const double measure_seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  std::printf("C64 with a 1541 and a D64, headless, one core, the picture drawn; emulated time over CPU time\n");
  bool ok = true;
  for (const Load& load : kLoads) {
    uint64_t frames = 0;
    const double speed = Measure(load, measure_seconds, &frames);
    ok = ok && speed > 0.0;
    std::printf("  %-64s %6.1f x real time%s (target: at least 40 x)\n", load.name, speed,
                speed > 0.0 ? "" : " NOT RUNNING");
  }
  return ok ? 0 : 1;
}
