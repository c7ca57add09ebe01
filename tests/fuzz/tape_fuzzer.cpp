// Fuzz target for the tape readers: TAP files and TZX files (told apart by
// their header, as a load does), MSX CAS files and WAV files. The input is
// written to a file of the target's own folder and loaded; bit 0 of the first
// byte plays it on a Spectrum tape or on a CPC tape (cycles converted), bits
// 1-2 pick the loader (1 CAS, 2 WAV, else the tape-file loader). The player
// then runs for a fixed span of emulated time in calls of varied length, as a
// machine's timer drives it, rewinds and plays pulse part by pulse part for a
// while; each block's standard data is read as the fast loaders read it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/machines/framework/tape_line.h"

namespace {

std::string g_path;

class TapeFuzzMachine : public ZK_Machine {
 public:
  TapeFuzzMachine() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) { cpu_ = new MSX_CPU(this); }
};

// Plays up to `parts` pulse parts, each fed exactly its own cycles.
void PlayParts(ZX_Tape& tape, int parts) {
  for (int i = 0; i < parts && !tape.IsHalted(); ++i) {
    tape.Update(fwtest::NextPartCycles(tape));
    tape.GetLevel();
  }
}

// Runs the player over `span` cycles of emulated time: mostly a few cycles a
// call, as after each instruction, now and then a longer gap. A tape that a
// silent pause holds is started again, a few times.
void PlayFor(ZX_Tape& tape, uint32_t span) {
  static const uint32_t kCalls[] = {4, 7, 11, 23, 4, 19, 300, 1500, 8000};
  int restarts = 0;
  uint32_t i = 0;
  for (uint32_t done = 0; done < span; done += kCalls[i++ % std::size(kCalls)]) {
    if (tape.IsHalted()) {
      if ((!tape.GetCurrentBlock() && !tape.HasWav()) || ++restarts > 8) break;
      tape.Play();
    }
    tape.Update(kCalls[i % std::size(kCalls)]);
    tape.GetLevel();
  }
}

void Run(ZX_Tape& tape, int loader) {
  const QEN_String path(g_path.c_str());
  if (loader == 1 ? tape.LoadCAS(path) != 0 : loader == 2 ? tape.LoadWAV(path) != 0 : !tape.LoadTapeFile(path)) return;
  static uint8_t buffer[0x10000];
  for (ZX_TapeBlock* b = tape.GetFirstBlock(); b; b = b->ZX_TapeBlock::Next()) {
    uint32_t length = 0;
    uint8_t flag = 0;
    b->GetStandardData(buffer, &length, &flag);
  }
  // Half a second of a Spectrum's tape.
  tape.Play();
  PlayFor(tape, 1750000);
  tape.Rewind();
  tape.Play();
  PlayParts(tape, 2000);
  tape.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz::MakeFuzzFolder("tape_fuzzer");
  if (folder.empty()) std::abort();
  g_path = folder + "in.tzx";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  if (!fuzz::WriteFuzzFile(g_path, data + 1, size - 1)) return 0;

  TapeFuzzMachine machine;
  const int loader = (data[0] >> 1) & 3;
  if (data[0] & 1) {
    CPC_Tape tape(&machine);
    Run(tape, loader);
  } else {
    ZX_Tape tape(&machine);
    Run(tape, loader);
  }
  return 0;
}
