// The disk-image manager over images made by mtools and dosfstools and over
// images written byte by byte: geometry, sector addresses of every layout,
// the hard disk's identification block, read-only images and bad addresses.
#include "machines/framework/disk/msx_disk_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/files/pack_mount.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadImage(const std::string& path) {
  std::string text = kt::ReadFileText(path);
  return Bytes(text.begin(), text.end());
}

struct Geometry {
  int32_t spt, sides, tracks, size, kind;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << g.spt << "/" << g.sides << "/" << g.tracks << " x" << g.size << " kind " << g.kind;
}

Geometry GeometryOf(const MSX_DiskManager& disks, int32_t drive) {
  const auto* d = disks.GetDrive(drive);
  return {d->sectors_per_track, d->sides, d->tracks, d->sector_size, d->kind};
}

// An image in memory: a Buffer of the size with bytes set at offsets.
struct Image {
  Buffer buffer;
  explicit Image(uint32_t size) : buffer(size) { std::memset(buffer.GetData(), 0, size); }
  Image& Set(uint32_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) buffer.GetData()[at++] = b;
    return *this;
  }
  Image& Word(uint32_t at, uint16_t v) { return Set(at, {uint8_t(v), uint8_t(v >> 8)}); }
};

TEST(DiskGeometry, ImagesMadeByMtoolsAndDosfstools) {
  struct Case {
    const char* command;  // %s is the image path
    Geometry geometry;
  } cases[] = {
      // 720 KB is taken by its size alone.
      {"mformat -C -i %s -f 720 ::", {9, 2, 80, 512, 0}},
      // Media byte 0xFD: two sides of 40 tracks.
      {"mformat -C -i %s -f 360 ::", {9, 2, 40, 512, 0}},
      // Media 0xF0 is not in the table: the boot sector's own counts.
      {"mformat -C -i %s -f 1440 ::", {18, 2, 80, 512, 0}},
      // 360 KB single-sided MSX disks: 0xF8, and 0xFA which counts 9 sectors at this size.
      {"mkfs.fat -C -M 0xF8 %s 360 >/dev/null", {9, 1, 80, 512, 0}},
      {"mkfs.fat -C -M 0xFA %s 360 >/dev/null", {9, 1, 80, 512, 0}},
  };
  kt::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.File("made.dsk");
    std::remove(path.c_str());
    char command[256];
    std::snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
    ASSERT_EQ(kt::RunCommand(command), 0) << command;
    fwtest::TestMachine machine;
    MSX_DiskManager disks(&machine);
    ASSERT_TRUE(disks.InsertDiskFile(0, path.c_str(), 0)) << command;
    EXPECT_EQ(GeometryOf(disks, 0), c.geometry) << command;
    EXPECT_EQ(disks.GetDrive(0)->changed, 1);
    EXPECT_EQ(disks.GetDrive(0)->sector_limit, MSX_DiskManager::kFloppySectorLimit);
    EXPECT_EQ(disks.IsReadOnly(0), 0);
  }
}

TEST(DiskGeometry, SizesAndBootSectorsWrittenByHand) {
  struct Case {
    const char* what;
    uint32_t size;
    std::vector<std::pair<uint32_t, Bytes>> bytes;
    Geometry geometry;
  } cases[] = {
      // A boot sector that says one side is not even read at 720 KB.
      {"720 KB unread", 737280, {{0, {0xEB}}, {21, {0xF8}}}, {9, 2, 80, 512, 0}},
      {"720 KB and a bit unread", 737791, {{0, {0xEB}}, {21, {0xF8}}}, {9, 2, 80, 512, 0}},
      {"exactly 2 MB is a floppy", 2097152, {}, {9, 2, 80, 512, 0}},
      {"a byte more is a hard disk", 2097153, {}, {4096, 1, 1, 512, 2}},
      {"0xE9 takes its counts", 368640, {{0, {0xE9}}, {24, {8, 0}}, {26, {2, 0}}}, {8, 2, 80, 512, 0}},
      {"0xF9 with a one-sided FAT", 737792, {{0, {0xEB}}, {21, {0xF9}}, {512, {0xF8}}}, {9, 1, 80, 512, 0}},
      {"0xF9 two-sided", 737792, {{0, {0xEB}}, {21, {0xF9}}, {512, {0xF9}}}, {9, 2, 80, 512, 0}},
      {"no boot sector, FAT 0xF9", 368640, {{512, {0xF9}}}, {9, 2, 80, 512, 0}},
      {"no boot sector, FAT 0xFA", 368640, {{512, {0xFA}}}, {8, 1, 80, 512, 0}},
      {"bad counts at 368,640", 368640, {{0, {0xEB}}, {21, {0x10}}}, {9, 1, 80, 512, 0}},
      {"bad counts at 327,680", 327680, {{0, {0xEB}}, {21, {0x10}}, {26, {3, 0}}}, {8, 1, 80, 512, 0}},
      {"bad counts at 655,360", 655360, {{0, {0xE9}}, {24, {0, 1}}, {26, {1, 0}}}, {8, 2, 80, 512, 0}},
      {"bad counts elsewhere", 400000, {{0, {0xE9}}}, {9, 2, 80, 512, 0}},
      {"204,800", 204800, {}, {10, 1, 40, 512, 0}},
      {"163,840 with 256-byte sectors", 163840, {{300, {1}}}, {16, 1, 40, 256, 0}},
      {"163,840 bad counts", 163840, {{0, {0xE9}}}, {16, 1, 40, 256, 0}},
      {"184,320 with 256-byte sectors", 184320, {{479, {1}}}, {18, 1, 40, 256, 0}},
      {"348,160 with 256-byte sectors", 348160, {{288, {1}}}, {17, 2, 40, 256, 0}},
      {"172,032 mixed density", 172032, {}, {17, 1, 40, 512, 1}},
      {"shorter than a sector", 100, {{0, {0xEB}}, {21, {0xF8}}}, {9, 2, 80, 512, 0}},
  };
  for (const auto& c : cases) {
    Image image(c.size);
    for (const auto& [at, bytes] : c.bytes)
      for (size_t i = 0; i < bytes.size(); ++i) image.buffer.GetData()[at + i] = bytes[i];
    fwtest::TestMachine machine;
    MSX_DiskManager disks(&machine);
    ASSERT_TRUE(disks.InsertDiskBuffer(1, &image.buffer, 0)) << c.what;
    EXPECT_EQ(GeometryOf(disks, 1), c.geometry) << c.what;
  }
}

TEST(DiskGeometry, CpmImagesOfThreeHundredFortyKilobytesStaySingleSided) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, Bytes>> bytes;
    int32_t sides, tracks;
  } cases[] = {
      // Track 40, sector 15 at 256 bytes: 256 x (17 x 40 + 15 - 9).
      {"directory mark", {{175616, {0xFE, 0xFE, 0xFE}}, {175616 + 40, {0xFE}}}, 1, 80},
      {"CP/M-80 and 0x50", {{2304 + 176, {'C', 'P', '/', 'M', '-', '8', '0'}}, {128 + 116, {0x50}}}, 1, 80},
      {"CP/M-80 without 0x50", {{2304 + 176, {'C', 'P', '/', 'M', '-', '8', '0'}}}, 2, 40},
      {"nothing", {}, 2, 40},
  };
  for (const auto& c : cases) {
    Image image(346112);
    for (const auto& [at, bytes] : c.bytes)
      for (size_t i = 0; i < bytes.size(); ++i) image.buffer.GetData()[at + i] = bytes[i];
    fwtest::TestMachine machine;
    MSX_DiskManager disks(&machine);
    ASSERT_TRUE(disks.InsertDiskBuffer(0, &image.buffer, 0));
    EXPECT_EQ(disks.GetDrive(0)->kind, MSX_DiskManager::kMixedDensity) << c.what;
    EXPECT_EQ(disks.GetSides(0), c.sides) << c.what;
    EXPECT_EQ(disks.GetDrive(0)->tracks, c.tracks) << c.what;
  }
}

TEST(DiskSectors, MixedDensityAddressesAndNegativeOffsets) {
  Image image(172032);
  for (uint32_t i = 0; i < 172032; ++i) image.buffer.GetData()[i] = uint8_t(i * 7 + (i >> 8));
  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  ASSERT_TRUE(disks.InsertDiskBuffer(0, &image.buffer, 0));
  struct Case {
    int32_t sector, side, track, density;
    int result, size;
    int64_t offset;
  } cases[] = {
      {1, 0, 0, 1, 0, 128, 0},     // single density on track 0
      {3, 0, 0, 1, 0, 128, 256},   //
      {1, 0, 1, 0, 0, 256, 2304},  // 256 x (17 + 1 - 9)
      {9, 0, 0, 0, 0, 256, 0},     // double density on track 0 starts at sector 9
      {8, 0, 0, 0, 1, 256, -256},  // below it: before the image
      {0, 0, 0, 1, 1, 128, -128},  // sector 0
      {17, 0, 39, 0, 0, 256, 256 * (17 * 39 + 8)},
      {18, 0, 39, 0, 1, 256, 256 * (17 * 39 + 9)},  // past the end
  };
  for (const auto& c : cases) {
    uint8_t out[512] = {};
    int32_t size = -1;
    EXPECT_EQ(disks.GetSectorOffset(0, c.sector, c.side, c.track, c.density), c.offset) << c.sector << "/" << c.track;
    EXPECT_EQ(disks.ReadSector(0, out, c.sector, c.side, c.track, c.density, &size), c.result) << c.sector;
    EXPECT_EQ(size, c.size);
    if (c.result == 0) {
      EXPECT_EQ(std::memcmp(out, image.buffer.GetData() + c.offset, size_t(c.size)), 0) << c.sector;
    }
  }
}

TEST(DiskSectors, FloppyAddressesMatchWhatMtoolsWrote) {
  kt::TempDir dir;
  const std::string path = dir.File("data.dsk");
  const std::string file = dir.File("NOTE.TXT");
  std::string text(1500, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + i % 26);
  std::ofstream(file, std::ios::binary) << text;
  ASSERT_EQ(kt::RunCommand("mformat -C -i '" + path + "' -f 720 :: && mcopy -i '" + path + "' '" + file + "' ::"), 0);
  // Where mcopy put the text, as a sector of the 9-sector, 2-sided layout.
  const Bytes bytes = ReadImage(path);
  const auto at = std::search(bytes.begin(), bytes.end(), text.begin(), text.begin() + 512) - bytes.begin();
  ASSERT_EQ(at % 512, 0);
  const int32_t linear = int32_t(at / 512);
  const int32_t sector = linear % 9 + 1, side = (linear / 9) % 2, track = linear / 18;

  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  ASSERT_TRUE(disks.InsertDiskFile(0, path.c_str(), 0));
  uint8_t out[512];
  int32_t size = 0;
  ASSERT_EQ(disks.ReadSector(0, out, sector, side, track, 512, &size), 0);
  EXPECT_EQ(size, 512);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 512), text.substr(0, 512));

  // Rewrite the first sector of the file and let mtools read it back.
  uint8_t fresh[512];
  std::memset(fresh, 'z', sizeof fresh);
  ASSERT_EQ(disks.WriteSector(0, fresh, sector, side, track, 0), MSX_DiskManager::kWritten);
  ASSERT_EQ(disks.RemoveDisk(0), 0);
  const std::string typed = dir.File("typed.txt");
  ASSERT_EQ(kt::RunCommand("mtype -i '" + path + "' ::NOTE.TXT > '" + typed + "'"), 0);
  EXPECT_EQ(kt::ReadFileText(typed), std::string(512, 'z') + text.substr(512));
}

TEST(DiskSectors, HardDiskIdentificationAndBounds) {
  kt::TempDir dir;
  const std::string path = dir.File("hd.img");
  ASSERT_EQ(kt::RunCommand("truncate -s 32M '" + path + "'"), 0);
  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  ASSERT_TRUE(disks.InsertDiskFile(2, path.c_str(), 0));
  EXPECT_EQ(GeometryOf(disks, 2), (Geometry{65536, 1, 1, 512, 2}));
  EXPECT_EQ(disks.GetDrive(2)->sector_limit, MSX_DiskManager::kHardDiskSectorLimit);
  EXPECT_EQ(disks.IsDrivePresent(2), 0);  // only A and B are drives of their own

  uint8_t id[512];
  int32_t size = 0;
  ASSERT_EQ(disks.ReadSector(2, id, -1, 0, 0, 0, &size), 0);
  EXPECT_EQ(size, 512);
  auto word = [&id](int w) { return uint32_t(id[2 * w] | id[2 * w + 1] << 8); };
  EXPECT_EQ(word(0), 0x0C5Au);
  EXPECT_EQ(word(1), 128u);
  EXPECT_EQ(word(3), 16u);
  EXPECT_EQ(word(6), 32u);
  EXPECT_EQ(word(60) | word(61) << 16, 65536u);
  EXPECT_EQ(word(57) | word(58) << 16, 2509920u);
  EXPECT_EQ(word(49), 0x0A00u);
  std::string model;
  for (int w = 27; w < 32; ++w) model += {char(id[2 * w + 1]), char(id[2 * w])};
  EXPECT_EQ(model, std::string("KRUVA HDD\0", 10));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(id + 20), 10), std::string("0s000000\0"
                                                                           "1",
                                                                           10));

  uint8_t sector[512];
  EXPECT_EQ(disks.ReadSector(2, sector, 65536, 0, 0, 0, nullptr), 0);  // the last one
  EXPECT_EQ(disks.ReadSector(2, sector, 65537, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(disks.ReadSector(2, sector, 0, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(disks.ReadSector(2, sector, -2, 0, 0, 0, nullptr), 1);
  // Offsets in 64 bits: sector 2^31 - 1 of 512 bytes is far past 4 GB, not a wrapped small offset.
  EXPECT_EQ(disks.GetSectorOffset(2, 0x7FFFFFFF, 0, 0, 0), int64_t(512) * 0x7FFFFFFE);
  EXPECT_EQ(disks.ReadSector(2, sector, 0x7FFFFFFF, 0, 0, 0, nullptr), 1);

  std::memset(sector, 0x5A, sizeof sector);
  EXPECT_EQ(disks.WriteSector(2, sector, 100, 0, 0, 0), MSX_DiskManager::kWritten);
  // Past the end the file does not grow.
  EXPECT_EQ(disks.WriteSector(2, sector, 65537, 0, 0, 0), MSX_DiskManager::kRefused);
  EXPECT_EQ(disks.WriteLinearSector(2, sector, 65536), MSX_DiskManager::kRefused);
  ASSERT_EQ(disks.RemoveDisk(2), 0);
  // Sector 100 is the 100th block of 512 bytes.
  std::ifstream in(path, std::ios::binary);
  in.seekg(99 * 512 - 1);
  char around[514] = {};
  in.read(around, sizeof around);
  ASSERT_TRUE(in.good());
  EXPECT_EQ(around[0], 0);
  EXPECT_EQ(std::string(around + 1, 512), std::string(512, 0x5A));
  EXPECT_EQ(around[513], 0);
  in.seekg(0, std::ios::end);
  EXPECT_EQ(int64_t(in.tellg()), int64_t(32) << 20);
}

TEST(DiskSectors, FloppySectorsBeforeTheImageFail) {
  Image image(737280);
  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  ASSERT_TRUE(disks.InsertDiskBuffer(0, &image.buffer, 0));
  uint8_t out[512];
  EXPECT_EQ(disks.ReadSector(0, out, -1, 0, 0, 512, nullptr), 1);
  EXPECT_EQ(disks.ReadSector(0, out, 0, 0, 0, 512, nullptr), 1);
  EXPECT_EQ(disks.WriteSector(0, out, 0, 0, 0, 512), MSX_DiskManager::kRefused);
  EXPECT_EQ(disks.WriteSector(0, out, 9, 1, 79, 512), MSX_DiskManager::kWritten);  // the last sector
  EXPECT_EQ(disks.WriteSector(0, out, 10, 1, 79, 512), MSX_DiskManager::kRefused);
  EXPECT_EQ(disks.WriteSector(0, out, 1458, 0, 0, 512), MSX_DiskManager::kRefused);  // the sector limit
  EXPECT_EQ(disks.WriteLinearSector(0, out, -1), MSX_DiskManager::kRefused);
  EXPECT_EQ(disks.WriteLinearSector(0, out, 1439), MSX_DiskManager::kWritten);
  EXPECT_EQ(disks.WriteLinearSector(0, out, 1440), MSX_DiskManager::kRefused);
}

TEST(DiskDrives, ReadOnlyImagesRefuseWrites) {
  kt::TempDir dir;
  const std::string path = dir.File("ro.dsk");
  ASSERT_EQ(kt::RunCommand("mformat -C -i '" + path + "' -f 720 ::"), 0);
  const Bytes before = ReadImage(path);
  uint8_t sector[512];
  std::memset(sector, 0x77, sizeof sector);
  {
    fwtest::TestMachine machine;
    MSX_DiskManager disks(&machine);
    ASSERT_TRUE(disks.InsertDiskFile(0, path.c_str(), 1));
    EXPECT_EQ(disks.IsReadOnly(0), 1);
    EXPECT_EQ(disks.WriteSector(0, sector, 1, 0, 1, 512), MSX_DiskManager::kRefused);
    EXPECT_EQ(disks.WriteLinearSector(0, sector, 5), MSX_DiskManager::kRefused);
  }
  EXPECT_EQ(ReadImage(path), before);

  // A memory copy flagged read-only refuses writes as a file does.
  Image image(737280);
  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  kt::LogCapture log;
  ASSERT_TRUE(disks.InsertDiskBuffer(1, &image.buffer, 1));
  EXPECT_TRUE(log.Contains("diskChange driveId:1 rdOnly:1 len:737280"));
  EXPECT_EQ(disks.IsReadOnly(1), 1);
  EXPECT_EQ(disks.WriteSector(1, sector, 1, 0, 0, 512), MSX_DiskManager::kRefused);
  EXPECT_EQ(disks.WriteLinearSector(1, sector, 0), MSX_DiskManager::kRefused);
  uint8_t out[512];
  ASSERT_EQ(disks.ReadSector(1, out, 1, 0, 0, 512, nullptr), 0);
  EXPECT_EQ(out[0], 0);
  // Writable, the private copy changes and the caller's buffer does not.
  ASSERT_TRUE(disks.InsertDiskBuffer(1, &image.buffer, 0));
  EXPECT_EQ(disks.WriteSector(1, sector, 1, 0, 0, 512), MSX_DiskManager::kWritten);
  ASSERT_EQ(disks.ReadSector(1, out, 1, 0, 0, 512, nullptr), 0);
  EXPECT_EQ(out[0], 0x77);
  EXPECT_EQ(image.buffer.GetData()[0], 0);
}

TEST(DiskDrives, AnImageThatCannotBeWrittenGoesInReadOnly) {
  kt::TempDir dir;
  const std::string src = dir.File("src");
  ASSERT_EQ(kt::RunCommand("mkdir -p '" + src + "' && mformat -C -i '" + src + "/h68packed.dsk' -f 360 ::"), 0);
  const std::string pack = dir.File("disks.zip");
  ASSERT_EQ(kt::RunCommand("cd '" + src + "' && zip -q '" + pack + "' h68packed.dsk"), 0);
  ASSERT_TRUE(AddZIP(pack.c_str(), "", "", "", 0, -1));
  {
    fwtest::TestMachine machine;
    MSX_DiskManager disks(&machine);
    // A pack entry opens for reading only.
    ASSERT_TRUE(disks.InsertDiskFile(0, "h68packed.dsk", 0));
    EXPECT_EQ(disks.IsReadOnly(0), 1);
    EXPECT_EQ(GeometryOf(disks, 0), (Geometry{9, 2, 40, 512, 0}));
    uint8_t sector[512] = {};
    EXPECT_EQ(disks.WriteSector(0, sector, 1, 0, 0, 512), MSX_DiskManager::kRefused);
  }
  RemoveAllZIP(1);
}

TEST(DiskDrives, RewritingTheBootSectorOfAFileDetectsTheGeometryAgain) {
  kt::TempDir dir;
  const std::string path = dir.File("boot.dsk");
  ASSERT_EQ(kt::RunCommand("mkfs.fat -C -M 0xF8 '" + path + "' 360 >/dev/null"), 0);
  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  ASSERT_TRUE(disks.InsertDiskFile(0, path.c_str(), 0));
  EXPECT_EQ(disks.GetSides(0), 1);
  disks.GetDrive(0)->changed = 0;  // as the controller that read it
  uint8_t boot[512];
  ASSERT_EQ(disks.ReadSector(0, boot, 1, 0, 0, 512, nullptr), 0);
  boot[21] = 0xFD;
  ASSERT_EQ(disks.WriteLinearSector(0, boot, 0), MSX_DiskManager::kWritten);
  EXPECT_EQ(GeometryOf(disks, 0), (Geometry{9, 2, 40, 512, 0}));
  EXPECT_EQ(disks.GetDrive(0)->changed, 1);
  // Another sector leaves the geometry alone.
  disks.GetDrive(0)->changed = 0;
  ASSERT_EQ(disks.WriteLinearSector(0, boot, 1), MSX_DiskManager::kWritten);
  EXPECT_EQ(disks.GetDrive(0)->changed, 0);
}

TEST(DiskDrives, DriveNumbersOutsideTheTableAndEmptyDrives) {
  fwtest::TestMachine machine;
  MSX_DiskManager disks(&machine);
  kt::LogCapture log;
  uint8_t sector[512] = {};
  for (int32_t drive : {34, 35, -1}) {
    EXPECT_EQ(disks.ReadSector(drive, sector, 1, 0, 0, 512, nullptr), 1);
    EXPECT_EQ(disks.WriteSector(drive, sector, 1, 0, 0, 512), MSX_DiskManager::kNoImage);
    EXPECT_EQ(disks.WriteLinearSector(drive, sector, 0), MSX_DiskManager::kNoImage);
    EXPECT_EQ(disks.RemoveDisk(drive), MSX_DiskManager::kNoImage);
    EXPECT_EQ(disks.IsDrivePresent(drive), 0);
    EXPECT_EQ(disks.IsDiskInserted(drive), 0);
    EXPECT_EQ(disks.GetSides(drive), 0);
    EXPECT_EQ(disks.GetSectorSize(drive, 0, 0, 0), 0);
    EXPECT_FALSE(disks.InsertDiskFile(drive, "x.dsk", 0));
  }
  EXPECT_EQ(disks.IsDrivePresent(0), 1);
  EXPECT_EQ(disks.IsDrivePresent(1), 1);
  EXPECT_EQ(disks.IsDiskInserted(0), 0);
  EXPECT_EQ(disks.ReadSector(0, sector, 1, 0, 0, 512, nullptr), 1);
  EXPECT_EQ(disks.WriteSector(0, sector, 1, 0, 0, 512), MSX_DiskManager::kNoImage);
  EXPECT_EQ(disks.RemoveDisk(0), 0);
  EXPECT_TRUE(disks.InsertDiskFile(0, nullptr, 0));
  EXPECT_FALSE(disks.InsertDiskBuffer(0, nullptr, 0));
  EXPECT_EQ(disks.IsDiskInserted(0), 0);
  EXPECT_FALSE(disks.InsertDiskFile(0, "/nonexistent/h68/none.dsk", 0));
  EXPECT_TRUE(log.Contains("ERROR - DSK can't be opened: /nonexistent/h68/none.dsk"));
  EXPECT_EQ(disks.IsDiskInserted(0), 0);
}

}  // namespace
