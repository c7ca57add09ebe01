// A machine with the real CPU device and mixer for the sound chip tests, and
// the measures they take of what the mixer makes: one rendered second of
// left samples, its rising zero crossings and its loudness.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"

namespace soundtest {

// One hundredth of a second of master clock.
constexpr uint32_t kTicks = 21477270 / 100;

class SoundMachine : public ZK_Machine {
 public:
  SoundMachine() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) {
    cpu_ = new MSX_CPU(this);
    mixer_->Restart(cpu_->GetTime());
  }
  ZK_AudioMixer& mixer() { return *mixer_; }
  void Advance(uint32_t ticks) { cpu_->AddTime(ticks); }

  // The left side of frames mixed by the machine's mixer, in blocks.
  std::vector<int32_t> Mix(uint32_t frames) {
    std::vector<int32_t> out;
    while (frames > 0) {
      const uint32_t n = frames < 1000 ? frames : 1000;
      mixer_->pending_ = 0;
      EXPECT_EQ(mixer_->Mix(n), 4 * n);
      const int16_t* mixed = mixer_->GetMixFrames();
      for (uint32_t i = 0; i < n; ++i) out.push_back(mixed[2 * i]);
      frames -= n;
    }
    return out;
  }
};

inline int RisingCrossings(const std::vector<int32_t>& samples) {
  int rises = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] <= 0 && samples[i] > 0) ++rises;
  return rises;
}

inline int64_t Loudness(const std::vector<int32_t>& samples) {
  int64_t sum = 0;
  for (int32_t s : samples) sum += std::abs(s);
  return sum;
}

}  // namespace soundtest
