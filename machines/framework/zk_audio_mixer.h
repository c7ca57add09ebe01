// The machine's audio mixer: owns the engine sound stream that the machine
// stops, plays and restarts. The channel list and the catch-up rendering
// into the stream come with the sound chips.
#pragma once
#include <cstdint>

class MachineSoundStream;
class ZK_Machine;

class ZK_AudioMixer {
 public:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint32_t kMixBytes = 16384;

  // Creates the stream stopped.
  explicit ZK_AudioMixer(ZK_Machine* machine);
  virtual ~ZK_AudioMixer();
  ZK_AudioMixer(const ZK_AudioMixer&) = delete;
  ZK_AudioMixer& operator=(const ZK_AudioMixer&) = delete;

  // Renders the sound of the emulated time since the last call.
  virtual void Update() {}
  // The mixer's clock starts again at the given CPU time.
  virtual void Restart(uint32_t cpu_time);

  void SetMachine(ZK_Machine* machine) { machine_ = machine; }
  MachineSoundStream* GetStream() const { return stream_; }
  void PlayStream();
  void StopStream();

  int32_t output_level_ = 0;
  uint32_t last_time_ = 0;
  uint32_t remainder_ = 0;
  uint32_t pending_ = 0;

 protected:
  ZK_Machine* machine_;
  MachineSoundStream* stream_ = nullptr;
};
