// The Y8950's ADPCM voice: CPU access to the sample RAM through register
// 0x0F and the 4-bit decoder with its adaptive step size.
#include <algorithm>

#include "machines/chips/sound/msx_y8950.h"

namespace {

constexpr int32_t kY8950DeltaFactor[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
constexpr int32_t kY8950StepFactor[8] = {57, 57, 57, 57, 77, 102, 128, 153};

}  // namespace

Y8950Adpcm::Y8950Adpcm() : ram_(kRamSize, 0xFF) { Reset(); }

void Y8950Adpcm::Reset() {
  for (uint8_t& r : registers_) r = 0;
  control_ = control2_ = 0;
  start_ = 0;
  end_ = 3;
  pointer_ = 0;
  dummy_reads_ = 0;
  delta_n_ = step_ = 0;
  volume_ = 0;
  end_of_memory_ = false;
  Stop();
}

void Y8950Adpcm::Stop() {
  playing_ = false;
  counter_ = 0;
  accumulator_ = 0;
  step_size_ = 127;
  sample_ = previous_sample_ = 0;
}

void Y8950Adpcm::Restart() {
  nibble_ = start_ * 2;
  accumulator_ = 0;
  step_size_ = 127;
}

void Y8950Adpcm::Write(uint32_t reg, uint8_t value) {
  if (reg < 0x07 || reg > 0x12) return;
  registers_[reg - 0x07] = value;
  const auto word = [this](uint32_t low) { return uint32_t(registers_[low - 0x07] | registers_[low + 1 - 0x07] << 8); };
  // The CPU's first two memory reads after a new setting return no data.
  if (reg != 0x0F) dummy_reads_ = 2;
  switch (reg) {
    case 0x07:
      if (value & 0x80) {
        control_ = value & 0x90;
        Stop();
        Restart();
        counter_ = 0;
        playing_ = true;
        if (end_ >= kRamSize) end_ = kRamSize - 1;
        if (delta_n_ == 0 || start_ >= kRamSize) Stop();
      } else if (value & 0x01) {
        Stop();
      }
      break;
    case 0x08: control2_ = value; break;
    case 0x09:
    case 0x0A:
      start_ = word(0x09) << 2;
      pointer_ = 0;
      break;
    case 0x0B:
    case 0x0C: end_ = (word(0x0B) << 2) + 3; break;
    case 0x0F: {
      uint32_t address = 0;
      if (Access(&address)) ram_[address] = value;
      break;
    }
    case 0x10:
    case 0x11:
      delta_n_ = word(0x10);
      step_ = delta_n_;
      break;
    case 0x12: volume_ = int32_t(value) * 8; break;
    default: break;
  }
}

bool Y8950Adpcm::Access(uint32_t* address) {
  const uint32_t at = start_ + pointer_;
  if (at >= kRamSize) {
    pointer_ = 0;
    end_of_memory_ = true;
    return false;
  }
  *address = at;
  ++pointer_;
  if (start_ + pointer_ > end_ || start_ + pointer_ >= kRamSize) {
    pointer_ = 0;
    end_of_memory_ = true;
  }
  return true;
}

uint8_t Y8950Adpcm::ReadMemory() {
  if (dummy_reads_ > 0) {
    --dummy_reads_;
    return 0;
  }
  uint32_t address = 0;
  return Access(&address) ? ram_[address] : 0xFF;
}

int32_t Y8950Adpcm::Calc() {
  if (!playing_) return 0;
  counter_ += step_;
  while (counter_ >= 0x10000) {
    counter_ -= 0x10000;
    if (nibble_ > 2 * end_ + 1) {
      end_of_memory_ = true;
      if (!(control_ & 0x10)) {
        Stop();
        return 0;
      }
      Restart();
    }
    if ((nibble_ >> 1) >= kRamSize) {
      end_of_memory_ = true;
      Stop();
      return 0;
    }
    const uint8_t byte = ram_[nibble_ >> 1];
    const uint32_t n = (nibble_ & 1) ? byte & 0x0F : byte >> 4;
    ++nibble_;
    accumulator_ = std::clamp(accumulator_ + kY8950DeltaFactor[n] * step_size_ / 8, -32768, 32767);
    step_size_ = std::clamp(step_size_ * kY8950StepFactor[n & 7] / 64, 127, 24576);
    previous_sample_ = sample_;
    sample_ += (accumulator_ - sample_) / 2;
  }
  const int64_t between = previous_sample_ + (int64_t(sample_ - previous_sample_) * int64_t(counter_)) / 0x10000;
  return int32_t(between * volume_);
}
