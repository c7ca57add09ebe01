// The Y8950 of the MSX-AUDIO cartridge: nine two-operator FM channels with a
// rhythm mode, two interval timers behind one interrupt line, a 4-bit ADPCM
// voice playing from 256 KB of sample RAM and a 10-bit D/A register. The chip
// core runs at its own 49715 Hz and the device resamples it to the mixer's
// 44100 Hz.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "machines/chips/sound/msx_audio_device.h"
#include "machines/framework/zk_timer.h"

struct Y8950Tables;

// The ADPCM voice: its sample RAM, the CPU's access to it through register
// 0x0F and the decoder that plays it.
class Y8950Adpcm {
 public:
  static constexpr uint32_t kRamSize = 256 * 1024;

  Y8950Adpcm();

  void Reset();
  // Register n of the voice, 0x07-0x12.
  void Write(uint32_t reg, uint8_t value);
  // Register 0x0F read: two dummy reads after a register write, then the RAM.
  uint8_t ReadMemory();
  // Register 0x14 read.
  uint8_t ReadAccumulator() const { return uint8_t(accumulator_ / 256); }
  // The voice's contribution to one chip sample (0 when not playing).
  int32_t Calc();

  bool IsPlaying() const { return playing_; }
  bool EndOfMemory() const { return end_of_memory_; }
  void ClearEndOfMemory() { end_of_memory_ = false; }
  uint32_t GetStart() const { return start_; }
  uint32_t GetEnd() const { return end_; }
  uint32_t GetNibble() const { return nibble_; }
  int32_t GetAccumulator() const { return accumulator_; }
  int32_t GetStepSize() const { return step_size_; }
  int32_t GetSample() const { return sample_; }
  uint8_t GetControl2() const { return control2_; }
  const std::vector<uint8_t>& GetRam() const { return ram_; }

 private:
  // One RAM access at start + pointer; false when it falls outside the RAM.
  bool Access(uint32_t* address);
  void Stop();
  void Restart();

  std::vector<uint8_t> ram_;
  uint8_t registers_[0x0C] = {};  // 0x07-0x12
  uint8_t control_ = 0;
  uint8_t control2_ = 0;
  uint32_t start_ = 0;
  uint32_t end_ = 3;
  uint32_t pointer_ = 0;
  int32_t dummy_reads_ = 0;
  uint32_t delta_n_ = 0;
  uint32_t step_ = 0;
  int32_t volume_ = 0;
  uint32_t counter_ = 0;  // 16.16 fraction of a nibble
  uint32_t nibble_ = 0;   // next nibble to decode, in nibbles
  int32_t accumulator_ = 0;
  int32_t step_size_ = 127;
  int32_t sample_ = 0;
  int32_t previous_sample_ = 0;
  bool playing_ = false;
  bool end_of_memory_ = false;
};

// The FM part, the status and interrupt logic, the D/A converter and the
// ADPCM voice; one chip sample per Calc.
class Y8950Core {
 public:
  static constexpr uint32_t kClock = 3579545;
  static constexpr uint32_t kRate = 49715;
  static constexpr uint32_t kChannels = 9;
  static constexpr int32_t kSilent = 4095;
  enum EnvelopeMode : int32_t { kRelease = 0, kDecay = 1, kAttack = 2 };

  struct Slot {
    int32_t tl = 0;  // x 32
    int32_t ksl_shift = 31;
    int32_t tll = 0;
    uint32_t multiple = 2;
    int32_t ksr_shift = 2;
    bool eg_type = false;
    bool am = false;
    bool vibrato = false;
    uint32_t phase = 0;
    uint32_t step = 0;
    int32_t mode = kRelease;
    uint32_t eg_counter = 0;
    uint32_t eg_end = 0;
    uint32_t eg_step = 0;
    uint32_t attack_step = 0, decay_step = 0, release_step = 0;
    uint32_t sustain = 0;
    uint8_t ar = 0, dr = 0, rr = 0;
    int32_t envelope = kSilent;  // the last level, after TLL and AM
  };
  struct Channel {
    uint32_t fnum_block = 0;
    uint32_t key_code = 0;
    uint32_t fc = 0;
    int32_t ksl_base = 0;
    int32_t feedback_shift = 0;  // 0: none
    bool connection = false;     // both slots to the output
    int32_t outputs[2] = {};
    bool key = false;
    Slot slots[2];
  };

  // Null when the shared tables cannot be had.
  static std::unique_ptr<Y8950Core> Create(ZK_IrqSource* irq);
  ~Y8950Core();
  Y8950Core(const Y8950Core&) = delete;
  Y8950Core& operator=(const Y8950Core&) = delete;
  // The shared tables while any core exists.
  static const Y8950Tables* SharedTables();

  void Reset();
  void Write(uint32_t reg, uint8_t value);
  uint8_t Read(uint32_t reg);
  uint8_t ReadStatus();
  void SetAddress(uint8_t address) { address_ = address; }
  uint8_t GetAddress() const { return address_; }

  // Timer expiry: its status bit; the CSM key of every channel on timer 1.
  void TimerFired(uint32_t timer);
  uint8_t GetStatus() const { return status_; }
  uint8_t GetStatusMask() const { return status_mask_; }
  uint8_t GetMode() const { return mode_; }
  uint8_t GetRegister(uint32_t reg) const { return registers_[reg & 0xFF]; }

  int32_t Calc();

  int32_t GetDacOutput() const { return dac_output_; }
  uint8_t GetKeyboardOutput() const { return keyboard_output_; }
  uint8_t GetIoDirection() const { return io_direction_; }
  uint8_t GetIoData() const { return io_data_; }
  const Channel& GetChannel(uint32_t c) const { return channels_[c % kChannels]; }
  Y8950Adpcm& GetAdpcm() { return adpcm_; }

 private:
  explicit Y8950Core(ZK_IrqSource* irq);
  void SetStatus(uint8_t bits);
  void ClearStatus(uint8_t bits);
  void UpdateIrq();
  // The channel of an operator register and which of its slots, or null.
  Channel* ChannelOfSlot(uint32_t reg, uint32_t* slot);
  void UpdateFrequency(Channel& channel);
  void UpdateSlotRates(const Channel& channel, Slot& slot);
  void UpdateStep(Slot& slot);
  void UpdateTll(const Channel& channel, Slot& slot);
  void KeyOn(Slot& slot);
  void KeyOff(Slot& slot);
  void AdvanceEnvelope(Slot& slot);
  void StepEnvelope(Slot& slot);
  uint32_t Vibrated(const Slot& slot, uint32_t step) const;
  int32_t Operator(uint32_t phase, int32_t envelope) const;
  int32_t ChannelOutput(Channel& channel);
  int64_t RhythmOutput();

  const Y8950Tables* tables_;
  ZK_IrqSource* irq_;
  uint8_t address_ = 0;
  uint8_t registers_[256] = {};
  uint8_t status_ = 0;
  uint8_t status_mask_ = 0;
  uint8_t mode_ = 0;
  uint8_t rhythm_ = 0;
  Channel channels_[kChannels];
  uint32_t am_counter_ = 0, vibrato_counter_ = 0;
  uint32_t am_step_ = 0, vibrato_step_ = 0;
  int32_t am_value_ = 0;
  int32_t vibrato_value_ = 256;
  uint32_t noise_ = 1;
  uint8_t dac_high_ = 0, dac_low_ = 0, dac_shift_ = 0;
  int32_t dac_output_ = 0, dac_previous_ = 0;
  int32_t dac_hp_ = 0, dac_lp_ = 0;
  uint8_t keyboard_output_ = 0;
  uint8_t io_direction_ = 0, io_data_ = 0;
  Y8950Adpcm adpcm_;
};

class MSX_Y8950 : public MSX_AudioDevice_Interface {
 public:
  static constexpr uint32_t kOutputRate = 44100;

  explicit MSX_Y8950(ZK_Machine* machine);
  ~MSX_Y8950() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override;
  void Reset() override;
  uint8_t NumChannels() override { return 0; }
  void Render(uint32_t count) override;

  Y8950Core* GetCore() const { return core_.get(); }
  const ZK_Timer& GetTimer(uint32_t n) const { return timers_[n & 1]; }
  bool IsTimerRunning(uint32_t n) const { return running_[n & 1]; }
  uint32_t GetIrqBit() const { return irq_.GetBit(); }

 private:
  void WriteData(uint8_t value);
  uint8_t ReadData();
  void StartTimer(uint32_t n);
  void StopTimer(uint32_t n);
  void Fired(uint32_t n);
  static void OnTimer1(void* owner, uint32_t due);
  static void OnTimer2(void* owner, uint32_t due);

  std::unique_ptr<Y8950Core> core_;
  ZK_IrqSource irq_;
  ZK_Timer timers_[2];
  uint32_t counts_[2] = {};
  bool running_[2] = {};
  int32_t position_ = 0;
  int32_t previous_ = 0, current_ = 0;
};
