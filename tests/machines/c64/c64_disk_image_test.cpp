// Disk images and the GCR half-track store: D64 sizes, the tracks a D64
// becomes (decoded by the tests' own GCR decoder and compared sector by
// sector), G64 offset tables with bad entries, NIB images.
#include "machines/c64/c64_disk_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/machines/c64/c64_disk_fixtures.h"
#include "tests/machines/framework/byte_files.h"
#include "tests/support/test_support.h"

namespace {

using c64disk::D64Offset;
using c64disk::D64Sectors;

// Sector (t, s) of the test pattern: every byte tells its track and sector.
std::vector<uint8_t> PatternD64(uint32_t size) {
  std::vector<uint8_t> bytes(size, 0xE5);
  for (uint32_t t = 1; t <= 42; ++t)
    for (uint32_t s = 0; s < D64Sectors(t); ++s)
      for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t at = D64Offset(t) + s * 256 + i;
        if (at < size) bytes[at] = uint8_t(t * 7 + s * 3 + i);
      }
  return bytes;
}

// The bytes of an entry over its length, twice, so a scan sees every block
// whole however the track wraps.
std::vector<uint8_t> EntryTwice(const C64_DiskTracks& tracks, uint32_t entry) {
  const uint32_t n = tracks.GetLength(entry) / 8;
  std::vector<uint8_t> bytes(tracks.Entry(entry), tracks.Entry(entry) + n);
  bytes.insert(bytes.end(), tracks.Entry(entry), tracks.Entry(entry) + n);
  return bytes;
}

bool EntryIsFill(const C64_DiskTracks& tracks, uint32_t entry) {
  for (uint32_t i = 0; i < C64_DiskTracks::kEntryBytes; ++i)
    if (tracks.Entry(entry)[i] != 0x55) return false;
  return true;
}

TEST(C64DiskImage, D64IsRecognisedBySizeOnly) {
  struct Case {
    uint32_t size;
    uint32_t tracks;  // 0: refused
  };
  const Case cases[] = {
      {174848, 35}, {175531, 35}, {196608, 40}, {197376, 40}, {205312, 42}, {206114, 42},
      {174847, 0},  {174849, 0},  {196609, 0},  {206115, 0},  {0, 0},       {256, 0},
  };
  kt::TempDir dir;
  for (const Case& c : cases) {
    const std::string file = dir.File("image" + std::to_string(c.size) + ".d64");
    fwtest::WriteBytes(file, PatternD64(c.size));
    const auto image = C64_D64Image::Read(file.c_str());
    if (c.tracks == 0) {
      EXPECT_EQ(image, nullptr) << c.size;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.size;
    EXPECT_EQ(image->GetTracks(), c.tracks) << c.size;
    const uint32_t last = c.tracks;
    EXPECT_EQ(image->Sector(last, D64Sectors(last) - 1)[255], uint8_t(last * 7 + (D64Sectors(last) - 1) * 3 + 255))
        << c.size;
  }
  EXPECT_EQ(C64_D64Image::Read(dir.File("missing.d64").c_str()), nullptr);
}

TEST(C64DiskImage, ErrorBytesChangeNothingOnTheDisk) {
  kt::TempDir dir;
  std::vector<uint8_t> plain = PatternD64(174848);
  std::vector<uint8_t> with_errors = plain;
  for (uint32_t i = 0; i < 683; ++i) with_errors.push_back(uint8_t(i * 13 + 1));
  fwtest::WriteBytes(dir.File("plain.d64"), plain);
  fwtest::WriteBytes(dir.File("errors.d64"), with_errors);
  const auto a = C64_D64Image::Read(dir.File("plain.d64").c_str());
  const auto b = C64_D64Image::Read(dir.File("errors.d64").c_str());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(b->GetTracks(), 35u);
  EXPECT_EQ(b->GetErrors()[682], uint8_t(682 * 13 + 1));
  C64_DiskTracks ta, tb;
  ta.BuildFromD64(*a);
  tb.BuildFromD64(*b);
  for (uint32_t e = 0; e < C64_DiskTracks::kEntries; ++e) {
    ASSERT_EQ(ta.GetLength(e), tb.GetLength(e)) << e;
    ASSERT_EQ(0, std::memcmp(ta.Entry(e), tb.Entry(e), C64_DiskTracks::kEntryBytes)) << e;
  }
}

// Successor of each sector in the order a zone's sectors follow each other.
std::vector<uint8_t> ZoneOrder(uint32_t track) {
  if (track <= 17) return {0, 10, 20, 9, 19, 8, 18, 7, 17, 6, 16, 5, 15, 4, 14, 3, 13, 2, 12, 1, 11};
  if (track == 18) return {0, 3, 6, 9, 12, 15, 18, 2, 5, 8, 11, 14, 17, 1, 4, 7, 10, 13, 16};
  if (track <= 24) return {0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6, 16, 7, 17, 8, 18, 9};
  if (track <= 30) return {0, 10, 2, 12, 4, 14, 6, 16, 8, 1, 11, 3, 13, 5, 15, 7, 17, 9};
  return {0, 10, 3, 13, 6, 16, 9, 2, 12, 5, 15, 8, 1, 11, 4, 14, 7};
}

TEST(C64DiskImage, EveryD64SectorDecodesFromItsTrack) {
  kt::TempDir dir;
  const std::string file = c64disk::MakeD64(dir);
  const std::vector<uint8_t> d64 = fwtest::ReadBytes(file);
  ASSERT_EQ(d64.size(), 174848u);
  const auto image = C64_D64Image::Read(file.c_str());
  ASSERT_NE(image, nullptr);
  C64_DiskTracks tracks;
  tracks.BuildFromD64(*image);
  EXPECT_EQ(tracks.GetTracks(), 35);
  const uint8_t id1 = d64[0x165A2], id2 = d64[0x165A3];
  for (uint32_t t = 1; t <= 35; ++t) {
    const uint32_t entry = 2 * (t - 1);
    const uint32_t expected_bytes = t <= 17 ? 7623 : t <= 24 ? 6987 : t <= 30 ? 6570 : 6179;
    EXPECT_EQ(tracks.GetLength(entry), expected_bytes * 8) << t;
    EXPECT_EQ(tracks.GetLength(entry + 1), expected_bytes * 8) << t;
    EXPECT_TRUE(EntryIsFill(tracks, entry + 1)) << t;
    const c64disk::TrackScan scan = c64disk::ScanTrack(EntryTwice(tracks, entry));
    EXPECT_TRUE(scan.faults.empty()) << t << ": " << scan.faults.front();
    ASSERT_EQ(scan.sectors.size(), D64Sectors(t)) << t;
    for (uint32_t s = 0; s < D64Sectors(t); ++s) {
      const uint8_t* want = &d64[D64Offset(t) + s * 256];
      ASSERT_EQ(0, std::memcmp(scan.sectors.at(s).data(), want, 256)) << t << "/" << s;
    }
    // Headers carry the track, the disk ID and the 1541's interleave.
    // The scan meets the headers from the second on (the first sync opens the
    // stream, with no gap before it).
    const std::vector<uint8_t> order = ZoneOrder(t);
    ASSERT_GE(scan.headers.size(), D64Sectors(t));
    for (uint32_t k = 0; k < D64Sectors(t); ++k) {
      const c64disk::Header& h = scan.headers[k];
      EXPECT_EQ(h.mark, 0x08);
      EXPECT_EQ(h.track, t);
      EXPECT_EQ(h.id1, id1);
      EXPECT_EQ(h.id2, id2);
      EXPECT_EQ(h.pad1, 0x0F);
      EXPECT_EQ(h.pad2, 0x0F);
      EXPECT_EQ(h.sector, order[(k + 1) % order.size()]) << t << " position " << k;
    }
  }
  // Above the image's tracks: the last track's length, and no sync anywhere.
  for (uint32_t e = 70; e < 84; ++e) {
    EXPECT_EQ(tracks.GetLength(e), 6179u * 8) << e;
    EXPECT_TRUE(EntryIsFill(tracks, e)) << e;
  }
}

TEST(C64DiskImage, HeaderAndZeroDataBlockBitsAreTheGcrOfTheirBytes) {
  kt::TempDir dir;
  std::vector<uint8_t> bytes(174848, 0);
  bytes[0x165A2] = 0x41;  // disk ID "AB"
  bytes[0x165A3] = 0x42;
  fwtest::WriteBytes(dir.File("zero.d64"), bytes);
  const auto image = C64_D64Image::Read(dir.File("zero.d64").c_str());
  ASSERT_NE(image, nullptr);
  C64_DiskTracks tracks;
  tracks.BuildFromD64(*image);
  // Track 18's first block is sector 0's header after five sync bytes.
  const uint8_t* t18 = tracks.Entry(34);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t18[i], 0xFF);
  std::vector<uint8_t> header;
  ASSERT_TRUE(c64disk::DecodeGcr(t18 + 5, 2, header));
  const std::vector<uint8_t> want = {0x08, uint8_t(0 ^ 18 ^ 0x41 ^ 0x42), 0x00, 0x12, 0x41, 0x42, 0x0F, 0x0F};
  EXPECT_EQ(header, want);
  for (int i = 15; i < 24; ++i) EXPECT_EQ(t18[i], 0x55) << i;
  for (int i = 24; i < 29; ++i) EXPECT_EQ(t18[i], 0xFF) << i;
  // Track 1 sector 0 is all zeros: its data block ends with GCR(00 00 00 00).
  const uint8_t* t1 = tracks.Entry(0);
  const uint8_t zero_group[5] = {0x52, 0x94, 0xA5, 0x29, 0x4A};
  EXPECT_EQ(0, std::memcmp(t1 + 29 + 320, zero_group, 5));
  EXPECT_EQ(C64_DiskTracks::Encode(std::vector<uint8_t>(4, 0).data()), 0x5294A5294Aull);
  // Then the even position's 9-byte gap and the next sector's sync.
  for (int i = 354; i < 363; ++i) EXPECT_EQ(t1[i], 0x55) << i;
  EXPECT_EQ(t1[363], 0xFF);
}

TEST(C64DiskImage, G64TracksOutsideTheFileKeepTheirFill) {
  c64disk::G64Writer g64;
  std::vector<uint8_t> a(100), b(7928), c(50);
  for (uint32_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i + 1);
  for (uint32_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 3);
  for (uint32_t i = 0; i < c.size(); ++i) c[i] = uint8_t(0xA0 + i);
  g64.AddTrack(0, 100, a);                                  // good
  g64.AddTrack(1, 7928, b);                                 // good, the largest
  g64.AddTrack(2, 0, {});                                   // length 0
  g64.AddTrack(3, 7929, std::vector<uint8_t>(7929, 0x11));  // too long
  g64.SetOffset(4, 0);                                      // no track
  g64.SetOffset(5, 0x7FFFFFF0);                             // far past the end
  g64.SetOffset(6, 0xFFFFFFFF);                             // offset + 2 wraps 32 bits
  const uint32_t shared = g64.AddTrack(7, 50, c);           // two entries, one track
  g64.SetOffset(8, shared);
  // The last track claims one byte more than the file holds.
  const uint32_t last = g64.AddTrack(9, 31, std::vector<uint8_t>(30, 0x22));
  g64.SetOffset(10, uint32_t(g64.bytes.size()) - 1);  // length field cut off
  kt::TempDir dir;
  fwtest::WriteBytes(dir.File("disk.g64"), g64.bytes);
  (void)last;
  const auto image = C64_G64Image::Read(dir.File("disk.g64").c_str());
  ASSERT_NE(image, nullptr);
  C64_DiskTracks tracks;
  tracks.LoadG64(*image);
  EXPECT_EQ(tracks.GetLength(0), 800u);
  EXPECT_EQ(0, std::memcmp(tracks.Entry(0), a.data(), a.size()));
  EXPECT_EQ(tracks.Entry(0)[100], 0x55);
  EXPECT_EQ(tracks.GetLength(1), 7928u * 8);
  EXPECT_EQ(0, std::memcmp(tracks.Entry(1), b.data(), b.size()));
  for (uint32_t e : {7u, 8u}) {
    EXPECT_EQ(tracks.GetLength(e), 400u) << e;
    EXPECT_EQ(0, std::memcmp(tracks.Entry(e), c.data(), c.size())) << e;
  }
  for (uint32_t e : {2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 83u}) {
    EXPECT_EQ(tracks.GetLength(e), 63424u) << e;
    EXPECT_TRUE(EntryIsFill(tracks, e)) << e;
  }
}

TEST(C64DiskImage, G64ShorterThanItsOffsetTableGivesAnUnformattedDisk) {
  c64disk::G64Writer g64;
  g64.AddTrack(0, 4, {1, 2, 3, 4});
  // Cut inside the table: the entry for track 1 survives but the table does not.
  std::vector<uint8_t> cut(g64.bytes.begin(), g64.bytes.begin() + 347);
  kt::TempDir dir;
  fwtest::WriteBytes(dir.File("short.g64"), cut);
  const auto image = C64_G64Image::Read(dir.File("short.g64").c_str());
  ASSERT_NE(image, nullptr);
  C64_DiskTracks tracks;
  tracks.LoadG64(*image);
  for (uint32_t e = 0; e < C64_DiskTracks::kEntries; ++e) {
    EXPECT_EQ(tracks.GetLength(e), 63424u) << e;
    EXPECT_TRUE(EntryIsFill(tracks, e)) << e;
  }
}

TEST(C64DiskImage, NibImagesReadAsUnformatted) {
  kt::TempDir dir;
  std::vector<uint8_t> nib(8192, 0xFF);
  fwtest::WriteBytes(dir.File("disk.nib"), nib);
  const auto image = C64_NIBImage::Read(dir.File("disk.nib").c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetData().size(), 8192u);
  C64_DiskTracks tracks;
  tracks.LoadNIB(*image);
  for (uint32_t e = 0; e < C64_DiskTracks::kEntries; ++e) EXPECT_TRUE(EntryIsFill(tracks, e)) << e;
  EXPECT_EQ(C64_NIBImage::Read(dir.File("none.nib").c_str()), nullptr);
}

}  // namespace
