// Fuzz target for the machine files no other target reads: Spectrum .z80
// snapshots (restored on a 128 built from blank ROMs in the target's folder,
// then run for a frame), C64 CRT cartridge files and C64 raw TAP tapes
// (played pulse by pulse on a C64). Byte 0 picks the reader; the rest is
// written to a file of the target's own folder and loaded from there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "machines/c64/c64.h"
#include "machines/c64/c64_cia.h"
#include "machines/c64/c64_tape.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_cpu.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;
ZX* g_zx = nullptr;
// One C64 for every tape: building a machine costs more than a tape.
C64* g_c64 = nullptr;

C64_HostTime FixedHostTime() { return {}; }

void RunSnapshot(const std::string& path) {
  if (!g_zx->LoadZ80(QEN_String(path.c_str()))) return;
  // A restored program may do anything: one frame of the machine's time (the
  // frame ends at the 50 Hz boundary whatever the program does).
  g_zx->GetZXCPU()->RunFrame();
}

void RunTape(const std::string& path) {
  C64_Tape& tape = g_c64->GetTape();
  if (!tape.Load(QEN_String(path.c_str()))) return;
  tape.Play();
  // The datasette counts every cycle, so a pulse costs its length: the play
  // is bounded by cycles (about a third of a second of tape), each pulse fed at once.
  uint32_t budget = 300000;
  for (int i = 0; i < 20000 && budget && !tape.IsHalted(); ++i) {
    auto* block = dynamic_cast<C64_TAP_Block*>(tape.GetCurrentBlock());
    const int32_t left = block ? block->GetPulseCounter() : 1;
    const uint32_t step = std::min<uint32_t>(left > 0 ? uint32_t(left) : 1u, budget);
    tape.Update(step);
    budget -= step;
    g_c64->GetCIA1().ReadRegister(13);
  }
  tape.Rewind();
  tape.Stop();
  tape.Unload();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("snapshot_fuzzer");
  if (g_folder.empty()) std::abort();
  std::filesystem::create_directories(g_folder + "zx");
  const std::vector<uint8_t> rom(16384, 0xF3);
  if (!fuzz::WriteFuzzFile(g_folder + "zx/128-0.rom", rom.data(), rom.size()) ||
      !fuzz::WriteFuzzFile(g_folder + "zx/128-1.rom", rom.data(), rom.size()))
    std::abort();
  C64_CIA::SetHostClock(&FixedHostTime);
  g_c64 = new C64;
  g_zx = new ZX;
  g_zx->SetPath("roms", g_folder.c_str());
  if (!g_zx->CreateMachine(3)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 18)) return 0;
  const int mode = data[0] % 3;
  static const char* const kNames[] = {"in.z80", "in.crt", "in.tap"};
  const std::string path = g_folder + kNames[mode];
  if (!fuzz::WriteFuzzFile(path, data + 1, size - 1)) return 0;
  switch (mode) {
    case 0:
      RunSnapshot(path);
      break;
    case 1:
      C64::LoadCRT(QEN_String(path.c_str()));
      break;
    default:
      RunTape(path);
      break;
  }
  return 0;
}
