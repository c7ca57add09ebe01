#include "machines/c64/c64_disk_image.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

struct D64Layout {
  int64_t file_size;
  uint32_t tracks;
  uint32_t error_bytes;
};

constexpr D64Layout kD64Layouts[] = {
    {174848, 35, 0}, {175531, 35, 683}, {196608, 40, 0}, {197376, 40, 768}, {205312, 42, 0}, {206114, 42, 802},
};

// Where the disk ID sits: bytes A2 and A3 of track 18 sector 0.
constexpr uint32_t kDiskIdOffset = 0x165A2;
constexpr uint32_t kG64TableOffset = 12;
constexpr uint32_t kG64TableBytes = C64_DiskTracks::kEntries * 4;

struct SectorZone {
  uint32_t last_track;
  uint32_t gap;
  std::array<uint8_t, 21> order;
  uint32_t count;
};

// The sector interleave and inter-sector gap a 1541 formats each zone with.
constexpr SectorZone kZones[] = {
    {17, 9, {0, 10, 20, 9, 19, 8, 18, 7, 17, 6, 16, 5, 15, 4, 14, 3, 13, 2, 12, 1, 11}, 21},
    {18, 19, {0, 3, 6, 9, 12, 15, 18, 2, 5, 8, 11, 14, 17, 1, 4, 7, 10, 13, 16}, 19},
    {24, 19, {0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15, 6, 16, 7, 17, 8, 18, 9}, 19},
    {30, 13, {0, 10, 2, 12, 4, 14, 6, 16, 8, 1, 11, 3, 13, 5, 15, 7, 17, 9}, 18},
    {42, 10, {0, 10, 3, 13, 6, 16, 9, 2, 12, 5, 15, 8, 1, 11, 4, 14, 7}, 17},
};

const SectorZone& ZoneOf(uint32_t track) {
  for (const SectorZone& zone : kZones)
    if (track <= zone.last_track) return zone;
  return kZones[4];
}

constexpr std::array<uint8_t, 32> MakeDecodeTable() {
  std::array<uint8_t, 32> table{};
  for (uint8_t nibble = 0; nibble < 16; ++nibble) table[C64_DiskTracks::kGcrCodes[nibble]] = nibble;
  return table;
}
constexpr std::array<uint8_t, 32> kDecodeTable = MakeDecodeTable();

// The whole file, its size checked before anything is allocated.
bool ReadWholeFile(const QEN_String& file_name, std::vector<uint8_t>& out) {
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) return false;
  const int64_t size = file->GetSize();
  bool ok = size >= 0 && size <= kZKMaxImageBytes;
  if (ok) {
    out.resize(size_t(size));
    ok = size == 0 || file->ReadBytes(out.data(), uint32_t(size)) == uint32_t(size);
  }
  FileSystemClose(file);
  if (!ok) out.clear();
  return ok;
}

uint32_t ReadLE32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

}  // namespace

uint8_t C64_DiskTracks::Decode(uint32_t code) { return kDecodeTable[code & 31]; }

// --- Images

uint32_t C64_D64Image::SectorsPerTrack(uint32_t track) {
  if (track <= 17) return 21;
  if (track <= 24) return 19;
  if (track <= 30) return 18;
  return 17;
}

uint32_t C64_D64Image::TrackOffset(uint32_t track) {
  if (track <= 17) return (track - 1) * 21 * 256;
  if (track <= 24) return 91392 + (track - 18) * 19 * 256;
  if (track <= 30) return 125440 + (track - 25) * 18 * 256;
  return 153088 + (track - 31) * 17 * 256;
}

std::unique_ptr<C64_D64Image> C64_D64Image::Read(const QEN_String& file_name) {
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) return nullptr;
  const int64_t size = file->GetSize();
  const D64Layout* layout = nullptr;
  for (const D64Layout& l : kD64Layouts)
    if (l.file_size == size) layout = &l;
  if (!layout) {
    FileSystemClose(file);
    return nullptr;
  }
  std::vector<uint8_t> whole(static_cast<size_t>(size));
  const bool ok = file->ReadBytes(whole.data(), uint32_t(size)) == uint32_t(size);
  FileSystemClose(file);
  if (!ok) return nullptr;
  auto image = std::make_unique<C64_D64Image>();
  image->tracks_ = layout->tracks;
  for (uint32_t t = 1; t <= layout->tracks; ++t) {
    const uint32_t at = TrackOffset(t);
    std::memcpy(image->data_.data() + at, whole.data() + at, SectorsPerTrack(t) * 256);
  }
  const uint32_t sector_bytes = uint32_t(size) - layout->error_bytes;
  std::memcpy(image->errors_.data(), whole.data() + sector_bytes, layout->error_bytes);
  return image;
}

std::unique_ptr<C64_G64Image> C64_G64Image::Read(const QEN_String& file_name) {
  auto image = std::make_unique<C64_G64Image>();
  if (!ReadWholeFile(file_name, image->data_)) return nullptr;
  return image;
}

std::unique_ptr<C64_NIBImage> C64_NIBImage::Read(const QEN_String& file_name) {
  auto image = std::make_unique<C64_NIBImage>();
  if (!ReadWholeFile(file_name, image->data_)) return nullptr;
  return image;
}

// --- Tracks

void C64_DiskTracks::Clear() {
  for (uint32_t i = 0; i < kEntries; ++i) {
    data_[i].assign(kEntryBytes, kFill);
    lengths_[i] = uint16_t(kEntryBits);
  }
  write_protect_ = 0;
}

uint64_t C64_DiskTracks::Encode(const uint8_t bytes[4]) {
  uint64_t value = 0;
  for (int i = 0; i < 4; ++i) {
    value = value << 5 | kGcrCodes[bytes[i] >> 4];
    value = value << 5 | kGcrCodes[bytes[i] & 15];
  }
  return value;
}

uint32_t C64_DiskTracks::PutBits(uint32_t entry, uint32_t pos, uint64_t value, uint32_t count) {
  uint8_t* bits = data_[entry].data();
  for (uint32_t i = 0; i < count; ++i, ++pos) {
    if (pos >= kEntryBits) return pos;
    const uint8_t mask = uint8_t(0x80 >> (pos & 7));
    if ((value >> (count - 1 - i)) & 1)
      bits[pos >> 3] |= mask;
    else
      bits[pos >> 3] &= uint8_t(~mask);
  }
  return pos;
}

uint32_t C64_DiskTracks::PutBytes(uint32_t entry, uint32_t pos, uint8_t byte, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) pos = PutBits(entry, pos, byte, 8);
  return pos;
}

uint32_t C64_DiskTracks::PutGcr(uint32_t entry, uint32_t pos, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t group[4] = {a, b, c, d};
  return PutBits(entry, pos, Encode(group), 40);
}

void C64_DiskTracks::BuildFromD64(const C64_D64Image& image) {
  Clear();
  tracks_ = uint8_t(image.GetTracks());
  const uint8_t id1 = image.GetData()[kDiskIdOffset];
  const uint8_t id2 = image.GetData()[kDiskIdOffset + 1];
  uint16_t last_length = uint16_t(kEntryBits);
  for (uint32_t t = 1; t <= tracks_; ++t) {
    const SectorZone& zone = ZoneOf(t);
    const uint32_t entry = 2 * (t - 1);
    uint32_t p = 0;
    for (uint32_t k = 0; k < zone.count; ++k) {
      const uint8_t s = zone.order[k];
      const uint8_t* d = image.Sector(t, s);
      p = PutBytes(entry, p, 0xFF, 5);
      p = PutGcr(entry, p, 0x08, uint8_t(s ^ t ^ id1 ^ id2), s, uint8_t(t));
      p = PutGcr(entry, p, id1, id2, 0x0F, 0x0F);
      p = PutBytes(entry, p, kFill, 9);
      p = PutBytes(entry, p, 0xFF, 5);
      uint8_t checksum = 0;
      for (uint32_t i = 0; i < 256; ++i) checksum ^= d[i];
      p = PutGcr(entry, p, 0x07, d[0], d[1], d[2]);
      for (uint32_t i = 3; i < 255; i += 4) p = PutGcr(entry, p, d[i], d[i + 1], d[i + 2], d[i + 3]);
      p = PutGcr(entry, p, d[255], checksum, 0x00, 0x00);
      p = PutBytes(entry, p, kFill, (k & 1) ? zone.gap : 9);
    }
    last_length = uint16_t(p);
    lengths_[entry] = lengths_[entry + 1] = last_length;
  }
  for (uint32_t t = tracks_ + 1; t <= C64_D64Image::kMaxTracks; ++t)
    lengths_[2 * (t - 1)] = lengths_[2 * t - 1] = last_length;
}

void C64_DiskTracks::LoadG64(C64_G64Image& image) {
  Clear();
  const std::vector<uint8_t>& file = image.data_;
  // Without the whole offset table there is no track to trust.
  if (file.size() < kG64TableOffset + kG64TableBytes) return;
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint64_t offset = ReadLE32(file, kG64TableOffset + i * 4);
    if (offset == 0 || offset + 2 > file.size()) continue;
    const uint32_t length = uint32_t(file[offset]) | uint32_t(file[offset + 1]) << 8;
    if (length == 0 || length > kEntryBytes || offset + 2 + length > file.size()) continue;
    image.position_ = int64_t(offset + 2);
    image.end_ = int64_t(offset + 2 + length);
    std::fprintf(stderr, "fp = %d, f_eof = %d\n", int(image.position_), int(image.end_));
    std::memcpy(data_[i].data(), file.data() + offset + 2, length);
    lengths_[i] = uint16_t(length * 8);
  }
  image.position_ = image.end_ = -1;
}

void C64_DiskTracks::LoadNIB(const C64_NIBImage&) {
  // The NIB layout is not decoded: the disk reads as unformatted.
  Clear();
}
