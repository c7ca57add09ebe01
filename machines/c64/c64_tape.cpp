#include "machines/c64/c64_tape.h"

#include <cstring>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/c64/c64.h"
#include "machines/c64/c64_cia.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

constexpr char kSignature[] = "C64-TAPE-RAW";
constexpr uint32_t kSignatureBytes = 12;

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

C64_TAP_Block::C64_TAP_Block(C64_Tape* tape) : ZX_TapeBlock(tape) {}

bool C64_TAP_Block::Load(File* file) {
  uint8_t header[kHeaderBytes];
  if (file->ReadBytes(header, kHeaderBytes) != kHeaderBytes) return true;
  // Bytes 12-15 read as one value: a non-zero reserved byte counts as version 1.
  version_ = LittleEndian32(header + 12);
  uint32_t size = LittleEndian32(header + 16);
  // A header that promises more than the file holds plays what is there.
  const int64_t left = file->GetSize() - file->Tell();
  if (left < int64_t(size)) size = left > 0 ? uint32_t(left) : 0;
  // Refused before anything is allocated, as every machine image above the cap.
  if (int64_t(size) > kZKMaxImageBytes) return true;
  data_.assign(size, 0);
  if (size) size = file->ReadBytes(data_.data(), size);
  data_.resize(size);
  has_data_ = size != 0;
  Rewind();
  return false;
}

bool C64_TAP_Block::NextPulse() {
  has_pulse_ = false;
  const uint32_t size = uint32_t(data_.size());
  if (read_index_ >= size) return false;
  uint32_t length = uint32_t(data_[read_index_]) * 8;
  uint32_t used = 1;
  if (length == 0) {
    if (version_ == 0) {
      length = 2048;
    } else {
      // A 24-bit length cut off by the end of the data ends the tape.
      if (size - read_index_ < 4) {
        read_index_ = size;
        return false;
      }
      length = uint32_t(data_[read_index_ + 1]) | uint32_t(data_[read_index_ + 2]) << 8 |
               uint32_t(data_[read_index_ + 3]) << 16;
      used = 4;
    }
  }
  pulse_counter_ = int32_t(length);
  half_pulse_counter_ = int32_t(length / 2);
  read_index_ += used;
  has_pulse_ = true;
  return true;
}

void C64_TAP_Block::Rewind() {
  read_index_ = 0;
  level_ = 0;
  NextPulse();
}

C64_Tape::C64_Tape(C64* machine) : ZX_Tape(machine), c64_(machine) {}

bool C64_Tape::Load(const QEN_String& name) {
  File* file = FileSystemOpen("", name.CStr());
  if (!file) return false;
  uint8_t header[C64_TAP_Block::kHeaderBytes];
  if (file->ReadBytes(header, sizeof header) != sizeof header ||
      std::memcmp(header, kSignature, kSignatureBytes) != 0) {
    FileSystemClose(file);
    return false;
  }
  file->SeekTo(0);
  auto* block = new C64_TAP_Block(this);
  if (block->Load(file)) {
    delete block;
    FileSystemClose(file);
    return false;
  }
  AppendBlock(block);
  SetCurrentBlock(block);
  FileSystemClose(file);
  return true;
}

void C64_Tape::EndOfData() {
  Halt();
  if (GetMotor()) SetMotor(0);
}

void C64_Tape::Update(uint32_t cycles) {
  if (IsHalted()) return;
  auto* block = dynamic_cast<C64_TAP_Block*>(GetCurrentBlock());
  if (!block) return;
  busy_ = true;
  for (uint32_t i = 0; i < cycles && !IsHalted(); ++i) {
    if (!block->has_pulse_) {
      EndOfData();
      break;
    }
    --block->half_pulse_counter_;
    --block->pulse_counter_;
    if (block->half_pulse_counter_ == 0) {
      block->level_ = 1;
    } else if (block->pulse_counter_ <= 0) {
      // (A 24-bit length of 0 ends at once instead of never.)
      c64_->GetCIA1().SignalInterrupt(0x10);
      block->level_ = 0;
      if (!block->NextPulse()) EndOfData();
    }
  }
  busy_ = false;
}
