// The YMF262 (OPL3): 18 two-operator channels that pair into 4-operator
// voices, eight waveforms, stereo masks, five rhythm voices and two interval
// timers on the machine's 12380 Hz grid. One chip step per mixer frame, from
// integer log-sine and level tables shared by every chip.
#pragma once
#include <cstdint>

#include "machines/chips/sound/msx_audio_device.h"
#include "machines/framework/zk_timer.h"

class MSX_YMF262 : public MSX_AudioDevice_Interface {
 public:
  enum SlotState : uint8_t { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3, kOff = 4 };
  static constexpr uint32_t kChannels = 18;
  static constexpr uint32_t kSlots = 36;
  // A slot this quiet in release no longer keeps the chip awake.
  static constexpr uint32_t kSkipLevel = 416;

  struct Slot {
    uint32_t multiple = 2;
    uint32_t ksr_shift = 2;
    bool eg_type = false;
    bool vibrato = false;
    bool am = false;
    uint32_t ksl_shift = 31;
    uint32_t tl = 0;
    uint32_t tll = 0;
    uint32_t ar_base = 0, dr_base = 0, rr_base = 0;
    uint32_t sustain_level = 0;
    uint8_t key = 0;  // bit 0 the channel's key, bit 1 the rhythm key
    uint8_t state = kOff;
    int32_t volume = 511;
    uint32_t phase = 0;
    uint32_t step = 0;
    uint32_t wave = 0;
    int32_t* target = nullptr;
    // What the driving channel's frequency gave this slot.
    uint32_t block_fnum = 0;
    uint32_t fc = 0;
    uint32_t ksl_base = 0;
    uint32_t key_code = 0;
    // Envelope rate shift/select for attack, decay (and sustain) and release.
    uint32_t shift[3] = {};
    uint32_t select[3] = {112, 112, 112};
  };

  struct Channel {
    uint32_t block_fnum = 0;
    uint32_t fc = 0;
    uint32_t ksl_base = 0;
    uint32_t key_code = 0;
    uint32_t feedback_shift = 0;
    int32_t previous[2] = {};  // slot 1's outputs, older first
    uint8_t connection = 0;
    bool left = true, right = true;
  };

  explicit MSX_YMF262(ZK_Machine* machine);
  ~MSX_YMF262() override;

  void WriteIO(uint16_t reg, uint8_t value) override;
  uint8_t ReadIO(uint16_t reg) override { return registers_[reg & 0x1FF]; }
  void Reset() override;
  uint8_t NumChannels() override { return 0; }
  void Render(uint32_t count) override;

  // The register write behind WriteIO: no OPL2 folding, no skip recompute.
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override { return registers_[reg & 0x1FF]; }
  // Timer bits arrive here: raises the interrupt for the unmasked ones.
  void OnTimer(uint8_t bits);
  void UpdateSkip();

  uint8_t GetStatus() const { return status_; }
  bool IsOpl3() const { return opl3_; }
  bool IsWaveEnabled() const { return wave_enabled_; }
  bool IsTimerRunning(uint32_t t) const { return timers_[t & 1].node.IsScheduled(); }
  uint32_t GetTimerDue(uint32_t t) const { return timers_[t & 1].node.due; }
  const Slot& GetSlot(uint32_t channel, uint32_t op) const { return slots_[(channel % kChannels) * 2 + (op & 1)]; }
  const Channel& GetChannel(uint32_t channel) const { return channels_[channel % kChannels]; }
  uint32_t GetIrqBit() const { return irq_.GetBit(); }
  // Where a slot's output goes: a channel number for that channel's
  // accumulator, kToModulation1/2 for the scratch values.
  enum : int32_t { kToModulation1 = -1, kToModulation2 = -2, kToNowhere = -3 };
  int32_t GetSlotTarget(uint32_t channel, uint32_t op) const;

 private:
  struct Timer {
    ZK_Timer node;
    MSX_YMF262* chip = nullptr;
    uint32_t count = 256;
    uint8_t bit = 0;
  };

  static void TimerFired(void* owner, uint32_t due);
  void StartTimer(Timer& timer);
  void SetStatus(uint8_t status);
  void WriteOperator(uint32_t reg, uint32_t value);
  void WriteFrequency(uint32_t channel);
  void WriteKey(uint32_t channel, bool on);
  void WriteConnection(uint32_t channel);
  void WriteRhythm(uint32_t value);
  void RefreshSlot(Slot& slot);
  void DriveSlot(Slot& slot, const Channel& from);
  void KeyOn(Slot& slot, uint8_t bit);
  void KeyOff(Slot& slot, uint8_t bit);
  bool PairActive(uint32_t first) const;
  int32_t PairFirst(uint32_t channel) const;  // the first channel of a pair the channel closes, or -1
  int32_t Output(const Slot& slot, int32_t modulation) const;
  int32_t Level(uint32_t envelope, uint32_t sine) const;
  uint32_t Envelope(const Slot& slot) const;
  void TwoOperator(uint32_t channel);
  void SecondHalf(uint32_t channel);
  void Rhythm();
  void Advance();

  uint8_t registers_[0x200] = {};
  uint8_t status_ = 0;
  uint8_t status_mask_ = 0;
  bool opl3_ = false;
  bool wave_enabled_ = false;
  bool note_select_ = false;
  bool am_depth_ = false;
  bool vibrato_depth_ = false;
  uint8_t rhythm_ = 0;
  uint8_t four_op_ = 0;
  Slot slots_[kSlots];
  Channel channels_[kChannels];
  uint32_t eg_counter_ = 0;
  uint32_t am_counter_ = 0;
  uint32_t am_value_ = 0;
  uint32_t pm_counter_ = 0;
  uint32_t noise_ = 1;
  int32_t accumulators_[kChannels] = {};
  int32_t modulation1_ = 0, modulation2_ = 0;
  ZK_IrqSource irq_;
  Timer timers_[2];
};
