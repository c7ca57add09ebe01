// The sound device: our own mixer over an SDL2 audio device. Each SoundBuffer
// is a ring of PCM with a play cursor, played once or looping, at its own
// volume (hundredths of a decibel, 0 down to -10000), pan (-10000 left to
// 10000 right, attenuating the far side) and frequency (resampled to the
// device rate). Writers lock one or two regions of the ring and unlock them.
//
// Without an audio device the mixer runs on a null output: a thread mixes
// into nothing at the device rate, so cursors, states and ends behave as they
// would with sound, and nothing is heard.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

constexpr int32_t kVolumeMin = -10000;  // silence
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

struct PcmFormat {
  uint16_t channels = 2;  // 1 or 2
  uint16_t bits = 16;     // 8 (unsigned) or 16 (signed little-endian)
  uint32_t rate = 44100;
  uint32_t BlockAlign() const { return channels * bits / 8u; }
};

class AudioMixer;

// True when SDL is told to write the output to a file (its disk driver):
// a headless run then mixes to that file instead of the null output.
bool AudioCaptureRequested();

class SoundBuffer {
 public:
  uint32_t Size() const { return size_; }
  const PcmFormat& Format() const { return format_; }
  // Locks bytes at the offset (or at the write cursor): the first region runs
  // to the end of the ring at most, the second continues from its start.
  // False when the size is 0 or larger than the ring, or the offset outside it.
  bool Lock(uint32_t offset, uint32_t bytes, bool from_write_cursor, void** first, uint32_t* first_bytes,
            void** second, uint32_t* second_bytes);
  void Unlock(void* first, uint32_t first_bytes, void* second, uint32_t second_bytes);
  void Play(bool looping);
  void Stop();
  bool IsPlaying() const;
  bool IsLooping() const;
  // Play and write cursors in bytes; the write cursor runs one device period ahead.
  void GetCursors(uint32_t* play, uint32_t* write) const;
  bool SetPosition(uint32_t bytes);
  void SetVolume(int32_t hundredths_db);
  int32_t GetVolume() const;
  void SetPan(int32_t pan);
  int32_t GetPan() const;
  void SetFrequency(uint32_t hz);
  uint32_t GetFrequency() const;

 private:
  friend class AudioMixer;
  SoundBuffer(AudioMixer* mixer, const PcmFormat& format, uint32_t bytes);
  void UpdateGains();
  void ApplyFrequency(uint32_t hz);
  void ReadCursors(uint32_t* play, uint32_t* write) const;  // lock held
  // Adds this buffer's next frames into the stereo accumulator; caller holds the lock.
  void MixInto(float* accumulator, uint32_t frames);

  AudioMixer* mixer_;
  PcmFormat format_;
  uint32_t size_;
  uint32_t frames_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> locked_;  // what Lock hands out; Unlock copies it back
  bool playing_ = false, looping_ = false;
  uint64_t position_ = 0;  // frames, 32.32 fixed point
  uint64_t step_ = 0;
  int32_t volume_ = 0, pan_ = 0;
  uint32_t frequency_;
  float left_gain_ = 1.0f, right_gain_ = 1.0f;
};

class AudioMixer {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint32_t kPeriodFrames = 1024;

  AudioMixer() = default;
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Opens SDL's default audio device, or the null output when there is none
  // (or when use_device is false). False only when neither can run.
  bool Open(bool use_device = true);
  void Close();
  bool IsOpen() const { return open_; }
  bool HasDevice() const { return device_ != 0; }

  SoundBuffer* CreateBuffer(const PcmFormat& format, uint32_t bytes);
  void DestroyBuffer(SoundBuffer* buffer);

  // Mixes the next frames of every playing buffer into stereo 16-bit output,
  // advancing their cursors (the device, the null output and benchmarks call it).
  void Mix(int16_t* out, uint32_t frames);
  uint32_t Rate() const { return kRate; }

 private:
  friend class SoundBuffer;
  static void DeviceCallback(void* user, uint8_t* stream, int bytes);
  void NullOutput();

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<SoundBuffer>> buffers_;
  std::vector<float> accumulator_;
  uint32_t device_ = 0;
  bool open_ = false;
  bool audio_subsystem_ = false;
  std::atomic<bool> stop_null_{false};
  std::thread null_thread_;
};

}  // namespace plat
