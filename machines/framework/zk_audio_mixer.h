// The machine's audio mixer and its channels. Sound catches up instead of
// running on its own clock: before a chip changes what it sounds like it asks
// the mixer to render up to the present CPU time, so the change lands on the
// right sample. The mixer turns CPU ticks into 44100 Hz frames, lets every
// channel render them, mixes 16-bit stereo and feeds the engine stream.
#pragma once
#include <cstdint>
#include <vector>

class MachineSoundStream;
class ZK_AudioMixer;
class ZK_Machine;

// One input of the mixer: renders signed 32-bit samples into its buffer
// (mono: count values; stereo: count left/right pairs).
class ZK_AudioMixerChannel_Interface {
 public:
  static constexpr uint32_t kBufferSamples = 6000;  // 3000 stereo frames

  ZK_AudioMixerChannel_Interface() = default;
  virtual ~ZK_AudioMixerChannel_Interface();
  ZK_AudioMixerChannel_Interface(const ZK_AudioMixerChannel_Interface&) = delete;
  ZK_AudioMixerChannel_Interface& operator=(const ZK_AudioMixerChannel_Interface&) = delete;

  virtual void Render(uint32_t count) = 0;

  // Stores the volume and derives both gains (1/256 units) from it and the pan.
  void SetVolume(uint8_t volume);

  bool skip_ = true;  // neither rendered nor mixed, but still counted
  ZK_AudioMixer* mixer_ = nullptr;
  std::vector<int32_t> samples_ = std::vector<int32_t>(kBufferSamples, 0);
  bool stereo_ = false;
  uint8_t volume_ = 255;
  uint8_t pan_ = 127;  // 255 fully left, 0 fully right
  int32_t left_gain_ = 0;
  int32_t right_gain_ = 0;
};

class ZK_AudioMixer {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint32_t kMixBytes = 16384;
  static constexpr uint32_t kStreamBlock = 8192;  // bytes handed to the stream at once
  static constexpr uint32_t kMaxFrames = 3000;    // a longer stretch is dropped

  // Creates the stream stopped.
  explicit ZK_AudioMixer(ZK_Machine* machine);
  virtual ~ZK_AudioMixer();
  ZK_AudioMixer(const ZK_AudioMixer&) = delete;
  ZK_AudioMixer& operator=(const ZK_AudioMixer&) = delete;

  // Renders the sound of the emulated time since the last call.
  virtual void Update();
  // The mixer's clock starts again at the given CPU time.
  virtual void Restart(uint32_t cpu_time);
  // Mixes n frames behind the pending bytes; the bytes added (4 per frame, or 0).
  uint32_t Mix(uint32_t frames);
  // What a chip calls before a change: one catch-up unless one is running or
  // the mixer is held.
  void CatchUp();

  void AddChannel(ZK_AudioMixerChannel_Interface* channel);
  void RemoveChannel(ZK_AudioMixerChannel_Interface* channel);
  const std::vector<ZK_AudioMixerChannel_Interface*>& GetChannels() const { return channels_; }

  void SetMachine(ZK_Machine* machine) { machine_ = machine; }
  MachineSoundStream* GetStream() const { return stream_; }
  void PlayStream();
  void StopStream();
  void SetStreamVolume(uint8_t volume);
  void SetStreamPan(uint8_t pan);
  // Interleaved left/right frames waiting for the stream.
  const int16_t* GetMixFrames() const { return mix_.data(); }

  // The average of (left + right) / 2 / 32767 over the last mix of any
  // machine: one level for the whole program.
  static float output_level;

  uint32_t last_time_ = 0;
  uint32_t remainder_ = 0;
  uint32_t pending_ = 0;  // bytes of the mix buffer not yet streamed
  bool mute_ = false;
  bool lock_ = false;

 protected:
  ZK_Machine* machine_;
  MachineSoundStream* stream_ = nullptr;
  std::vector<ZK_AudioMixerChannel_Interface*> channels_;
  std::vector<int16_t> mix_ = std::vector<int16_t>(kMixBytes / 2, 0);
};
