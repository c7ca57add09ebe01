// The memory map: the eight bank configurations, writes under ROM, the
// processor port with the cassette lines, I/O dispatch with the chips'
// register mirrors and colour RAM, and the power-on state of reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/maths/scalar_helpers.h"
#include "tests/machines/c64/c64_test_machine.h"

namespace {

using c64test::Built;

constexpr uint8_t kRamA = 0x11, kRamD = 0x22, kRamE = 0x33;

TEST(C64MemoryMap, BankConfigurations) {
  Built b;
  C64& m = b.m();
  C64_MemoryMap& map = m.GetMemoryMap();
  uint8_t* ram = m.GetRam().GetData();
  ram[0xA000] = kRamA;
  ram[0xD000] = kRamD;
  ram[0xE000] = kRamE;
  ram[0x8000] = 0x44;
  ram[0xC000] = 0x55;
  m.GetVic().WriteRegister(0, 0x66);  // what D000 reads as I/O
  // Reads of A000, D000, E000 for index (NOT DDR OR data) AND 7.
  const struct {
    uint8_t a000, d000, e000;
  } expected[8] = {
      {kRamA, kRamD, kRamE},
      {kRamA, c64test::kCharByte, kRamE},
      {kRamA, c64test::kCharByte, c64test::kKernalFill},
      {c64test::kBasicByte, c64test::kCharByte, c64test::kKernalFill},
      {kRamA, kRamD, kRamE},
      {kRamA, 0x66, kRamE},
      {kRamA, 0x66, c64test::kKernalFill},
      {c64test::kBasicByte, 0x66, c64test::kKernalFill},
  };
  map.Write(0, 0xFF);
  for (uint8_t index = 0; index < 8; ++index) {
    map.Write(1, index);
    ASSERT_EQ(map.GetConfiguration(), index);
    EXPECT_EQ(map.Read(0xA000), expected[index].a000) << int(index);
    EXPECT_EQ(map.Read(0xD000), expected[index].d000) << int(index);
    EXPECT_EQ(map.Read(0xE000), expected[index].e000) << int(index);
    EXPECT_EQ(map.Read(0x8000), 0x44);
    EXPECT_EQ(map.Read(0xC000), 0x55);
  }
  // Lines that are inputs read as 1: with DDR 0 every configuration is 7.
  map.Write(0, 0x00);
  map.Write(1, 0x00);
  EXPECT_EQ(map.GetConfiguration(), 7u);
  EXPECT_EQ(map.Read(0xA000), c64test::kBasicByte);
}

TEST(C64MemoryMap, WritesUnderRomLandInRam) {
  Built b;
  C64_MemoryMap& map = b.m().GetMemoryMap();
  map.Write(0xA123, 0x9C);
  map.Write(0xE456, 0x9D);
  EXPECT_EQ(map.Read(0xA123), c64test::kBasicByte);
  EXPECT_EQ(map.Read(0xE456), c64test::kKernalFill);
  // 0x35: BASIC and the KERNAL out, I/O in.
  map.Write(1, 0x35);
  EXPECT_EQ(map.Read(0xA123), 0x9C);
  EXPECT_EQ(map.Read(0xE456), 0x9D);
  // With the character ROM in, D000 writes still go to RAM.
  map.Write(1, 0x33);
  map.Write(0xD005, 0x9E);
  EXPECT_EQ(b.m().GetRam().GetData()[0xD005], 0x9E);
  EXPECT_EQ(map.Read(0xD005), c64test::kCharByte);
}

TEST(C64MemoryMap, ProcessorPortAndCassetteLines) {
  Built b;
  C64& m = b.m();
  C64_MemoryMap& map = m.GetMemoryMap();
  EXPECT_EQ(map.Read(0), 0x2F);
  EXPECT_EQ(map.Read(1), 0x1F);
  EXPECT_EQ(map.GetLevels(), 0x1F);
  EXPECT_EQ(m.GetTape().GetMotor(), 1);
  // Sense is low while the play button is down.
  m.PlayTape();
  EXPECT_EQ(map.Read(1), 0x0F);
  m.StopTape();
  EXPECT_EQ(map.Read(1), 0x1F);
  // Bit 5 high switches the motor off, low on again.
  kt::LogCapture log;
  map.Write(1, 0x3F);
  EXPECT_EQ(m.GetTape().GetMotor(), 0);
  EXPECT_TRUE(log.Contains("VERBOSE - TAPE::MOTOR 0"));
  map.Write(1, 0x1F);
  EXPECT_EQ(m.GetTape().GetMotor(), 1);
  // With DDR bit 5 clear the motor line is not driven.
  map.Write(0, 0x0F);
  map.Write(1, 0x3F);
  EXPECT_EQ(m.GetTape().GetMotor(), 1);
  // Output bits 3, 6 and 7 are latched into the levels only while outputs.
  map.Write(0, 0xC8);
  map.Write(1, 0x48);
  EXPECT_EQ(map.GetLevels(), 0x5F);
  map.Write(0, 0x00);
  EXPECT_EQ(map.Read(1), 0x4F | 0x10);
  // Page 0 beyond the port is RAM.
  map.Write(2, 0x77);
  EXPECT_EQ(m.GetRam().GetData()[2], 0x77);
}

TEST(C64MemoryMap, IoDispatchAndMirrors) {
  Built b;
  C64& m = b.m();
  C64_MemoryMap& map = m.GetMemoryMap();
  // VIC-II registers repeat every 64 bytes, CIA registers every 16.
  // The border colour reads back with its unused upper bits set.
  map.Write(0xD060, 0x05);
  EXPECT_EQ(m.GetVic().ReadRegister(0x20), 0xF5u);
  EXPECT_EQ(map.Read(0xD020), 0xF5);
  EXPECT_EQ(map.Read(0xD3E0), 0xF5);
  map.Write(0xDC12, 0xA5);
  EXPECT_EQ(map.Read(0xDC02), 0xA5);
  EXPECT_EQ(map.Read(0xDCF2), 0xA5);
  map.Write(0xDD13, 0x3C);
  EXPECT_EQ(map.Read(0xDD03), 0x3C);
  EXPECT_EQ(map.Read(0xDC03), 0x00);  // CIA 1 is a chip of its own
  map.Write(0xD418, 0x0F);
  EXPECT_EQ(m.GetSid().ReadRegister(0x18), 0x0Fu);
  map.Write(0xD7F8, 0x07);
  EXPECT_EQ(m.GetSid().ReadRegister(0x18), 0x07u);
  // DE00-DFFF: the VIC-II's last fetched byte; writes vanish.
  m.GetVic().SetLastFetched(0x5B);
  EXPECT_EQ(map.Read(0xDE00), 0x5B);
  EXPECT_EQ(map.Read(0xDFFF), 0x5B);
  map.Write(0xDE00, 0x00);
  EXPECT_EQ(map.Read(0xDE00), 0x5B);
  EXPECT_EQ(m.GetRam().GetData()[0xDE40], 0xFF);  // the reset pattern stays
  EXPECT_EQ(m.GetRam().GetData()[0xDE00], 0x00);
}

TEST(C64MemoryMap, ColourRamKeepsTheLowNibble) {
  Built b;
  C64& m = b.m();
  C64_MemoryMap& map = m.GetMemoryMap();
  m.GetVic().SetLastFetched(0x00);
  for (uint16_t address : {0xD800, 0xD9FF, 0xDBE7, 0xDBFF}) {
    for (uint8_t v : {0x00, 0x0F, 0xA5, 0x3C}) {
      map.Write(address, v);
      EXPECT_EQ(map.Read(address) & 0x0F, v & 0x0F) << address;
    }
  }
  // The upper half comes from the VIC-II's bus.
  m.GetVic().SetLastFetched(0xF0);
  map.Write(0xD800, 0x01);
  EXPECT_EQ(map.Read(0xD800) & 0xF0, 0xF0);
}

TEST(C64MemoryMap, ResetPattern) {
  Built b;
  C64& m = b.m();
  // Colour RAM takes the engine's generator: seeded, it is reproducible.
  RandomSeed(1234);
  m.Reset();
  const uint8_t* ram = m.GetRam().GetData();
  for (uint32_t a : {0x0002u, 0x003Fu, 0x0040u, 0x007Fu, 0x0080u, 0x2040u, 0xC0FFu, 0xFFFFu})
    EXPECT_EQ(ram[a], (a & 0x40) ? 0xFF : 0x00) << a;
  for (uint32_t a = 0x0400; a < 0x07E8; ++a) ASSERT_EQ(ram[a], 0) << a;
  EXPECT_EQ(ram[0x07E8], 0xFF);
  uint32_t state = 1234;
  for (uint32_t a = 0xD800; a < 0xDC00; ++a) {
    state = state * 214013u + 2531011u;
    ASSERT_EQ(ram[a], uint8_t((state >> 16) & 0x7FFF)) << a;
  }
  EXPECT_EQ(m.GetMemoryMap().GetReadKind(0), C64_MemoryMap::kPortPage);
  EXPECT_EQ(m.GetMemoryMap().GetReadKind(0xD), C64_MemoryMap::kIO);
  EXPECT_EQ(m.GetMemoryMap().GetWriteKind(0xE), C64_MemoryMap::kRam);
}

}  // namespace
