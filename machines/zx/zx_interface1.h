// The Interface 1 and its microdrive. The unit pages its 8 KB ROM over
// 0000-1FFF when the Z80 reaches its entry points; the microdrive streams the
// blocks of a .mdr cartridge image to and from the unit's ROM through three
// ports and writes the image back to its file after a write.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"

class ZX;

class ZX_Microdrive {
 public:
  static constexpr uint32_t kImageSize = 137923;
  static constexpr uint32_t kDataSize = 137922;  // the write-protect byte follows
  static constexpr uint32_t kSectorSize = 543;
  static constexpr uint32_t kHeaderBlock = 15;
  static constexpr uint32_t kDataBlock = 528;
  static constexpr uint32_t kPreamble = 12;
  static constexpr uint32_t kGapReads = 15;

  ZX_Microdrive();

  bool Load(const QEN_String& file_name);
  void Save();
  void SeekBlock();
  uint8_t ReadPort(uint16_t port);
  void WritePort(uint16_t port, uint8_t value);
  // What the machine's reset does to the drive.
  void ResetCounters();

  bool HasCartridgeInDrive1() const { return drive_select_ == 1 && !file_name_.IsEmpty(); }
  const std::vector<uint8_t>& GetImage() const { return image_; }
  uint32_t GetPosition() const { return position_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetBlockLength() const { return block_length_; }
  uint8_t GetDriveSelect() const { return drive_select_; }
  bool IsDirty() const { return dirty_ != 0; }
  const QEN_String& GetFileName() const { return file_name_; }

 private:
  void Advance() { position_ = position_ + 1 >= kDataSize ? 0 : position_ + 1; }

  uint32_t position_ = 0;
  uint32_t count_ = 0;
  uint32_t block_length_ = 0;
  uint32_t gap_ = kGapReads;
  uint32_t sync_ = kGapReads;
  std::vector<uint8_t> image_;
  uint8_t drive_select_ = 0;
  uint8_t last_control_ = 0;
  uint8_t dirty_ = 0;
  uint8_t last_read_ = 0;
  QEN_String file_name_;
};

class ZX_Interface1 {
 public:
  // Reads the ROM from the machine's ROM folder; the unit is there only when that works.
  explicit ZX_Interface1(ZX* machine);
  ZX_Interface1(const ZX_Interface1&) = delete;
  ZX_Interface1& operator=(const ZX_Interface1&) = delete;

  // The paging rule, with PC at the next instruction.
  void AfterInstruction(uint16_t pc);
  bool IsPresent() const { return present_; }
  uint8_t GetPagingState() const { return paging_; }
  ZX_Microdrive& GetMicrodrive() { return microdrive_; }

 private:
  ZX* zx_;
  ZX_Microdrive microdrive_;
  bool present_ = false;
  // The first 8 KB of the ROM file, zero past a short file; empty for an empty file.
  std::vector<uint8_t> rom_;
  uint8_t paging_ = 0;
};
