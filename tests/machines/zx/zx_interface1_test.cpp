// The Interface 1: present only with its ROM, paged in at 0008 and 1708
// before the instruction there, out after the one at 0700; the microdrive's
// status, data reads and writes with the preamble, drive selection by clock
// edges, wrap-around and write-back to the .mdr file.
#include "machines/zx/zx_interface1.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/machines/zx/zx_test_machine.h"

namespace {

using zxtest::Assemble;
using zxtest::Rom;
using zxtest::RomFolder;
using zxtest::TestZX;

constexpr const char* kMainRom = R"(
        org 0
        halt
        org 8
        ld a, 0EEh
        ld (9000h), a
        halt
        org 700h
        ld a, 33h
        ld (9001h), a
        halt
        org 1708h
        ld a, 0EEh
        ld (9002h), a
        halt
)";

constexpr const char* kInterfaceRom = R"(
        org 0
        db 0C5h
        org 8
        ld a, 11h
        ld (9000h), a
        jp 700h
        org 700h
        ld a, 22h           ; the main ROM's store at 0702 follows
        org 1708h
        ld a, 44h
        ld (9002h), a
        halt
)";

std::vector<uint8_t> InterfaceRom() {
  std::vector<uint8_t> rom = Assemble(kInterfaceRom);
  rom.resize(8192, 0);
  return rom;
}

TEST(ZxInterface1, PagesInAtEntryPointsAndOutAfter0700) {
  const std::vector<uint8_t> if1 = InterfaceRom();
  RomFolder roms(Rom(Assemble(kMainRom), 0), Rom({}, 0), &if1);
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  ZX_Interface1* unit = zx.GetInterface1();
  ASSERT_TRUE(unit->IsPresent());
  zx.Place(0x8000, {0xCF});  // RST 8
  zx.core().regs.sp = 0xBF00;
  zx.RunUntilHalt(0x8000);
  EXPECT_EQ(zx.Peek(0x9000), 0x11) << "0008 ran from the Interface 1 ROM";
  EXPECT_EQ(zx.Peek(0x9001), 0x22) << "0700 ran from it, 0702 from the main ROM";
  EXPECT_EQ(unit->GetPagingState(), 0);
  EXPECT_EQ(zx.Peek(0x0000), 0x76) << "ROM 0 back";

  zx.Place(0x8000, {0xC3, 0x08, 0x17});  // JP 1708
  zx.RunUntilHalt(0x8000);
  EXPECT_EQ(zx.Peek(0x9002), 0x44);
  EXPECT_EQ(unit->GetPagingState(), 1);
  EXPECT_EQ(zx.Peek(0x0000), 0xC5) << "stays paged";
  zx.Poke(0x0000, 0x00);
  EXPECT_EQ(zx.Peek(0x0000), 0xC5) << "its ROM is not written";
}

TEST(ZxInterface1, AbsentWithoutItsRomPortsGoToTheUla) {
  RomFolder roms(Rom(Assemble(kMainRom), 0), Rom({}, 0));
  TestZX zx;
  ASSERT_TRUE(zx.Build(roms));
  EXPECT_FALSE(zx.GetInterface1()->IsPresent());
  zx.Place(0x8000, {0xCF});
  zx.core().regs.sp = 0xBF00;
  zx.RunUntilHalt(0x8000);
  EXPECT_EQ(zx.Peek(0x9000), 0xEE);
  kt::LogCapture log;
  EXPECT_EQ(zx.cpu().In(0x00EF), 0xFF);
  EXPECT_TRUE(log.Contains("IOPORTREAD(ef) :: TODO :: NOT IMPLEMENTED"));
}

class ZxMicrodrive : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zx.Build(roms));
    ASSERT_TRUE(zx.GetInterface1()->IsPresent());
    image.resize(ZX_Microdrive::kImageSize);
    for (size_t i = 0; i < ZX_Microdrive::kDataSize; ++i) image[i] = uint8_t(i * 13 + i / 543);
    image[ZX_Microdrive::kDataSize] = 0;  // writable
  }
  ZX_Microdrive& drive() { return zx.GetInterface1()->GetMicrodrive(); }
  bool Load(const std::vector<uint8_t>& bytes) {
    zxtest::WriteBytes(roms.File("cart.mdr"), bytes);
    return zx.LoadTape(QEN_String(roms.File("cart.mdr").c_str()), 0);
  }
  // One falling clock edge of the control port; data bit 0 low shifts in a 1.
  void Clock(bool select) {
    zx.cpu().Out(0x00EF, 0x02 | (select ? 0 : 1));
    zx.cpu().Out(0x00EF, select ? 0x00 : 0x01);
  }
  uint8_t Status() { return zx.cpu().In(0x00EF); }
  uint8_t Data() { return zx.cpu().In(0x00E7); }

  std::vector<uint8_t> if1 = InterfaceRom();
  RomFolder roms{Rom({}, 0), Rom({}, 0), &if1};
  TestZX zx;
  std::vector<uint8_t> image;
};

TEST_F(ZxMicrodrive, WithoutACartridgeInDriveOneItAnswersFF) {
  EXPECT_EQ(Status(), 0xFF);
  EXPECT_EQ(Data(), 0xFF);
  ASSERT_TRUE(Load(image));
  EXPECT_EQ(Status(), 0xFF) << "no drive selected";
  Clock(true);
  EXPECT_EQ(drive().GetDriveSelect(), 1);
  for (int i = 0; i < 15; ++i) Status();  // gap reads look like FF on a writable cartridge
  EXPECT_EQ(Status(), 0xF9);
  Clock(false);
  EXPECT_EQ(drive().GetDriveSelect(), 2) << "drive 2";
  EXPECT_EQ(Status(), 0xFF);
  EXPECT_EQ(Data(), 0xFF);
}

TEST_F(ZxMicrodrive, StatusGivesGapThenSyncAndShowsWriteProtection) {
  ASSERT_TRUE(Load(image));
  Clock(true);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Status(), 0xFF) << round << " gap " << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Status(), 0xF9) << round << " sync " << i;
  }
  image[ZX_Microdrive::kDataSize] = 1;
  ASSERT_TRUE(Load(image));
  EXPECT_EQ(drive().GetDriveSelect(), 1) << "loading keeps the selection";
  zx.Reset();  // counters back to 15
  EXPECT_EQ(Status(), 0xFE);
  for (int i = 0; i < 14; ++i) Status();
  EXPECT_EQ(Status(), 0xF8);
}

TEST_F(ZxMicrodrive, ReadsStreamHeaderAndDataBlocksAndWrapToSectorZero) {
  ASSERT_TRUE(Load(image));
  Clock(true);
  size_t position = 0;
  for (uint32_t sector = 0; sector < 254; ++sector) {
    Status();
    ASSERT_EQ(drive().GetBlockLength(), 15u) << sector;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(Data(), image[position++]) << sector;
    EXPECT_EQ(Data(), image[position - 1]) << "past the block: the last byte again";
    Status();
    ASSERT_EQ(drive().GetBlockLength(), 528u);
    for (int i = 0; i < 528; ++i) ASSERT_EQ(Data(), image[position++]) << sector;
  }
  EXPECT_EQ(drive().GetPosition(), 0u);
  zx.cpu().In(0x00F7);  // seek
  EXPECT_EQ(Data(), image[0]);
}

TEST_F(ZxMicrodrive, BlockWritesSkipThePreambleAndReachTheFileAtTheNextEdge) {
  ASSERT_TRUE(Load(image));
  Clock(true);
  Status();
  for (int i = 0; i < 15; ++i) Data();
  Status();  // at the data block of sector 0
  ASSERT_EQ(drive().GetPosition(), 15u);
  for (int i = 0; i < 12; ++i) zx.cpu().Out(0x00E7, 0xEE);  // preamble
  for (int i = 0; i < 528; ++i) zx.cpu().Out(0x00E7, uint8_t(i));
  for (int i = 0; i < 5; ++i) zx.cpu().Out(0x00E7, 0xDD);  // past the block
  EXPECT_TRUE(drive().IsDirty());
  const std::vector<uint8_t>& held = drive().GetImage();
  EXPECT_EQ(held[14], image[14]);
  for (int i = 0; i < 528; ++i) ASSERT_EQ(held[15 + i], uint8_t(i));
  EXPECT_EQ(held[543], image[543]);
  EXPECT_EQ(zxtest::ReadBytes(roms.File("cart.mdr")), image) << "not written yet";
  zx.cpu().Out(0x00EF, 0x02);
  zx.cpu().Out(0x00EF, 0x01);  // falling edge (deselects drive 1)
  EXPECT_FALSE(drive().IsDirty());
  std::vector<uint8_t> expected = image;
  for (int i = 0; i < 528; ++i) expected[15 + i] = uint8_t(i);
  EXPECT_EQ(zxtest::ReadBytes(roms.File("cart.mdr")), expected);
}

TEST_F(ZxMicrodrive, SaveFailureStaysDirtyAndShortImagesFillWhatTheyHave) {
  ASSERT_TRUE(Load(image));
  Clock(true);
  Status();
  for (int i = 0; i < 13; ++i) zx.cpu().Out(0x00E7, 0x5A);
  ASSERT_TRUE(drive().IsDirty());
  std::filesystem::remove(roms.File("cart.mdr"));
  std::filesystem::create_directory(roms.File("cart.mdr"));  // the name cannot be written now
  zx.cpu().Out(0x00EF, 0x02);
  zx.cpu().Out(0x00EF, 0x00);
  EXPECT_TRUE(drive().IsDirty());
  std::filesystem::remove(roms.File("cart.mdr"));

  TestZX fresh;
  ASSERT_TRUE(fresh.Build(roms));
  zxtest::WriteBytes(roms.File("short.mdr"), std::vector<uint8_t>(600, 0x00));
  ASSERT_TRUE(fresh.LoadTape(QEN_String(roms.File("short.mdr").c_str()), 0));
  const std::vector<uint8_t>& held = fresh.GetInterface1()->GetMicrodrive().GetImage();
  EXPECT_EQ(held[599], 0x00);
  EXPECT_EQ(held[600], 0xFF) << "as the drive starts";
  EXPECT_EQ(held[ZX_Microdrive::kDataSize], 0x00);
  EXPECT_FALSE(fresh.LoadTape(QEN_String(roms.File("gone.mdr").c_str()), 0));
  EXPECT_TRUE(fresh.GetInterface1()->GetMicrodrive().GetFileName().IsEmpty());
}

}  // namespace
