// The SCC's register maps per mode, its deformation register and the
// wave-table renderer with its output filter.
#include "machines/chips/sound/msx_scc.h"

#include <cstring>

#include "machines/framework/zk_audio_mixer.h"

namespace {

// 3579545 x 2^21 / 44100: the phase step of period 0 at four sub-samples.
constexpr uint32_t kSccStepBase = 170223355;
constexpr uint32_t kSccPhaseMask = 0x0FFFFFFF;
constexpr uint32_t kSccIndexMask = 0x0F800000;
constexpr uint32_t kSccNoIndex = 0xFF;

}  // namespace

MSX_SCC::MSX_SCC(ZK_Machine* machine) : MSX_AudioDevice_Interface(machine, "SCC") {
  pan_ = 127;
  for (uint32_t v = 0; v < kVoices; ++v) {
    voice_volume_[v] = 255;
    voice_pan_[v] = 127;
    voice_left_gain_[v] = 128;
    voice_right_gain_[v] = 127;
  }
  skip_ = true;
  Reset();
}

void MSX_SCC::Reset() {
  if (mode_ != kModeSCC) mode_ = kModeCompatible;
  for (uint32_t v = 0; v < kVoices; ++v) {
    current_sample_[v] = 0;
    phase_[v] = 0;
    step_[v] = 0;
    playing_volume_[v] = 0;
    volume_register_[v] = 0;
    rotating_[v] = 0;
    protected_[v] = 0;
    level_[v] = 0;
    wave_index_[v] = kSccNoIndex;
  }
  deformation_ = 0;
  enable_ = 0xFF;
  mode_register_ = 0;
  skip_ = true;
}

void MSX_SCC::CatchUp() {
  if (mixer_) mixer_->CatchUp();
}

void MSX_SCC::SetChannelPan(uint32_t voice, uint8_t pan) {
  if (voice >= kVoices) return;
  voice_pan_[voice] = pan;
  const int32_t left = int32_t(float(255 - pan) * 256.0f / 255.0f);
  const int32_t right = int32_t(float(pan) * 256.0f / 255.0f);
  voice_left_gain_[voice] = left * voice_volume_[voice] / 255;
  voice_right_gain_[voice] = right * voice_volume_[voice] / 255;
}

void MSX_SCC::SetChannelVolume(uint32_t voice, uint8_t volume) {
  if (voice >= kVoices) return;
  voice_volume_[voice] = volume;
  SetChannelPan(voice, voice_pan_[voice]);
}

void MSX_SCC::SetWave(uint32_t voice, const uint8_t* bytes) {
  if (voice >= kVoices) return;
  std::memcpy(wave_[voice], bytes, 32);
}

void MSX_SCC::WriteRegister(uint32_t reg, uint32_t value) {
  if (reg == kModeRegisterNumber) {
    mode_ = int32_t(value);
    return;
  }
  const uint32_t r = reg & 0xFF;
  const uint8_t v = uint8_t(value);
  if (r < 0x80) return WriteWave(r >> 5, r, v);
  switch (mode_) {
    case kModeSCC:
      if (r < 0xA0) return WriteSound(r, v);
      if (r >= 0xE0) return WriteDeformation(v);
      return;
    case kModeCompatible:
      if (r < 0xA0) return WriteSound(r, v);
      break;
    default:
      if (r < 0xA0) return WriteWave(4, r, v);
      if (r < 0xC0) return WriteSound(r, v);
      break;
  }
  if (r < 0xC0) return;
  if (r < 0xEE) return WriteDeformation(v);
  mode_register_ = v;
}

uint32_t MSX_SCC::ReadRegister(uint32_t reg) {
  const uint32_t r = reg & 0xFF;
  if (r < 0x80) return ReadWave(r >> 5, r);
  // The deformation area answers a read as a write of 0xFF would.
  auto deform_read = [this]() -> uint32_t {
    WriteDeformation(0xFF);
    return 0xFF;
  };
  switch (mode_) {
    case kModeSCC:
      if (r < 0xA0) return ReadSound(r);
      if (r >= 0xE0) return deform_read();
      return 0xFF;
    case kModeCompatible:
      if (r < 0xA0) return ReadSound(r);
      if (r < 0xC0) return ReadWave(4, r);
      if (r < 0xE0) return deform_read();
      return 0xFF;
    default:
      if (r < 0xA0) return ReadWave(4, r);
      if (r < 0xC0) return ReadSound(r);
      if (r < 0xEE) return deform_read();
      return 0xFF;
  }
}

uint8_t MSX_SCC::ReadSound(uint32_t reg) const {
  const uint32_t n = reg & 15;
  if (n < 10) {
    const int32_t period = frequency_[n / 2];
    return uint8_t((n & 1) ? period >> 8 : period);
  }
  if (n < 15) return uint8_t(volume_register_[n - 10]);
  return enable_;
}

void MSX_SCC::UpdateSkip() {
  bool any_volume = false;
  for (uint32_t v = 0; v < kVoices; ++v) any_volume |= volume_register_[v] != 0;
  skip_ = (enable_ & 0x1F) == 0 || !any_volume;
}

void MSX_SCC::WriteSound(uint32_t reg, uint8_t value) {
  const uint32_t n = reg & 15;
  if (n >= 10) {
    // The new volume takes effect at the voice's next wave step: no catch-up.
    if (n < 15) {
      volume_register_[n - 10] = value & 0x0F;
    } else {
      enable_ = value;
    }
    UpdateSkip();
    return;
  }
  CatchUp();
  const uint32_t v = n / 2;
  if (n & 1) {
    frequency_[v] = (frequency_[v] & 0xFF) | ((value & 0x0F) << 8);
  } else {
    frequency_[v] = (frequency_[v] & 0xF00) | value;
  }
  if (deformation_ & 0x20) phase_[v] = 0;
  uint32_t d = uint32_t(frequency_[v]);
  if (deformation_ & 2) {
    d &= 0xFF;
  } else if (deformation_ & 1) {
    d >>= 8;
  }
  step_[v] = d ? kSccStepBase / (d + 1) : 0;
  phase_[v] &= kSccIndexMask;
  playing_volume_[v] = volume_register_[v];
  wave_index_[v] = kSccNoIndex;
}

void MSX_SCC::WriteDeformation(uint8_t value) {
  if (value == deformation_) return;
  CatchUp();
  deformation_ = value;
  for (uint32_t v = 0; v < kVoices; ++v) saved_index_[v] = wave_index_[v];
  const uint8_t m = mode_ == kModeSCC ? value : uint8_t(value & 0x7F);
  for (uint32_t v = 0; v < kVoices; ++v) {
    bool rotate = false, protect = false;
    switch (m & 0xC0) {
      case 0x40: rotate = protect = true; break;
      case 0x80: rotate = protect = v >= 3; break;
      case 0xC0:
        rotate = v < 3;
        protect = true;
        break;
      default: break;
    }
    rotating_[v] = rotate ? 1 : 0;
    protected_[v] = protect ? 1 : 0;
  }
}

void MSX_SCC::WriteWave(uint32_t voice, uint32_t offset, uint8_t value) {
  if (protected_[voice]) return;
  wave_[voice][offset & 31] = int8_t(value);
  // Outside SCC+ mode voices 3 and 4 share one waveform.
  if (voice == 3 && mode_ != kModeSCCPlus) wave_[4][offset & 31] = int8_t(value);
}

uint8_t MSX_SCC::ReadWave(uint32_t voice, uint32_t offset) {
  if (!rotating_[voice]) return uint8_t(wave_[voice][offset & 31]);
  CatchUp();
  uint32_t u = voice;
  if (voice == 4 && (deformation_ & 0xC0) == 0x80) {
    u = 3;
  } else if (voice == 3 && mode_ != kModeSCCPlus) {
    u = 4;
  }
  return uint8_t(wave_[voice][(wave_index_[u] - saved_index_[u] + offset) & 31]);
}

void MSX_SCC::Render(uint32_t count) {
  const uint32_t sides = stereo_ ? 2 : 1;
  if (count * sides > kBufferSamples) count = kBufferSamples / sides;
  int32_t* out = samples_.data();
  for (uint32_t i = 0; i < count; ++i) {
    int32_t sum[2] = {0, 0};
    for (int sub = 0; sub < 4; ++sub) {
      for (uint32_t v = 0; v < kVoices; ++v) {
        phase_[v] = (phase_[v] + step_[v]) & kSccPhaseMask;
        const uint32_t idx = phase_[v] >> 23;
        if (idx != wave_index_[v]) {
          current_sample_[v] = wave_[v][idx];
          playing_volume_[v] = volume_register_[v];
        }
        wave_index_[v] = idx;
        const int32_t target = ((enable_ >> v) & 1) * playing_volume_[v] * 25;
        if (level_[v] < target) level_[v] = target;
        const int32_t sample = current_sample_[v] * level_[v];
        sum[0] += voice_left_gain_[v] * sample / 256;
        if (stereo_) sum[1] += voice_right_gain_[v] * sample / 256;
        // A quick release instead of a click.
        if (level_[v] > target) level_[v] = level_[v] * 9 / 10;
      }
    }
    for (uint32_t s = 0; s < sides; ++s) {
      int32_t* h = history_[s];
      int32_t* x = smoothed_[s];
      int32_t* o = output_[s];
      h[4] = h[3];
      h[3] = h[2];
      h[2] = h[1];
      h[1] = h[0];
      h[0] = sum[s] / 4;
      const int32_t smooth = (h[0] + 12 * h[1] + 45 * h[2] + 12 * h[3] + h[4]) / 100;
      x[2] = x[1];
      x[1] = x[0];
      x[0] = smooth;
      // Second-order high-pass: the waves' constant offset goes.
      const int64_t y = (997 * (int64_t(x[0]) - 2 * int64_t(x[1]) + x[2] + 2 * int64_t(o[0])) - 994 * int64_t(o[1])) / 1000;
      o[1] = o[0];
      o[0] = int32_t(y);
      out[i * sides + s] = int32_t(y);
    }
  }
}
