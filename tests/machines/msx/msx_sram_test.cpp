// The SRAM cartridges and battery-backed memories, driven through the slot
// system as the CPU sees them: the PAC's "Mi" lock, the Koei cartridge's
// SRAM banks, the Panasonic mapper's ROM, SRAM and main-RAM banks and its
// register read-back, and the Matsushita switched-I/O SRAM. None of them
// reads or writes a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "machines/msx/memory/msx_sram_mappers.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::PatternByte;
using msxtest::PatternImage;
using msxtest::TestMSX;

TEST(MsxSram, PacUnlocksWithMiAndMirrorsItsEightKilobytes) {
  TestMSX m;
  auto* pac = dynamic_cast<MSX_Mapper_PACSRAM*>(m.Insert("PACSRAM", {}, 1, 0, 2));
  ASSERT_NE(pac, nullptr);
  m.SelectSlots(0x04);
  m.Poke(0x5000, 0x12);
  EXPECT_EQ(m.Peek(0x5000), 0xFF) << "locked";
  m.Poke(0x5FFE, 0x4D);
  EXPECT_FALSE(pac->IsSramEnabled()) << "half the key";
  m.Poke(0x5FFF, 0x69);
  EXPECT_TRUE(pac->IsSramEnabled());
  EXPECT_EQ(m.Peek(0x5FFE), 0x4D);
  EXPECT_EQ(m.Peek(0x5FFF), 0x69);
  EXPECT_EQ(m.Peek(0x5000), 0xFF) << "the locked write went nowhere";
  m.Poke(0x5000, 0x34);
  EXPECT_EQ(m.Peek(0x5000), 0x34);
  EXPECT_EQ(m.Peek(0x7000), 0x34) << "7000h is SRAM 1000h";
  m.Poke(0x7000, 0x99);
  EXPECT_EQ(m.Peek(0x5000), 0x34) << "the mirror takes no writes";
  EXPECT_EQ(m.Peek(0x7FFE), 0xFF) << "SRAM 1FFEh, not the key";
  m.Poke(0x5FFE, 0x00);
  EXPECT_FALSE(pac->IsSramEnabled());
  EXPECT_EQ(m.Peek(0x5000), 0xFF);
  m.Poke(0x5FFE, 0x4D);
  EXPECT_EQ(m.Peek(0x5000), 0x34) << "kept while locked";
  m.Reset();
  m.SelectSlots(0x04);
  EXPECT_EQ(m.Peek(0x5000), 0x34) << "a reset changes nothing";
}

TEST(MsxSram, KoeiSwitchesSramByBanksPastTheRom) {
  TestMSX m;
  auto* koei = dynamic_cast<MSX_Mapper_KoeiSRAM*>(m.Insert("KOEISRAM32", PatternImage(32), 1, 0, 2));
  ASSERT_NE(koei, nullptr);
  m.SelectSlots(0x14);  // pages 1 and 2 in slot 1
  EXPECT_EQ(m.Peek(0x4000), PatternByte(0));
  EXPECT_EQ(m.Peek(0x8000), PatternByte(2));
  m.Poke(0x7000, 0x21);  // bank 1 with a bit past the 256 KB mask
  EXPECT_EQ(koei->GetBank(4), 1);
  m.Poke(0x8000, 0x77);
  EXPECT_EQ(koei->GetSramByte(0x2000), 0x77) << "bank 1 of the SRAM";
  EXPECT_EQ(m.Peek(0x8000), 0x77);
  m.Poke(0x7000, 0x01);
  EXPECT_EQ(m.Peek(0x8000), PatternByte(1)) << "ROM bank 1 again";
  m.Poke(0x8000, 0x55);
  EXPECT_EQ(koei->GetSramByte(0x2000), 0x77) << "ROM takes no writes";
  // The register at 6800h switches 4000-5FFF, at the bank of that page.
  m.Poke(0x6800, 0x23);
  m.Poke(0x4005, 0x66);
  EXPECT_EQ(koei->GetSramByte(0x0005), 0x66);
  EXPECT_EQ(m.Peek(0x4005), 0x66);
  m.Poke(0x6000, 0x02);
  EXPECT_EQ(m.Peek(0x4005), 0xFF) << "SRAM bank 2, unwritten";
  m.Poke(0x6800, 0x03);
  EXPECT_EQ(m.Peek(0x4005), PatternByte(2));
}

struct PanasonicRig {
  TestMSX m;
  ZK_Mapper* ram = nullptr;
  MSX_Mapper_Panasonic* mapper = nullptr;
  explicit PanasonicRig(const char* name = "PANASONIC32") {
    ram = m.AddConfiguredMapper("RAM", 3, 0, 0, "", 256, "");
    mapper = dynamic_cast<MSX_Mapper_Panasonic*>(m.Insert(name, PatternImage(16), 1, 0, 0));
    EXPECT_NE(mapper, nullptr);
    m.SelectSlots(0x55);
  }
};

TEST(MsxSram, PanasonicMapsRomSramAndMainRamBanks) {
  PanasonicRig rig;
  auto& m = rig.m;
  for (uint16_t page = 0; page < 8; ++page)
    EXPECT_EQ(m.Peek(uint16_t(page * 0x2000 + 0x10)), PatternByte(page)) << "reset: ROM bank " << page;
  m.Poke(0x6000, 0x80);
  EXPECT_EQ(m.Peek(0x0010), 0xFF) << "SRAM bank 0";
  m.Poke(0x0010, 0x5A);
  EXPECT_EQ(rig.mapper->GetSramByte(0x10), 0x5A);
  EXPECT_EQ(m.Peek(0x0010), 0x5A);
  m.Poke(0x7FF8, 0x01);
  EXPECT_EQ(rig.mapper->GetRegister(0), 0x180u) << "bit 8 joins register 0";
  m.Poke(0x0010, 0x3C);
  EXPECT_EQ(rig.ram->GetBankData(0)[0x10], 0x3C) << "main RAM page 0";
  EXPECT_EQ(m.Peek(0x0010), 0x3C);
  EXPECT_EQ(rig.mapper->GetSramByte(0x10), 0x5A);
  m.Poke(0x2000, 0x11);
  EXPECT_EQ(m.Peek(0x2000), PatternByte(1)) << "ROM takes no writes";
  // Banks past the 32 KB SRAM are ROM again; ROM banks wrap at its size.
  m.Poke(0x6400, 0x83);
  m.Poke(0x2000, 0x21);
  EXPECT_EQ(rig.mapper->GetSramByte(0x6000), 0x21);
  m.Poke(0x6400, 0x84);
  EXPECT_EQ(m.Peek(0x2000), PatternByte(132 % 16));
  m.Reset();
  m.SelectSlots(0x55);
  EXPECT_EQ(rig.mapper->GetRegister(0), 0u);
  EXPECT_EQ(m.Peek(0x0010), PatternByte(0));
}

TEST(MsxSram, PanasonicRegisterAddressesAndReadBack) {
  PanasonicRig rig;
  auto& m = rig.m;
  const struct {
    uint16_t address;
    uint32_t reg;
  } cases[] = {{0x6000, 0}, {0x6400, 1}, {0x6800, 2}, {0x6C00, 3}, {0x7000, 4},
               {0x7400, 6}, {0x7800, 5}, {0x7C00, 7}, {0x7BFF, 6}, {0x7FEF, 7}};
  for (const auto& c : cases) {
    m.Poke(c.address, uint8_t(0x40 + c.reg));
    EXPECT_EQ(rig.mapper->GetRegister(c.reg), 0x40u + c.reg) << std::hex << c.address;
  }
  m.Reset();
  m.SelectSlots(0x55);
  m.Poke(0x6C00, 0x0B);
  EXPECT_EQ(m.Peek(0x7FF3), PatternByte(0x0B)) << "control 0: ROM bank 0Bh";
  m.Poke(0x7FF9, 0x04);
  EXPECT_EQ(m.Peek(0x7FF3), 0x0B) << "register 3's low byte";
  EXPECT_EQ(m.Peek(0x7FF9), PatternByte(0x0B)) << "control hidden without bit 3";
  m.Poke(0x7FF8, 0x82);
  m.Poke(0x7FF9, 0x1C);
  EXPECT_EQ(m.Peek(0x7FF8), 0x82) << "the ninth bits";
  EXPECT_EQ(m.Peek(0x7FF9), 0x1C);
  EXPECT_EQ(m.Peek(0x7FF1), 0x01) << "register 1 is 101h: its low byte";
}

TEST(MsxSram, PanasonicHidesTheTopOfMainRamInDramMode) {
  PanasonicRig rig;
  auto& m = rig.m;
  // 256 KB of RAM: pages 24-31 hold the ROM's copy in DRAM mode.
  rig.ram->GetBankData(24)[0] = 0xD4;
  rig.ram->GetBankData(23)[0] = 0xD3;
  m.Poke(0x7FF8, 0x03);
  m.Poke(0x6000, 0x98);  // 198h: main RAM page 24
  m.Poke(0x6400, 0x97);
  EXPECT_EQ(m.Peek(0x0000), 0xD4);
  m.Fire(MSX_EVENT_DRAM_MODE, "@I1");
  m.Poke(0x6000, 0x99);  // the flag takes effect at the next bank setting
  m.Poke(0x6000, 0x98);
  EXPECT_EQ(m.Peek(0x0000), 0xFF) << "hidden";
  m.Poke(0x0000, 0x01);
  EXPECT_EQ(rig.ram->GetBankData(24)[0], 0xD4) << "and not written";
  EXPECT_EQ(m.Peek(0x2000), 0xD3) << "page 23 stays";
  m.Fire(MSX_EVENT_DRAM_MODE, "@I0");
  m.Poke(0x0000, 0x02);
  EXPECT_EQ(rig.ram->GetBankData(24)[0], 0x02);
}

TEST(MsxSram, PanasonicModelsCoverTheirPagesWithTheirSram) {
  const struct {
    const char* name;
    uint32_t sram_banks;
    bool covers_top;
  } cases[] = {
      {"PANASONICWX16", 2, false}, {"PANASONIC16", 2, true}, {"PANASONIC32", 4, true}, {"PANASONICTRGT", 4, false}};
  for (const auto& c : cases) {
    PanasonicRig rig(c.name);
    auto& m = rig.m;
    EXPECT_EQ(m.Peek(0xC000), c.covers_top ? PatternByte(6) : 0xFF) << c.name;
    // SRAM banks 128 .. 128 + n - 1 each hold their own bytes; the next is ROM.
    for (uint32_t b = 0; b < c.sram_banks; ++b) {
      m.Poke(0x6000, uint8_t(0x80 + b));
      m.Poke(0x0000, uint8_t(0xA0 + b));
    }
    for (uint32_t b = 0; b < c.sram_banks; ++b) {
      m.Poke(0x6000, uint8_t(0x80 + b));
      EXPECT_EQ(m.Peek(0x0000), 0xA0 + b) << c.name << " bank " << b;
    }
    m.Poke(0x6000, uint8_t(0x80 + c.sram_banks));
    EXPECT_EQ(m.Peek(0x0000), PatternByte((0x80 + c.sram_banks) % 16)) << c.name;
  }
}

TEST(MsxSram, MatsushitaSwitchedIoSram) {
  TestMSX m;
  MSX_SRAMMatsuchita sram(&m);
  EXPECT_EQ(sram.ReadIO(0x40), 0xF7) << "device number 08h, complemented";
  sram.WriteIO(0x47, 0x10);
  sram.WriteIO(0x48, 0x00);
  sram.WriteIO(0x49, 0xAA);
  sram.WriteIO(0x49, 0xBB);
  EXPECT_EQ(sram.GetSramByte(0x10), 0xAA);
  EXPECT_EQ(sram.GetSramByte(0x11), 0xBB);
  sram.WriteIO(0x47, 0x10);
  EXPECT_EQ(sram.ReadIO(0x49), 0xAA);
  EXPECT_EQ(sram.ReadIO(0x49), 0xBB);
  // 800h-1FFFh take writes silently and read FFh; the address wraps at 2000h.
  sram.WriteIO(0x47, 0xFF);
  sram.WriteIO(0x48, 0xFF);  // 1FFFh
  sram.WriteIO(0x49, 0x12);
  sram.WriteIO(0x49, 0x34);  // 0000h after the wrap
  EXPECT_EQ(sram.GetSramByte(0), 0x34);
  sram.WriteIO(0x47, 0xFF);
  sram.WriteIO(0x48, 0x07);  // 7FFh, the last byte
  sram.WriteIO(0x49, 0x56);
  EXPECT_EQ(sram.ReadIO(0x49), 0xFF) << "800h";
  EXPECT_EQ(sram.GetSramByte(0x7FF), 0x56);
  // The nibble register read through the shift register's top two bits.
  sram.WriteIO(0x43, 0x3C);
  sram.WriteIO(0x44, 0x90);
  EXPECT_EQ(sram.ReadIO(0x43), 0x3C) << "bits 7-6 = 10: high, low";
  EXPECT_EQ(sram.ReadIO(0x43), 0xC3) << "rotated to 42h: low, high";
  EXPECT_EQ(sram.ReadIO(0x43), 0xCC) << "rotated to 09h: low, low";
  sram.Reset();
  EXPECT_EQ(sram.GetSramByte(0x10), 0xAA) << "a reset keeps the SRAM";
  EXPECT_EQ(sram.ReadIO(0x45), 0xFF);
}

TEST(MsxSram, NoSramMapperTouchesTheRomFolder) {
  kt::TempDir roms;
  {
    TestMSX m;
    m.SetPath("roms", (roms.path() + "/").c_str());
    for (const char* name : {"PACSRAM", "KOEISRAM32", "PANASONICWX16", "PANASONIC32"}) {
      ZK_Mapper* mapper = m.Insert(name, PatternImage(4), 1, 0, 2);
      ASSERT_NE(mapper, nullptr) << name;
      mapper->Write(0x5FFE, 0x4D);
      mapper->Write(0x5FFF, 0x69);
      mapper->Write(0x5000, 0x42);
      mapper->Reset();
    }
    m.Reset();
  }
  EXPECT_TRUE(std::filesystem::is_empty(roms.path()));
}

}  // namespace
