#include "machines/framework/tape/tape_blocks.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/files/file.h"
#include "machines/framework/tape/zx_tape.h"

namespace {

void WriteWordLE(File* file, uint32_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  file->WriteBytes(b, 2);
}

void WriteLE(File* file, uint32_t value, uint32_t bytes) {
  uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  file->WriteBytes(b, bytes);
}

// Reads little-endian fields of a block body. Any short read, or a stated
// length beyond what the file still holds, marks the body bad before anything
// is reserved for it.
struct TapeBodyReader {
  File* file;
  bool bad = false;

  uint32_t Get(uint32_t bytes) {
    uint8_t b[4] = {};
    if (bad || file->ReadBytes(b, bytes) != bytes) {
      bad = true;
      return 0;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(b[i]) << (8 * i);
    return v;
  }
  int64_t Left() const { return file->GetSize() - file->Tell(); }
  void Bytes(std::vector<uint8_t>& out, uint32_t n) {
    if (bad || int64_t(n) > Left()) {
      bad = true;
      return;
    }
    out.resize(n);
    if (n && file->ReadBytes(out.data(), n) != n) bad = true;
  }
  void Skip(uint32_t n) {
    if (bad || int64_t(n) > Left()) {
      bad = true;
      return;
    }
    file->Seek(n, SEEK_CUR);
  }
  std::string Text(uint32_t n) {
    std::vector<uint8_t> bytes;
    Bytes(bytes, n);
    return bad ? std::string() : std::string(bytes.begin(), bytes.end());
  }
};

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
  ZX_TapeBlock* tail = this;
  while (tail->next_) tail = tail->next_;
  tail->next_ = block;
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

void ZX_TapeBlock::Save(File* file) {
  // Block by block, so a long chain cannot exhaust the stack.
  for (ZX_TapeBlock* block = this; block; block = block->next_) block->SaveBody(file);
}

uint32_t ZX_TapeBlock::CyclesPerMs() const { return tape_->ConvertCycles(3500); }

// --- FullBlock

void FullBlock::SetStandardTimings(int32_t pause_ms) {
  standard_ = 1;
  pilot_pulse_ = tape_->ConvertCycles(2168);
  sync1_ = tape_->ConvertCycles(667);
  sync2_ = tape_->ConvertCycles(735);
  zero_pulse_ = tape_->ConvertCycles(855);
  one_pulse_ = tape_->ConvertCycles(1710);
  pilot_pulses_ = (size_ && data_[0] < 128) ? 8064 : 3220;
  last_byte_bits_ = 8;
  lsb_first_ = 0;
  leading_bits_ = trailing_bits_ = 0;
  extra_zero_pairs_ = extra_one_pairs_ = 0;
  pause_ = pause_ms;
}

bool FullBlock::MayPlayTime() const {
  return pause_ > 0 || (size_ && (pilot_pulse_ || sync1_ || sync2_ || zero_pulse_ || one_pulse_));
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
  TapeBodyReader in{file};
  uint32_t length = in.Get(2);
  in.Bytes(data_, length);
  if (in.bad) return true;
  size_ = length;
  SetStandardTimings(1000);
  return false;
}

void TAPBlock::SaveBody(File* file) {
  WriteWordLE(file, size_);
  if (size_) file->WriteBytes(data_.data(), size_);
}

// --- TZX blocks with pilot and sync

bool TZXBlock::Load(File* file) {
  TapeBodyReader in{file};
  uint32_t pause = in.Get(2);
  uint32_t length = in.Get(2);
  in.Bytes(data_, length);
  if (in.bad) return true;
  size_ = length;
  SetStandardTimings(int32_t(pause));
  return false;
}

void TZXBlock::SaveBody(File* file) {
  file->WriteByte(0x10);
  WriteWordLE(file, uint32_t(pause_));
  WriteWordLE(file, size_);
  if (size_) file->WriteBytes(data_.data(), size_);
}

bool TurboBlock::Load(File* file) {
  TapeBodyReader in{file};
  pilot_pulse_ = tape_->ConvertCycles(in.Get(2));
  sync1_ = tape_->ConvertCycles(in.Get(2));
  sync2_ = tape_->ConvertCycles(in.Get(2));
  zero_pulse_ = tape_->ConvertCycles(in.Get(2));
  one_pulse_ = tape_->ConvertCycles(in.Get(2));
  pilot_pulses_ = uint16_t(in.Get(2));
  last_byte_bits_ = uint8_t(in.Get(1));
  pause_ = int32_t(in.Get(2));
  uint32_t length = in.Get(3);
  in.Bytes(data_, length);
  if (in.bad) return true;
  size_ = length;
  return false;
}

void TurboBlock::SaveBody(File* file) {
  file->WriteByte(0x11);
  for (uint32_t v : {pilot_pulse_, sync1_, sync2_, zero_pulse_, one_pulse_, uint32_t(pilot_pulses_)}) WriteWordLE(file, v);
  file->WriteByte(last_byte_bits_);
  WriteWordLE(file, uint32_t(pause_));
  WriteLE(file, size_, 3);
  if (size_) file->WriteBytes(data_.data(), size_);
}

bool KansasBlock::Load(File* file) {
  TapeBodyReader in{file};
  uint32_t length = in.Get(4);
  // The fixed fields alone take 12 bytes.
  if (in.bad || length < 12 || int64_t(length) > in.Left()) return true;
  uint16_t pause = uint16_t(in.Get(2));
  uint16_t pilot = uint16_t(in.Get(2));
  uint16_t pilot_pulses = uint16_t(in.Get(2));
  uint16_t zero = uint16_t(in.Get(2));
  uint16_t one = uint16_t(in.Get(2));
  uint8_t pulses_per_bit = uint8_t(in.Get(1));
  uint8_t framing = uint8_t(in.Get(1));
  std::vector<uint8_t> data;
  in.Bytes(data, length - 12);
  if (in.bad) return true;
  Set(pause, pilot, pilot_pulses, zero, one, pulses_per_bit, framing, std::move(data));
  return false;
}

void KansasBlock::Set(uint16_t pause_ms, uint16_t pilot_t, uint16_t pilot_pulses, uint16_t zero_t, uint16_t one_t,
                      uint8_t pulses_per_bit, uint8_t framing, std::vector<uint8_t> data) {
  pause_ms_ = pause_ms;
  pilot_t_ = pilot_t;
  pilot_given_ = pilot_pulses;
  zero_t_ = zero_t;
  one_t_ = one_t;
  pulses_per_bit_ = pulses_per_bit;
  framing_ = framing;
  data_ = std::move(data);
  size_ = uint32_t(data_.size());
  standard_ = 0;
  pilot_pulse_ = tape_->ConvertCycles(pilot_t_);
  zero_pulse_ = tape_->ConvertCycles(zero_t_);
  one_pulse_ = tape_->ConvertCycles(one_t_);
  sync1_ = sync2_ = 0;
  pilot_pulses_ = uint16_t(pilot_given_ / 2);
  uint32_t zero_pulses = pulses_per_bit_ >> 4, one_pulses = pulses_per_bit_ & 0x0F;
  if (!zero_pulses) zero_pulses = 16;
  if (!one_pulses) one_pulses = 16;
  extra_zero_pairs_ = uint16_t(zero_pulses / 2 >= 1 ? zero_pulses / 2 - 1 : 0);
  extra_one_pairs_ = uint16_t(one_pulses / 2 >= 1 ? one_pulses / 2 - 1 : 0);
  leading_bits_ = framing_ >> 6;
  leading_value_ = (framing_ >> 5) & 1;
  trailing_bits_ = (framing_ >> 3) & 3;
  trailing_value_ = (framing_ >> 2) & 1;
  lsb_first_ = (framing_ & 1) ? 0 : 1;
  last_byte_bits_ = 8;
  pause_ = pause_ms_;
}

void KansasBlock::SaveBody(File* file) {
  file->WriteByte(0x4B);
  WriteLE(file, size_ + 12, 4);
  for (uint32_t v : {uint32_t(pause_ms_), uint32_t(pilot_pulse_), uint32_t(pilot_given_), uint32_t(zero_pulse_),
                     uint32_t(one_pulse_)})
    WriteWordLE(file, v);
  file->WriteByte(pulses_per_bit_);
  file->WriteByte(framing_);
  if (size_) file->WriteBytes(data_.data(), size_);
}

bool SignalLevel::Load(File* file) {
  TapeBodyReader in{file};
  in.Skip(in.Get(4));
  return in.bad;
}

bool GLUEBlock::Load(File* file) {
  TapeBodyReader in{file};
  in.Skip(9);
  return in.bad;
}

// --- ToneBlock

bool ToneBlock::Load(File* file) {
  TapeBodyReader in{file};
  pulse_ = tape_->ConvertCycles(in.Get(2));
  pulses_ = uint16_t(in.Get(2));
  return in.bad;
}

ToneBlock::ToneBlock(ZX_Tape* tape, uint16_t pulse_t_states, uint16_t pulses)
    : ZX_TapeBlock(tape), pulse_(tape->ConvertCycles(pulse_t_states)), pulses_(pulses) {}

bool ToneBlock::MayPlayTime() const { return pulse_ && pulses_ >= 2; }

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

void ToneBlock::SaveBody(File* file) {
  file->WriteByte(0x12);
  WriteWordLE(file, pulse_);
  WriteWordLE(file, pulses_);
}

// --- PulsesBlock

bool PulsesBlock::Load(File* file) {
  TapeBodyReader in{file};
  uint32_t n = in.Get(1);
  if (in.bad || int64_t(n) * 2 > in.Left()) return true;
  pulses_.resize(n);
  for (auto& p : pulses_) p = tape_->ConvertCycles(in.Get(2));
  return in.bad;
}

bool PulsesBlock::MayPlayTime() const {
  // An odd last pulse is never played.
  for (size_t i = 0; i < pulses_.size() - pulses_.size() % 2; ++i)
    if (pulses_[i]) return true;
  return false;
}

void PulsesBlock::Start() {
  low_ = high_ = 0;
  pairs_left_ = uint32_t(pulses_.size()) / 2;
  index_ = 0;
  if (pulses_.size() >= 2) {
    low_ = pulses_[0];
    high_ = pulses_[1];
    index_ = 2;
    --pairs_left_;
  }
  if (pulses_.size() & 1) std::printf("Odd number of pulses in Pulses Block\n");
}

bool PulsesBlock::Step() {
  if (!pairs_left_) return false;
  low_ = pulses_[index_];
  high_ = pulses_[index_ + 1];
  index_ += 2;
  --pairs_left_;
  return true;
}

void PulsesBlock::SaveBody(File* file) {
  file->WriteByte(0x13);
  file->WriteByte(uint8_t(pulses_.size()));
  for (uint32_t p : pulses_) WriteWordLE(file, p);
}

// --- PureDataBlock

bool PureDataBlock::Load(File* file) {
  TapeBodyReader in{file};
  zero_pulse_ = tape_->ConvertCycles(in.Get(2));
  one_pulse_ = tape_->ConvertCycles(in.Get(2));
  last_byte_bits_ = uint8_t(in.Get(1));
  pause_ = uint16_t(in.Get(2));
  uint32_t length = in.Get(3);
  in.Bytes(data_, length);
  if (in.bad) return true;
  size_ = length;
  return false;
}

bool PureDataBlock::MayPlayTime() const { return pause_ || (size_ && (zero_pulse_ || one_pulse_)); }

void PureDataBlock::Start() {
  low_ = high_ = 0;
  bit_mask_ = 0x80;
  byte_index_ = 0;
  bits_left_ = size_ == 1 ? last_byte_bits_ : 8;
  if (!size_) {
    // No data: only the pause.
    byte_index_ = 1;
    low_ = CyclesPerMs() * pause_;
    return;
  }
  Step();
}

bool PureDataBlock::Step() {
  if (byte_index_ >= size_) return false;
  if (!bits_left_) {
    ++byte_index_;
    bit_mask_ = 0x80;
    bits_left_ = byte_index_ == size_ - 1 ? last_byte_bits_ : 8;
    if (byte_index_ == size_) {
      low_ = CyclesPerMs() * pause_;
      high_ = 0;
      return true;
    }
  }
  low_ = high_ = (data_[byte_index_] & bit_mask_) ? one_pulse_ : zero_pulse_;
  --bits_left_;
  bit_mask_ >>= 1;
  return true;
}

void PureDataBlock::SaveBody(File* file) {
  file->WriteByte(0x14);
  WriteWordLE(file, zero_pulse_);
  WriteWordLE(file, one_pulse_);
  file->WriteByte(last_byte_bits_);
  WriteWordLE(file, pause_);
  WriteLE(file, size_, 3);
  if (size_) file->WriteBytes(data_.data(), size_);
}

// --- DirectRecording

bool DirectRecording::Load(File* file) {
  TapeBodyReader in{file};
  t_states_ = uint16_t(in.Get(2));
  pause_ = uint16_t(in.Get(2));
  last_byte_bits_ = uint8_t(in.Get(1));
  if (!last_byte_bits_) last_byte_bits_ = 8;
  uint32_t length = in.Get(3);
  in.Bytes(data_, length);
  if (in.bad) return true;
  size_ = length;
  // Sample lengths are not machine-converted: the same factor on every machine.
  sample_cycles_ = uint32_t(float(t_states_) * 1.0227257f);
  Start();
  return false;
}

bool DirectRecording::MayPlayTime() const { return pause_ || (size_ && sample_cycles_); }

void DirectRecording::Start() {
  low_ = high_ = 0;
  byte_index_ = 0;
  bit_mask_ = 0x80;
  bits_left_ = 8;
  finished_ = 0;
  if (!size_) {
    // No samples: only the pause, never a read of missing data.
    low_ = CyclesPerMs() * pause_;
    finished_ = 1;
  }
}

bool DirectRecording::Step() {
  if (finished_) return false;
  if (!bits_left_) {
    ++byte_index_;
    if (byte_index_ == size_) {
      low_ = CyclesPerMs() * pause_;
      high_ = 0;
      finished_ = 1;
      return true;
    }
    bits_left_ = byte_index_ == size_ - 1 ? last_byte_bits_ : 8;
    bit_mask_ = 0x80;
  }
  if (data_[byte_index_] & bit_mask_) {
    low_ = 0;
    high_ = sample_cycles_;
  } else {
    low_ = sample_cycles_;
    high_ = 0;
  }
  --bits_left_;
  bit_mask_ >>= 1;
  return true;
}

void DirectRecording::SaveBody(File* file) {
  file->WriteByte(0x15);
  WriteWordLE(file, t_states_);
  WriteWordLE(file, pause_);
  file->WriteByte(last_byte_bits_);
  WriteLE(file, size_, 3);
  if (size_) file->WriteBytes(data_.data(), size_);
}

// --- Kept, unplayed blocks

bool GroupStartBlock::Load(File* file) {
  TapeBodyReader in{file};
  name_ = in.Text(in.Get(1));
  return in.bad;
}

void GroupStartBlock::SaveBody(File* file) {
  file->WriteByte(0x21);
  file->WriteByte(uint8_t(name_.size()));
  file->WriteBytes(name_.data(), uint32_t(name_.size()));
}

void GroupEndBlock::SaveBody(File* file) { file->WriteByte(0x22); }

bool TextBlock::Load(File* file) {
  TapeBodyReader in{file};
  text_ = in.Text(in.Get(1));
  return in.bad;
}

void TextBlock::SaveBody(File* file) {
  file->WriteByte(0x30);
  file->WriteByte(uint8_t(text_.size()));
  file->WriteBytes(text_.data(), uint32_t(text_.size()));
}

bool InfoBlock::Load(File* file) {
  TapeBodyReader in{file};
  in.Bytes(bytes_, in.Get(2));
  return in.bad;
}

void InfoBlock::SaveBody(File* file) {
  file->WriteByte(0x32);
  WriteWordLE(file, uint32_t(bytes_.size()));
  if (!bytes_.empty()) file->WriteBytes(bytes_.data(), uint32_t(bytes_.size()));
}

bool CustomInfoBlock::Load(File* file) {
  TapeBodyReader in{file};
  if (file->ReadBytes(id_, 16) != 16) return true;
  in.Bytes(bytes_, in.Get(4));
  return in.bad;
}

void CustomInfoBlock::SaveBody(File* file) {
  file->WriteByte(0x35);
  file->WriteBytes(id_, 16);
  WriteLE(file, uint32_t(bytes_.size()), 4);
  if (!bytes_.empty()) file->WriteBytes(bytes_.data(), uint32_t(bytes_.size()));
}

// --- PauseBlock

bool PauseBlock::Load(File* file) {
  TapeBodyReader in{file};
  pause_ = uint16_t(in.Get(2));
  return in.bad;
}

bool PauseBlock::MayPlayTime() const { return pause_ != 0; }

void PauseBlock::Start() {
  low_ = CyclesPerMs() * pause_;
  high_ = 0;
}

bool PauseBlock::Step() {
  if (!pause_ && !tape_->IsHalted()) tape_->Halt();
  return false;
}

void PauseBlock::SaveBody(File* file) {
  file->WriteByte(0x20);
  WriteWordLE(file, pause_);
}

// --- Loops

void LoopBlock::Close(EndLoopBlock* end) {
  end_ = end;
  end->loop_ = this;
  bool silent = true;
  for (ZX_TapeBlock* b = next_; b && b != end && silent; b = b->ZX_TapeBlock::Next()) silent = !b->MayPlayTime();
  end->silent_body_ = silent;
}

bool LoopBlock::Load(File* file) {
  TapeBodyReader in{file};
  repetitions_ = uint16_t(in.Get(2));
  return in.bad;
}

void LoopBlock::Start() {
  if (end_) end_->counter_ = repetitions_ > 1 ? uint16_t(repetitions_ - 1) : 0;
}

void LoopBlock::SaveBody(File* file) {
  file->WriteByte(0x24);
  WriteWordLE(file, repetitions_);
}

ZX_TapeBlock* EndLoopBlock::Next() {
  // A body that plays no time would only spin: such a loop ends here.
  if (counter_ && loop_ && !silent_body_) {
    --counter_;
    return loop_->Body();
  }
  return next_;
}

void EndLoopBlock::SaveBody(File* file) { file->WriteByte(0x25); }
