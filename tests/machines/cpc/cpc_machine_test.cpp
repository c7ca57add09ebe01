// The machine: building and rebuilding, clocks, missing and short ROMs, the
// key map, the reset order's effects, and tapes by extension (a CDT made by
// tapeconv) whose level reaches the PPI's port B only with the motor on.
#include <gtest/gtest.h>

#include "machines/framework/tape/zx_tape.h"
#include "tests/machines/cpc/cpc_test_machine.h"

namespace {

using cpctest::Rom;
using cpctest::RomFolder;
using cpctest::TestCPC;

TEST(CpcMachine, BuildsThe464AndRebuildsOnEveryCreate) {
  RomFolder roms(Rom({}, 0xA0), Rom({}, 0xB1));
  TestCPC cpc;
  kt::LogCapture log;
  ASSERT_TRUE(cpc.Build(roms));
  EXPECT_TRUE(log.Contains("CreateMachine"));
  EXPECT_EQ(cpc.GetModel(), 0);
  EXPECT_EQ(cpc.GetMasterClock(), 24000000u);
  EXPECT_EQ(cpc.cpu_clock_, 4000000u);
  EXPECT_EQ(cpc.core().masterClock, 24000000u);
  EXPECT_EQ(cpc.GetCurrentVideoDevice(), cpc.GetGateArray());
  EXPECT_EQ(cpc.GetOsRom().GetSize(), 16384u);
  EXPECT_EQ(cpc.Peek(0x0000), 0xA0);
  EXPECT_EQ(cpc.Peek(0x3FFF), 0xA0);
  EXPECT_EQ(cpc.Peek(0xC000), 0xB1);
  EXPECT_EQ(cpc.Peek(0x4000), 0x00) << "RAM starts cleared";
  // Six master ticks per T-state: NOP is four.
  cpc.Poke(0x8000, 0x00);
  cpc.core().regs.pc = 0x8000;
  const uint32_t start = cpc.cpu().GetTime();
  cpc.cpu().Run(1);
  const uint32_t ticks = cpc.cpu().GetTime() - start;
  EXPECT_EQ(ticks % 6, 0u);
  EXPECT_GE(ticks, 24u);
  EXPECT_LE(ticks, 30u);

  cpc.Poke(0x8000, 0x77);
  fwtest::WriteBytes(roms.File("cpc/464_os.rom"), Rom({}, 0xA7));
  ASSERT_TRUE(cpc.CreateMachine(5));
  EXPECT_EQ(cpc.GetModel(), 0) << "whatever the number";
  EXPECT_EQ(cpc.Peek(0x8000), 0x00) << "memory rebuilt";
  EXPECT_EQ(cpc.Peek(0x0000), 0xA7) << "the ROM read again";
}

TEST(CpcMachine, MissingAndShortRomsReadAsUnmappedMemory) {
  // The OS file is 10 KB; BASIC is missing.
  RomFolder roms(std::vector<uint8_t>(0x2800, 0xC3), {});
  TestCPC cpc;
  kt::LogCapture log;
  ASSERT_TRUE(cpc.Build(roms));
  EXPECT_TRUE(log.Contains("cpc/464_basic.rom"));
  EXPECT_EQ(cpc.GetBasicRom().GetSize(), 0u);
  EXPECT_EQ(cpc.Peek(0x0000), 0xC3);
  EXPECT_EQ(cpc.Peek(0x27FF), 0xC3);
  EXPECT_EQ(cpc.Peek(0x2800), 0xFF) << "past a short file: unmapped memory";
  EXPECT_EQ(cpc.Peek(0x3FFF), 0xFF);
  EXPECT_EQ(cpc.Peek(0xC000), 0xFF);
  EXPECT_EQ(cpc.Peek(0xFFFF), 0xFF);
  cpc.Poke(0xC000, 0x42);
  EXPECT_EQ(cpc.GetRam()[0xC000], 0x42);
  cpc.cpu().Out(0x7F00, 0x8C);
  EXPECT_EQ(cpc.Peek(0xC000), 0x42);
  EXPECT_EQ(cpc.Peek(0x2800), 0x00);
}

TEST(CpcMachine, AnUnbuiltMachineResetsAndRunsOnUnmappedMemory) {
  TestCPC cpc;
  cpc.Reset();
  cpc.cpu().RunFrame();
  EXPECT_EQ(cpc.Peek(0x0000), 0xFF);
  EXPECT_EQ(cpc.GetRam(), nullptr);
  EXPECT_FALSE(cpc.LoadTape(QEN_String("game.wav"), 0));
}

TEST(CpcMachine, KeyMap) {
  RomFolder roms(Rom({}, 0), Rom({}, 0));
  TestCPC cpc;
  ASSERT_TRUE(cpc.Build(roms));
  CPC_Keyboard& keys = *cpc.GetKeyboard();
  const struct {
    int32_t code;
    uint32_t row, bit;
  } cases[] = {{1, 8, 2},   {2, 8, 0},   {11, 4, 0},  {14, 9, 7},  {16, 8, 3},  {25, 3, 3},  {28, 2, 2},
               {30, 8, 5},  {42, 2, 5},  {44, 8, 7},  {53, 2, 6},  {57, 5, 7},  {58, 8, 6},  {67, 0, 3},
               {145, 3, 2}, {146, 3, 5}, {200, 0, 0}, {203, 1, 0}, {205, 0, 1}, {208, 0, 2}, {256 + 30, 8, 5}};
  for (const auto& c : cases) {
    cpc.PressKey(c.code);
    for (uint32_t row = 0; row < 16; ++row) {
      const uint8_t want = row == c.row ? uint8_t(~(1u << c.bit)) : 0xFF;
      ASSERT_EQ(keys.GetRow(row), want) << "key " << c.code << " row " << row;
    }
    cpc.ReleaseKey(c.code);
    EXPECT_EQ(keys.GetRow(c.row), 0xFF) << c.code;
  }
  for (int32_t code : {13, 26, 54, 100, 255}) {
    cpc.PressKey(code);
    for (uint32_t row = 0; row < 16; ++row) EXPECT_EQ(keys.GetRow(row), 0xFF) << code;
  }
  // Code 0 clears row 9 bit 6, which the joystick lines hide.
  cpc.PressKey(0);
  EXPECT_EQ(keys.GetRow(9), 0xBF);
  keys.SelectRow(9);
  EXPECT_EQ(keys.ReadRow(), 0xFF);
  cpc.PressKey(30);
  cpc.Reset();
  EXPECT_EQ(keys.GetRow(8), 0xFF) << "reset releases every key";
}

TEST(CpcMachine, TapeTimingsAreScaledToTheCpcClock) {
  RomFolder roms(Rom({}, 0), Rom({}, 0));
  TestCPC cpc;
  const struct {
    uint32_t t_states, cycles;
  } cases[] = {{3500, 3999}, {2168, 2477}, {0, 0}, {65536, 74898}, {1000000, 1142852}};
  for (const auto& c : cases) EXPECT_EQ(cpc.GetTape()->ConvertCycles(c.t_states), c.cycles) << c.t_states;
}

TEST(CpcMachine, TapesByExtensionAndTheirLevelOnPortB) {
  // The OS ROM spins on "jr $".
  RomFolder roms(Rom({0x18, 0xFE}, 0), Rom({}, 0));
  TestCPC cpc;
  ASSERT_TRUE(cpc.Build(roms));
  const std::vector<uint8_t> tap = {3, 0, 0xFF, 0xAA, 0x55};
  fwtest::WriteBytes(roms.File("game.TAP"), tap);
  fwtest::WriteBytes(roms.File("game.wav"), tap);
  ASSERT_EQ(kt::RunCommand(std::string(KOLVEN_TAPECONV) + " " + roms.File("game.TAP") + " " + roms.File("game.cdt") +
                           " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(kt::RunCommand(std::string(KOLVEN_TZXLIST) + " " + roms.File("game.cdt") + " > " + roms.File("list.txt") +
                           " 2>&1"),
            0);
  EXPECT_NE(kt::ReadFileText(roms.File("list.txt")).find("Standard Speed Data"), std::string::npos);

  EXPECT_TRUE(cpc.LoadTape(QEN_String(roms.File("game.TAP").c_str()), 0));
  EXPECT_FALSE(cpc.LoadTape(QEN_String(roms.File("game.wav").c_str()), 0));
  EXPECT_FALSE(cpc.LoadTape(QEN_String(roms.File("missing.cdt").c_str()), 0));
  ASSERT_TRUE(cpc.LoadTape(QEN_String(roms.File("game.cdt").c_str()), 0));
  EXPECT_NE(cpc.GetTape()->GetFirstBlock(), nullptr);
  EXPECT_TRUE(cpc.PlayTape());
  EXPECT_TRUE(cpc.IsTapePlaying());

  // Edges of port B bit 7 over some instructions, with the motor off and on.
  auto edges = [&](int instructions) {
    int count = 0;
    uint8_t last = cpc.cpu().In(0xF500) & 0x80;
    for (int i = 0; i < instructions; ++i) {
      cpc.cpu().Run(1);
      const uint8_t now = cpc.cpu().In(0xF500) & 0x80;
      count += now != last;
      last = now;
    }
    return count;
  };
  cpc.cpu().Out(0xF700, 0x82);  // motor off
  EXPECT_EQ(edges(20000), 0);
  cpc.cpu().Out(0xF700, 0x09);  // motor on: pilot pulses of 2,168 T-states, 2,477 CPU cycles
  const uint32_t before = cpc.cpu().GetTime();
  const int pilot = edges(20000);
  const double expected = double(cpc.cpu().GetTime() - before) / 6.0 / 2477.0;
  EXPECT_GT(pilot, 20);
  EXPECT_NEAR(double(pilot), expected, 2.0);
  EXPECT_TRUE(cpc.StopTape());
  EXPECT_FALSE(cpc.IsTapePlaying());
  EXPECT_TRUE(cpc.RewindTape());
  EXPECT_TRUE(cpc.UnloadTape());
  EXPECT_EQ(cpc.GetTape()->GetFirstBlock(), nullptr);
}

// Loop starts nested in a CDT (three of 65,535 around a group): the machine
// runs on, and the tape is over within a few steps.
TEST(CpcMachine, NestedLoopsInACdtLetTheMachineRun) {
  RomFolder roms(Rom({0x18, 0xFE}, 0), Rom({}, 0));
  TestCPC cpc;
  ASSERT_TRUE(cpc.Build(roms));
  const std::string file("ZXTape!\x1A\x01\x14\x24\xFF\xFF\x24\xFF\xFF\x24\xFF\xFF\x21\x01\x78\x25\x25\x25", 25);
  fwtest::WriteBytes(roms.File("loops.cdt"), std::vector<uint8_t>(file.begin(), file.end()));
  ASSERT_TRUE(cpc.LoadTape(QEN_String(roms.File("loops.cdt").c_str()), 0));
  EXPECT_TRUE(cpc.PlayTape());
  cpc.cpu().Out(0xF700, 0x82);
  cpc.cpu().Out(0xF700, 0x09);  // motor on
  cpc.cpu().Run(2000);
  EXPECT_TRUE(cpc.GetTape()->IsHalted());
  EXPECT_EQ(cpc.GetTape()->GetCurrentBlock(), nullptr);
  EXPECT_LT(cpc.GetTape()->GetStepCount(), 16u);
  EXPECT_TRUE(cpc.IsTapePlaying());
}

}  // namespace
