// The DAC's level writes and its filtered waveform.
#include "machines/framework/zk_dac.h"

#include "machines/framework/zk_machine.h"

namespace {

// The high-pass decay per sample: a held level falls to 1/e in about 15 ms.
constexpr int64_t kDecay = 16359;

int32_t Decay(int64_t value) { return int32_t(value * kDecay / 16384); }

}  // namespace

ZK_DAC::ZK_DAC(ZK_Machine* machine) : ZK_AudioDevice_Interface(machine, "DAC") { ZK_DAC::Reset(); }

void ZK_DAC::Reset() {
  active_ = 0;
  level_ = previous_input_ = level_sum_ = level_count_ = 0;
  high_pass_ = low_pass_ = 0;
}

void ZK_DAC::WriteSample(uint8_t value) {
  WriteLevel(int32_t(int8_t(uint8_t(uint32_t(dac_volume_) * value / 255))) * 256);
}

void ZK_DAC::WriteLevel(int32_t level) {
  // The samples before this write still sound the old level.
  if (ZK_AudioMixer* mixer = machine_ ? machine_->GetMixer() : nullptr) mixer->CatchUp();
  // Sums of many writes between renders stay in range: 65535 levels of at most 32768.
  if (level_count_ < 65535) {
    level_sum_ += level;
    level_count_ += 1;
  }
  level_ = level;
  active_ = 1;
}

void ZK_DAC::Render(uint32_t count) {
  if (!active_ || count == 0) return;
  if (count > kBufferSamples) count = kBufferSamples;
  int32_t* out = samples_.data();
  uint32_t i = 0;
  if (level_count_ > 0) {
    const int32_t average = level_sum_ / level_count_;
    level_sum_ = level_count_ = 0;
    high_pass_ = Decay(int64_t(Decay(high_pass_)) - previous_input_ + average);
    previous_input_ = average;
    low_pass_ += (2 * (high_pass_ - low_pass_)) / 3;
    out[0] = low_pass_ * 32;
    i = 1;
  }
  high_pass_ = int32_t(int64_t(Decay(high_pass_)) - previous_input_ + level_);
  previous_input_ = level_;
  for (; i < count; ++i) {
    high_pass_ = Decay(high_pass_);
    low_pass_ += (2 * (high_pass_ - low_pass_)) / 3;
    out[i] = low_pass_ * 32;
  }
  active_ = out[count - 1] != 0 ? 1 : 0;
}
