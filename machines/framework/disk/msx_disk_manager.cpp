#include "machines/framework/disk/msx_disk_manager.h"

#include <cstring>
#include <new>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

constexpr int64_t kLargestFloppy = 2097152;

uint16_t DiskWord(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void PutDiskWord(uint8_t* block, int word, uint16_t value) {
  block[word * 2] = uint8_t(value);
  block[word * 2 + 1] = uint8_t(value >> 8);
}

// Bytes that an ATA text field holds, in the order they sit in memory.
void PutDiskBytes(uint8_t* block, int word, const uint8_t* bytes, int n) { std::memcpy(block + word * 2, bytes, n); }

}  // namespace

MSX_DiskManager::MSX_DiskManager(ZK_Machine* machine) : machine_(machine) {
  drives_[0].present = 1;
  drives_[1].present = 1;
}

MSX_DiskManager::~MSX_DiskManager() {
  for (int32_t i = 0; i < kDrives; ++i) RemoveDisk(i);
}

bool MSX_DiskManager::InsertDiskFile(int32_t drive, const char* name, int32_t read_only) {
  if (RemoveDisk(drive) != 0) return false;
  if (!name) return true;
  Drive& d = drives_[drive];
  d.read_only = read_only & 0xFF;
  File* file = nullptr;
  if (!d.read_only) {
    file = FileSystemOpenUpdate("", name);
    // A file that cannot be written goes in read-only.
    if (!file) d.read_only = 1;
  }
  if (!file) file = FileSystemOpen("", name, true);
  if (!file) {
    Log("ERROR - DSK can't be opened: %s", name);
    return false;
  }
  d.image_file = file;
  d.image_size = file->GetSize();
  DetectGeometry(drive);
  return true;
}

bool MSX_DiskManager::InsertDiskBuffer(int32_t drive, const Buffer* buffer, int32_t read_only) {
  if (RemoveDisk(drive) != 0) return false;
  // No buffer is no image: the drive stays empty rather than holding nothing.
  if (!buffer) return false;
  Drive& d = drives_[drive];
  const uint32_t size = buffer->GetSize();
  try {
    d.memory_copy.assign(buffer->GetData(), buffer->GetData() + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  d.has_memory_copy = true;
  d.read_only = read_only & 0xFF;
  d.memory_size = int32_t(size);
  d.image_size = size;
  DetectGeometry(drive);
  Log("diskChange driveId:%d rdOnly:%d len:%d", drive, d.read_only, int(size));
  return true;
}

int MSX_DiskManager::RemoveDisk(int32_t drive) {
  if (!Valid(drive)) return kNoImage;
  Drive& d = drives_[drive];
  FileSystemClose(d.image_file);
  d.image_file = nullptr;
  std::vector<uint8_t>().swap(d.memory_copy);
  d.has_memory_copy = false;
  d.memory_size = 0;
  return 0;
}

int32_t MSX_DiskManager::IsDrivePresent(int32_t drive) const { return Valid(drive) ? drives_[drive].present : 0; }

int32_t MSX_DiskManager::IsDiskInserted(int32_t drive) const {
  return Valid(drive) && drives_[drive].HoldsImage() ? 1 : 0;
}

int32_t MSX_DiskManager::IsReadOnly(int32_t drive) const {
  return Valid(drive) && drives_[drive].HoldsImage() ? drives_[drive].read_only : 0;
}

int32_t MSX_DiskManager::GetSides(int32_t drive) const { return Valid(drive) ? drives_[drive].sides : 0; }

int32_t MSX_DiskManager::GetSectorSize(int32_t drive, int32_t side, int32_t track, int32_t density) const {
  if (!Valid(drive)) return 0;
  const Drive& d = drives_[drive];
  if (d.kind != kMixedDensity) return d.sector_size;
  return track == 0 && side == 0 && density == 1 ? 128 : 256;
}

int64_t MSX_DiskManager::GetSectorOffset(int32_t drive, int32_t sector, int32_t side, int32_t track,
                                         int32_t density) const {
  if (!Valid(drive)) return 0;
  const Drive& d = drives_[drive];
  const int64_t s = sector;
  switch (d.kind) {
    case kMixedDensity: {
      if (track == 0 && side == 0 && density == 1) return 128 * (s - 1);
      const int64_t t = int64_t(track) * d.sides + side;
      return 256 * (17 * t + s - 9);
    }
    case kHardDisk: return int64_t(d.sector_size) * (s - 1);
    default: return int64_t(d.sector_size) * (s - 1 + (int64_t(track) * d.sides + side) * d.sectors_per_track);
  }
}

bool MSX_DiskManager::ReadAt(Drive& d, int64_t offset, uint8_t* out, int32_t length) {
  if (offset < 0 || length < 0) return false;
  if (d.has_memory_copy) {
    if (offset + length > int64_t(d.memory_copy.size())) return false;
    if (length) std::memcpy(out, d.memory_copy.data() + offset, size_t(length));
    return true;
  }
  if (!d.image_file || d.image_file->SeekTo(offset) < 0) return false;
  return d.image_file->ReadBytes(out, uint32_t(length)) == uint32_t(length);
}

int MSX_DiskManager::WriteAt(Drive& d, int64_t offset, const uint8_t* data, int32_t length) {
  // A read-only memory copy is refused like a read-only file: the drive says
  // read-only, so a write that went through would lie to the controller.
  if (d.read_only || offset < 0 || length < 0) return kRefused;
  if (d.has_memory_copy) {
    if (offset + length > int64_t(d.memory_copy.size())) return kRefused;
    if (length) std::memcpy(d.memory_copy.data() + offset, data, size_t(length));
    return kWritten;
  }
  // Past the end of an image file is refused as for a memory copy: a write
  // there would grow the file and change the geometry it is read with.
  if (offset + length > d.image_size || d.image_file->SeekTo(offset) < 0) return kRefused;
  return d.image_file->WriteBytes(data, uint32_t(length)) == uint32_t(length) ? kWritten : kRefused;
}

int MSX_DiskManager::ReadSector(int32_t drive, uint8_t* out, int32_t sector, int32_t side, int32_t track,
                                int32_t density, int32_t* out_size) {
  if (!Valid(drive)) return 1;
  Drive& d = drives_[drive];
  if (!d.HoldsImage()) return 1;
  if (d.kind == kHardDisk && sector == -1) {
    IdentifyBlock(d, out);
    if (out_size) *out_size = 512;
    return 0;
  }
  const int64_t offset = GetSectorOffset(drive, sector, side, track, density);
  const int32_t length = GetSectorSize(drive, side, track, density);
  if (out_size) *out_size = length;
  return ReadAt(d, offset, out, length) ? 0 : 1;
}

int MSX_DiskManager::WriteSector(int32_t drive, const uint8_t* data, int32_t sector, int32_t side, int32_t track,
                                 int32_t density) {
  if (!Valid(drive)) return kNoImage;
  Drive& d = drives_[drive];
  if (!d.HoldsImage()) return kNoImage;
  if (sector >= d.sector_limit) return kRefused;
  if (density == 0) density = d.sector_size;
  return WriteAt(d, GetSectorOffset(drive, sector, side, track, density), data,
                 GetSectorSize(drive, side, track, density));
}

int MSX_DiskManager::WriteLinearSector(int32_t drive, const uint8_t* data, int32_t index) {
  if (!Valid(drive)) return kNoImage;
  Drive& d = drives_[drive];
  if (!d.HoldsImage()) return kNoImage;
  if (index >= d.sector_limit || index < 0) return kRefused;
  const int result = WriteAt(d, int64_t(index) * d.sector_size, data, d.sector_size);
  // A new boot sector may describe another geometry.
  if (result == kWritten && index == 0 && d.image_file) DetectGeometry(drive);
  return result;
}

void MSX_DiskManager::IdentifyBlock(const Drive& d, uint8_t* out) const {
  std::memset(out, 0, 512);
  static const uint8_t kSerial[20] = {0x30, 0x73, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x00, 0x31,
                                      ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' '};
  static const uint8_t kFirmware[8] = {0x31, 0x76, ' ', ' ', ' ', ' ', ' ', ' '};
  // "KRUVA HDD" and a NUL, each word's two bytes swapped, then spaces.
  uint8_t model[40];
  std::memset(model, ' ', sizeof model);
  static const char kModel[10] = {'K', 'R', 'U', 'V', 'A', ' ', 'H', 'D', 'D', '\0'};
  for (int i = 0; i < 10; i += 2) {
    model[i] = uint8_t(kModel[i + 1]);
    model[i + 1] = uint8_t(kModel[i]);
  }
  static const struct {
    int word;
    uint16_t value;
  } kWords[] = {{0, 0x0C5A},
                {21, 0x0100},
                {22, 0x0004},
                {47, 0x8010},
                {49, 0x0A00},
                {51, 0x0200},
                {52, 0x0200},
                {53, 0x0003},
                {54, 2490},
                {55, 16},
                {56, 63},
                {57, uint16_t(2509920 & 0xFFFF)},
                {58, uint16_t(2509920 >> 16)},
                {62, 0x0007},
                {63, 0x0407},
                {64, 0x0003},
                {65, 120},
                {66, 120},
                {67, 240},
                {68, 120}};
  for (const auto& w : kWords) PutDiskWord(out, w.word, w.value);
  PutDiskBytes(out, 10, kSerial, 20);
  PutDiskBytes(out, 23, kFirmware, 8);
  PutDiskBytes(out, 27, model, 40);
  const uint32_t n = uint32_t(d.image_size / 512);
  PutDiskWord(out, 1, uint16_t(n / 512));
  PutDiskWord(out, 3, 16);
  PutDiskWord(out, 6, 32);
  PutDiskWord(out, 60, uint16_t(n));
  PutDiskWord(out, 61, uint16_t(n >> 16));
}

void MSX_DiskManager::DetectGeometry(int32_t drive) {
  if (!Valid(drive)) return;
  Drive& d = drives_[drive];
  d.sectors_per_track = 9;
  d.sides = 2;
  d.tracks = 80;
  d.changed = 1;
  d.sector_size = 512;
  d.kind = kStandard;
  d.sector_limit = kFloppySectorLimit;
  const int64_t size = d.image_size;
  if (size > kLargestFloppy) {
    d.sector_size = 512;
    d.tracks = 1;
    d.sectors_per_track = int32_t(size / 512);
    d.sides = 1;
    d.kind = kHardDisk;
    d.sector_limit = kHardDiskSectorLimit;
    return;
  }
  if (size >= 737280 && size <= 737791) return;

  uint8_t buf[512] = {};
  auto read = [&](int32_t sector, int32_t track, int32_t density) {
    return ReadSector(drive, buf, sector, 0, track, density, nullptr) == 0;
  };
  if (!read(1, 0, 512)) return;
  bool wide = false;
  for (int i = 288; i < 480; ++i) wide = wide || buf[i] != 0;

  auto set = [&](int32_t spt, int32_t sides, int32_t tracks) {
    d.sectors_per_track = spt;
    d.sides = sides;
    d.tracks = tracks;
  };
  switch (size) {
    case 163840:
      if (wide) {
        set(16, 1, 40);
        d.sector_size = 256;
      }
      break;
    case 172032:
      set(17, 1, 40);
      d.kind = kMixedDensity;
      return;
    case 184320:
      if (wide) {
        set(18, 1, 40);
        d.sector_size = 256;
        return;
      }
      break;
    case 204800:
      set(10, 1, 40);
      d.sector_size = 512;
      return;
    case 346112: {
      set(17, 1, 80);
      d.kind = kMixedDensity;
      if (!read(15, 40, 0)) return;
      if (buf[0] == 0xFE && buf[1] == 0xFE && buf[2] == 0xFE && buf[20] != 0xFE && buf[40] == 0xFE) return;
      if (!read(1, 1, 0)) return;
      if (std::memcmp(buf + 176, "CP/M-80", 7) == 0) {
        if (!read(2, 0, 1)) return;
        if (buf[115] == 0x50 || buf[116] == 0x50) return;
      }
      d.sides = 2;
      d.tracks = 40;
      return;
    }
    case 348160:
      if (wide) {
        set(17, 2, 40);
        d.sector_size = 256;
      }
      break;
    default: break;
  }

  if (!read(1, 0, 512)) return;
  if (buf[0] == 0xEB) {
    const uint8_t media = buf[21];
    if (media >= 0xF8) {
      static const struct {
        int32_t sides, tracks, spt;
      } kMedia[8] = {{1, 80, 9}, {2, 80, 9}, {1, 80, 8}, {2, 80, 8}, {1, 40, 9}, {2, 40, 9}, {1, 40, 8}, {2, 40, 8}};
      const auto& m = kMedia[media - 0xF8];
      set(m.spt, m.sides, m.tracks);
      if (media == 0xFA && size == 368640) d.sectors_per_track = 9;
      if (media == 0xF9) {
        if (!read(2, 0, 512)) return;
        if (buf[0] == 0xF8) d.sides = 1;
      }
      return;
    }
    d.sectors_per_track = DiskWord(buf + 24);
    d.sides = DiskWord(buf + 26);
  } else if (buf[0] == 0xE9) {
    d.sectors_per_track = DiskWord(buf + 24);
    d.sides = DiskWord(buf + 26);
  } else {
    if (!read(2, 0, 512)) return;
    if (buf[0] >= 0xF8) {
      d.sectors_per_track = (buf[0] & 2) ? 8 : 9;
      d.sides = (buf[0] & 1) ? 2 : 1;
    }
  }
  if (d.sectors_per_track >= 1 && d.sectors_per_track <= 255 && (d.sides == 1 || d.sides == 2)) return;
  switch (size) {
    case 368640: d.sectors_per_track = 9, d.sides = 1; break;
    case 163840:
      set(16, 1, 40);
      d.sector_size = 256;
      break;
    case 327680: d.sectors_per_track = 8, d.sides = 1; break;
    case 655360: d.sectors_per_track = 8, d.sides = 2; break;
    default: d.sectors_per_track = 9, d.sides = 2; break;
  }
}
