// The WD2793 behind the Philips and National disk cartridges, on floppies
// made by mformat and mcopy: a Z80 program reads a sector of the file by
// polling the cartridge's status bits, and the controller's timing, head
// movement, errors and force-interrupt rules are driven register by register
// with emulated time moved on by the test.
#include "machines/msx/storage/msx_wd2793.h"

#include <gtest/gtest.h>

#include <array>

#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/msx/storage/msx_fdc_mappers.h"
#include "tests/machines/msx/msx_storage_fixtures.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::PatternByte;
using msxtest::PatternImage;
using msxtest::TestMSX;

constexpr uint32_t kFileSize = 40000;

// Philips registers with the cartridge at 4000h: 7FF8h-7FFFh.
constexpr uint16_t kCmd = 0x7FF8, kTrack = 0x7FF9, kSector = 0x7FFA, kData = 0x7FFB, kSide = 0x7FFC, kDriveCtl = 0x7FFD,
                   kLines = 0x7FFF;

struct Rig {
  TestMSX m;
  ZK_Mapper* mapper = nullptr;
  MSX_WD2793* wd = nullptr;
  kt::TempDir dir;
  std::string image_path;
  std::vector<uint8_t> image;

  explicit Rig(const char* name = "PHILIPSFDC") {
    mapper = m.Insert(name, PatternImage(2), 1, 0, 2);
    EXPECT_NE(mapper, nullptr);
    if (auto* philips = dynamic_cast<MSX_Mapper_PhilipsFDC*>(mapper)) wd = philips->GetController();
    if (auto* national = dynamic_cast<MSX_Mapper_NationalFDC*>(mapper)) wd = national->GetController();
    m.SelectSlots(0x04);  // page 1 in slot 1
  }
  void InsertFloppy(int kb = 720, bool read_only = false) {
    image_path = msxtest::CopyOfFloppy(dir, "disk.dsk", kb, kFileSize);
    image = msxtest::ReadImage(image_path);
    ASSERT_TRUE(m.GetDiskManager()->InsertDiskFile(0, image_path.c_str(), read_only ? 1 : 0));
  }
  uint32_t Ticks(uint32_t per_second) { return m.GetMasterClock() / per_second; }
  void Wait(uint32_t ticks) { m.cpu().AddTime(ticks); }
  bool Irq() { return !(m.Peek(kLines) & 0x40); }
  // Restore, then seek to the track; the head follows.
  void SeekTo(uint8_t track) {
    m.Poke(kCmd, 0x00);
    Wait(Ticks(200) * 2);
    m.Poke(kData, track);
    m.Poke(kCmd, 0x10);
    Wait(Ticks(200) * (track + 1));
    ASSERT_EQ(m.Peek(kTrack), track);
    ASSERT_EQ(wd->GetHeadPosition(), track);
  }
  std::vector<uint8_t> ImageBytes(uint32_t logical_sector, uint32_t count = 512) {
    return std::vector<uint8_t>(image.begin() + logical_sector * 512, image.begin() + logical_sector * 512 + count);
  }
};

constexpr const char* kReadProgram = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0F4h          ; page 1 the disk cartridge, pages 2-3 RAM
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld a, 80h           ; drive A, motor on
        ld (7FFDh), a
        xor a               ; restore at 200 steps a second
        ld (7FF8h), a
        call waitirq
        ld a, (track)
        ld (7FFBh), a
        ld a, 10h           ; seek
        ld (7FF8h), a
        call waitirq
        ld a, (7FF9h)
        ld (0C201h), a
        ld a, (side)
        ld (7FFCh), a
        ld a, (sector)
        ld (7FFAh), a
        ld a, 80h           ; read sector
        ld (7FF8h), a
        ld hl, 0C000h
poll:   ld a, (7FFFh)
        bit 7, a            ; DRQ shows as 0
        jr z, byte
        bit 6, a            ; INTRQ shows as 0
        jr nz, poll
        jr done
byte:   ld a, (7FFBh)
        ld (hl), a
        inc hl
        jr poll
done:   ld (0C202h), hl
        ld a, (7FF8h)
        ld (0C200h), a
        halt
waitirq:
        ld a, (7FFFh)
        bit 6, a
        jr nz, waitirq
        ret
track:  db TRACK
side:   db SIDE
sector: db SECTOR
)";

TEST(MsxWd2793, ProgramReadsASectorOfAFileByteForByte) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  const int64_t at = msxtest::FindFile(rig.image, kFileSize);
  ASSERT_GE(at, 0);
  ASSERT_EQ(at % 512, 0);
  // A sector of the file on side 1, past track 0.
  uint32_t logical = uint32_t(at / 512);
  while (msxtest::ChsOf(logical).side != 1 || msxtest::ChsOf(logical).track == 0) ++logical;
  ASSERT_LT((logical + 1) * 512, uint64_t(at) + kFileSize);
  const msxtest::Chs chs = msxtest::ChsOf(logical);

  std::string source = kReadProgram;
  source.replace(source.find("TRACK"), 5, std::to_string(chs.track));
  source.replace(source.find("SIDE"), 4, std::to_string(chs.side));
  source.replace(source.find("SECTOR"), 6, std::to_string(chs.sector));
  std::vector<uint8_t> code = msxtest::Assemble(source);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(8192, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(rig.m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ZK_Mapper* ram = rig.m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, "");
  ASSERT_NE(ram, nullptr);
  rig.m.memory().RefreshAll();
  rig.m.Reset();
  rig.m.RunUntilHalt(0, 3000000);
  ASSERT_TRUE(rig.m.cpu().GetCore().regs.halted);

  EXPECT_EQ(rig.m.Peek(0xC201), chs.track);
  EXPECT_EQ(rig.m.Peek(0xC202) | rig.m.Peek(0xC203) << 8, 0xC000 + 512) << "one sector's bytes, no more";
  EXPECT_EQ(rig.m.Peek(0xC200) & 0x9D, 0) << "not ready, record-not-found and busy clear";
  const std::vector<uint8_t> want = rig.ImageBytes(logical);
  std::vector<uint8_t> got(512);
  for (uint16_t i = 0; i < 512; ++i) got[i] = rig.m.Peek(uint16_t(0xC000 + i));
  EXPECT_EQ(got, want);
  EXPECT_TRUE(rig.m.GetLed(4)) << "motor of drive A";
}

TEST(MsxWd2793, TypeOneCommandsMoveTheHeadInStepTime) {
  struct Case {
    const char* what;
    uint8_t start_track;  // head and track register before the command
    uint8_t data;
    uint8_t command;
    uint32_t steps;  // step times the command takes (0: ends at once)
    uint8_t head, track;
  } cases[] = {
      {"restore on track 0", 0, 0, 0x00, 1, 0, 0},        {"restore from track 3", 3, 0, 0x00, 3, 0, 0},
      {"seek to the current track", 4, 4, 0x10, 0, 4, 4}, {"seek outwards", 4, 1, 0x10, 3, 1, 1},
      {"step in without update", 2, 0, 0x40, 1, 3, 2},    {"step in with update", 2, 0, 0x50, 1, 3, 3},
      {"step out without update", 2, 0, 0x60, 1, 1, 2},   {"step keeps the last direction (out)", 2, 0, 0x30, 1, 1, 1},
      {"step out at 50 a second", 2, 0, 0x73, 1, 1, 1},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
    ASSERT_NO_FATAL_FAILURE(rig.SeekTo(c.start_track));
    if (c.command == 0x30) {
      // In and out again, so the last direction is outwards.
      rig.m.Poke(kCmd, 0x50);
      rig.Wait(rig.Ticks(200));
      rig.m.Poke(kCmd, 0x70);
      rig.Wait(rig.Ticks(200));
      ASSERT_EQ(rig.m.Peek(kTrack), c.start_track);
    }
    rig.m.Poke(kData, c.data);
    rig.m.Peek(kCmd);  // a status read clears INTRQ
    rig.m.Poke(kCmd, c.command);
    const uint32_t step = rig.Ticks(std::array<uint32_t, 4>{200, 100, 66, 50}[c.command & 3]);
    if (c.steps == 0) {
      EXPECT_TRUE(rig.Irq()) << c.what;
      EXPECT_EQ(rig.m.Peek(kCmd) & 1, 0) << c.what;
    } else {
      rig.Wait(step * c.steps - 200);
      EXPECT_FALSE(rig.Irq()) << c.what << ": not done before its last step";
      rig.Wait(400);
      EXPECT_TRUE(rig.Irq()) << c.what;
    }
    EXPECT_EQ(rig.wd->GetHeadPosition(), c.head) << c.what;
    EXPECT_EQ(rig.m.Peek(kTrack), c.track) << c.what;
    const uint8_t status = rig.m.Peek(kCmd);
    EXPECT_EQ(status & 0x01, 0) << c.what;
    EXPECT_EQ((status & 0x04) != 0, c.head == 0) << c.what << ": track-0 bit";
    EXPECT_EQ(status & 0x80, 0) << c.what << ": ready with a disk";
  }
}

TEST(MsxWd2793, ReadSectorShowsDrqOnlyAfterATwentyFifthAndASecondPoll) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  rig.m.Poke(kSector, 1);
  rig.m.Poke(kCmd, 0x80);
  EXPECT_EQ(rig.m.Peek(kCmd) & 0x03, 0x01) << "busy, no DRQ yet";
  EXPECT_EQ(rig.m.Peek(kData), rig.image[0]) << "the bytes come at once";
  EXPECT_EQ(rig.m.Peek(kData), rig.image[1]);
  rig.Wait(rig.Ticks(25) - 10);
  EXPECT_EQ(rig.m.Peek(kCmd) & 0x02, 0);
  EXPECT_EQ(rig.m.Peek(kCmd) & 0x02, 0) << "still short of a twenty-fifth";
  rig.Wait(20);
  EXPECT_EQ(rig.m.Peek(kCmd) & 0x02, 0) << "the first poll after it only arms DRQ";
  EXPECT_EQ(rig.m.Peek(kCmd) & 0x02, 0x02);
  for (int i = 2; i < 512; ++i) ASSERT_EQ(rig.m.Peek(kData), rig.image[i]) << i;
  EXPECT_TRUE(rig.Irq());
  EXPECT_EQ(rig.m.Peek(kCmd) & 0x13, 0) << "ended without error";
  EXPECT_EQ(rig.m.Peek(kData), rig.image[511]) << "past the end the data register stays";
}

TEST(MsxWd2793, MultiSectorReadEndsWithRecordNotFoundAtTheImageEnd) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy(360));
  // 360 KB here is two sides of 40 tracks: track 39, side 1 is the last.
  ASSERT_NO_FATAL_FAILURE(rig.SeekTo(39));
  rig.m.Poke(kSide, 1);
  rig.m.Poke(kSector, 8);
  rig.m.Poke(kCmd, 0x90);
  std::vector<uint8_t> got;
  for (int i = 0; i < 2 * 512; ++i) got.push_back(rig.m.Peek(kData));
  EXPECT_EQ(got, rig.ImageBytes(uint32_t(rig.image.size() / 512 - 2), 1024));
  EXPECT_TRUE(rig.Irq());
  const uint8_t status = rig.m.Peek(kCmd);
  EXPECT_EQ(status & 0x10, 0x10) << "record not found";
  EXPECT_EQ(status & 0x01, 0) << "not busy";
  EXPECT_EQ(rig.m.Peek(kData), got.back()) << "no more bytes";
}

TEST(MsxWd2793, MissingSectorsEndInRecordNotFound) {
  struct Case {
    const char* what;
    uint8_t track;  // the head goes here
    uint8_t track_register;
    uint8_t sector;
    uint8_t command;
  } cases[] = {
      {"sector 0 on track 0", 0, 0, 0, 0x80},
      {"sector 0 past track 0", 3, 3, 0, 0x80},
      {"head off the track register", 3, 5, 1, 0x80},
      {"past the image", 79, 79, 10 + 9 * 2, 0x80},
      {"write to sector 0 past track 0", 3, 3, 0, 0xA0},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
    ASSERT_NO_FATAL_FAILURE(rig.SeekTo(c.track));
    rig.m.Poke(kTrack, c.track_register);
    rig.m.Poke(kSector, c.sector);
    rig.m.Poke(kSide, 1);
    rig.m.Poke(kCmd, c.command);
    if (c.command == 0xA0)
      for (int i = 0; i < 512; ++i) rig.m.Poke(kData, 0xE5);
    EXPECT_TRUE(rig.Irq()) << c.what;
    EXPECT_EQ(rig.m.Peek(kCmd) & 0x11, 0x10) << c.what;
    rig.m.GetDiskManager()->RemoveDisk(0);
    EXPECT_EQ(msxtest::ReadImage(rig.image_path), rig.image) << c.what << ": the image is unchanged";
  }
}

TEST(MsxWd2793, WriteSectorLandsInTheImageAndAReadOnlyImageRefusesIt) {
  for (bool read_only : {false, true}) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy(720, read_only));
    ASSERT_NO_FATAL_FAILURE(rig.SeekTo(5));
    rig.m.Poke(kSide, 1);
    rig.m.Poke(kSector, 4);
    rig.m.Poke(kCmd, 0xA0);
    EXPECT_EQ(rig.m.Peek(kCmd) & 0x03, 0x03) << "busy with DRQ";
    for (int i = 0; i < 512; ++i) rig.m.Poke(kData, uint8_t(i * 7));
    EXPECT_TRUE(rig.Irq());
    const uint8_t status = rig.m.Peek(kCmd);
    EXPECT_EQ(status & 0x01, 0);
    EXPECT_EQ(status & 0x10, read_only ? 0x10 : 0) << "read-only: record not found";
    // Bytes after the command has ended go nowhere.
    for (int i = 0; i < 512; ++i) rig.m.Poke(kData, 0x11);
    rig.m.GetDiskManager()->RemoveDisk(0);
    std::vector<uint8_t> after = msxtest::ReadImage(rig.image_path);
    const uint32_t logical = (5 * 2 + 1) * 9 + 3;
    std::vector<uint8_t> want = rig.image;
    if (!read_only)
      for (int i = 0; i < 512; ++i) want[logical * 512 + i] = uint8_t(i * 7);
    EXPECT_EQ(after, want) << (read_only ? "read-only" : "read-write");
  }
}

TEST(MsxWd2793, ForceInterruptSetsAndClearsTheInterruptLine) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  rig.m.Peek(kCmd);
  EXPECT_FALSE(rig.Irq());
  rig.m.Poke(kCmd, 0xD8);
  rig.m.Peek(kCmd);
  EXPECT_TRUE(rig.Irq()) << "from the next status read on";
  rig.m.Poke(kSector, 1);
  rig.m.Poke(kCmd, 0x80);  // a command write keeps it too
  EXPECT_TRUE(rig.Irq());
  for (int i = 0; i < 512; ++i) rig.m.Peek(kData);
  rig.m.Peek(kCmd);
  EXPECT_TRUE(rig.Irq());
  rig.m.Poke(kCmd, 0xD0);
  rig.m.Peek(kCmd);
  EXPECT_FALSE(rig.Irq()) << "0xD0 clears it at the next status read";
}

TEST(MsxWd2793, WithoutADiskCommandsEndAtOnceAndTheDriveIsNotReady) {
  Rig rig;
  for (uint8_t command : {0x80, 0xA0, 0xC0, 0xF0}) {
    rig.m.Peek(kCmd);
    rig.m.Poke(kCmd, command);
    EXPECT_TRUE(rig.Irq()) << int(command);
    const uint8_t status = rig.m.Peek(kCmd);
    EXPECT_EQ(status & 0x81, 0x80) << int(command);
  }
}

TEST(MsxWd2793, PhilipsRegistersRomAndMotorLeds) {
  Rig rig;
  EXPECT_EQ(rig.m.Peek(0x4000), PatternByte(0));
  EXPECT_EQ(rig.m.Peek(0x7FF7), PatternByte(1)) << "below the registers the ROM shows";
  EXPECT_EQ(rig.m.Peek(0x7FFE), 0xFF);
  rig.m.Poke(kSide, 0x35);
  EXPECT_EQ(rig.m.Peek(kSide), 0x35);
  rig.m.Poke(kSector, 0x42);
  EXPECT_EQ(rig.m.Peek(kSector), 0x42);
  rig.m.Poke(kDriveCtl, 0x80);
  EXPECT_EQ(rig.m.Peek(kDriveCtl), 0);
  EXPECT_TRUE(rig.m.GetLed(4)) << "drive A, motor on";
  EXPECT_FALSE(rig.m.GetLed(3));
  rig.m.Poke(kDriveCtl, 0x83);
  EXPECT_FALSE(rig.m.GetLed(4)) << "no drive selected";
  rig.m.Poke(kDriveCtl, 0x82);
  EXPECT_TRUE(rig.m.GetLed(4)) << "select 2 is drive A too";
  rig.m.Reset();
  rig.m.SelectSlots(0x04);
  EXPECT_FALSE(rig.m.GetLed(4));
  EXPECT_EQ(rig.m.Peek(kSide), 0);
  EXPECT_EQ(rig.m.Peek(kSector), 1);
}

TEST(MsxWd2793, NationalRegistersRepeatEveryEightBytes) {
  Rig rig("NATIONALFDC");
  ASSERT_NE(rig.wd, nullptr);
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  EXPECT_EQ(rig.m.Peek(0x4000), PatternByte(0));
  EXPECT_EQ(rig.m.Peek(0x7FC2), PatternByte(1)) << "above the register block the ROM shows";
  for (uint16_t base = 0x7F80; base < 0x7FC0; base += 8) {
    rig.m.Poke(uint16_t(base + 2), uint8_t(base));
    EXPECT_EQ(rig.m.Peek(0x7F82), uint8_t(base)) << std::hex << base;
  }
  rig.m.Poke(0x7FBC, 0x09);
  EXPECT_TRUE(rig.m.GetLed(4)) << "drive A, motor on";
  EXPECT_EQ(rig.m.Peek(0x7F84) & 0x3F, 0x3F);
  rig.m.Poke(0x7F84, 0x0B);
  EXPECT_FALSE(rig.m.GetLed(4)) << "no drive selected";

  // Side 0 from 09h, side 1 from 0Dh: sector 1 of track 0 on each side.
  for (uint8_t control : {0x09, 0x0D}) {
    rig.m.Poke(0x7F84, control);
    rig.m.Poke(0x7F82, 1);
    rig.m.Poke(0x7F80, 0x80);
    std::vector<uint8_t> got;
    for (int i = 0; i < 512; ++i) got.push_back(rig.m.Peek(0x7F83));
    EXPECT_EQ(got, rig.ImageBytes(control == 0x09 ? 0 : 9)) << int(control);
    EXPECT_EQ(rig.m.Peek(0x7F84) & 0x80, 0x80) << "INTRQ in bit 7";
  }
}

}  // namespace
