// The chip's ports: address set-up on both generations, register writes and
// their masks, the indirect port, VRAM addressing with its wrap, the planar
// modes and the expansion RAM, and the VRAM buffer scripts hold.
#include <gtest/gtest.h>

#include "foundation/core/handle_table.h"
#include "tests/machines/chips/vdp/vdp_test_rig.h"

namespace {

using vdptest::Rig;

TEST(VdpPorts, WriteSetUpStoresConsecutiveBytesAndReadSetUpPrefetches) {
  Rig rig;
  rig.Out(0x99, 0x00);
  rig.Out(0x99, 0x40);
  for (uint8_t b : {0x11, 0x22, 0x33}) rig.Out(0x98, b);
  EXPECT_EQ(rig.Vram()[0], 0x11);
  EXPECT_EQ(rig.Vram()[1], 0x22);
  EXPECT_EQ(rig.Vram()[2], 0x33);
  EXPECT_EQ(rig.vdp->GetAddress(), 3);

  rig.Out(0x99, 0x00);
  rig.Out(0x99, 0x00);   // the read set-up fetches VRAM[0] ahead
  rig.Vram()[0] = 0x99;  // a later change is not seen by the first read
  EXPECT_EQ(rig.In(0x98), 0x11);
  EXPECT_EQ(rig.In(0x98), 0x22);
  EXPECT_EQ(rig.vdp->GetAddress(), 3);
}

// One control-port sequence on each generation and where a following data
// byte lands (-1: the register file is checked instead).
struct ControlCase {
  const char* name;
  int32_t type;
  std::vector<uint8_t> control;
  int32_t data_lands_at;
  int reg;
  int reg_value;
};

TEST(VdpPorts, ControlPortProtocolByGeneration) {
  const ControlCase cases[] = {
      // The first byte alone: a TMS chip takes it as the low address byte.
      {"tms first byte", MSX_VDP::kTMS9929A, {0x34}, 0x0034, -1, 0},
      {"v9938 first byte", MSX_VDP::kVDP9938, {0x34}, 0x0000, -1, 0},
      {"tms register write", MSX_VDP::kTMS9929A, {0xF4, 0x87}, -1, 7, 0xF4},
      {"v9938 register write", MSX_VDP::kVDP9938, {0xF4, 0x87}, -1, 7, 0xF4},
      // Bits 7 and 6 together: ignored on a V99x8, a write set-up on a TMS chip.
      {"tms C7 is a write set-up", MSX_VDP::kTMS9929A, {0xF4, 0xC7}, 0x07F4, 7, 0x00},
      {"v9938 C7 is ignored", MSX_VDP::kVDP9938, {0xF4, 0xC7}, 0x0000, 7, 0x00},
      // TMS register numbers wrap at 8: 0x8F writes R#7.
      {"tms register index masked", MSX_VDP::kTMS99x8A, {0x21, 0x8F}, -1, 7, 0x21},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.type, c.type <= MSX_VDP::kTMS99x8A ? 1 : 8);
    for (uint8_t b : c.control) rig.Out(0x99, b);
    if (c.reg >= 0) {
      EXPECT_EQ(rig.vdp->GetRegister(uint32_t(c.reg)), c.reg_value);
    }
    if (c.data_lands_at >= 0) {
      rig.Out(0x98, 0x5A);
      for (uint32_t i = 0; i < rig.vdp->GetVramSize(); ++i)
        ASSERT_EQ(rig.Vram()[i], i == uint32_t(c.data_lands_at) ? 0x5A : 0) << i;
    }
  }
}

TEST(VdpPorts, StatusReadAndDataAccessRestartTheControlPair) {
  Rig rig;
  rig.Out(0x99, 0x12);
  rig.In(0x99);         // back to the first byte
  rig.Out(0x99, 0x34);  // latched again
  rig.Out(0x99, 0x87);
  EXPECT_EQ(rig.vdp->GetRegister(7), 0x34);
}

struct IndirectCase {
  uint8_t r17;
  int written;  // register that gets 0x5C, or -1
  uint8_t r17_after;
};

TEST(VdpPorts, IndirectPortWritesThroughR17) {
  const IndirectCase cases[] = {{0x12, 18, 0x13}, {0x92, 18, 0x92}, {17, -1, 18}, {0x3F, 63, 0x00}};
  for (const IndirectCase& c : cases) {
    SCOPED_TRACE(int(c.r17));
    Rig rig;
    uint8_t before[64];
    for (uint32_t i = 0; i < 64; ++i) before[i] = rig.vdp->GetRegister(i);
    rig.Reg(17, c.r17);
    rig.Out(0x9B, 0x5C);
    EXPECT_EQ(rig.vdp->GetRegister(17), c.r17_after);
    for (uint32_t i = 0; i < 64; ++i) {
      if (i == 17 || i == 15) continue;
      // R#18's write mask keeps every bit; R#63 too.
      const int expected = int(i) == c.written ? 0x5C : before[i];
      EXPECT_EQ(rig.vdp->GetRegister(i), expected) << "R#" << i;
    }
  }
}

struct MaskCase {
  int32_t type;
  uint8_t reg;
  uint8_t stored;
};

TEST(VdpPorts, RegisterWritesAreMaskedByChipType) {
  const MaskCase cases[] = {
      {MSX_VDP::kTMS9929A, 0, 0x03}, {MSX_VDP::kTMS9929A, 1, 0xFB}, {MSX_VDP::kTMS9929A, 4, 0x07},
      {MSX_VDP::kTMS9929A, 6, 0xF7}, {MSX_VDP::kVDP9938, 0, 0x7E},  {MSX_VDP::kVDP9938, 9, 0xBF},
      {MSX_VDP::kVDP9938, 14, 0x07}, {MSX_VDP::kVDP9938, 16, 0x0F}, {MSX_VDP::kVDP9938, 25, 0x00},
      {MSX_VDP::kVDP9938, 27, 0x00}, {MSX_VDP::kVDP9958, 25, 0x7F}, {MSX_VDP::kVDP9958, 26, 0x3F},
      {MSX_VDP::kVDP9958, 27, 0x07}, {MSX_VDP::kVDP9958, 16, 0x0F}, {MSX_VDP::kVDP9978, 16, 0xFF},
      {MSX_VDP::kVDP9978, 25, 0x7F}, {MSX_VDP::kVDP9938, 44, 0xFF},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " R#" << int(c.reg));
    Rig rig(c.type);
    rig.Reg(c.reg, 0xFF);
    EXPECT_EQ(rig.vdp->GetRegister(c.reg), c.stored);
  }
}

TEST(VdpPorts, AddressWrapIncrementsR14OnlyPastMultiColour) {
  for (bool g4 : {true, false}) {
    SCOPED_TRACE(g4 ? "G4" : "G1");
    Rig rig;
    if (g4)
      rig.G4();
    else
      rig.Mode(0x00, 0x00);
    rig.WriteAddress(0x3FFF);
    rig.Out(0x98, 0xAA);
    EXPECT_EQ(rig.vdp->GetAddress(), 0);
    EXPECT_EQ(rig.vdp->GetRegister(14), g4 ? 1 : 0);
    rig.Out(0x98, 0xBB);
    EXPECT_EQ(rig.Vram()[0x3FFF], 0xAA);
    EXPECT_EQ(rig.Vram()[g4 ? 0x4000 : 0x0000], 0xBB);
  }
}

TEST(VdpPorts, R14WrapsWithinTheBanks) {
  Rig rig(MSX_VDP::kVDP9938, 4);  // 64 KB: four banks
  rig.G4();
  rig.WriteAddress(0xFFFF);
  rig.Out(0x98, 0x01);
  EXPECT_EQ(rig.vdp->GetRegister(14), 0);
}

TEST(VdpPorts, PlanarModesInterleaveTheHalves) {
  Rig g7;
  g7.G7();
  g7.WriteAddress(1);
  g7.Out(0x98, 0x77);
  g7.WriteAddress(2);
  g7.Out(0x98, 0x66);
  EXPECT_EQ(g7.Vram()[0x10000], 0x77);
  EXPECT_EQ(g7.Vram()[0x00001], 0x66);
  EXPECT_EQ(g7.Vram()[1 - 1], 0);

  Rig g4;
  g4.G4();
  g4.WriteAddress(1);
  g4.Out(0x98, 0x77);
  EXPECT_EQ(g4.Vram()[1], 0x77);
  EXPECT_EQ(g4.Vram()[0x10000], 0);
}

TEST(VdpPorts, R14OnASixteenKilobyteChipDisablesAccess) {
  Rig rig(MSX_VDP::kVDP9938, 1);
  rig.G4();
  rig.WriteAddress(0x0010);
  rig.Out(0x98, 0x42);
  EXPECT_EQ(rig.Vram()[0x10], 0x42);

  rig.WriteAddress(0x4010);  // R#14 = 1
  rig.Out(0x98, 0x43);
  EXPECT_EQ(rig.vdp->GetAddress(), 0x0011);
  EXPECT_EQ(rig.Vram()[0x10], 0x42);
  rig.Out(0x99, 0x10);
  rig.Out(0x99, 0x00);
  EXPECT_EQ(rig.In(0x98), 0xFF);
  EXPECT_EQ(rig.In(0x98), 0xFF);
  EXPECT_EQ(rig.vdp->GetAddress(), 0x0013);  // the set-up's read-ahead counts too

  rig.Reg(14, 0);
  rig.Out(0x99, 0x10);
  rig.Out(0x99, 0x00);
  EXPECT_EQ(rig.In(0x98), 0x42);
}

TEST(VdpPorts, ExpansionRamIsReachedOnlyWhenPresent) {
  Rig plain(MSX_VDP::kVDP9938, 8);
  plain.Reg(45, 0x40);  // MXC
  plain.WriteAddress(0x20);
  plain.Out(0x98, 0x99);
  plain.Out(0x99, 0x20);
  plain.Out(0x99, 0x00);
  EXPECT_EQ(plain.In(0x98), 0xFF);
  for (uint32_t i = 0; i < plain.vdp->GetVramSize(); ++i) ASSERT_EQ(plain.Vram()[i], 0) << i;

  Rig expanded(MSX_VDP::kVDP9938, 12);
  EXPECT_EQ(expanded.vdp->GetVramSize(), 0x30000u);
  expanded.Reg(45, 0x40);
  expanded.WriteAddress(0x20);
  expanded.Out(0x98, 0x99);
  EXPECT_EQ(expanded.Vram()[0x20020], 0x99);
  EXPECT_EQ(expanded.Vram()[0x20], 0);
  expanded.Reg(45, 0x00);
  expanded.WriteAddress(0x20);
  expanded.Out(0x98, 0x55);
  EXPECT_EQ(expanded.Vram()[0x20], 0x55);
}

TEST(VdpPorts, VramSizesBelowOneBankGiveOneBank) {
  for (int32_t banks : {0, -3}) {
    Rig rig(MSX_VDP::kVDP9938, banks);
    EXPECT_EQ(rig.vdp->GetVramSize(), 0x4000u);
    rig.WriteAddress(0x3FFF);
    rig.Out(0x98, 0x12);
    EXPECT_EQ(rig.Vram()[0x3FFF], 0x12);
  }
}

TEST(VdpPorts, TheVramBufferKeepsItsHandleAcrossResizes) {
  Rig rig(MSX_VDP::kVDP9938, 8);
  Buffer* vram = &rig.vdp->GetVram();
  const EngineHandle handle = vram->GetHandle();
  rig.vdp->SetVramSize(1);
  EXPECT_EQ(HandleLookup(handle, Buffer::kTypeMask), vram);
  EXPECT_EQ(vram->GetSize(), 0x4000u);
  rig.vdp->InitChip(MSX_VDP::kVDP9958, 12);
  EXPECT_EQ(HandleLookup(handle, Buffer::kTypeMask), vram);
  ASSERT_EQ(vram->GetSize(), 0x30000u);
  vram->GetData()[0x2FFFF] = 1;  // the whole new size is there
}

TEST(VdpPorts, TmsChipsIgnoreThePaletteAndIndirectPorts) {
  Rig rig(MSX_VDP::kTMS9929A, 1);
  rig.Out(0x9B, 0x33);
  rig.Out(0x9A, 0x77);
  rig.Out(0x9A, 0x07);
  EXPECT_EQ(rig.In(0x9A), 0xFF);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_NE(rig.vdp->GetRegister(i), 0x33);
}

}  // namespace
