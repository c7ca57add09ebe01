// The MSX machine's store of disk images: up to 34 drives, each holding an
// image file or a private memory copy. Works out each image's geometry and
// turns the controllers' sector addresses into byte offsets in the image.
#pragma once
#include <cstdint>
#include <vector>

class Buffer;
class File;
class ZK_Machine;

class MSX_DiskManager {
 public:
  static constexpr int32_t kDrives = 34;
  static constexpr int32_t kFloppySectorLimit = 1458;
  static constexpr int32_t kHardDiskSectorLimit = 99999999;

  // Results of the write operations.
  static constexpr int kWritten = 0;
  static constexpr int kNoImage = 3;
  static constexpr int kRefused = 4;

  enum Kind : int32_t { kStandard = 0, kMixedDensity = 1, kHardDisk = 2 };

  // One drive's tables; the controllers read them directly.
  struct Drive {
    int32_t present = 0;
    File* image_file = nullptr;
    int32_t read_only = 0;
    std::vector<uint8_t> memory_copy;
    bool has_memory_copy = false;
    int32_t memory_size = 0;
    int32_t sectors_per_track = 0;  // a hard disk's total sector count
    int32_t sector_size = 0;
    int64_t image_size = 0;
    int32_t sides = 0;
    int32_t tracks = 0;
    int32_t changed = 0;
    int32_t kind = kStandard;
    int32_t sector_limit = 0;

    bool HoldsImage() const { return image_file != nullptr || has_memory_copy; }
  };

  explicit MSX_DiskManager(ZK_Machine* machine);
  ~MSX_DiskManager();
  MSX_DiskManager(const MSX_DiskManager&) = delete;
  MSX_DiskManager& operator=(const MSX_DiskManager&) = delete;

  // A null name only empties the drive.
  bool InsertDiskFile(int32_t drive, const char* name, int32_t read_only);
  bool InsertDiskBuffer(int32_t drive, const Buffer* buffer, int32_t read_only);
  // 3 for a drive that does not exist, else 0.
  int RemoveDisk(int32_t drive);

  // 0 read, 1 failed; sector -1 of a hard disk is its identification block.
  int ReadSector(int32_t drive, uint8_t* out, int32_t sector, int32_t side, int32_t track, int32_t density,
                 int32_t* out_size);
  // 0 written, 3 no image, 4 refused.
  int WriteSector(int32_t drive, const uint8_t* data, int32_t sector, int32_t side, int32_t track, int32_t density);
  int WriteLinearSector(int32_t drive, const uint8_t* data, int32_t index);

  int32_t IsDrivePresent(int32_t drive) const;
  int32_t IsDiskInserted(int32_t drive) const;
  int32_t IsReadOnly(int32_t drive) const;
  int32_t GetSides(int32_t drive) const;
  int32_t GetSectorSize(int32_t drive, int32_t side, int32_t track, int32_t density) const;
  // In 64 bits; negative for addresses before the image.
  int64_t GetSectorOffset(int32_t drive, int32_t sector, int32_t side, int32_t track, int32_t density) const;

  void DetectGeometry(int32_t drive);

  // Null for a drive number outside 0-33.
  Drive* GetDrive(int32_t drive) { return Valid(drive) ? &drives_[drive] : nullptr; }
  const Drive* GetDrive(int32_t drive) const { return Valid(drive) ? &drives_[drive] : nullptr; }
  ZK_Machine* GetMachine() const { return machine_; }

 private:
  static bool Valid(int32_t drive) { return drive >= 0 && drive < kDrives; }
  // Reads or writes length bytes at offset of the drive's image.
  bool ReadAt(Drive& d, int64_t offset, uint8_t* out, int32_t length);
  int WriteAt(Drive& d, int64_t offset, const uint8_t* data, int32_t length);
  void IdentifyBlock(const Drive& d, uint8_t* out) const;

  ZK_Machine* machine_;
  Drive drives_[kDrives];
};
