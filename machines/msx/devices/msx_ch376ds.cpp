#include "machines/msx/devices/msx_ch376ds.h"

#include <cstring>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {
constexpr uint32_t kSector = 512;
}

MSX_CH376DS::MSX_CH376DS(ZK_Machine* machine, const QEN_String& image_path) : MSX_Device_Interface(machine, "CH376DS") {
  if (!image_path.IsEmpty()) image_ = FileSystemOpenPath(image_path.CStr(), "rb", false, 0);
  Reset();
}

MSX_CH376DS::~MSX_CH376DS() {
  if (image_) FileSystemClose(image_);
}

void MSX_CH376DS::Reset() {
  command_ = 0;
  std::memset(bytes_, 0, sizeof bytes_);
  read_base_ = 0;
  read_index_ = 0;
  interrupt_status_ = 0;
}

void MSX_CH376DS::ReplyWith(uint8_t value) {
  bytes_[0] = value;
  read_base_ = 0;
  read_index_ = 0;
}

void MSX_CH376DS::Command(uint8_t value) {
  command_ = value;
  switch (value) {
    case 0x22:
      ReplyWith(connected_ ? 0x14 : 0x15);
      connected_ = true;
      break;
    case 0x27:
      read_base_ = 1;
      read_index_ = 0;
      break;
    case 0x30:
      ReplyWith(0x14);
      interrupt_status_ = 0x41;
      break;
    case 0x36: data()[0] = 0x24; break;
    case 0x3E:
      if (image_) {
        const int64_t size = image_->GetSize();
        const uint32_t sectors = size > 0 ? uint32_t(size / kSector) : 0;
        for (uint32_t i = 0; i < 4; ++i) data()[i] = uint8_t(sectors >> (8 * i));
        data()[4] = 0;
      }
      break;
    case 0x54: read_index_ = 0; break;
    case 0x55:
      read_index_ = 0;
      if (image_) {
        data()[0] = 0x40;
        std::memset(data() + 1, 0, 64);
        image_->ReadBytes(data() + 1, 64);
        sector_bytes_ += 64;
        if (sector_bytes_ >= kSector) {
          sector_bytes_ = 0;
          ++sector_;
          image_->SeekTo(int64_t(sector_) * kSector);
        }
      }
      break;
    default: break;
  }
}

void MSX_CH376DS::Data(uint8_t value) {
  switch (command_) {
    case 0x06: ReplyWith(uint8_t(~value)); break;
    case 0x0B:
      if (value == 0x25) command_ = 0x0B25;
      break;
    case 0x46:
      interrupt_status_ = 5;
      if (value == 2) {
        static constexpr uint8_t kDescriptor[10] = {0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, 0x09};
        std::memcpy(data(), kDescriptor, sizeof kDescriptor);
      }
      break;
    case 0x54:
      data()[read_index_++] = value;
      if (read_index_ == 5) {
        // The block address is not used: reads start at the image's start.
        sector_ = sector_bytes_ = 0;
        if (image_) {
          image_->SeekTo(0);
          data()[0] = 0xEB;
          std::memset(data() + 1, 0, 235);
          image_->ReadBytes(data() + 1, 235);
        }
        read_index_ = 0;
        interrupt_status_ = 4;
      }
      break;
    default: break;
  }
}

void MSX_CH376DS::WriteIO(uint16_t port, uint8_t value) {
  if (port & 1) {
    Log("CMD=%x", value);
    Command(value);
  } else {
    Log("WR_DATA=%x", value);
    Data(value);
  }
}

uint8_t MSX_CH376DS::ReadIO(uint16_t port) {
  if (port & 1) Log("STATUS=%x", interrupt_status_);
  const uint8_t value = bytes_[read_base_ + read_index_];
  Log("RD_DATA=%x", value);
  ++read_index_;
  return value;
}
