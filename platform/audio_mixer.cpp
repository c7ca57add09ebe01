// The mixer behind the engine's sound device (see audio_mixer.h).
#include "platform/audio_mixer.h"

#include "platform/sdl_calls.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plat {

bool AudioCaptureRequested() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver && strcasecmp(driver, "disk") == 0;
}

namespace {

float Gain(int32_t hundredths_db) {
  return hundredths_db <= kVolumeMin ? 0.0f : static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

template <int kBits>
inline float Sample(const uint8_t* data, uint32_t index) {
  if constexpr (kBits == 16) {
    int16_t value;
    std::memcpy(&value, data + index * 2u, 2);
    return static_cast<float>(value);
  } else {
    return static_cast<float>((static_cast<int32_t>(data[index]) - 128) * 256);
  }
}

// Linear interpolation between neighbouring frames; the frame after the last
// is the first when looping, silence otherwise.
template <int kChannels, int kBits>
uint64_t MixFrames(const uint8_t* data, uint32_t frames, bool looping, uint64_t position, uint64_t step,
                   float left_gain, float right_gain, float* out, uint32_t count, bool* ended) {
  const uint64_t end = static_cast<uint64_t>(frames) << 32;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = static_cast<uint32_t>(position >> 32);
    uint32_t next = index + 1;
    bool has_next = true;
    if (next >= frames) {
      next = 0;
      has_next = looping;
    }
    float t = static_cast<float>(static_cast<uint32_t>(position)) * (1.0f / 4294967296.0f);
    if constexpr (kChannels == 1) {
      float a = Sample<kBits>(data, index);
      float b = has_next ? Sample<kBits>(data, next) : 0.0f;
      float s = a + (b - a) * t;
      out[2 * i] += s * left_gain;
      out[2 * i + 1] += s * right_gain;
    } else {
      float al = Sample<kBits>(data, index * 2), ar = Sample<kBits>(data, index * 2 + 1);
      float bl = has_next ? Sample<kBits>(data, next * 2) : 0.0f;
      float br = has_next ? Sample<kBits>(data, next * 2 + 1) : 0.0f;
      out[2 * i] += (al + (bl - al) * t) * left_gain;
      out[2 * i + 1] += (ar + (br - ar) * t) * right_gain;
    }
    position += step;
    if (position >= end) {
      if (!looping) {
        *ended = true;
        return 0;
      }
      position %= end;
    }
  }
  return position;
}

}  // namespace

// --- SoundBuffer

SoundBuffer::SoundBuffer(AudioMixer* mixer, const PcmFormat& format, uint32_t bytes)
    : mixer_(mixer), format_(format), size_(bytes), frames_(bytes / format.BlockAlign()),
      data_(bytes, format.bits == 8 ? 0x80 : 0), locked_(bytes), frequency_(format.rate) {
  ApplyFrequency(format.rate);
  UpdateGains();
}

void SoundBuffer::UpdateGains() {
  // The far side is attenuated by the pan; both sides by the volume.
  int32_t left = volume_ + (pan_ > 0 ? -pan_ : 0);
  int32_t right = volume_ + (pan_ < 0 ? pan_ : 0);
  left_gain_ = Gain(left);
  right_gain_ = Gain(right);
}

bool SoundBuffer::Lock(uint32_t offset, uint32_t bytes, bool from_write_cursor, void** first, uint32_t* first_bytes,
                       void** second, uint32_t* second_bytes) {
  if (bytes == 0 || bytes > size_) return false;
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  if (from_write_cursor) {
    uint32_t play = 0;
    ReadCursors(&play, &offset);
  }
  if (offset >= size_) return false;
  uint32_t head = std::min(bytes, size_ - offset);
  std::memcpy(locked_.data() + offset, data_.data() + offset, head);
  std::memcpy(locked_.data(), data_.data(), bytes - head);
  *first = locked_.data() + offset;
  *first_bytes = head;
  *second = bytes > head ? locked_.data() : nullptr;
  *second_bytes = bytes - head;
  return true;
}

void SoundBuffer::Unlock(void* first, uint32_t first_bytes, void* second, uint32_t second_bytes) {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  auto copy_back = [this](void* region, uint32_t bytes) {
    if (!region || !bytes) return;
    auto* p = static_cast<uint8_t*>(region);
    if (p < locked_.data() || p + bytes > locked_.data() + size_) return;
    size_t offset = static_cast<size_t>(p - locked_.data());
    std::memcpy(data_.data() + offset, p, bytes);
  };
  copy_back(first, first_bytes);
  copy_back(second, second_bytes);
}

void SoundBuffer::Play(bool looping) {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  playing_ = frames_ > 0;
  looping_ = looping;
}

void SoundBuffer::Stop() {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  playing_ = false;
}

bool SoundBuffer::IsPlaying() const {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  return playing_;
}

bool SoundBuffer::IsLooping() const {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  return playing_ && looping_;
}

void SoundBuffer::GetCursors(uint32_t* play, uint32_t* write) const {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  ReadCursors(play, write);
}

// The caller holds the mixer's lock.
void SoundBuffer::ReadCursors(uint32_t* play, uint32_t* write) const {
  uint32_t block = format_.BlockAlign();
  uint32_t frame = static_cast<uint32_t>(position_ >> 32);
  *play = frame * block;
  if (write) {
    uint32_t ahead = playing_ ? static_cast<uint32_t>(static_cast<uint64_t>(AudioMixer::kPeriodFrames) * frequency_ /
                                                       AudioMixer::kRate)
                              : 0;
    *write = frames_ ? ((frame + ahead) % frames_) * block : 0;
  }
}

bool SoundBuffer::SetPosition(uint32_t bytes) {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  if (bytes >= size_ && size_ != 0) return false;
  position_ = static_cast<uint64_t>(bytes / format_.BlockAlign()) << 32;
  return true;
}

void SoundBuffer::SetVolume(int32_t hundredths_db) {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  volume_ = std::clamp(hundredths_db, kVolumeMin, 0);
  UpdateGains();
}

int32_t SoundBuffer::GetVolume() const {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  return volume_;
}

void SoundBuffer::SetPan(int32_t pan) {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  pan_ = std::clamp(pan, kPanLeft, kPanRight);
  UpdateGains();
}

int32_t SoundBuffer::GetPan() const {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  return pan_;
}

void SoundBuffer::SetFrequency(uint32_t hz) {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  ApplyFrequency(hz);
}

void SoundBuffer::ApplyFrequency(uint32_t hz) {
  // DirectSound's range of buffer frequencies.
  hz = std::clamp<uint32_t>(hz, 100, 200000);
  frequency_ = hz;
  step_ = (static_cast<uint64_t>(hz) << 32) / AudioMixer::kRate;
}

uint32_t SoundBuffer::GetFrequency() const {
  std::lock_guard<std::mutex> guard(mixer_->lock_);
  return frequency_;
}

void SoundBuffer::MixInto(float* accumulator, uint32_t count) {
  if (!playing_ || frames_ == 0) return;
  bool ended = false;
  const uint8_t* data = data_.data();
  float l = left_gain_, r = right_gain_;
  if (format_.channels == 1 && format_.bits == 16)
    position_ = MixFrames<1, 16>(data, frames_, looping_, position_, step_, l, r, accumulator, count, &ended);
  else if (format_.channels == 1)
    position_ = MixFrames<1, 8>(data, frames_, looping_, position_, step_, l, r, accumulator, count, &ended);
  else if (format_.bits == 16)
    position_ = MixFrames<2, 16>(data, frames_, looping_, position_, step_, l, r, accumulator, count, &ended);
  else
    position_ = MixFrames<2, 8>(data, frames_, looping_, position_, step_, l, r, accumulator, count, &ended);
  if (ended) playing_ = false;
}

// --- AudioMixer

AudioMixer::~AudioMixer() { Close(); }

bool AudioMixer::Open(bool use_device) {
  if (open_) return true;
  if (use_device && LoadSdl() && Sdl().InitSubSystem(SDL_INIT_AUDIO) == 0) {
    audio_subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kPeriodFrames;
    want.callback = DeviceCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = Sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      Sdl().QuitSubSystem(SDL_INIT_AUDIO);
      audio_subsystem_ = false;
    }
  }
  open_ = true;
  if (device_) {
    Sdl().PauseAudioDevice(device_, 0);
  } else {
    stop_null_ = false;
    null_thread_ = std::thread(&AudioMixer::NullOutput, this);
  }
  return true;
}

void AudioMixer::Close() {
  if (!open_) return;
  if (device_) {
    Sdl().CloseAudioDevice(device_);
    device_ = 0;
  }
  if (null_thread_.joinable()) {
    stop_null_ = true;
    null_thread_.join();
  }
  if (audio_subsystem_) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
  audio_subsystem_ = false;
  open_ = false;
  std::lock_guard<std::mutex> guard(lock_);
  buffers_.clear();
}

SoundBuffer* AudioMixer::CreateBuffer(const PcmFormat& format, uint32_t bytes) {
  if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16)) return nullptr;
  if (bytes < format.BlockAlign() || format.rate == 0) return nullptr;
  std::unique_ptr<SoundBuffer> buffer(new SoundBuffer(this, format, bytes));
  std::lock_guard<std::mutex> guard(lock_);
  buffers_.push_back(std::move(buffer));
  return buffers_.back().get();
}

void AudioMixer::DestroyBuffer(SoundBuffer* buffer) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = std::find_if(buffers_.begin(), buffers_.end(),
                            [buffer](const std::unique_ptr<SoundBuffer>& b) { return b.get() == buffer; });
  if (found != buffers_.end()) buffers_.erase(found);
}

void AudioMixer::Mix(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> guard(lock_);
  if (accumulator_.size() < frames * 2u) accumulator_.resize(frames * 2u);
  std::fill(accumulator_.begin(), accumulator_.begin() + frames * 2u, 0.0f);
  for (const std::unique_ptr<SoundBuffer>& buffer : buffers_) buffer->MixInto(accumulator_.data(), frames);
  for (uint32_t i = 0; i < frames * 2u; ++i) {
    float v = accumulator_[i];
    v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
    out[i] = static_cast<int16_t>(std::lrintf(v));
  }
}

void AudioMixer::DeviceCallback(void* user, uint8_t* stream, int bytes) {
  auto* mixer = static_cast<AudioMixer*>(user);
  mixer->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4u);
}

void AudioMixer::NullOutput() {
  using Clock = std::chrono::steady_clock;
  std::vector<int16_t> scratch(kPeriodFrames * 2);
  const Clock::time_point start = Clock::now();
  uint64_t done = 0;
  while (!stop_null_) {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    uint64_t due = static_cast<uint64_t>(elapsed) * kRate / 1000000u;
    while (done < due && !stop_null_) {
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - done, kPeriodFrames));
      Mix(scratch.data(), n);
      done += n;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace plat
