// Commodore disk images and the raw GCR half-tracks the 1541 reads. D64
// images are laid out on the tracks the way a 1541 formats a disk (syncs,
// header and data blocks, gaps); G64 images carry their GCR tracks as they
// are; NIB images are read but not decoded, so they read as unformatted.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"

// The sector data of a standard D64 (tracks 1-42) and its error area.
class C64_D64Image {
 public:
  static constexpr uint32_t kMaxTracks = 42;
  static constexpr uint32_t kSectorBytes = 205312;
  static constexpr uint32_t kErrorBytes = 802;

  // None when the file cannot be opened or its size is not a D64's.
  static std::unique_ptr<C64_D64Image> Read(const QEN_String& file_name);

  static uint32_t SectorsPerTrack(uint32_t track);
  // Offset of the first sector of track 1-42.
  static uint32_t TrackOffset(uint32_t track);

  const uint8_t* Sector(uint32_t track, uint32_t sector) const {
    return data_.data() + TrackOffset(track) + sector * 256;
  }
  uint32_t GetTracks() const { return tracks_; }
  const std::vector<uint8_t>& GetData() const { return data_; }
  const std::vector<uint8_t>& GetErrors() const { return errors_; }

 private:
  std::vector<uint8_t> data_ = std::vector<uint8_t>(kSectorBytes, 0);
  std::vector<uint8_t> errors_ = std::vector<uint8_t>(kErrorBytes, 0);
  uint32_t tracks_ = 0;
};

// A G64 file held whole; the tracks are taken from it by LoadG64.
class C64_G64Image {
 public:
  static std::unique_ptr<C64_G64Image> Read(const QEN_String& file_name);
  const std::vector<uint8_t>& GetData() const { return data_; }

  std::vector<uint8_t> data_;
  // The track being copied: data start and end, -1 when none.
  int64_t position_ = -1;
  int64_t end_ = -1;
};

// A NIB file held whole and not decoded.
class C64_NIBImage {
 public:
  static std::unique_ptr<C64_NIBImage> Read(const QEN_String& file_name);
  const std::vector<uint8_t>& GetData() const { return data_; }

  std::vector<uint8_t> data_;
};

// The half-track store: entry i is half-track i + 1, so whole track T is
// entry 2(T - 1). Bits are kept most significant first within each byte.
class C64_DiskTracks {
 public:
  static constexpr uint32_t kEntries = 84;
  static constexpr uint32_t kEntryBytes = 7928;
  static constexpr uint32_t kEntryBits = kEntryBytes * 8;
  static constexpr uint8_t kFill = 0x55;
  static constexpr uint16_t kGcrCodes[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                             0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};

  C64_DiskTracks() { Clear(); }

  // Every entry 0x55 fill over its whole length; write protection off.
  void Clear();
  void BuildFromD64(const C64_D64Image& image);
  void LoadG64(C64_G64Image& image);
  void LoadNIB(const C64_NIBImage& image);

  // The 40-bit GCR form of four bytes.
  static uint64_t Encode(const uint8_t bytes[4]);
  // A five-bit code's nibble; 0 for the sixteen values that are no code.
  static uint8_t Decode(uint32_t code);

  const uint8_t* Entry(uint32_t entry) const { return data_[entry].data(); }
  uint16_t GetLength(uint32_t entry) const { return lengths_[entry]; }
  uint8_t GetTracks() const { return tracks_; }
  uint8_t IsWriteProtected() const { return write_protect_; }
  void SetWriteProtected(uint8_t on) { write_protect_ = on; }

 private:
  // Writes count bits of value, most significant first, from bit position
  // pos; returns the position after them.
  uint32_t PutBits(uint32_t entry, uint32_t pos, uint64_t value, uint32_t count);
  uint32_t PutBytes(uint32_t entry, uint32_t pos, uint8_t byte, uint32_t count);
  uint32_t PutGcr(uint32_t entry, uint32_t pos, uint8_t a, uint8_t b, uint8_t c, uint8_t d);

  std::vector<uint8_t> data_[kEntries];
  uint16_t lengths_[kEntries] = {};
  uint8_t tracks_ = 0;
  uint8_t write_protect_ = 0;
};
