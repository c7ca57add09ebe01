// The ROM and RAM mappers: bank masks, bank registers, layouts chosen by size
// and start address, the FM-PAC, bank-change events, patches and DRAM mode.
// Cartridges sit in slot 1, which the tests select for all four 16 KB pages.
#include "machines/msx/memory/msx_mapper.h"

#include <gtest/gtest.h>

#include "machines/msx/memory/msx_ram_mapper.h"
#include "machines/msx/memory/msx_rom_mappers.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::EventRecorder;
using msxtest::PatternByte;
using msxtest::PatternImage;
using msxtest::TestMSX;
using Calls = std::vector<std::vector<int32_t>>;

// What each 8 KB page of the address space shows at offset 10h: the image
// page number, or -1 for FFh.
std::vector<int> Shown(TestMSX& m) {
  std::vector<int> shown;
  for (uint32_t page = 0; page < 8; ++page) {
    uint8_t b = m.Peek(uint16_t(page * 0x2000 + 0x10));
    shown.push_back(b == 0xFF ? -1 : b - 0x10);
  }
  return shown;
}

// A header at the start of the image page: "AB" and the start address.
void PutHeader(std::vector<uint8_t>& image, uint32_t page, uint16_t start) {
  uint8_t* p = image.data() + size_t(page) * 8192;
  p[0] = 'A', p[1] = 'B', p[2] = uint8_t(start), p[3] = uint8_t(start >> 8);
  for (int i = 4; i < 10; ++i) p[i] = 0;
}

class MapperTest : public ::testing::Test {
 protected:
  ZK_Mapper* Cartridge(const char* name, const std::vector<uint8_t>& image) {
    ZK_Mapper* mapper = m.Insert(name, image, 1, 0);
    m.SelectSlots(0x55);
    return mapper;
  }
  TestMSX m;
};

TEST(MsxMapperMasks, MasksGrowFrom32KB) {
  struct Case {
    uint32_t pages, mask8, mask16;
  } cases[] = {{0, 3, 1}, {1, 3, 1}, {4, 3, 1}, {5, 7, 3}, {6, 7, 3}, {16, 15, 7}, {17, 31, 15}, {64, 63, 31}};
  for (const Case& c : cases) {
    EXPECT_EQ(MSX_Mapper::BankMask8K(c.pages), c.mask8) << c.pages << " pages";
    EXPECT_EQ(MSX_Mapper::BankMask16K(c.pages), c.mask16) << c.pages << " pages";
  }
}

TEST_F(MapperTest, Konami4SwitchesThreeWindowsAndKeepsTheFirst) {
  ASSERT_NE(Cartridge("KONAMI4", PatternImage(16)), nullptr);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 2, 3, -1, -1}));
  m.Poke(0x8000, 5);
  EXPECT_EQ(m.Peek(0x8000), PatternByte(5)) << "bank 5: image bytes A000h-BFFFh";
  m.Poke(0x4000, 7);
  m.Poke(0x5FFF, 7);
  m.Poke(0x6000, 0x1E);  // masked to 14
  m.Poke(0xBFFF, 9);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 14, 5, 9, -1, -1}));
}

TEST_F(MapperTest, Konami4WithoutPagesIsNotInstalled) {
  ASSERT_NE(Cartridge("GENERICKONAMI", {}), nullptr);
  EXPECT_EQ(Shown(m), std::vector<int>(8, -1));
}

TEST_F(MapperTest, Ascii8RegistersAndBanksPastTheImage) {
  ASSERT_NE(Cartridge("ASCII8", PatternImage(6)), nullptr);  // 48 KB: mask 7
  m.Poke(0x6800, 9);
  EXPECT_EQ(m.Peek(0x6010), PatternByte(1)) << "9 AND 7 selects bank 1 for 6000-7FFF";
  m.Poke(0x6000, 5);
  m.Poke(0x7000, 4);
  m.Poke(0x7800, 7);  // bank 7 of a six-page image: the blank page
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 5, 1, 4, -1, -1, -1}));
  m.Poke(0xA000, 0x55);
  EXPECT_EQ(m.Peek(0xA000), 0xFF) << "the blank page takes no writes";
  m.Reset();
  m.SelectSlots(0x55);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 2, 3, -1, -1}));
}

TEST_F(MapperTest, Ascii16NeedsAtLeast32KB) {
  ASSERT_NE(Cartridge("ASCII16", PatternImage(2)), nullptr);
  EXPECT_EQ(Shown(m), std::vector<int>(8, -1));

  TestMSX big;
  big.Insert("ASCII16SRAM8", PatternImage(8), 1, 0);
  big.SelectSlots(0x55);
  EXPECT_EQ(Shown(big), (std::vector<int>{-1, -1, 0, 1, 0, 1, -1, -1}));
  big.Poke(0x6000, 3);
  big.Poke(0x7000, 5);  // mask 3
  big.Poke(0x6800, 2);  // no register there
  EXPECT_EQ(Shown(big), (std::vector<int>{-1, -1, 6, 7, 2, 3, -1, -1}));
}

TEST_F(MapperTest, MsxDos2WrapsAndIgnoresTheSameValue) {
  ASSERT_NE(Cartridge("MSXDOS2", PatternImage(8)), nullptr);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 6, 7, -1, -1}));
  EventRecorder banks;
  m.Watch(MSX_EVENT_MEM_CHANGE_ROM_BANK, &banks);
  m.Poke(0x8000, 6);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 4, 5, -1, -1}));
  EXPECT_EQ(banks.calls, (Calls{{4, 4}, {5, 5}}));
  m.Poke(0x8000, 6);
  EXPECT_EQ(banks.calls.size(), 2u) << "a repeat changes nothing";
  m.Poke(0x4000, 1);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 2, 3, 4, 5, -1, -1}));
}

TEST_F(MapperTest, BankChangeEventsCarryPageAndBank) {
  ASSERT_NE(Cartridge("KONAMI", PatternImage(16)), nullptr);
  EventRecorder banks;
  m.Watch(MSX_EVENT_MEM_CHANGE_ROM_BANK, &banks);
  m.Poke(0x6000, 5);
  m.Poke(0x6000, 5);
  m.Poke(0x6000, 1);  // back to the initial bank: still a change
  EXPECT_EQ(banks.calls, (Calls{{3, 5}, {3, 1}}));
}

TEST(MsxGenericMapper, LayoutBySizeAndHeader) {
  struct Case {
    const char* what;
    uint32_t pages;
    int header_start;  // -1: no header
    std::vector<int> shown;
  } cases[] = {
      {"16 KB", 2, -1, {-1, -1, 0, 1, 0, 1, -1, -1}},
      {"24 KB", 3, -1, {-1, -1, 0, 1, 2, 0, -1, -1}},
      {"8 KB BASIC", 1, 0, {-1, -1, -1, -1, 0, -1, -1, -1}},
      {"16 KB BASIC", 2, 0, {-1, -1, -1, -1, 0, 1, -1, -1}},
      {"16 KB with a start address", 2, 0x4010, {-1, -1, 0, 1, 0, 1, -1, -1}},
      {"48 KB", 6, -1, {0, 1, 2, 3, 4, 5, -1, -1}},
      {"64 KB", 8, -1, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"40 KB", 5, -1, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    TestMSX m;
    std::vector<uint8_t> image = PatternImage(c.pages);
    if (c.header_start >= 0) PutHeader(image, 0, uint16_t(c.header_start));
    ASSERT_NE(m.Insert("NORMAL", image, 1, 0), nullptr);
    m.SelectSlots(0x55);
    EXPECT_EQ(Shown(m), c.shown) << c.what;
  }
}

TEST(MsxRomPlainMapper, LayoutBySizeAndStartAddressGuess) {
  struct Case {
    const char* what;
    uint32_t pages;
    int header_page, header_start;
    std::vector<int> shown;
  } cases[] = {
      {"8 KB", 1, -1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"16 KB", 2, -1, 0, {0, 1, 0, 1, 0, 1, 0, 1}},
      {"32 KB, no header: 4000h", 4, -1, 0, {0, 1, 0, 1, 2, 3, 2, 3}},
      {"32 KB starting at 4010h", 4, 0, 0x4010, {0, 1, 0, 1, 2, 3, 2, 3}},
      {"32 KB starting at 0010h", 4, 0, 0x0010, {0, 1, 2, 3, 0, 1, 2, 3}},
      {"32 KB, second block at 8010h", 4, 2, 0x8010, {0, 1, 0, 1, 2, 3, 2, 3}},
      {"48 KB starting at 4010h", 6, 0, 0x4010, {0, 1, 0, 1, 2, 3, 4, 5}},
      {"48 KB starting at 8010h", 6, 0, 0x8010, {0, 1, 2, 3, 4, 5, 0, 1}},
      {"64 KB", 8, -1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"96 KB", 12, -1, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TestMSX m;
    std::vector<uint8_t> image = PatternImage(c.pages);
    if (c.header_page >= 0) PutHeader(image, uint32_t(c.header_page), uint16_t(c.header_start));
    ASSERT_NE(m.Insert("romplain", image, 1, 0), nullptr);
    m.SelectSlots(0x55);
    EXPECT_EQ(Shown(m), c.shown) << c.what;
  }
}

TEST_F(MapperTest, BasicSitsAt8000WithAtLeastTwoPages) {
  ASSERT_NE(Cartridge("BASIC", PatternImage(1)), nullptr);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, -1, -1, 0, -1, -1, -1}));
}

TEST_F(MapperTest, RTypeFixesBank23AndMasksBySelectBit) {
  ASSERT_NE(Cartridge("R-TYPE", PatternImage(48)), nullptr);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 46, 47, 0, 1, -1, -1}));
  m.Poke(0x7000, 0x14);  // bit 4: mask 17h, bank 14h
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 46, 47, 40, 41, -1, -1}));
  m.Poke(0x7FFF, 0x2F);  // no bit 4: mask 0Fh, bank 15
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 46, 47, 30, 31, -1, -1}));
  m.Poke(0x6FFF, 3);
  EXPECT_EQ(Shown(m)[4], 30) << "below 7000h nothing switches";
}

TEST_F(MapperTest, SuperLodeRunnerSwitchesOnWritesToZeroInAnySlot) {
  ASSERT_NE(Cartridge("SUPERLODERUNNER", PatternImage(8)), nullptr);
  EXPECT_TRUE(m.memory().IsWatched()) << "the mapper listens to every memory write";
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, -1, -1, 0, 1, -1, -1}));
  m.SelectSlots(0x50);  // page 0 in slot 0: the write reaches only the slot system
  m.Poke(0x0000, 7);    // mask 3
  m.Poke(0x0001, 1);
  m.SelectSlots(0x55);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, -1, -1, 6, 7, -1, -1}));
  m.RemoveMapper(m.GetMappers().back());
  EXPECT_FALSE(m.memory().IsWatched());
}

TEST_F(MapperTest, FmpacUnlocksSramWithMiAndLocksWithControlBit4) {
  ASSERT_NE(Cartridge("FMPAC", PatternImage(8)), nullptr);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 0, 1, -1, -1}));
  m.Poke(0x7FF7, 2);
  EXPECT_EQ(m.Peek(0x4010), PatternByte(4));
  EXPECT_EQ(m.Peek(0x7FF7), 2);

  m.Poke(0x5FFE, 'M');
  m.Poke(0x5FFF, 'i');
  EXPECT_EQ(m.Peek(0x5FFE), 'M');
  m.Poke(0x4000, 0x33);
  EXPECT_EQ(m.Peek(0x4000), 0x33);
  EXPECT_EQ(m.Peek(0x7FF0), 0xFF) << "above the SRAM nothing answers";

  m.Poke(0x7FF6, 0x10);
  EXPECT_EQ(m.Peek(0x7FF6), 0x10);
  EXPECT_EQ(m.Peek(0x4000), PatternByte(4)) << "SRAM off, ROM back";
  m.Poke(0x5FFE, 'M');
  m.Poke(0x5FFF, 'i');
  EXPECT_EQ(m.Peek(0x4000), PatternByte(4)) << "no unlock while bit 4 is set";
  m.Poke(0x7FF6, 0x00);
  m.Poke(0x5FFE, 'M');
  m.Poke(0x5FFF, 'i');
  EXPECT_EQ(m.Peek(0x4000), 0x33) << "the SRAM keeps its contents";
}

TEST_F(MapperTest, FmpacRefusesAnImageThatIsNot64KB) {
  kt::LogCapture log;
  EXPECT_EQ(Cartridge("FMPAC", PatternImage(4)), nullptr);
  EXPECT_TRUE(log.Contains("ERROR - FMPAC ROM Size must be 64Kb"));
  EXPECT_EQ(Shown(m), std::vector<int>(8, -1));
}

TEST_F(MapperTest, Konami5BankRegistersAndSccWindowFlag) {
  auto* mapper = static_cast<MSX_Mapper_KONAMI5*>(Cartridge("KONAMI5", PatternImage(8)));
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 2, 3, -1, -1}));
  m.Poke(0x9000, 0x3F);
  EXPECT_TRUE(mapper->IsSccEnabled());
  EXPECT_EQ(m.Peek(0x8010), PatternByte(7)) << "the enabling write also selects bank 3Fh AND 7";
  EXPECT_EQ(m.Peek(0x9800), 0x00) << "the SCC window: voice 0's wave";
  m.Poke(0x9000, 0x3E);
  EXPECT_FALSE(mapper->IsSccEnabled());
  EXPECT_EQ(m.Peek(0x9800), PatternByte(6)) << "ROM again";
  m.Poke(0x5000, 1);
  m.Poke(0x7000, 4);
  m.Poke(0xB000, 5);
  m.Poke(0x5800, 7);  // not a register
  m.Poke(0x6000, 7);  // not a register
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 1, 4, 6, 5, -1, -1}));
  m.Reset();
  m.SelectSlots(0x55);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, 0, 1, 2, 3, -1, -1}));
}

TEST(MsxMapperPatch, PatchItemsWriteBytesOfThePageList) {
  struct Case {
    const char* patch;
    uint32_t offset;  // of the first byte checked
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"#1FFF,01,02", 0x1FFF, {0x01, 0x02}},
      {"#4010,C9", 0x4010, {0xC9}},
      {"AA,bb", 0, {0xAA, 0xBB}},
      {"#10,3", 0x10, {0x03}},
      {"#20,G1,7", 0x20, {0x00, 0x07}},
      {"#5FFF,11,22", 0x5FFF, {0x11}},  // the byte after the list is not written
  };
  for (const Case& c : cases) {
    TestMSX m;
    ZK_Mapper* mapper = m.Insert("ROM", PatternImage(3), 1, 0, 2);
    ASSERT_NE(mapper, nullptr);
    mapper->ApplyPatch(c.patch);
    std::vector<uint8_t> all(3 * 8192);
    mapper->CopyOut(all.data(), uint32_t(all.size()));
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(all[c.offset + i], c.bytes[i]) << c.patch;
    size_t changed = 0;
    for (size_t i = 0; i < all.size(); ++i) changed += all[i] != PatternByte(uint32_t(i / 8192));
    size_t expected = 0;
    for (size_t i = 0; i < c.bytes.size(); ++i) expected += c.bytes[i] != PatternByte(uint32_t((c.offset + i) / 8192));
    EXPECT_EQ(changed, expected) << c.patch << ": nothing else changes";
  }
}

TEST(MsxMapperPatch, BuildsApplyTheirPatchText) {
  kt::TempDir dir;
  std::vector<uint8_t> image = PatternImage(2);
  msxtest::WriteBytes(dir.File("cart.rom"), image);
  TestMSX m;
  m.SetPath("roms", (dir.path() + "/").c_str());
  ASSERT_NE(m.AddConfiguredMapper("ROM", 1, 0, 2, "cart.rom", 0, "#1FFF,01,02"), nullptr);
  m.SelectSlots(0x55);
  EXPECT_EQ(m.Peek(0x5FFF), 0x01);
  EXPECT_EQ(m.Peek(0x6000), 0x02);
}

// DRAM mode: a 128 KB RAM mapper has 16 pages; N - 8 .. N - 1 are 8-15.
class DramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ram = static_cast<MSX_Mapper_RAM*>(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 128, ""));
    ASSERT_NE(ram, nullptr);
    for (uint32_t bank = 0; bank < 16; ++bank) ram->GetBankData(bank)[0x10] = uint8_t(0xA0 + bank);
    m.Insert("ROM", PatternImage(4), 0, 0, 0);
    m.Insert("ROM", PatternImage(2), 3, 1, 0);
    m.Insert("ROM", PatternImage(2), 3, 1, 2);
  }
  TestMSX m;
  MSX_Mapper_RAM* ram = nullptr;
};

TEST_F(DramTest, RomsReadTheTopOfRamAndComeBack) {
  m.SelectSlots(0x00);
  m.Fire(MSX_EVENT_DRAM_MODE, "@I1");
  EXPECT_EQ(Shown(m), (std::vector<int>{0x98, 0x99, 0x9A, 0x9B, -1, -1, -1, -1}));
  m.Poke(0x0010, 0x01);
  EXPECT_EQ(ram->GetBankData(8)[0x10], 0xA8) << "writes are ignored";
  m.SelectSlots(0xC3, 0x01);  // page 0 in slot 3-1
  EXPECT_EQ(m.Peek(0x0010), 0xAC) << "3-1 page 0 reads RAM page N - 4";
  EXPECT_EQ(m.Peek(0x2010), 0xAD);
  m.SelectSlots(0xFF, 0x05);  // 16 KB pages 0-1 in 3-1, 2-3 in 3-0
  EXPECT_EQ(m.Peek(0x4010), 0xAE) << "3-1 page 2 reads RAM page N - 2";
  EXPECT_EQ(m.Peek(0x6010), 0xAF);

  m.Fire(MSX_EVENT_DRAM_MODE, "@I0");
  EXPECT_EQ(m.Peek(0x0010), PatternByte(0));
  m.SelectSlots(0x00);
  EXPECT_EQ(Shown(m), (std::vector<int>{0, 1, 2, 3, -1, -1, -1, -1}));
}

TEST_F(DramTest, RamMapperHidesItsTop64KB) {
  m.SelectSlots(0xFF);
  m.Fire(MSX_EVENT_DRAM_MODE, "@I1");
  EXPECT_TRUE(ram->IsDramMode());
  EXPECT_EQ(m.Peek(0x0010), 0xA6) << "registers 3, 2, 1, 0 stay below bank 8";
  m.cpu().Out(0xFE, 7);  // banks 14, 15
  EXPECT_EQ(m.Peek(0x8010), 0xFF);
  m.Poke(0x8010, 0x55);
  EXPECT_EQ(ram->GetBankData(14)[0x10], 0xAE);
  m.cpu().Out(0xFE, 3);  // banks 6, 7
  EXPECT_EQ(m.Peek(0x8010), 0xA6);
  m.cpu().Out(0xFE, 7);
  m.Fire(MSX_EVENT_DRAM_MODE, "@I0");
  EXPECT_EQ(m.Peek(0x8010), 0xAE) << "the top returns with DRAM mode off";
}

TEST(MsxDram, WithoutEnoughRamTheRomsStay) {
  TestMSX m;
  m.AddConfiguredMapper("RAM", 3, 0, 0, "", 32, "");
  m.Insert("ROM", PatternImage(4), 0, 0, 0);
  m.SelectSlots(0x00);
  m.Fire(MSX_EVENT_DRAM_MODE, "@I1");
  EXPECT_EQ(Shown(m), (std::vector<int>{0, 1, 2, 3, -1, -1, -1, -1}));
}

TEST(MsxRomMapper, ImagesPastPage7AreCutAndEmptyOnesReadFF) {
  TestMSX m;
  ASSERT_NE(m.Insert("ROM", PatternImage(4), 1, 0, 6), nullptr);
  m.SelectSlots(0x55);
  EXPECT_EQ(Shown(m), (std::vector<int>{-1, -1, -1, -1, -1, -1, 0, 1}));
  ZK_Mapper* empty = m.Insert("ROM", {}, 2, 0, 3);
  ASSERT_NE(empty, nullptr);
  m.SelectSlots(0xAA);
  EXPECT_EQ(Shown(m), std::vector<int>(8, -1));
  EXPECT_EQ(m.memory().GetSlotEntry(2, 0, 0), empty) << "the empty ROM covers the whole slot";
}

}  // namespace

// A peek (the CPU's ReadMem, which every debugger read takes) answers the
// byte an instruction fetch sees, for every mapper that reads pages directly.
TEST(MsxMapperPeek, PeeksSeeWhatTheCpuReads) {
  const char* names[] = {"ROM", "GENERIC", "NORMAL", "ASCII8", "ASCII16", "KONAMI4", "R-TYPE", "SUPERLODERUNNER"};
  for (const char* name : names) {
    TestMSX m;
    ASSERT_NE(m.Insert(name, PatternImage(48), 1, 0), nullptr) << name;
    m.SelectSlots(0x55);
    for (uint32_t page = 0; page < 8; ++page)
      for (uint16_t offset : {0x0000, 0x0010, 0x1FFF}) {
        const uint16_t address = uint16_t(page * 0x2000 + offset);
        EXPECT_EQ(m.cpu().ReadMem(address), m.Peek(address)) << name << " at " << std::hex << address;
      }
  }
}

// Debug mode 2 sends every fetch through the mapper's Read: a cartridge that
// loops must go on looping there and after going back to mode 0.
TEST(MsxMapperPeek, BreakpointModeRunsTheCartridgeItsOwnBytes) {
  TestMSX m;
  std::vector<uint8_t> image = PatternImage(2);
  const uint8_t loop[] = {0x04, 0x18, 0xFD};  // loop: INC B; JR loop
  std::copy(std::begin(loop), std::end(loop), image.begin() + 0x10);
  ASSERT_NE(m.Insert("GENERIC", image, 1, 0), nullptr);
  m.SelectSlots(0x55);
  m.cpu().GetCore().regs.pc = 0x4010;
  auto in_loop = [&] {
    const uint32_t pc = m.cpu().GetReg(Z80CPU_REG_PC_W);
    return pc >= 0x4010 && pc <= 0x4012;
  };
  for (int mode : {0, 2, 0}) {
    m.cpu().SetDebugMode(mode);
    const uint32_t b = m.cpu().GetReg(Z80CPU_REG_BC_H);
    m.cpu().RunFrame();
    EXPECT_TRUE(in_loop()) << "mode " << mode << ": PC " << std::hex << m.cpu().GetReg(Z80CPU_REG_PC_W);
    EXPECT_NE(m.cpu().GetReg(Z80CPU_REG_BC_H), b) << "mode " << mode;
    for (uint16_t a = 0x4010; a < 0x4013; ++a) EXPECT_EQ(m.cpu().ReadMem(a), image[a - 0x4000]) << "mode " << mode;
  }
}
