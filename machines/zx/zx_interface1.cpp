// The Interface 1's paging and the microdrive's ports and image file.
#include "machines/zx/zx_interface1.h"

#include <algorithm>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_ula.h"

namespace {

enum class MicrodrivePort { kData, kControl, kSeek };

// Only address bits 3 and 4 are decoded.
MicrodrivePort DecodeMicrodrivePort(uint16_t port) {
  switch (uint16_t(port | 0xFFE7)) {
    case 0xFFE7: return MicrodrivePort::kData;
    case 0xFFEF: return MicrodrivePort::kControl;
    default: return MicrodrivePort::kSeek;
  }
}

}  // namespace

// ---- Interface 1 ----

ZX_Interface1::ZX_Interface1(ZX* machine) : zx_(machine) {
  Buffer image;
  present_ = ZK_LoadFile(machine->GetPath("roms") + "/zx/if1-2.rom", &image, 0);
  if (present_ && image.GetSize() > 0) {
    rom_.assign(ZX::kBlockSize, 0);
    std::copy_n(image.GetData(), std::min<uint32_t>(image.GetSize(), ZX::kBlockSize), rom_.begin());
  }
}

void ZX_Interface1::AfterInstruction(uint16_t pc) {
  if (!present_) return;
  if (pc == 0x0008 || pc == 0x1708) {
    paging_ = 1;
    zx_->MapReadBlock(0, rom_.empty() ? nullptr : rom_.data());
    zx_->MapWriteBlock(0, nullptr);
  } else if (pc == 0x0700) {
    paging_ = 2;
  } else if (paging_ == 2) {
    paging_ = 0;
    if (ZX_ULA* ula = zx_->GetULA()) ula->ApplyPaging();
  }
}

// ---- Microdrive ----

ZX_Microdrive::ZX_Microdrive() : image_(kImageSize, 0) { std::fill_n(image_.begin(), kDataSize, uint8_t(0xFF)); }

void ZX_Microdrive::ResetCounters() {
  gap_ = sync_ = kGapReads;
  position_ = 0;
}

void ZX_Microdrive::SeekBlock() {
  while (position_ % kSectorSize != 0 && position_ % kSectorSize != kHeaderBlock) Advance();
  count_ = 0;
  block_length_ = position_ % kSectorSize == 0 ? kHeaderBlock : kDataBlock;
}

uint8_t ZX_Microdrive::ReadPort(uint16_t port) {
  switch (DecodeMicrodrivePort(port)) {
    case MicrodrivePort::kData: {
      if (!HasCartridgeInDrive1()) return 0xFF;
      if (count_ < block_length_) {
        last_read_ = image_[position_];
        Advance();
      }
      ++count_;
      return last_read_;
    }
    case MicrodrivePort::kControl: {
      uint8_t status = 0xFF;
      if (HasCartridgeInDrive1()) {
        if (gap_ > 0) {
          --gap_;
          status = 0xFE;
        } else if (sync_ > 0) {
          --sync_;
          status = 0xF8;
        } else {
          gap_ = sync_ = kGapReads;
          status = 0xF8;
        }
        if (image_[kDataSize] == 0) status |= 1;
      }
      SeekBlock();
      return status;
    }
    case MicrodrivePort::kSeek: SeekBlock(); return 0xFF;
  }
  return 0xFF;
}

void ZX_Microdrive::WritePort(uint16_t port, uint8_t value) {
  switch (DecodeMicrodrivePort(port)) {
    case MicrodrivePort::kData:
      if (!HasCartridgeInDrive1()) return;
      if (count_ > kPreamble - 1 && count_ < block_length_ + kPreamble) {
        image_[position_] = value;
        Advance();
        dirty_ = 1;
      }
      ++count_;
      return;
    case MicrodrivePort::kControl:
      if (!(value & 2) && (last_control_ & 2)) {
        drive_select_ = uint8_t(drive_select_ << 1 | ((value & 1) ? 0 : 1));
        if (dirty_) Save();
      }
      last_control_ = value;
      SeekBlock();
      return;
    case MicrodrivePort::kSeek: SeekBlock(); return;
  }
}

bool ZX_Microdrive::Load(const QEN_String& file_name) {
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) {
    file_name_ = "";
    return false;
  }
  file->ReadBytes(image_.data(), kImageSize);
  FileSystemClose(file);
  dirty_ = 0;
  position_ = 0;
  file_name_ = file_name;
  return true;
}

void ZX_Microdrive::Save() {
  File* file = FileSystemCreate("", file_name_.CStr());
  if (!file) return;
  const bool written = file->WriteBytes(image_.data(), kImageSize) == kImageSize;
  FileSystemClose(file);
  if (written) dirty_ = 0;
}
