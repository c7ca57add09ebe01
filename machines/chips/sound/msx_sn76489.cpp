// The SN76489's data-byte decoder and its band-limited square renderer.
#include "machines/chips/sound/msx_sn76489.h"

#include <cfloat>

#include "machines/framework/zk_audio_mixer.h"

namespace {

constexpr int32_t kSnAttenuation[1][16] = {{9897, 9897, 9897, 8432, 6912, 5514, 4482, 3584,
                                        2851, 2196, 1764, 1365, 1065, 832,  666,  0}};
// 3579545 / 16 / 44100 chip clocks per sample.
constexpr float kSnClockStep = 5.073051f;
// "No intermediate position": the smallest normal float marks it.
constexpr float kSnNoPosition = FLT_MIN;

}  // namespace

MSX_SN76489::MSX_SN76489(ZK_Machine* machine) : MSX_AudioDevice_Interface(machine, "SN76489") {
  Reset();
  // Nothing clears it: the chip is only heard when something renders it.
  skip_ = true;
}

void MSX_SN76489::Reset() {
  for (uint32_t r = 0; r < 6; r += 2) {
    registers_[r] = 1;
    registers_[r + 1] = 15;
  }
  registers_[6] = 1;
  registers_[7] = 15;
  for (uint32_t c = 0; c < 4; ++c) {
    counter_[c] = 0;
    output_[c] = 1;
  }
  for (float& p : position_) p = kSnNoPosition;
  noise_period_ = 16;
  latched_ = 0;
  noise_shift_ = 1u << 14;
  clock_fraction_ = 0.0f;
}

void MSX_SN76489::WriteRegister(uint32_t, uint32_t value) {
  if (mixer_) mixer_->CatchUp();
  const uint32_t v = value & 0xFF;
  if (v & 0x80) {
    latched_ = (v >> 4) & 7;
    registers_[latched_] = (registers_[latched_] & 0x3F0) | (v & 0x0F);
  } else if ((latched_ & 1) || latched_ == 6) {
    registers_[latched_] = v & 0x0F;
  } else {
    registers_[latched_] = ((v & 0x3F) << 4) | (registers_[latched_] & 0x0F);
  }
  const uint32_t rate = registers_[6] & 3;
  if (latched_ == 4 && rate == 3) noise_period_ = registers_[4];
  if (latched_ == 6) {
    noise_shift_ = 1u << 14;
    noise_period_ = rate == 3 ? registers_[4] : 16u << rate;
  }
}

void MSX_SN76489::Render(uint32_t count) {
  if (count > kBufferSamples) count = kBufferSamples;
  int32_t* out = samples_.data();
  const int32_t* table = kSnAttenuation[volume_set_];
  for (uint32_t i = 0; i < count; ++i) {
    int32_t sum = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const int32_t level = table[registers_[2 * c + 1] & 15];
      sum += position_[c] != kSnNoPosition ? int32_t(float(level) * position_[c]) : level * output_[c];
    }
    sum += table[registers_[7] & 15] * int32_t(noise_shift_ & 1) * 2;

    high_pass_ = int32_t(int64_t(high_pass_) * 16359 / 16384) - previous_ + sum;
    previous_ = sum;
    low_pass_ += (2 * (high_pass_ - low_pass_)) / 3;
    out[i] = low_pass_ * 4;

    clock_fraction_ += kSnClockStep;
    const int32_t k = int32_t(clock_fraction_);
    clock_fraction_ -= float(k);
    for (uint32_t c = 0; c < 3; ++c) counter_[c] -= k;
    if (noise_period_ == 0x80) {
      counter_[3] = counter_[2];
    } else {
      counter_[3] -= k;
    }

    for (uint32_t c = 0; c < 3; ++c) {
      const int32_t p = int32_t(registers_[2 * c]);
      if (p == 0) {
        output_[c] = 1;
        counter_[c] = 0;
        position_[c] = kSnNoPosition;
        continue;
      }
      if (counter_[c] > 0) {
        position_[c] = kSnNoPosition;
        continue;
      }
      if (p > 6) {
        // Where inside the sample the edge fell: a softer step.
        position_[c] = (float(k) - clock_fraction_ + 2.0f * float(counter_[c])) * float(output_[c]) /
                       (float(k) + clock_fraction_);
        output_[c] = -output_[c];
      } else {
        // Too high to reproduce: a constant level.
        output_[c] = 1;
        position_[c] = kSnNoPosition;
      }
      counter_[c] += p * (k / p + 1);
    }

    const int32_t np = int32_t(noise_period_);
    if (np == 0) {
      output_[3] = 1;
      counter_[3] = 0;
    } else if (counter_[3] <= 0) {
      output_[3] = -output_[3];
      if (np != 0x80) counter_[3] += np * (k / np + 1);
      if (output_[3] == 1) {
        const uint32_t top = (registers_[6] & 4) ? uint32_t(__builtin_parity(noise_shift_ & feedback_mask_))
                                                 : (noise_shift_ & 1);
        noise_shift_ = (noise_shift_ >> 1) | (top << (width_ - 1));
      }
    }
  }
}
