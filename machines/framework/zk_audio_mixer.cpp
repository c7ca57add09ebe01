// The mixer's stream and clock, the catch-up from CPU ticks to sample
// frames, the mix into 16-bit stereo and the channel gains.
#include "machines/framework/zk_audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "machines/framework/machine_host.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

float ZK_AudioMixer::output_level = 0.0f;

// ---- Channels ----

ZK_AudioMixerChannel_Interface::~ZK_AudioMixerChannel_Interface() {
  if (mixer_) mixer_->RemoveChannel(this);
}

void ZK_AudioMixerChannel_Interface::SetVolume(uint8_t volume) {
  volume_ = volume;
  if (!stereo_) {
    left_gain_ = right_gain_ = int32_t(float(volume) * 256.0f / 255.0f);
    return;
  }
  const int32_t left = int32_t(float(pan_) * 256.0f / 255.0f);
  const int32_t right = int32_t(float(255 - pan_) * 256.0f / 255.0f);
  left_gain_ = int32_t(float(left) * float(volume) / 255.0f);
  right_gain_ = int32_t(float(right) * float(volume) / 255.0f);
}

// ---- Mixer ----

ZK_AudioMixer::ZK_AudioMixer(ZK_Machine* machine) : machine_(machine) {
  MachineHost& host = GetMachineHost();
  stream_ = host.NewSoundStream(2, kRate, kMixBytes);
  host.StopSoundStream(stream_);
}

ZK_AudioMixer::~ZK_AudioMixer() {
  // Channels that outlive the mixer must not reach back into it.
  for (ZK_AudioMixerChannel_Interface* channel : channels_) channel->mixer_ = nullptr;
  GetMachineHost().DeleteSoundStream(stream_);
}

void ZK_AudioMixer::AddChannel(ZK_AudioMixerChannel_Interface* channel) {
  if (!channel || std::find(channels_.begin(), channels_.end(), channel) != channels_.end()) return;
  channels_.push_back(channel);
  channel->mixer_ = this;
}

void ZK_AudioMixer::RemoveChannel(ZK_AudioMixerChannel_Interface* channel) {
  auto it = std::find(channels_.begin(), channels_.end(), channel);
  if (it == channels_.end()) return;
  channels_.erase(it);
  channel->mixer_ = nullptr;
}

void ZK_AudioMixer::Restart(uint32_t cpu_time) {
  output_level = 0.0f;
  last_time_ = cpu_time;
  remainder_ = 0;
  pending_ = 0;
}

void ZK_AudioMixer::CatchUp() {
  if (lock_) return;
  lock_ = true;
  Update();
  lock_ = false;
}

void ZK_AudioMixer::Update() {
  if (mute_ || !machine_) return;
  ZK_CPU* cpu = machine_->GetCPU();
  if (!cpu) return;
  const uint32_t now = cpu->GetTime();
  const uint32_t cpu_clock = machine_->cpu_clock_;
  if (cpu_clock == 0) return;
  // The speed knob scales the clock by 10^((s - 50) / 50); at 50 it is the CPU clock.
  const double speed = std::pow(2.0, (double(machine_->audio_rate_knob_) - 50.0) / 15.0515);
  const double scaled = double(cpu_clock) * speed;
  const uint64_t effective = scaled >= 4294967295.0 ? 0xFFFFFFFFull : uint64_t(scaled);
  const uint64_t divisor = uint64_t(machine_->master_clock_ / cpu_clock) * effective;
  if (divisor == 0) return;
  const uint64_t scaled_ticks = uint64_t(uint32_t(now - last_time_)) * kRate + remainder_;
  last_time_ = now;
  remainder_ = uint32_t(scaled_ticks % divisor);
  const uint64_t frames = scaled_ticks / divisor;
  if (frames == 0 || frames >= kMaxFrames) return;
  pending_ += Mix(uint32_t(frames));
  if (pending_ >= kStreamBlock) {
    GetMachineHost().UpdateSoundStream(stream_, reinterpret_cast<const uint8_t*>(mix_.data()), 0, pending_);
    pending_ = 0;
  }
}

uint32_t ZK_AudioMixer::Mix(uint32_t frames) {
  // Frames that would not fit drop what waits: a gap instead of an overrun.
  // The channel buffers hold fewer than kMaxFrames stereo frames.
  if (frames >= kMaxFrames || uint64_t(pending_) + 4ull * frames >= kMixBytes) {
    pending_ = 0;
    return 0;
  }
  for (ZK_AudioMixerChannel_Interface* channel : channels_)
    if (!channel->skip_) channel->Render(frames);
  output_level = 0.0f;
  const int64_t count = int64_t(channels_.size());
  int16_t* out = mix_.data() + pending_ / 2;
  // The level is summed whole and scaled once: a float sum per frame would
  // chain every frame's addition onto the one before.
  int64_t level = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    int64_t left = 0, right = 0;
    for (ZK_AudioMixerChannel_Interface* channel : channels_) {
      if (channel->skip_) continue;
      const int32_t* samples = channel->samples_.data();
      if (channel->stereo_) {
        left += int64_t(channel->left_gain_) * samples[2 * i] / 256;
        right += int64_t(channel->right_gain_) * samples[2 * i + 1] / 256;
      } else {
        const int64_t v = int64_t(channel->left_gain_) * samples[i] / 256;
        left += v;
        right += v;
      }
    }
    // Every registered channel takes its share, skipped ones too.
    if (count > 0) {
      left /= count;
      right /= count;
    }
    left = std::clamp<int64_t>(left, -32768, 32767);
    right = std::clamp<int64_t>(right, -32768, 32767);
    out[2 * i] = int16_t(left);
    out[2 * i + 1] = int16_t(right);
    level += (left + right) / 2;
  }
  if (frames > 0) output_level = float(double(level) / 32767.0 / double(frames));
  return 4 * frames;
}

void ZK_AudioMixer::PlayStream() { GetMachineHost().PlaySoundStream(stream_); }
void ZK_AudioMixer::StopStream() { GetMachineHost().StopSoundStream(stream_); }
void ZK_AudioMixer::SetStreamVolume(uint8_t volume) { GetMachineHost().SetSoundStreamVolume(stream_, volume); }
void ZK_AudioMixer::SetStreamPan(uint8_t pan) { GetMachineHost().SetSoundStreamPan(stream_, pan); }
