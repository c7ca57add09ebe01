// The chip's ports: VRAM addressing per display mode, address increments,
// register select, the palette pointer, the system reset bit, readable and
// unreadable registers and the ports past P#7.
#include <gtest/gtest.h>

#include "tests/machines/chips/v9990/v9990_test_rig.h"

namespace {

using v9990test::Rig;

struct VramCase {
  const char* name;
  uint8_t r6;
  uint32_t address;
  uint32_t first, second;  // where the two bytes land
};

TEST(V9990Ports, TwoBytesThroughP0LandWhereTheModeMapsThem) {
  const VramCase cases[] = {
      {"B mode interleaves", 0x81, 0, 0x00000, 0x40000},
      {"P1 is linear", 0x00, 0, 0x00000, 0x00001},
      {"P2 below its tables interleaves", 0x40, 0x10, 0x00008, 0x40008},
      {"P2 sprite block", 0x40, 0x7A000, 0x3E000, 0x7A001 - 0x3C000},
      {"P2 name tables are linear", 0x40, 0x7C000, 0x7C000, 0x7C001},
  };
  for (const VramCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.Mode(c.r6);
    r.WriteBytes(c.address, {0x12, 0x34});
    EXPECT_EQ(r.Vram()[c.first], 0x12);
    EXPECT_EQ(r.Vram()[c.second], 0x34);
  }
}

TEST(V9990Ports, AddressRegistersStepAndWrapUnlessBit7Holds) {
  Rig r;
  r.WriteBytes(0x7FFFF, {0xAA, 0xBB});
  EXPECT_EQ(r.Vram()[0x7FFFF], 0xAA);
  EXPECT_EQ(r.Vram()[0], 0xBB);
  EXPECT_EQ(r.chip->GetRegister(0), 1);
  EXPECT_EQ(r.chip->GetRegister(2), 0);

  r.Reg(0, 0x20);
  r.Reg(1, 0);
  r.Reg(2, 0x80);
  for (uint8_t b : {1, 2, 3}) r.Out(0, b);
  EXPECT_EQ(r.Vram()[0x20], 3);
  EXPECT_EQ(r.Vram()[0x21], 0);
  EXPECT_EQ(r.chip->GetRegister(0), 0x20);
}

TEST(V9990Ports, ReadsComeOneByteAheadFromTheReadAddress) {
  Rig r;
  for (uint32_t i = 0; i < 4; ++i) r.Vram()[0x100 + i] = uint8_t(0x50 + i);
  r.Reg(3, 0x00);
  r.Reg(4, 0x01);
  r.Reg(5, 0x00);  // loads the byte at 0x100
  EXPECT_EQ(r.In(0), 0x50);
  EXPECT_EQ(r.In(0), 0x51);
  r.Reg(5, 0x80);  // hold the address
  EXPECT_EQ(r.In(0), 0x52);
  EXPECT_EQ(r.In(0), 0x52);
}

TEST(V9990Ports, RegisterSelectIncrementsWrapAndCanBeHeld) {
  Rig r;
  r.Out(4, 0x3F);
  r.Out(3, 0x11);  // R#63 takes nothing
  r.Out(3, 0x22);  // the select wrapped to R#0
  EXPECT_EQ(r.chip->GetRegister(0), 0x22);
  EXPECT_EQ(r.chip->GetRegisterSelect() & 63, 1);

  r.Out(4, 0x80 | 9);
  r.Out(3, 0x01);
  r.Out(3, 0x04);
  EXPECT_EQ(r.chip->GetRegister(9), 0x04);
  EXPECT_EQ(r.chip->GetRegisterSelect(), 0x89);

  // Reads step too, unless bit 6 holds them.
  r.Reg(15, 0x05);
  r.Reg(16, 0x06);
  r.Out(4, 15);
  EXPECT_EQ(r.In(3), 0x05);
  EXPECT_EQ(r.In(3), 0x06);
  r.Out(4, 0x40 | 15);
  EXPECT_EQ(r.In(3), 0x05);
  EXPECT_EQ(r.In(3), 0x05);
}

TEST(V9990Ports, RegistersKeepTheirWriteMasksAndUnreadableOnesGiveFF) {
  struct Case {
    uint8_t n, written, read;
  };
  const Case cases[] = {
      {9, 0xFF, 0x87}, {11, 0xFF, 0x83}, {12, 0xFF, 0x0F}, {18, 0xFF, 0xDF}, {22, 0xFF, 0xC1},
      {25, 0xFF, 0xCF}, {0, 0x12, 0xFF}, {13, 0x12, 0xFF}, {28, 0x12, 0xFF}, {30, 0x12, 0xFF},
      {40, 0x12, 0xFF}, {60, 0x12, 0xFF},
  };
  Rig r;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.n));
    r.Reg(c.n, c.written);
    EXPECT_EQ(r.ReadReg(c.n), c.read);
  }
  EXPECT_EQ(r.chip->GetRegister(30), 0);  // not writable
}

TEST(V9990Ports, PalettePointerSkipsTheFourthByteOfEachEntry) {
  Rig r;
  r.Reg(14, 0);
  for (uint8_t v : {0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03}) r.Out(1, v);
  const uint8_t* ram = r.chip->GetPaletteRam();
  EXPECT_EQ(ram[0], 0x9F);
  EXPECT_EQ(ram[1], 0x1F);
  EXPECT_EQ(ram[2], 0x1F);
  EXPECT_EQ(ram[3], 0x00);
  EXPECT_EQ(ram[4], 0x01);
  EXPECT_EQ(ram[5], 0x02);
  EXPECT_EQ(ram[6], 0x03);
  EXPECT_EQ(ram[7], 0x00);
  EXPECT_EQ(r.chip->GetRegister(14), 8);
  // A pointer on the fourth byte goes back to the first of its entry.
  r.Reg(14, 3);
  r.Out(1, 0x07);
  EXPECT_EQ(ram[3], 0);
  EXPECT_EQ(r.chip->GetRegister(14), 0);
  // Reads step the same way unless R#13 bit 4 holds them.
  r.Reg(14, 4);
  EXPECT_EQ(r.In(1), 0x01);
  EXPECT_EQ(r.In(1), 0x02);
  r.Reg(13, 0x10);
  EXPECT_EQ(r.In(1), 0x03);
  EXPECT_EQ(r.In(1), 0x03);
}

TEST(V9990Ports, SystemResetClearsTheRegistersAndIgnoresDataWrites) {
  Rig r;
  r.Mode(0x81);
  r.Reg(9, 0x07);
  r.Reg(15, 0x21);
  r.Out(7, 0x02);
  EXPECT_EQ(r.chip->GetRegister(6), 0);
  EXPECT_EQ(r.chip->GetRegister(9), 0);
  EXPECT_EQ(r.chip->GetRegister(15), 0);
  EXPECT_EQ(r.In(6), 0);
  r.WriteBytes(0x10, {0x77});
  EXPECT_EQ(r.Vram()[0x10], 0);
  EXPECT_EQ(r.ReadReg(6), 0xFF);
  r.Out(7, 0x00);
  r.RunFor(v9990test::kLine);  // R#6 = 0 is P1 from the next line
  r.WriteBytes(0x10, {0x77});
  EXPECT_EQ(r.Vram()[0x10], 0x77);
}

TEST(V9990Ports, PortsPastP7ReadFFAndTakeNothing) {
  Rig r;
  for (uint8_t port = 8; port < 16; ++port) {
    r.Out(port, 0x55);
    EXPECT_EQ(r.In(port), 0xFF);
  }
  for (uint8_t port : {4, 7}) EXPECT_EQ(r.In(port), 0xFF);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(r.chip->GetRegister(i), 0) << i;
}

}  // namespace
