// The slot system: sub-slot registers at FFFFh, the primary slot register,
// the memory-mapper registers on FC-FF, their events, and reset.
#include "machines/msx/memory/msx_memory.h"

#include <gtest/gtest.h>

#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::EventRecorder;
using msxtest::TestMSX;

std::vector<uint8_t> Zeros(uint32_t kb) { return std::vector<uint8_t>(size_t(kb) * 1024, 0); }

TEST(MsxSlots, ExpandedSlotRegisterReadsInvertedAndTheWriteLandsInTheNewSubSlot) {
  TestMSX m;
  ZK_Mapper* ram0 = m.Insert("RAM", Zeros(64), 3, 0);
  ZK_Mapper* ram1 = m.Insert("RAM", Zeros(64), 3, 1);
  EventRecorder sslot;
  m.Watch(MSX_EVENT_MEM_CHANGE_SSLOT, &sslot);
  m.memory().WritePrimarySlot(0xC0);  // page 3 in slot 3

  m.Poke(0xFFFF, 0x50);  // page 3 -> sub-slot 1, page 2 -> sub-slot 1
  EXPECT_EQ(m.Peek(0xFFFF), 0xAF);
  EXPECT_EQ(m.memory().GetSecondarySlot(3), 1);
  EXPECT_EQ(m.memory().GetSecondarySlot(2), 0) << "page 2 is in slot 0, which is not expanded";
  // FFFFh is bank 1 (register FF = 0, odd half) of the sub-slot's RAM.
  EXPECT_EQ(ram1->GetBankData(1)[0x1FFF], 0x50);
  EXPECT_EQ(ram0->GetBankData(1)[0x1FFF], 0x00);
  EXPECT_EQ(sslot.calls, (std::vector<std::vector<int32_t>>{{0x50}}));

  m.Poke(0xFFFF, 0x50);  // same value: no event, but still written
  EXPECT_EQ(sslot.calls.size(), 1u);
  m.Poke(0xFFFE, 0x77);
  EXPECT_EQ(ram1->GetBankData(1)[0x1FFE], 0x77) << "the rest of the page is the sub-slot's RAM";
}

TEST(MsxSlots, FFFFOfAPlainSlotIsMemory) {
  TestMSX m;
  ZK_Mapper* ram = m.Insert("RAM", Zeros(64), 2, 0);
  EventRecorder sslot;
  m.Watch(MSX_EVENT_MEM_CHANGE_SSLOT, &sslot);
  m.memory().WritePrimarySlot(0x80);
  m.Poke(0xFFFF, 0x50);
  EXPECT_EQ(m.Peek(0xFFFF), 0x50);
  EXPECT_EQ(ram->GetBankData(1)[0x1FFF], 0x50);
  EXPECT_TRUE(sslot.calls.empty());
  EXPECT_EQ(m.memory().GetSecondaryRegister(2), 0);
}

TEST(MsxSlots, PrimarySlotWritesOfTheHeldValueDoNothing) {
  TestMSX m;
  EventRecorder pslot;
  m.Watch(MSX_EVENT_MEM_CHANGE_PSLOT, &pslot);
  m.memory().Reset();
  m.memory().WritePrimarySlot(255);  // held after reset
  EXPECT_TRUE(pslot.calls.empty());
  EXPECT_EQ(m.memory().GetPrimarySlot(3), 0);
  m.memory().WritePrimarySlot(0xE4);
  m.memory().WritePrimarySlot(0xE4);
  EXPECT_EQ(pslot.calls, (std::vector<std::vector<int32_t>>{{0xE4}}));
  for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(m.memory().GetPrimarySlot(q), q);
}

TEST(MsxSlots, MapperRegistersAreMaskedByTheRamSizeAndIgnoredOnModel1) {
  struct Case {
    int32_t model;
    uint32_t ram_kb;
    uint8_t written, expected;
  } cases[] = {
      {2, 512, 0x3F, 0x1F}, {1, 512, 0x3F, 3}, {2, 256, 0xFF, 0x0F}, {3, 4096, 0xFF, 0xFF}, {2, 0, 0xAB, 0xAB},
  };
  for (const Case& c : cases) {
    TestMSX m(c.model);
    if (c.ram_kb) {
      ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", c.ram_kb, ""), nullptr);
    }
    EXPECT_EQ(m.GetRamSize(), c.ram_kb);
    m.cpu().Out(0xFC, c.written);
    EXPECT_EQ(m.cpu().In(0xFC), c.expected) << "model " << c.model << ", " << c.ram_kb << " KB";
  }
}

TEST(MsxSlots, EveryMapperRegisterWriteFiresItsEvent) {
  TestMSX m;
  m.AddConfiguredMapper("RAM", 3, 0, 0, "", 128, "");
  EventRecorder bank;
  m.Watch(MSX_EVENT_MEM_CHANGE_RAM_BANK, &bank);
  m.cpu().Out(0xFE, 5);
  m.cpu().Out(0xFE, 5);
  m.cpu().Out(0xFF, 0x47);  // masked to 7
  EXPECT_EQ(bank.calls, (std::vector<std::vector<int32_t>>{{2, 5}, {2, 5}, {3, 7}}));
  EXPECT_EQ(m.cpu().In(0xA0), 0xFF) << "no device";
}

TEST(MsxSlots, RamMapperFollowsTheRegisters) {
  TestMSX m;
  ZK_Mapper* ram = m.AddConfiguredMapper("RAM", 3, 0, 0, "", 128, "");
  m.SelectSlots(0xFF);
  m.cpu().Out(0xFE, 6);  // 8000-BFFF: segment 6 = banks 12, 13
  m.Poke(0x8001, 0x11);
  m.Poke(0xA002, 0x22);
  EXPECT_EQ(ram->GetBankData(12)[1], 0x11);
  EXPECT_EQ(ram->GetBankData(13)[2], 0x22);
  m.cpu().Out(0xFD, 6);  // the same segment in 4000-7FFF
  EXPECT_EQ(m.Peek(0x4001), 0x11);
  EXPECT_EQ(m.Peek(0x6002), 0x22);
}

TEST(MsxSlots, ResetShowsSlot00EverywhereWithRegisters3210) {
  TestMSX m;
  ZK_Mapper* rom = m.Insert("ROM", msxtest::PatternImage(8), 0, 0);
  ASSERT_NE(rom, nullptr);
  m.AddConfiguredMapper("RAM", 3, 2, 0, "", 128, "");
  m.SelectSlots(0xFF);
  m.Poke(0xFFFF, 0xAA);
  m.cpu().Out(0xFC, 9);
  m.memory().Reset();
  EXPECT_EQ(m.memory().GetPrimaryRegister(), 255);
  for (uint32_t q = 0; q < 4; ++q) {
    EXPECT_EQ(m.memory().GetPrimarySlot(q), 0);
    EXPECT_EQ(m.memory().GetSecondarySlot(q), 0);
    EXPECT_EQ(m.memory().GetSecondaryRegister(q), 0);
    EXPECT_EQ(m.cpu().In(uint16_t(0xFC + q)), 3 - q);
  }
  for (uint32_t page = 0; page < 8; ++page)
    EXPECT_EQ(m.Peek(uint16_t(page * 0x2000 + 5)), msxtest::PatternByte(page)) << "page " << page;
  EXPECT_TRUE(m.memory().IsExpanded(3)) << "the expanded flags stay";
}

TEST(MsxSlots, PlacementsOutsideTheTableAreIgnored) {
  TestMSX m;
  struct Place {
    uint32_t primary, secondary, page;
  } places[] = {{4, 0, 0}, {0, 4, 0}, {0, 0, 8}, {255, 255, 255}};
  ZK_Memory_Interface* filler = m.memory().GetSlotEntry(0, 0, 0);
  for (const Place& p : places) {
    m.memory().SetSlotEntry(p.primary, p.secondary, p.page, nullptr);
    EXPECT_EQ(m.memory().GetSlotEntry(p.primary, p.secondary, p.page), nullptr);
  }
  for (uint32_t s = 0; s < 4; ++s)
    for (uint32_t page = 0; page < 8; ++page) EXPECT_EQ(m.memory().GetSlotEntry(0, s, page), filler);
  // A mapper placed at slot 4 lands nowhere.
  ZK_Mapper* rom = m.Insert("ROM", msxtest::PatternImage(2), 4, 0, 2);
  ASSERT_NE(rom, nullptr);
  for (uint32_t p = 0; p < 4; ++p)
    for (uint32_t s = 0; s < 4; ++s)
      for (uint32_t page = 0; page < 8; ++page) EXPECT_NE(m.memory().GetSlotEntry(p, s, page), rom);
}

TEST(MsxSlots, RemovingAMapperEmptiesItsEntries) {
  TestMSX m;
  ZK_Mapper* rom = m.Insert("ROM", msxtest::PatternImage(2), 1, 0, 2);
  m.memory().WritePrimarySlot(0x04);  // page 1 in slot 1
  EXPECT_EQ(m.Peek(0x4000), msxtest::PatternByte(0));
  m.RemoveMapper(rom);
  EXPECT_EQ(m.memory().GetSlotEntry(1, 0, 2), nullptr);
  EXPECT_EQ(m.Peek(0x4000), 0xFF);
}

}  // namespace
