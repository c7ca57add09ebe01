// The C64 machine and its CPU device: the build from the ROM folder, the
// frame run's length, reset, the CPU interface (interrupt sources, registers,
// RDY), the trace file and CRT files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/scalar_helpers.h"
#include "machines/framework/zk_audio_mixer.h"
#include "tests/machines/c64/c64_test_machine.h"

namespace {

using c64test::Built;
using c64test::ReadBytes;
using c64test::WriteBytes;

TEST(C64Machine, BuildsFromTheRomFolder) {
  Built b;
  C64& m = b.m();
  EXPECT_EQ(m.GetRam().GetSize(), 0x10000u);
  EXPECT_EQ(m.GetRom().GetSize(), 0x10000u);
  EXPECT_EQ(m.master_clock_, 985257u);
  EXPECT_EQ(m.cpu_clock_, 985257u);
  const uint8_t* rom = m.GetRom().GetData();
  EXPECT_EQ(rom[0xA000], c64test::kBasicByte);
  EXPECT_EQ(rom[0xBFFF], c64test::kBasicByte);
  EXPECT_EQ(rom[0xD000], c64test::kCharByte);
  EXPECT_EQ(rom[0xDFFF], c64test::kCharByte);
  EXPECT_EQ(rom[0xE000], c64test::kKernalFill);
  EXPECT_EQ(rom[0x9FFF], 0);
  EXPECT_EQ(rom[0xC000], 0);
  // The CPU starts at FCE2 without reading the reset vector.
  EXPECT_EQ(m.GetCPU()->GetReg(4), 0xFCE2u);
}

TEST(C64Machine, RomFilesOfTheWrongSizeUseOnlyWhatFits) {
  c64test::RomFolder roms;
  // BASIC twice as long as its slot would spill into C000 if copied whole;
  // the character image is short.
  WriteBytes(roms.File("c64/basic.901226-01.bin"), std::vector<uint8_t>(0x4000, 0x5A));
  WriteBytes(roms.File("c64/characters.901225-01.bin"), std::vector<uint8_t>(0x10, 0x77));
  C64 m;
  m.SetPath("roms", roms.Path().c_str());
  m.CreateMachine(0);
  const uint8_t* rom = m.GetRom().GetData();
  EXPECT_EQ(rom[0xBFFF], 0x5A);
  EXPECT_EQ(rom[0xC000], 0x00);
  EXPECT_EQ(rom[0xD00F], 0x77);
  EXPECT_EQ(rom[0xD010], 0x00);
}

TEST(C64Machine, MissingRomsAreLoggedAndLeaveZeros) {
  kt::TempDir empty;
  kt::LogCapture log;
  C64 m;
  m.SetPath("roms", (empty.path() + "/").c_str());
  EXPECT_TRUE(m.CreateMachine(7));
  EXPECT_EQ(m.GetRom().GetData()[0xA000], 0);
  EXPECT_EQ(m.GetRom().GetData()[0xFFFC], 0);
  bool logged = false;
  for (const std::string& line : log.lines()) logged |= line.find("kernal.901227-03.bin") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(C64Machine, EveryFrameRunsOnePalFrameOfCycles) {
  Built b;
  C64& m = b.m();
  for (int frame = 0; frame < 3; ++frame) {
    const uint32_t before = m.GetCPU()->GetTime();
    m.Draw();
    EXPECT_EQ(m.GetCPU()->GetTime() - before, 19656u) << frame;
  }
  EXPECT_EQ(m.GetVic().GetFrameCounter(), 3u);
  // The program ran: its loop counter moved.
  EXPECT_GT(m.GetRam().GetData()[2] | m.GetRam().GetData()[3], 0);
  m.frames_per_draw_ = 2;
  const uint32_t before = m.GetCPU()->GetTime();
  m.Draw();
  EXPECT_EQ(m.GetCPU()->GetTime() - before, 2u * 19656u);
}

TEST(C64Machine, AnIdleFrameEndsAfterOneFrameOfCycles) {
  Built b;
  C64& m = b.m();
  m.frames_per_draw_ = 0;
  const uint32_t before = m.GetCPU()->GetTime();
  m.Draw();
  EXPECT_EQ(m.GetCPU()->GetTime() - before, 19656u);
  // Only time passed: no cycle of the machine ran.
  EXPECT_EQ(m.GetRam().GetData()[2], 0);
  EXPECT_FALSE(m.GetCPU()->IsRunning());
}

TEST(C64Machine, TimeOfDayTicksEveryFifthFrame) {
  Built b;
  C64& m = b.m();
  const uint8_t start = m.GetCIA1().GetTime().tenths;
  for (int i = 0; i < 4; ++i) m.Draw();
  EXPECT_EQ(m.GetCIA1().GetTime().tenths, start);
  m.Draw();
  EXPECT_EQ(m.GetCIA1().GetTime().tenths, start + 1);
  EXPECT_EQ(m.GetCIA2().GetTime().tenths, start + 1);
  for (int i = 0; i < 5; ++i) m.Draw();
  EXPECT_EQ(m.GetCIA1().GetTime().tenths, start + 2);
}

// The machine answers the model number it was last built with.
TEST(C64Machine, AnswersTheModelItWasBuiltWith) {
  C64 fresh;
  EXPECT_EQ(fresh.GetModel(), 0);
  for (int32_t model : {3, 0, 7}) {
    Built b("counter", "", model);
    EXPECT_EQ(b.m().GetModel(), model);
    b.m().CreateMachine(model + 1);
    EXPECT_EQ(b.m().GetModel(), model + 1);
  }
}

// Model 1 is the NTSC machine: its clocks, its 65-cycle, 263-line frames and
// time-of-day clocks fed at 60 Hz; every other number builds the PAL one.
TEST(C64Machine, ModelOneBuildsTheNtscMachine) {
  struct Case {
    int32_t model;
    bool ntsc;
    uint32_t clock;
    double sid;
    uint32_t frameCycles, framesPerTenth;
  };
  const Case cases[] = {
      {0, false, 985257, 985257.0, 63 * 312, 5},
      {1, true, 1022725, 1022725.47, 65 * 263, 6},
      {7, false, 985257, 985257.0, 63 * 312, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Built b("counter", "", c.model);
    C64& m = b.m();
    EXPECT_EQ(m.GetModel(), c.model);
    EXPECT_EQ(m.IsNTSC(), c.ntsc ? 1u : 0u);
    EXPECT_EQ(m.master_clock_, c.clock);
    EXPECT_EQ(m.cpu_clock_, c.clock);
    EXPECT_DOUBLE_EQ(m.GetSid().GetEngine().GetClockFrequency(), c.sid);
    EXPECT_EQ(m.GetVic().GetStandard(), c.ntsc ? 0u : 1u);
    const uint8_t start = m.GetCIA1().GetTime().tenths;
    for (uint32_t frame = 1; frame <= 2 * c.framesPerTenth; ++frame) {
      const uint32_t before = m.GetCPU()->GetTime();
      m.Draw();
      EXPECT_EQ(m.GetCPU()->GetTime() - before, c.frameCycles) << frame;
      EXPECT_EQ(m.GetCIA1().GetTime().tenths, start + frame / c.framesPerTenth) << frame;
      EXPECT_EQ(m.GetCIA2().GetTime().tenths, start + frame / c.framesPerTenth) << frame;
    }
  }
  // A rebuild takes the new model's standard.
  Built b("counter", "", 1);
  b.m().CreateMachine(0);
  EXPECT_EQ(b.m().GetModel(), 0);
  EXPECT_EQ(b.m().IsNTSC(), 0u);
  EXPECT_EQ(b.m().GetVic().GetStandard(), 1u);
  EXPECT_EQ(b.m().master_clock_, 985257u);
}

TEST(C64Cpu, InterruptSourcesHoldTheIrqInput) {
  Built b;
  ZK_CPU* cpu = b.m().GetCPU();
  Mos6510Core& core = b.m().GetC64CPU().GetCore();
  cpu->SetIRQ(1);
  cpu->SetIRQ(2);
  cpu->ClearIRQ(1);
  EXPECT_EQ(core.irq, 1);
  EXPECT_EQ(cpu->GetIRQ(), 2u);
  EXPECT_EQ(cpu->TestIRQ(2), 2u);
  EXPECT_EQ(cpu->TestIRQ(1), 0u);
  cpu->ClearIRQ(2);
  EXPECT_EQ(core.irq, 0);
  // The earliest cycle counts from the first raise only.
  const uint64_t now = core.cycleCounter;
  cpu->SetIRQ(4);
  b.Cycles(3);
  cpu->SetIRQ(8);
  EXPECT_EQ(core.irqEarliestCycle, now + 2);
  EXPECT_FALSE(cpu->IsIRQAcknowledged());
}

TEST(C64Cpu, NmiIsLoggedAndArmsOnce) {
  Built b;
  ZK_CPU* cpu = b.m().GetCPU();
  Mos6510Core& core = b.m().GetC64CPU().GetCore();
  kt::LogCapture log;
  cpu->SetNMI();
  EXPECT_TRUE(log.Contains("SET_NMI"));
  EXPECT_EQ(core.nmiPending, 1);
  cpu->ClearNMI();
  EXPECT_TRUE(log.Contains("CLEAR_NMI"));
  EXPECT_EQ(core.nmi, 0);
  EXPECT_EQ(core.nmiPending, 1);  // a pending NMI stays
}

TEST(C64Cpu, RegistersByNumber) {
  Built b;
  ZK_CPU* cpu = b.m().GetCPU();
  struct Case {
    int reg;
    uint32_t set, get;
  } cases[] = {
      {0, 0x1A5, 0xA5},     {1, 0x42, 0x42}, {2, 0x99, 0x99}, {3, 0xF0, 0xF0},
      {4, 0x1C000, 0xC000}, {5, 0xFF, 0xCF}, {5, 0x20, 0x00}, {5, 0x10, 0x00},
      {5, 0x81, 0x81},      {6, 0, 0},       {6, 5, 1},       {7, 3, 0},
  };
  for (const Case& c : cases) {
    cpu->SetReg(c.reg, c.set);
    EXPECT_EQ(cpu->GetReg(c.reg), c.get) << c.reg << " " << c.set;
  }
}

TEST(C64Cpu, RdyLowStallsReadCycles) {
  Built b;
  C64& m = b.m();
  b.Cycles(200);
  const uint8_t counter = m.GetRam().GetData()[2];
  const uint16_t pc = uint16_t(m.GetCPU()->GetReg(4));
  // The core alone: the VIC-II would drive RDY again in its BA cycles.
  m.GetCPU()->SetReg(6, 0);
  for (int i = 0; i < 100; ++i) m.GetC64CPU().GetCore().RunCycle();
  EXPECT_EQ(m.GetRam().GetData()[2], counter);
  EXPECT_EQ(m.GetCPU()->GetReg(4), pc);
  m.GetCPU()->SetReg(6, 1);
  b.Cycles(100);
  EXPECT_NE(m.GetRam().GetData()[2], counter);
}

TEST(C64Cpu, DisassemblesThroughTheMemoryMapOrABuffer) {
  Built b;
  QEN_String text;
  EXPECT_EQ(b.m().GetCPU()->Disassemble(0xFCE2, &text, nullptr, nullptr), 1);
  EXPECT_NE(std::string(text.CStr()).find("SEI"), std::string::npos) << text.CStr();
  Buffer bytes(2);
  bytes.GetData()[0] = 0xA9;  // lda #imm
  bytes.GetData()[1] = 0x12;
  EXPECT_EQ(b.m().GetCPU()->Disassemble(0, &text, nullptr, &bytes), 1);
  EXPECT_NE(std::string(text.CStr()).find("12"), std::string::npos) << text.CStr();
  // Past the end of the buffer nothing is read outside it.
  EXPECT_EQ(b.m().GetCPU()->Disassemble(1000, &text, nullptr, &bytes), 1);
}

// Runs in a fresh working folder, where the trace files land.
class TraceFolder {
 public:
  TraceFolder() {
    char here[PATH_MAX];
    old_ = getcwd(here, sizeof here) ? here : ".";
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
  }
  ~TraceFolder() { EXPECT_EQ(chdir(old_.c_str()), 0); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  kt::TempDir dir_;
  std::string old_;
};

TEST(C64Cpu, TraceWritesOneRecordPerCycle) {
  TraceFolder folder;
  Built b;
  C64& m = b.m();
  // A blank screen has no bad lines: RDY stays high and every cycle is traced.
  m.GetVic().WriteRegister(17, 0x00);
  m.GetCPU()->SetDebugMode(1);
  EXPECT_EQ(m.GetCPU()->GetDebugMode(), 1);
  const uint32_t start = m.GetCPU()->GetTime();
  m.Draw();
  kt::LogCapture log;
  m.GetCPU()->SetDebugMode(0);
  const std::vector<uint8_t> trace = ReadBytes(folder.File("cpu_trace_0.bin"));
  ASSERT_EQ(trace.size(), 19656u * 11u);
  // The first record: the reset state at FCE2 (S, A, X, Y zero; I set, bit 5 clear).
  auto u32 = [&](size_t at) {
    return uint32_t(trace[at]) | uint32_t(trace[at + 1]) << 8 | uint32_t(trace[at + 2]) << 16 |
           uint32_t(trace[at + 3]) << 24;
  };
  EXPECT_EQ(u32(0), start);
  EXPECT_EQ(trace[4] | trace[5] << 8, 0xFCE2);
  EXPECT_EQ(trace[10] & 0x20, 0);
  EXPECT_EQ(u32(11), start + 1);
  EXPECT_EQ(u32(11 * 19655), start + 19655);
  const std::string line = "VERBOSE - DEBUG OFF | TRACEPC:" + std::to_string(start + 19656) +
                           " | TRACEFILE:" + std::to_string(1000000 - 19656);
  EXPECT_TRUE(log.Contains(line)) << line;
  // Switched on again, tracing goes on in the next file.
  m.GetCPU()->SetDebugMode(1);
  m.Draw();
  m.GetCPU()->SetDebugMode(0);
  EXPECT_EQ(ReadBytes(folder.File("cpu_trace_0.bin")).size(), 19656u * 11u);
  EXPECT_EQ(ReadBytes(folder.File("cpu_trace_1.bin")).size(), 19656u * 11u);
}

TEST(C64Cpu, AFullTraceFileStopsGrowing) {
  TraceFolder folder;
  Built b;
  C64& m = b.m();
  // A blank screen has no bad lines: RDY stays high and every cycle is traced.
  m.GetVic().WriteRegister(17, 0x00);
  m.GetCPU()->SetDebugMode(1);
  // 51 frames pass the allowance of a million records.
  for (int i = 0; i < 51; ++i) m.Draw();
  EXPECT_EQ(ReadBytes(folder.File("cpu_trace_0.bin")).size(), 1000000u * 11u);
  EXPECT_EQ(b.m().GetC64CPU().GetTraceNumber(), 1u);
  m.GetCPU()->SetDebugMode(0);
}

std::vector<uint8_t> CrtFile(const std::vector<uint32_t>& packet_sizes) {
  std::vector<uint8_t> file(64, 0);
  const char* signature = "C64 CARTRIDGE   ";
  for (int i = 0; i < 16; ++i) file[size_t(i)] = uint8_t(signature[i]);
  for (uint32_t size : packet_sizes) {
    std::vector<uint8_t> packet = {'C',          'H', 'I', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, uint8_t(size >> 8),
                                   uint8_t(size)};
    file.insert(file.end(), packet.begin(), packet.end());
    file.insert(file.end(), size, 0x55);
  }
  return file;
}

TEST(C64Machine, CrtFilesAreReadAndNothingIsMapped) {
  Built b;
  C64& m = b.m();
  kt::TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"two.crt", CrtFile({8192, 8192})},
      {"odd.CRT", CrtFile({1, 300, 0})},
      {"cut.crt",
       [] {
         // The second packet claims 8 KB but the file ends after 100 bytes.
         std::vector<uint8_t> f = CrtFile({8192, 8192});
         f.resize(64 + 16 + 8192 + 16 + 100);
         return f;
       }()},
      {"huge.crt",
       [] {
         std::vector<uint8_t> f = CrtFile({});
         std::vector<uint8_t> packet = {'C', 'H', 'I', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
         f.insert(f.end(), packet.begin(), packet.end());
         return f;
       }()},
      {"short.crt", std::vector<uint8_t>(10, 0)},
  };
  std::vector<uint8_t> ram_before(m.GetRam().GetData(), m.GetRam().GetData() + 0x10000);
  for (const Case& c : cases) {
    WriteBytes(dir.File(c.name), c.bytes);
    EXPECT_TRUE(C64::LoadCRT(dir.File(c.name).c_str())) << c.name;
    EXPECT_EQ(m.InsertCartridge(0, QEN_String(dir.File(c.name).c_str()), QEN_String("")), nullptr);
  }
  EXPECT_EQ(std::vector<uint8_t>(m.GetRam().GetData(), m.GetRam().GetData() + 0x10000), ram_before);
  kt::LogCapture log;
  EXPECT_FALSE(C64::LoadCRT(dir.File("absent.crt").c_str()));
  EXPECT_TRUE(log.Contains("ERROR :: CRT File Load Error"));
}

TEST(C64Machine, DiskOperationsWithoutADrive) {
  Built b;
  EXPECT_FALSE(b.m().InsertDisk(0, QEN_String("game.d64"), false));
  EXPECT_FALSE(b.m().InsertDisk(1, QEN_String("game.D64"), false));
  EXPECT_TRUE(b.m().RemoveDisk(0));
  EXPECT_TRUE(b.m().RemoveDisk(3));
  EXPECT_FALSE(b.m().RemoveDisk(4));
  EXPECT_FALSE(b.m().LoadState(QEN_String("state.sav")));
}

TEST(C64Machine, ResetKeepsRunningFromFce2) {
  Built b;
  C64& m = b.m();
  m.Draw();
  m.Reset();
  EXPECT_EQ(m.GetCPU()->GetReg(4), 0xFCE2u);
  EXPECT_EQ(m.GetRam().GetData()[2], 0);
  EXPECT_EQ(m.GetMemoryMap().Read(0), 0x2F);
}

TEST(C64Machine, NothingRunsBeforeCreateMachine) {
  C64 m;
  m.Reset();
  EXPECT_FALSE(m.LoadTape(QEN_String("none.tap"), 0));
  EXPECT_TRUE(m.RemoveDisk(0));
}

}  // namespace
