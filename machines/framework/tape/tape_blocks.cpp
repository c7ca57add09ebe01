#include "machines/framework/tape/tape_blocks.h"

#include <cstdio>
#include <cstring>

#include "foundation/files/file.h"
#include "machines/framework/tape/zx_tape.h"

namespace {

void WriteWordLE(File* file, uint32_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  file->WriteBytes(b, 2);
}

}  // namespace

ZX_TapeBlock::~ZX_TapeBlock() {
  // Iteratively, so a long chain cannot exhaust the stack.
  ZX_TapeBlock* block = next_;
  next_ = nullptr;
  while (block) {
    ZX_TapeBlock* after = block->next_;
    block->next_ = nullptr;
    delete block;
    block = after;
  }
}

bool ZX_TapeBlock::GetStandardData(uint8_t*, uint32_t* length, uint8_t* flag) {
  if (length) *length = 0;
  if (flag) *flag = 0;
  return false;
}

void ZX_TapeBlock::Append(ZX_TapeBlock* block) {
  if (next_)
    next_->Append(block);
  else
    next_ = block;
}

uint32_t ZX_TapeBlock::Advance(uint32_t c) {
  if (low_) {
    if (low_ >= c) {
      low_ -= c;
      level_ = 0;
      return 0;
    }
    c -= low_;
    low_ = 0;
  }
  if (high_) {
    if (high_ >= c) {
      high_ -= c;
      level_ = 1;
      return 0;
    }
    c -= high_;
    high_ = 0;
  }
  return c;
}

void ZX_TapeBlock::SaveNext(File* file) {
  if (next_) next_->Save(file);
}

uint32_t ZX_TapeBlock::CyclesPerMs() const { return tape_->ConvertCycles(3500); }

// --- FullBlock

void FullBlock::SetStandardTimings(int32_t pause_ms) {
  standard_ = 1;
  pilot_pulse_ = uint16_t(tape_->ConvertCycles(2168));
  sync1_ = uint16_t(tape_->ConvertCycles(667));
  sync2_ = uint16_t(tape_->ConvertCycles(735));
  zero_pulse_ = uint16_t(tape_->ConvertCycles(855));
  one_pulse_ = uint16_t(tape_->ConvertCycles(1710));
  pilot_pulses_ = (size_ && data_[0] < 128) ? 8064 : 3220;
  last_byte_bits_ = 8;
  lsb_first_ = 0;
  leading_bits_ = trailing_bits_ = 0;
  extra_zero_pairs_ = extra_one_pairs_ = 0;
  pause_ = pause_ms;
}

void FullBlock::Start() {
  low_ = high_ = 0;
  phase_ = size_ ? 0 : 2;
  pilot_pairs_left_ = pilot_pulses_ / 2;
  if (!size_) {
    // Nothing to send: only the pause.
    low_ = CyclesPerMs() * uint32_t(pause_);
  }
}

bool FullBlock::Step() {
  if (phase_ == 0) {
    if (pilot_pairs_left_) {
      low_ = high_ = pilot_pulse_;
      --pilot_pairs_left_;
      return true;
    }
    low_ = sync1_;
    high_ = sync2_;
    phase_ = 1;
    byte_index_ = 0;
    bit_mask_ = ResetMask();
    bits_left_ = size_ == 1 ? last_byte_bits_ : 8;
    leading_left_ = leading_bits_;
    trailing_left_ = trailing_bits_;
    pairs_left_in_bit_ = 0;
    if (!sync1_ && !sync2_) return DataStep();
    return true;
  }
  if (phase_ == 1) return DataStep();
  return false;
}

bool FullBlock::DataStep() {
  if (pairs_left_in_bit_) {
    low_ = high_ = current_pulse_;
    --pairs_left_in_bit_;
    return true;
  }
  bool bit;
  bool data_bit = false;
  if (!bits_left_ && trailing_left_) {
    bit = trailing_value_ != 0;
    --trailing_left_;
  } else {
    if (!bits_left_) {
      ++byte_index_;
      bit_mask_ = ResetMask();
      bits_left_ = uint32_t(byte_index_) == size_ - 1 ? last_byte_bits_ : 8;
      leading_left_ = leading_bits_;
      trailing_left_ = trailing_bits_;
      if (uint32_t(byte_index_) == size_) {
        low_ = CyclesPerMs() * uint32_t(pause_);
        high_ = 0;
        phase_ = 2;
        return true;
      }
    }
    if (leading_left_) {
      bit = leading_value_ != 0;
      --leading_left_;
    } else {
      bit = (data_[size_t(byte_index_)] & bit_mask_) != 0;
      data_bit = true;
    }
  }
  current_pulse_ = bit ? one_pulse_ : zero_pulse_;
  low_ = high_ = current_pulse_;
  pairs_left_in_bit_ = bit ? extra_one_pairs_ : extra_zero_pairs_;
  if (data_bit) {
    bit_mask_ = lsb_first_ ? uint8_t(bit_mask_ << 1) : uint8_t(bit_mask_ >> 1);
    --bits_left_;
  }
  return true;
}

bool FullBlock::GetStandardData(uint8_t* buffer, uint32_t* length, uint8_t* flag) {
  // Flag byte and checksum byte are not part of the payload.
  if (!standard_ || size_ < 2) return ZX_TapeBlock::GetStandardData(buffer, length, flag);
  if (flag) *flag = data_[0];
  if (length) *length = size_ - 2;
  if (buffer) std::memcpy(buffer, data_.data() + 1, size_ - 2);
  return true;
}

// --- TAPBlock

bool TAPBlock::Load(File* file) {
  uint8_t head[2];
  if (file->ReadBytes(head, 2) != 2) return true;
  const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8;
  // Never allocate more than the file still holds.
  const int64_t left = file->GetSize() - file->Tell();
  if (int64_t(length) > left) return true;
  data_.resize(length);
  if (length && file->ReadBytes(data_.data(), length) != length) return true;
  size_ = length;
  SetStandardTimings(1000);
  return false;
}

void TAPBlock::Save(File* file) {
  WriteWordLE(file, size_);
  if (size_) file->WriteBytes(data_.data(), size_);
  SaveNext(file);
}

// --- ToneBlock

ToneBlock::ToneBlock(ZX_Tape* tape, uint16_t pulse_t_states, uint16_t pulses)
    : ZX_TapeBlock(tape), pulse_(uint16_t(tape->ConvertCycles(pulse_t_states))), pulses_(pulses) {}

void ToneBlock::Start() {
  low_ = high_ = 0;
  pairs_left_ = pulses_ / 2;
  if (pairs_left_) {
    low_ = high_ = pulse_;
    --pairs_left_;
  }
  if (pulses_ & 1) std::printf("odd number of pulses in Pure Tone Block\n");
}

bool ToneBlock::Step() {
  if (!pairs_left_) return false;
  low_ = high_ = pulse_;
  --pairs_left_;
  return true;
}

void ToneBlock::Save(File* file) {
  file->WriteByte(0x12);
  WriteWordLE(file, pulse_);
  WriteWordLE(file, pulses_);
  SaveNext(file);
}

// --- PauseBlock

void PauseBlock::Start() {
  low_ = CyclesPerMs() * pause_;
  high_ = 0;
}

bool PauseBlock::Step() {
  if (!pause_ && !tape_->IsHalted()) tape_->Halt();
  return false;
}

void PauseBlock::Save(File* file) {
  file->WriteByte(0x20);
  WriteWordLE(file, pause_);
  SaveNext(file);
}

// --- Loops

void LoopBlock::Append(ZX_TapeBlock* block) {
  ZX_TapeBlock::Append(block);
  // Inner loops claim their end first (the block went down the chain above),
  // so a nested loop pairs with its own end and every loop terminates.
  auto* end = dynamic_cast<EndLoopBlock*>(block);
  if (!end_ && end && !end->loop_) {
    end_ = end;
    end->loop_ = this;
  }
}

void LoopBlock::Start() {
  if (end_) end_->counter_ = repetitions_ > 1 ? uint16_t(repetitions_ - 1) : 0;
}

void LoopBlock::Save(File* file) {
  file->WriteByte(0x24);
  WriteWordLE(file, repetitions_);
  SaveNext(file);
}

ZX_TapeBlock* EndLoopBlock::Next() {
  if (counter_ && loop_) {
    --counter_;
    return loop_->Body();
  }
  return next_;
}

void EndLoopBlock::Save(File* file) {
  file->WriteByte(0x25);
  SaveNext(file);
}
