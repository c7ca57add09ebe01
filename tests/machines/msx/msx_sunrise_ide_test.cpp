// The IDE cartridge on FAT hard disks made by mkfs.fat (with a file put on
// by mcopy): a Z80 program reads a sector of the file through the ATA
// registers and the data port; the ROM banking, the transfers, the
// identification block, the error codes and the soft reset are driven
// register by register.
#include "machines/msx/storage/msx_sunrise_ide.h"

#include <gtest/gtest.h>

#include <fstream>

#include "machines/framework/disk/msx_disk_manager.h"
#include "tests/machines/msx/msx_storage_fixtures.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

constexpr uint32_t kFileSize = 300000;
constexpr uint16_t kRegs = 0x7E00, kDataPort = 0x7C00, kControl = 0x4104;

std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, uint32_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(std::streamoff(offset));
  std::vector<uint8_t> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  return bytes;
}

// One 64 MB disk holding FILE.BIN per test program; tests that write get a
// disk of their own.
const std::string& BigDisk() {
  static kt::TempDir dir;
  static const std::string path = [] {
    const std::string image = msxtest::MakeHardDisk(dir, "big.hdd", 65536);
    const std::string file = dir.File("file.bin");
    fwtest::WriteBytes(file, msxtest::FileContent(kFileSize));
    EXPECT_EQ(kt::RunCommand("mcopy -i '" + image + "' '" + file + "' ::FILE.BIN"), 0);
    return image;
  }();
  return path;
}

// The file lies in the first megabytes, past the FATs.
int64_t FileOffsetOnBigDisk() {
  static const int64_t at = msxtest::FindFile(ReadAt(BigDisk(), 0, 8 << 20), kFileSize);
  return at;
}

struct Rig {
  TestMSX m;
  MSX_Mapper_SunriseIDE* ide = nullptr;
  kt::TempDir dir;

  explicit Rig(bool with_rom = false) {
    if (with_rom) {
      // 32 banks of 16 KB, each filled with its own number.
      std::filesystem::create_directories(dir.File("msx"));
      std::vector<uint8_t> rom(512 * 1024);
      for (size_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i / 16384);
      fwtest::WriteBytes(dir.File(MSX_Mapper_SunriseIDE::kRomFile), rom);
      m.SetPath("roms", (dir.path() + "/").c_str());
    }
    ide = dynamic_cast<MSX_Mapper_SunriseIDE*>(m.Insert("SUNRISEIDE", {}, 1, 0, 0));
    EXPECT_NE(ide, nullptr);
    m.SelectSlots(0x04);
  }
  void InsertBig() { ASSERT_TRUE(m.GetDiskManager()->InsertDiskFile(2, BigDisk().c_str(), 1)); }
  uint8_t Reg(uint32_t r) { return m.Peek(uint16_t(kRegs + r)); }
  void SetReg(uint32_t r, uint8_t v) { m.Poke(uint16_t(kRegs + r), v); }
  void Command(uint32_t lba, uint8_t count, uint8_t command) {
    SetReg(2, count);
    SetReg(3, uint8_t(lba));
    SetReg(4, uint8_t(lba >> 8));
    SetReg(5, uint8_t(lba >> 16));
    SetReg(6, uint8_t(0xE0 | (lba >> 24 & 0x0F)));
    SetReg(7, command);
  }
  std::vector<uint8_t> ReadPort(uint32_t bytes) {
    std::vector<uint8_t> got(bytes);
    for (uint32_t i = 0; i < bytes; ++i) got[i] = m.Peek(uint16_t(kDataPort + (i & 0x1FF)));
    return got;
  }
};

constexpr const char* kReadProgram = R"(
        org 0
        di
        ld a, 82h
        out (0ABh), a
        ld a, 0F4h          ; page 1 the IDE cartridge, pages 2-3 RAM
        out (0A8h), a
        xor a
        ld (0FFFFh), a
        ld sp, 0F000h
        ld a, 0E0h          ; master, LBA
        ld (7E06h), a
        ld a, 1
        ld (7E02h), a
        ld hl, (lba)
        ld a, l
        ld (7E03h), a
        ld a, h
        ld (7E04h), a
        ld a, (lba + 2)
        ld (7E05h), a
        ld a, 20h           ; read sectors
        ld (7E07h), a
wait:   ld a, (7E07h)
        bit 3, a            ; DRQ
        jr z, wait
        ld hl, 7C00h        ; even bytes take a word, odd ones its high byte
        ld de, 0C000h
        ld bc, 512
        ldir
        ld a, (7E07h)
        ld (0C200h), a
        halt
lba:    dw LBALOW
        db LBAHIGH
)";

TEST(MsxSunriseIde, ProgramReadsASectorOfAFileByteForByte) {
  const int64_t at = FileOffsetOnBigDisk();
  ASSERT_GT(at, 0);
  ASSERT_EQ(at % 512, 0);
  const uint32_t lba = uint32_t(at / 512) + 100;  // well inside the file
  std::string source = kReadProgram;
  source.replace(source.find("LBALOW"), 6, std::to_string(lba & 0xFFFF));
  source.replace(source.find("LBAHIGH"), 7, std::to_string(lba >> 16));
  std::vector<uint8_t> code = msxtest::Assemble(source);
  ASSERT_FALSE(code.empty());
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  std::vector<uint8_t> rom(8192, 0xFF);
  std::copy(code.begin(), code.end(), rom.begin());
  ASSERT_NE(rig.m.Insert("ROM", rom, 0, 0, 0), nullptr);
  ASSERT_NE(rig.m.AddConfiguredMapper("RAM", 3, 0, 0, "", 64, ""), nullptr);
  rig.m.memory().RefreshAll();
  rig.m.Reset();
  rig.m.RunUntilHalt(0, 100000);
  ASSERT_TRUE(rig.m.cpu().GetCore().regs.halted);
  std::vector<uint8_t> got(512);
  for (uint16_t i = 0; i < 512; ++i) got[i] = rig.m.Peek(uint16_t(0xC000 + i));
  EXPECT_EQ(got, ReadAt(BigDisk(), uint64_t(lba) * 512, 512));
  EXPECT_EQ(rig.m.Peek(0xC200), 0x50) << "DRQ gone after the last word";
}

TEST(MsxSunriseIde, ControlRegisterSelectsBitReversedBankAndIdeOnOff) {
  struct Case {
    uint8_t value;
    bool enabled;
    uint8_t bank;
  } cases[] = {
      {0x80, false, 1}, {0x01, true, 0}, {0x41, true, 2}, {0x08, false, 16}, {0xFF, true, 31},
  };
  Rig rig(true);
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  EXPECT_EQ(rig.m.Peek(0x4000), 31) << "reset shows bank 255 AND the mask";
  for (const auto& c : cases) {
    rig.m.Poke(kControl, c.value);
    EXPECT_EQ(rig.ide->IsEnabled(), c.enabled) << int(c.value);
    EXPECT_EQ(rig.m.Peek(0x4000), c.bank) << int(c.value);
    EXPECT_EQ(rig.m.Peek(0x7E07), c.enabled ? 0x50 : c.bank) << int(c.value) << ": registers or ROM";
  }
  rig.m.Poke(0x41F7, 0x80);  // decoded by the bits of BF04h only
  EXPECT_FALSE(rig.ide->IsEnabled());
  rig.m.Reset();
  rig.m.SelectSlots(0x04);
  EXPECT_TRUE(rig.ide->IsEnabled());
  EXPECT_EQ(rig.m.Peek(0x4000), 31);
}

TEST(MsxSunriseIde, WithoutItsRomFileTheRomReadsFF) {
  Rig rig;
  EXPECT_EQ(rig.ide->GetRomSize(), 524288u);
  EXPECT_EQ(rig.ide->GetRomOffset(), 31u * 16384);
  EXPECT_EQ(rig.m.Peek(0x4000), 0xFF);
  EXPECT_EQ(rig.Reg(7), 0x7F) << "no disk in the master's drive";
  EXPECT_EQ(rig.m.Peek(kDataPort) | rig.m.Peek(kDataPort + 1) << 8, 0x7F7F);
}

TEST(MsxSunriseIde, ReadSectorsWithCountZeroMoves256Sectors) {
  const int64_t at = FileOffsetOnBigDisk();
  ASSERT_GT(at, 0);
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  const uint32_t lba = uint32_t(at / 512);
  rig.Command(lba, 0, 0x20);
  EXPECT_EQ(rig.Reg(7), 0x58) << "DRQ";
  EXPECT_EQ(rig.ReadPort(131072), ReadAt(BigDisk(), uint64_t(lba) * 512, 131072));
  EXPECT_EQ(rig.Reg(7), 0x50) << "the transfer is over";
  EXPECT_EQ(rig.m.Peek(kDataPort), 0x7F);
}

TEST(MsxSunriseIde, SectorsPastTheDiskFailWithIdNotFound) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  const uint32_t n = 131072;
  struct Case {
    uint32_t lba;
    uint8_t count;
    uint8_t command;
    bool ok;
  } cases[] = {
      {n - 1, 1, 0x20, true},   {n, 1, 0x20, false},       {n - 2, 3, 0x20, false},
      {n - 256, 0, 0x20, true}, {n - 255, 0, 0x20, false}, {n, 1, 0x30, false},
  };
  for (const auto& c : cases) {
    rig.Command(c.lba, c.count, c.command);
    if (c.ok) {
      EXPECT_EQ(rig.Reg(7), 0x58) << c.lba;
      const uint32_t sectors = c.count ? c.count : 256;
      EXPECT_EQ(rig.ReadPort(sectors * 512), ReadAt(BigDisk(), uint64_t(c.lba) * 512, sectors * 512)) << c.lba;
    } else {
      EXPECT_EQ(rig.Reg(7), 0x51) << c.lba << ": ERR";
      EXPECT_EQ(rig.Reg(1), 0x14) << c.lba << ": IDNF and ABRT";
      EXPECT_EQ(rig.m.Peek(kDataPort), 0x7F) << "nothing to read";
    }
  }
}

TEST(MsxSunriseIde, IdentifyDeviceDescribesThe64MbDisk) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  rig.SetReg(7, 0xEC);
  const std::vector<uint8_t> block = rig.ReadPort(512);
  auto word = [&](int w) { return block[size_t(w) * 2] | block[size_t(w) * 2 + 1] << 8; };
  EXPECT_EQ(word(0), 0x0C5A);
  EXPECT_EQ(word(1), 256) << "cylinders";
  EXPECT_EQ(word(3), 16);
  EXPECT_EQ(word(6), 32);
  EXPECT_EQ(word(49), 0x0A00);
  EXPECT_EQ(word(60) | word(61) << 16, 131072) << "addressable sectors";
  std::string model;
  for (int w = 27; w < 32; ++w) {
    model += char(block[size_t(w) * 2 + 1]);
    model += char(block[size_t(w) * 2]);
  }
  EXPECT_EQ(model, std::string("KRUVA HDD") + '\0');
  EXPECT_EQ(rig.Reg(7), 0x50);
}

TEST(MsxSunriseIde, SmallCommandsAndTheirRegisters) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  rig.SetReg(7, 0xF8);  // read native max address: the sector count itself
  EXPECT_EQ(rig.Reg(3), 0x00);
  EXPECT_EQ(rig.Reg(4), 0x00);
  EXPECT_EQ(rig.Reg(5), 0x02);
  EXPECT_EQ(rig.Reg(6), 0x00);
  rig.SetReg(1, 0x03);
  rig.SetReg(7, 0xEF);
  EXPECT_EQ(rig.Reg(7), 0x50) << "set transfer mode is taken";
  rig.SetReg(1, 0x02);
  rig.SetReg(7, 0xEF);
  EXPECT_EQ(rig.Reg(7), 0x51);
  EXPECT_EQ(rig.Reg(1), 0x04);
  rig.SetReg(7, 0x10);
  EXPECT_EQ(rig.Reg(7), 0x50) << "recalibrate clears the error";
  EXPECT_EQ(rig.Reg(1), 0x00);
  rig.SetReg(7, 0x08);
  EXPECT_EQ(rig.Reg(1), 0x04) << "device reset is refused";
  rig.Command(77, 5, 0x90);
  EXPECT_EQ(rig.Reg(1), 1);
  EXPECT_EQ(rig.Reg(2), 1);
  EXPECT_EQ(rig.Reg(3), 1);
  kt::LogCapture log;
  rig.SetReg(7, 0x50);
  EXPECT_TRUE(log.Contains("HDD_IDE(2) CMD NOT IMPLEMENTED:50"));
}

TEST(MsxSunriseIde, SlaveSelectionAndSoftReset) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  rig.SetReg(3, 0x42);
  rig.SetReg(6, 0x10);
  EXPECT_EQ(rig.Reg(6) & 0x10, 0x10) << "the slave, though its drive is empty";
  EXPECT_EQ(rig.Reg(3), 0x7F) << "an empty slave";
  rig.SetReg(6, 0x00);
  EXPECT_EQ(rig.Reg(3), 0x42);
  rig.SetReg(14, 0x04);
  EXPECT_EQ(rig.Reg(7), 0xFF) << "status during a soft reset";
  EXPECT_EQ(rig.Reg(14), 0xFF);
  EXPECT_EQ(rig.Reg(3), 0x7F);
  rig.SetReg(3, 0x99);  // ignored
  rig.SetReg(14, 0x00);
  EXPECT_EQ(rig.Reg(7), 0x50);
  EXPECT_EQ(rig.Reg(3), 0x01) << "back to its reset value";
}

TEST(MsxSunriseIde, WriteSectorsLandInTheImage) {
  Rig rig;
  // Just over 2 MB: the smallest image taken as a hard disk.
  const std::string path = msxtest::MakeHardDisk(rig.dir, "small.hdd", 2100);
  const std::vector<uint8_t> before = msxtest::ReadImage(path);
  ASSERT_TRUE(rig.m.GetDiskManager()->InsertDiskFile(2, path.c_str(), 0));
  rig.Command(10, 2, 0x30);
  EXPECT_EQ(rig.Reg(7), 0x58);
  for (uint32_t i = 0; i < 1024; i += 2) {
    rig.m.Poke(uint16_t(kDataPort + (i & 0x1FF)), uint8_t(i / 2));
    rig.m.Poke(uint16_t(kDataPort + (i & 0x1FF) + 1), uint8_t(i / 512 + 0xA0));
  }
  EXPECT_EQ(rig.Reg(7), 0x50);
  rig.m.Poke(kDataPort, 1);  // after the transfer: ignored
  rig.m.Poke(kDataPort + 1, 1);
  rig.m.GetDiskManager()->RemoveDisk(2);
  std::vector<uint8_t> want = before;
  for (uint32_t i = 0; i < 1024; i += 2) {
    want[10 * 512 + i] = uint8_t(i / 2);
    want[10 * 512 + i + 1] = uint8_t(i / 512 + 0xA0);
  }
  EXPECT_EQ(msxtest::ReadImage(path), want);
}

TEST(MsxSunriseIde, WriteToAReadOnlyDiskFailsUncorrectable) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.InsertBig());
  const std::vector<uint8_t> before = ReadAt(BigDisk(), 20 * 512, 512);
  rig.Command(20, 1, 0x30);
  for (uint32_t i = 0; i < 512; ++i) rig.m.Poke(uint16_t(kDataPort + i), 0x55);
  EXPECT_EQ(rig.Reg(7), 0x51);
  EXPECT_EQ(rig.Reg(1), 0x44);
  EXPECT_EQ(ReadAt(BigDisk(), 20 * 512, 512), before) << "the image is unchanged";
}

}  // namespace
