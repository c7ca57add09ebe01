// The machine: building, the memory map, rebuilding, keys, joysticks,
// cartridges and media by extension.
#include <gtest/gtest.h>

#include "foundation/containers/buffer.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/zx/zx_cartridge.h"
#include "machines/zx/zx_interface1.h"
#include "tests/machines/zx/zx_test_machine.h"

namespace {

using zxtest::Rom;
using zxtest::RomFolder;
using zxtest::TestZX;

TEST(ZxMachine, BuildsModelThreeWithTheMemoryMapWhateverTheNumber) {
  RomFolder roms(Rom({}, 0xA0), Rom({}, 0xB1));
  TestZX zx;
  EXPECT_EQ(zx.GetModel(), 0);
  kt::LogCapture log;
  ASSERT_TRUE(zx.Build(roms, 7));
  EXPECT_EQ(zx.GetModel(), 3);
  EXPECT_TRUE(log.Contains("CreateMachine"));
  EXPECT_EQ(zx.Peek(0x0000), 0xA0);
  EXPECT_EQ(zx.Peek(0x3FFF), 0xA0);
  zx.Poke(0x1000, 0x55);
  EXPECT_EQ(zx.Peek(0x1000), 0xA0) << "ROM writes are ignored";
  // Banks 5, 2 and 0 at 4000, 8000 and C000, including the last byte of each half.
  const struct {
    uint16_t address;
    uint32_t ram_offset;
  } cases[] = {{0x4000, 0x14000}, {0x5FFF, 0x15FFF}, {0x6000, 0x16000}, {0x8000, 0x8000},
               {0xBFFF, 0xBFFF},  {0xC000, 0x0000},  {0xE001, 0x2001},  {0xFFFF, 0x3FFF}};
  for (const auto& c : cases) {
    zx.Poke(c.address, uint8_t(c.address >> 4));
    EXPECT_EQ(zx.GetRam()[c.ram_offset], uint8_t(c.address >> 4)) << std::hex << c.address;
    EXPECT_EQ(zx.cpu().ReadMem(c.address), uint8_t(c.address >> 4)) << std::hex << c.address;
  }
}

TEST(ZxMachine, CreateMachineWithItsModelKeepsStateAnyOtherRebuilds) {
  RomFolder roms(Rom({}, 0xA0), Rom({}, 0xB1));
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  zx.Poke(0x8000, 0x77);
  zx.core().regs.pc = 0x1234;
  ZX_ULA* ula = zx.GetULA();
  EXPECT_TRUE(zx.CreateMachine(3));
  EXPECT_EQ(zx.Peek(0x8000), 0x77);
  EXPECT_EQ(zx.core().regs.pc, 0x1234) << "no reset";
  EXPECT_EQ(zx.GetULA(), ula);
  EXPECT_TRUE(zx.CreateMachine(1));
  EXPECT_EQ(zx.GetModel(), 3);
  EXPECT_EQ(zx.Peek(0x8000), 0x00) << "memory cleared";
  EXPECT_EQ(zx.core().regs.pc, 0x0000);
}

TEST(ZxMachine, MissingOrShortRomsLeaveZerosAndTheMachineIsBuilt) {
  RomFolder roms(std::vector<uint8_t>(100, 0xC3), {});
  TestZX zx;
  kt::LogCapture log;
  ASSERT_TRUE(zx.Build(roms));
  EXPECT_EQ(zx.Peek(0x0000), 0xC3);
  EXPECT_EQ(zx.Peek(0x0064), 0x00) << "past the short file";
  EXPECT_EQ(zx.GetRom()[0x4000], 0x00) << "ROM 1 is missing";
  EXPECT_TRUE(log.Contains("128-1.rom"));
  EXPECT_FALSE(zx.GetInterface1()->IsPresent());
}

TEST(ZxMachine, ResetRestartsTheChipsAndKeepsMemory) {
  RomFolder roms(Rom({}, 0xA0), Rom({}, 0xB1));
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  zx.cpu().Out(0x7FFD, 0x33);  // bank 3, ROM 1, locked
  zx.PressKey(57);
  zx.Poke(0xC000, 0x99);
  EXPECT_EQ(zx.Peek(0x0000), 0xB1);
  zx.Reset();
  EXPECT_EQ(zx.Peek(0x0000), 0xA0) << "paging port written with 0";
  EXPECT_EQ(zx.ula().GetRow(7), 0xFF) << "keyboard released";
  EXPECT_TRUE(zx.ula().IsPagingAllowed());
  EXPECT_EQ(zx.GetRam()[3 * 0x4000], 0x99);
}

TEST(ZxMachine, KeyCodesReachTheirRowsAndBits) {
  RomFolder roms(Rom({}, 0), Rom({}, 0));
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  // code, first row and bit, second row and bit (-1: none)
  const struct {
    int32_t code;
    int row, bit, row2, bit2;
  } keys[] = {{2, 3, 0, -1, 0},  {6, 3, 4, -1, 0},   {7, 4, 4, -1, 0},  {11, 4, 0, -1, 0}, {14, 0, 0, 4, 0},
              {16, 2, 0, -1, 0}, {20, 2, 4, -1, 0},  {21, 5, 4, -1, 0}, {25, 5, 0, -1, 0}, {28, 6, 0, -1, 0},
              {29, 7, 1, -1, 0}, {157, 7, 1, -1, 0}, {30, 1, 0, -1, 0}, {34, 1, 4, -1, 0}, {35, 6, 4, -1, 0},
              {38, 6, 1, -1, 0}, {42, 0, 0, -1, 0},  {54, 0, 0, -1, 0}, {44, 0, 1, -1, 0}, {47, 0, 4, -1, 0},
              {48, 7, 4, -1, 0}, {50, 7, 2, -1, 0},  {57, 7, 0, -1, 0}, {200, 0, 0, 4, 3}, {203, 0, 0, 3, 4},
              {205, 0, 0, 4, 2}, {208, 0, 0, 4, 4}};
  for (const auto& k : keys) {
    zx.PressKey(k.code);
    for (int row = 0; row < 8; ++row) {
      uint8_t expected = 0xFF;
      if (row == k.row) expected &= uint8_t(~(1 << k.bit));
      if (row == k.row2) expected &= uint8_t(~(1 << k.bit2));
      EXPECT_EQ(zx.ula().GetRow(row), expected) << "code " << k.code << " row " << row;
    }
    zx.ReleaseKey(k.code);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(zx.ula().GetRow(row), 0xFF) << "code " << k.code;
  }
  for (int32_t code : {1, 12, 13, 15, 26, 209, 0, -3}) {
    zx.PressKey(code);
    for (int row = 0; row < 8; ++row) EXPECT_EQ(zx.ula().GetRow(row), 0xFF) << "code " << code;
  }
  zx.PressKey(203);  // left: CAPS SHIFT and 5
  zx.ReleaseKey(42);
  EXPECT_EQ(zx.ula().GetRow(0), 0xFF);
  EXPECT_EQ(zx.ula().GetRow(3), 0xEF);
}

TEST(ZxMachine, JoysticksAreReadOntoTheNumberRowsAndAsKempston) {
  RomFolder roms(Rom({}, 0), Rom({}, 0));
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  EXPECT_EQ(zx.cpu().In(0x001F), 0x00) << "no port device";
  zxtest::TestJoystick* j0 = zx.Joystick(0);
  zxtest::TestJoystick* j1 = zx.Joystick(1);
  ASSERT_NE(j0, nullptr);
  ASSERT_NE(j1, nullptr);
  j0->lines = 63 & ~(0x01 | 0x08 | 0x10);  // up, right, fire
  EXPECT_EQ(zx.cpu().In(0x001F), 0x01 | 0x08 | 0x10);
  j0->lines = 63 & ~(0x02 | 0x04 | 0x20);  // down, left, fire B
  EXPECT_EQ(zx.cpu().In(0x001F), 0x04 | 0x02 | 0x10);

  // Row 4 (A12 low) polls port 0: down -> 8 (bit 2), left -> 6 (bit 4).
  EXPECT_EQ(zx.cpu().In(0xEFFE) & 0x1F, 0x1F & ~(0x04 | 0x10));
  EXPECT_EQ(j1->reads, 0);
  // Row 3 (A11 low) polls port 1: up -> 4 (bit 3), fire -> 5 (bit 4).
  j1->lines = 63 & ~(0x01 | 0x10);
  EXPECT_EQ(zx.cpu().In(0xF7FE) & 0x1F, 0x1F & ~(0x08 | 0x10));
  // Released lines release their keys at the next poll.
  j0->lines = 63;
  j1->lines = 63;
  EXPECT_EQ(zx.cpu().In(0xE7FE) & 0x1F, 0x1F);
  EXPECT_EQ(zx.ula().GetRow(3), 0xFF);
  EXPECT_EQ(zx.ula().GetRow(4), 0xFF);
}

TEST(ZxMachine, CartridgesReplaceRomZeroAndResetTheMachine) {
  RomFolder roms(Rom({}, 0xA0), Rom({}, 0xB1));
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  zx.core().regs.pc = 0x8000;
  ZK_Mapper* blank = zx.InsertCartridge(0, QEN_String(""), QEN_String(""));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(zx.core().regs.pc, 0x0000) << "inserting resets";
  EXPECT_EQ(zx.Peek(0x0000), 0xFF);
  EXPECT_EQ(zx.Peek(0x3FFF), 0xFF);
  zx.Poke(0x0010, 0x12);
  EXPECT_EQ(zx.Peek(0x0010), 0xFF) << "cartridge writes are ignored";

  Buffer image(0x4000);
  for (uint32_t i = 0; i < 0x4000; ++i) image.GetData()[i] = uint8_t(i >> 13 ? 0x22 : 0x11);
  ZK_Mapper* rom = zx.InsertCartridge(0, &image, QEN_String(""));
  ASSERT_NE(rom, nullptr);
  EXPECT_EQ(zx.GetCartridgeInterface()->GetCartridge(), rom);
  EXPECT_EQ(zx.Peek(0x1FFF), 0x11);
  EXPECT_EQ(zx.Peek(0x2000), 0x22);
  zx.cpu().Out(0x7FFD, 0x10);
  EXPECT_EQ(zx.Peek(0x0000), 0x11) << "the cartridge stays over ROM 1";

  Buffer small(100);
  EXPECT_EQ(zx.InsertCartridge(0, &small, QEN_String("")), nullptr) << "no whole page";
  EXPECT_EQ(zx.InsertCartridge(0, QEN_String("/no/such/file.rom"), QEN_String("")), nullptr);
  EXPECT_EQ(zx.GetCartridgeInterface()->GetCartridge(), rom) << "the previous cartridge stays";
}

TEST(ZxMachine, MediaByExtensionInAnyCase) {
  RomFolder roms(Rom({}, 0), Rom({}, 0));
  TestZX unbuilt;
  EXPECT_FALSE(unbuilt.LoadTape(QEN_String(roms.File("x.tap").c_str()), 0));
  EXPECT_FALSE(unbuilt.PlayTape());
  EXPECT_FALSE(unbuilt.LoadState(QEN_String(roms.File("x.z80").c_str())));
  EXPECT_EQ(unbuilt.InsertCartridge(0, QEN_String(""), QEN_String("")), nullptr);

  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  // A TAP with one 3-byte block: length 3, flag, data, checksum.
  const std::vector<uint8_t> tap = {3, 0, 0xFF, 0xAA, 0x55};
  zxtest::WriteBytes(roms.File("game.TAP"), tap);
  zxtest::WriteBytes(roms.File("game.bin"), tap);
  zxtest::WriteBytes(roms.File("cart.MdR"), std::vector<uint8_t>(10, 0x42));
  EXPECT_TRUE(zx.LoadTape(QEN_String(roms.File("game.TAP").c_str()), 0));
  EXPECT_NE(zx.GetTape()->GetFirstBlock(), nullptr);
  // The same tape as TZX, converted by tapeconv: a standard-speed block.
  ASSERT_EQ(kt::RunCommand(std::string(KOLVEN_TAPECONV) + " " + roms.File("game.TAP") + " " + roms.File("game.tzx") +
                           " >/dev/null 2>&1"),
            0);
  EXPECT_TRUE(zx.LoadTape(QEN_String(roms.File("game.tzx").c_str()), 0));
  EXPECT_NE(zx.GetTape()->GetFirstBlock(), nullptr);
  EXPECT_EQ(zx.GetTape()->GetFileName(), QEN_String(roms.File("game.tzx").c_str()));
  EXPECT_FALSE(zx.LoadTape(QEN_String(roms.File("game.bin").c_str()), 0));
  EXPECT_FALSE(zx.LoadTape(QEN_String(roms.File("missing.tzx").c_str()), 0));
  EXPECT_TRUE(zx.LoadTape(QEN_String(roms.File("cart.MdR").c_str()), 0));
  EXPECT_EQ(zx.GetInterface1()->GetMicrodrive().GetImage()[9], 0x42);
  EXPECT_FALSE(zx.LoadState(QEN_String(roms.File("game.sna").c_str())));

  EXPECT_FALSE(zx.IsTapePlaying());
  EXPECT_TRUE(zx.PlayTape());
  EXPECT_TRUE(zx.IsTapePlaying());
  EXPECT_FALSE(zx.GetTape()->IsHalted());
  EXPECT_TRUE(zx.StopTape());
  EXPECT_FALSE(zx.IsTapePlaying());
  EXPECT_TRUE(zx.GetTape()->IsHalted());
  EXPECT_TRUE(zx.RewindTape());
  EXPECT_TRUE(zx.UnloadTape());
  EXPECT_EQ(zx.GetTape()->GetFirstBlock(), nullptr);
}

}  // namespace
