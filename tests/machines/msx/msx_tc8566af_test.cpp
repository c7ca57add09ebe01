// The TC8566AF behind the Panasonic disk cartridge, on floppies made by
// mformat and mcopy: a Z80 program seeks and reads a sector of the file
// through the command, execution and result phases, and the phases, the
// RQM timing, formatting, writing and the disk-change byte are driven
// register by register with emulated time moved on by the test.
#include "machines/msx/storage/msx_tc8566af.h"

#include <gtest/gtest.h>

#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/msx/storage/msx_fdc_mappers.h"
#include "tests/machines/msx/msx_storage_fixtures.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::PatternByte;
using msxtest::PatternImage;
using msxtest::TestMSX;

constexpr uint32_t kFileSize = 40000;
// With a ROM larger than 16 KB, at 4000h.
constexpr uint16_t kBank = 0x7FF0, kChange = 0x7FF1, kStatus = 0x7FF4, kDataIn = 0x7FF5, kControl = 0x7FF8,
                   kDataOut = 0x7FFB;

struct Rig {
  TestMSX m;
  MSX_Mapper_PanasonicFDC* mapper = nullptr;
  MSX_TC8566AF* fdc = nullptr;
  kt::TempDir dir;
  std::string image_path;
  std::vector<uint8_t> image;

  explicit Rig(uint32_t rom_pages = 8) {
    mapper = dynamic_cast<MSX_Mapper_PanasonicFDC*>(m.Insert("PANASONICFDC", PatternImage(rom_pages), 1, 0, 2));
    EXPECT_NE(mapper, nullptr);
    if (mapper) fdc = mapper->GetController();
    m.SelectSlots(0x04);
  }
  void InsertFloppy(bool read_only = false) {
    image_path = msxtest::CopyOfFloppy(dir, "disk.dsk", 720, kFileSize);
    image = msxtest::ReadImage(image_path);
    ASSERT_TRUE(m.GetDiskManager()->InsertDiskFile(0, image_path.c_str(), read_only ? 1 : 0));
  }
  void Send(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) m.Poke(kDataOut, b);
  }
  // Lets RQM come back, then reads a data byte.
  uint8_t Take() {
    m.cpu().AddTime(m.GetMasterClock() / 10000);
    return m.Peek(kDataIn);
  }
  std::vector<uint8_t> Results(int n) {
    std::vector<uint8_t> r;
    for (int i = 0; i < n; ++i) r.push_back(Take());
    return r;
  }
  void Seek(uint8_t cylinder) {
    Send({0x0F, 0x00, cylinder});
    Send({0x08});
    ASSERT_EQ(Results(2), (std::vector<uint8_t>{0x20, cylinder}));
  }
  std::vector<uint8_t> Sectors(uint32_t logical, uint32_t count = 1) {
    return std::vector<uint8_t>(image.begin() + logical * 512, image.begin() + (logical + count) * 512);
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
        ld a, 10h           ; drive 0, motor A
        ld (7FF8h), a
        ld a, 0Fh           ; seek
        call cmd
        xor a
        call cmd
        ld a, (cyl)
        call cmd
        ld a, 08h           ; sense interrupt status
        call cmd
        call getb
        ld (0C300h), a
        call getb
        ld (0C301h), a
        ld hl, params       ; read data and its eight parameters
        ld b, 9
send:   ld a, (hl)
        call cmd
        inc hl
        djnz send
        ld hl, 0C000h
        ld bc, 512
rd:     call getb
        ld (hl), a
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, rd
        ld hl, 0C310h
        ld b, 7
rs:     call getb
        ld (hl), a
        inc hl
        djnz rs
        ld a, (7FF4h)
        ld (0C320h), a
        halt
cmd:    push af
cw:     ld a, (7FF4h)       ; wait for RQM
        rla
        jr nc, cw
        pop af
        ld (7FFBh), a
        ret
getb:   ld a, (7FF4h)
        rla
        jr nc, getb
        ld a, (7FF5h)
        ret
cyl:    db CYL
params: db 46h, 0, CYL, HEAD, SECTOR, 2, 9, 2Ah, 0FFh
)";

std::string Replace(std::string text, const std::string& key, int value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), std::to_string(value));
  return text;
}

TEST(MsxTc8566af, ProgramSeeksAndReadsASectorOfAFileByteForByte) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  const int64_t at = msxtest::FindFile(rig.image, kFileSize);
  ASSERT_GE(at, 0);
  uint32_t logical = uint32_t(at / 512);
  while (msxtest::ChsOf(logical).side != 1 || msxtest::ChsOf(logical).track == 0) ++logical;
  ASSERT_LT((logical + 1) * 512, uint64_t(at) + kFileSize);
  const msxtest::Chs chs = msxtest::ChsOf(logical);
  std::string source =
      Replace(Replace(Replace(kReadProgram, "CYL", chs.track), "HEAD", chs.side), "SECTOR", chs.sector);
  std::vector<uint8_t> code = msxtest::Assemble(source);
  ASSERT_FALSE(code.empty());
  std::vector<uint8_t> rom(8192, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(rig.m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(rig.m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  rig.m.memory().RefreshAll();
  rig.m.Reset();
  rig.m.RunUntilHalt(0, 3000000);
  ASSERT_TRUE(rig.m.cpu().GetCore().regs.halted);

  EXPECT_EQ(rig.m.Peek(0xC300), 0x20) << "seek end in ST0";
  EXPECT_EQ(rig.m.Peek(0xC301), chs.track) << "present cylinder";
  std::vector<uint8_t> got(512);
  for (uint16_t i = 0; i < 512; ++i) got[i] = rig.m.Peek(uint16_t(0xC000 + i));
  EXPECT_EQ(got, rig.Sectors(logical));
  std::vector<uint8_t> results;
  for (uint16_t i = 0; i < 7; ++i) results.push_back(rig.m.Peek(uint16_t(0xC310 + i)));
  EXPECT_EQ(results, (std::vector<uint8_t>{0x20, 0, 0, uint8_t(chs.track), uint8_t(chs.side), uint8_t(chs.sector), 2}));
  EXPECT_EQ(rig.m.Peek(0xC320) & 0x70, 0) << "back in the command phase";
  EXPECT_TRUE(rig.m.GetLed(4));
}

TEST(MsxTc8566af, ReadDataOnlyForSingleSideMfmSectorsOf512Bytes) {
  struct Case {
    uint8_t command;
    uint8_t n;
    bool delivers;
  } cases[] = {
      {0x46, 2, true},   // MFM, one side
      {0xC6, 2, false},  // multi-track
      {0x06, 2, false},  // FM
      {0x46, 1, false},  // 256-byte size code
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
    rig.Send({c.command, 0, 0, 0, 1, c.n, 9, 0x2A, 0xFF});
    EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseExecution);
    EXPECT_EQ(rig.m.Peek(kStatus) & 0x60, 0x60) << "execution phase, data to the CPU";
    std::vector<uint8_t> got = rig.Results(512);
    if (c.delivers) {
      EXPECT_EQ(got, rig.Sectors(0)) << int(c.command);
      EXPECT_EQ(rig.Results(7), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2}));
      EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseCommand);
      EXPECT_EQ(rig.m.Peek(kStatus) & 0x50, 0) << "not busy";
    } else {
      EXPECT_EQ(got, std::vector<uint8_t>(512, 0xFF)) << int(c.command) << " n " << int(c.n);
      rig.Results(100);
      EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseExecution) << "never reaches the result phase";
    }
  }
}

TEST(MsxTc8566af, RqmStaysClearFor60MicrosecondsAfterEachDataByte) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  rig.Send({0x46, 0, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  const uint32_t window = uint32_t(uint64_t(rig.m.GetMasterClock()) * 60 / 1000000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rig.m.Peek(kDataIn), rig.image[size_t(i)]);
    EXPECT_EQ(rig.m.Peek(kStatus) & 0x80, 0);
    rig.m.cpu().AddTime(window);
    EXPECT_EQ(rig.m.Peek(kStatus) & 0x80, 0) << "60 microseconds are not enough";
    rig.m.cpu().AddTime(1);
    EXPECT_EQ(rig.m.Peek(kStatus) & 0x80, 0x80) << "a tick more is";
  }
}

TEST(MsxTc8566af, SeekRecalibrateAndSenseCommands) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy(true));
  rig.Send({0x0F, 0x01, 17});
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseCommand) << "seek has no result phase";
  rig.Send({0x08});
  EXPECT_EQ(rig.m.Peek(kStatus) & 0x50, 0x50) << "busy, data to the CPU";
  EXPECT_EQ(rig.Results(2), (std::vector<uint8_t>{0x21, 17})) << "seek end, unit 1, new cylinder";
  EXPECT_EQ(rig.m.Peek(kStatus) & 0x50, 0);
  // Drive status: read-only, an image, two sides; not on cylinder 0.
  rig.Send({0x04, 0x00});
  EXPECT_EQ(rig.Results(1), (std::vector<uint8_t>{0x64}));
  rig.Send({0x07, 0x00});
  EXPECT_EQ(rig.fdc->GetCylinder(), 0);
  rig.Send({0x08});
  EXPECT_EQ(rig.Results(2), (std::vector<uint8_t>{0x20, 0}));
  rig.Send({0x04, 0x00});
  EXPECT_EQ(rig.Results(1), (std::vector<uint8_t>{0x74})) << "cylinder 0 now";
  // Specify takes two bytes; an unsupported command is dropped at once.
  rig.Send({0x03, 0xDF});
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseParameters);
  rig.Send({0x02});
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseCommand);
  rig.Send({0x0A});
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseCommand) << "read ID is not run";
  EXPECT_EQ(rig.m.Peek(kStatus) & 0x10, 0);
}

TEST(MsxTc8566af, EmptyDriveShowsInTheStatusRegisters) {
  Rig rig;
  rig.Send({0x46, 0, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  rig.Results(512);
  EXPECT_EQ(rig.Results(7), (std::vector<uint8_t>{0x41, 0x04, 0, 0, 0, 1, 2})) << "abnormal end, no data, no image";
  rig.m.Poke(kControl, 0x02);  // drive 2 is not a floppy drive
  rig.Send({0x04, 0x00});
  EXPECT_EQ(rig.Results(1), (std::vector<uint8_t>{0x10}));
  rig.Send({0x0F, 0x00, 0});
  rig.Send({0x08});
  EXPECT_EQ(rig.Results(1), (std::vector<uint8_t>{0xA1})) << "not present, no image";
}

TEST(MsxTc8566af, FormatTrackFillsEverySectorAndEndsAfterTheLastHeadByte) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  rig.Send({0x4D, 0x00, 2, 9, 0x50, 0xE5});
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseExecution);
  for (uint8_t r = 1; r <= 9; ++r) {
    rig.Send({3, 1});
    if (r < 9) {
      EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseExecution) << int(r);
      rig.Send({r, 2});
    }
  }
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseResult) << "after the ninth ID's head byte";
  EXPECT_EQ(rig.Results(3), (std::vector<uint8_t>{0, 0, 0}));
  rig.m.GetDiskManager()->RemoveDisk(0);
  std::vector<uint8_t> want = rig.image;
  const uint32_t first = (3 * 2 + 1) * 9;
  std::fill(want.begin() + first * 512, want.begin() + (first + 9) * 512, 0xE5);
  EXPECT_EQ(msxtest::ReadImage(rig.image_path), want) << "track 3 side 1 and nothing else";
}

TEST(MsxTc8566af, FormatWithSectorZeroWritesNothingAndReportsIt) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  // Two IDs; the first names sector 0, which the second ID's head byte would write.
  rig.Send({0x4D, 0x00, 2, 2, 0x50, 0xE5});
  rig.Send({1, 0, 0, 2, 1, 0});
  EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseResult);
  EXPECT_EQ(rig.Results(2), (std::vector<uint8_t>{0, 0x02})) << "not writable";
  rig.m.GetDiskManager()->RemoveDisk(0);
  std::vector<uint8_t> want = rig.image;
  const uint32_t second = (1 * 2 + 0) * 9 + 1;  // the first ID's write: sector SC = 2
  std::fill(want.begin() + second * 512, want.begin() + (second + 1) * 512, 0xE5);
  EXPECT_EQ(msxtest::ReadImage(rig.image_path), want) << "the track before is untouched";
}

TEST(MsxTc8566af, WriteDataLandsInTheImageOrReportsNotWritable) {
  for (bool read_only : {false, true}) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy(read_only));
    rig.Seek(4);
    rig.Send({0x45, 0x00, 4, 1, 6, 2, 9, 0x2A, 0xFF});
    EXPECT_EQ(rig.m.Peek(kStatus) & 0x40, 0) << "data from the CPU";
    for (int i = 0; i < 512; ++i) rig.m.Poke(kDataOut, uint8_t(i ^ 0x5A));
    EXPECT_EQ(rig.fdc->GetPhase(), MSX_TC8566AF::kPhaseResult);
    // ST0 keeps the seek's end bit.
    EXPECT_EQ(rig.Results(7), (std::vector<uint8_t>{0x20, uint8_t(read_only ? 0x02 : 0), 0, 4, 1, 6, 2}));
    rig.m.GetDiskManager()->RemoveDisk(0);
    std::vector<uint8_t> want = rig.image;
    const uint32_t logical = (4 * 2 + 1) * 9 + 5;
    if (!read_only)
      for (int i = 0; i < 512; ++i) want[logical * 512 + size_t(i)] = uint8_t(i ^ 0x5A);
    EXPECT_EQ(msxtest::ReadImage(rig.image_path), want);
  }
}

TEST(MsxTc8566af, ReadOfSectorZeroFailsAsMissing) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  rig.Seek(1);
  rig.Send({0x46, 0x00, 1, 0, 0, 2, 9, 0x2A, 0xFF});
  rig.Results(512);
  EXPECT_EQ(rig.Results(3), (std::vector<uint8_t>{0x60, 0x04, 0})) << "abnormal end, no data";
}

TEST(MsxTc8566af, DiskChangeByteReportsEachInsertionOnce) {
  Rig rig;
  rig.m.GetDiskManager()->GetDrive(0)->changed = 0;
  EXPECT_EQ(rig.m.Peek(kChange), 0x33);
  ASSERT_NO_FATAL_FAILURE(rig.InsertFloppy());
  EXPECT_EQ(rig.m.Peek(kChange), 0x23);
  EXPECT_EQ(rig.m.Peek(kChange), 0x33);
  const std::string second = msxtest::CopyOfFloppy(rig.dir, "b.dsk", 720, kFileSize);
  ASSERT_TRUE(rig.m.GetDiskManager()->InsertDiskFile(1, second.c_str(), 0));
  EXPECT_EQ(rig.m.Peek(kChange), 0x13);
  EXPECT_EQ(rig.m.Peek(kChange), 0x33);
}

TEST(MsxTc8566af, BankedRomAndTheRegistersOfA16KbRom) {
  {
    Rig rig(8);
    EXPECT_EQ(rig.m.Peek(0x4000), PatternByte(0));
    rig.m.Poke(0x6000, 2);
    EXPECT_EQ(rig.m.Peek(kBank), 2);
    EXPECT_EQ(rig.m.Peek(0x4000), PatternByte(4));
    EXPECT_EQ(rig.m.Peek(0x6000), PatternByte(5));
    rig.m.Poke(0x7FFE, 7);  // masked to the four 16 KB banks
    EXPECT_EQ(rig.m.Peek(kBank), 3);
    EXPECT_EQ(rig.m.Peek(0x7FF6), PatternByte(1)) << "the top 16 bytes read the ROM unbanked";
    EXPECT_EQ(rig.m.Peek(kStatus), 0x80);
  }
  {
    Rig rig(2);
    EXPECT_EQ(rig.m.Peek(0x7FFA), 0x80) << "main status at low nibble A";
    EXPECT_EQ(rig.m.Peek(kStatus), PatternByte(1)) << "low nibble 4 is ROM";
    rig.m.Poke(0x6000, 1);
    EXPECT_EQ(rig.m.Peek(0x4000), PatternByte(0)) << "one bank only";
    rig.Send({0x08});
    EXPECT_EQ(rig.m.Peek(0x7FFB), 0x00) << "ST0 at low nibble B";
  }
}

}  // namespace
