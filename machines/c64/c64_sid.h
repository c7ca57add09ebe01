// The C64's SID as a sound device of the machine: register writes and reads
// go to the SID engine, which runs for exactly the CPU cycles that have
// passed whenever a register is touched or the mixer wants samples. The
// samples wait in a buffer until the mixer's next Render.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "machines/c64/c64_audio_device.h"
#include "machines/c64/sid_engine.h"

class C64_SID : public C64_AudioDevice_Interface {
 public:
  static constexpr uint32_t kBufferSamples = 65536;
  // A longer gap between updates is not run: it stays silent.
  static constexpr uint32_t kMaxUpdateCycles = 0x7FFF;

  explicit C64_SID(ZK_Machine* machine);
  ~C64_SID() override;

  void WriteIO(uint16_t, uint8_t) override {}
  uint8_t ReadIO(uint16_t) override { return 0xFF; }
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override;
  void Reset() override;
  void SaveState(File*) override {}
  void LoadState(File*) override {}
  void Render(uint32_t count) override;

  void SetClock(double clock_freq);
  // Runs the engine up to the CPU's present time.
  void Update();

  SidEngine& GetEngine() { return *engine_; }
  uint32_t GetSampleCount() const { return sample_count_; }
  const int16_t* GetSamples() const { return buffer_.data(); }
  uint32_t GetLastUpdateTime() const { return last_update_time_; }

 private:
  uint32_t CpuTime() const;

  std::unique_ptr<SidEngine> engine_;
  std::vector<int16_t> buffer_ = std::vector<int16_t>(kBufferSamples, 0);
  uint32_t sample_count_ = 0;
  uint32_t last_update_time_ = 0;
};
