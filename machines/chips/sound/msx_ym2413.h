// The YM2413 (OPLL) FM chip of MSX-MUSIC: nine two-operator channels, fifteen
// built-in instruments and one user instrument, and a rhythm mode in which
// channels 6-8 become five percussion voices. One chip sample is one mixer
// frame at 44100 Hz, generated from log-sine and dB tables built once.
#pragma once
#include <cstdint>

#include "machines/chips/sound/msx_audio_device.h"

class MSX_YM2413 : public MSX_AudioDevice_Interface {
 public:
  enum EnvelopeMode : int32_t {
    kAttack = 1,
    kDecay = 2,
    kSustainHold = 3,
    kSustain = 4,
    kRelease = 5,
    kFinished = 7,
  };
  static constexpr uint32_t kChannels = 9;
  static constexpr uint32_t kSlots = 18;
  static constexpr uint32_t kPatches = 19;
  static constexpr int32_t kOutputScale = 29490;

  struct Patch {
    uint8_t am = 0, pm = 0, eg = 0, kr = 0, ml = 0, kl = 0, tl = 0, wf = 0, fb = 0;
    uint8_t ar = 0, dr = 0, sl = 0, rr = 0;
  };

  struct Slot {
    int32_t type = 0;  // 0 modulator, 1 carrier
    const Patch* patch = nullptr;
    uint32_t fnum = 0;
    uint32_t block = 0;
    uint32_t volume = 0;
    bool sustain = false;
    uint32_t phase = 0;
    uint32_t phase_step = 0;
    uint32_t phase_out = 0;
    int32_t feedback = 0;
    int32_t output = 0;
    int32_t previous = 0;
    int32_t mode = kFinished;
    uint32_t eg_phase = 0;
    uint32_t eg_step = 0;
    uint32_t eg_out = 0;
    uint32_t total_level = 0;
    uint32_t rks = 0;
    const uint16_t* wave = nullptr;
  };

  explicit MSX_YM2413(ZK_Machine* machine);

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override { return reg < 0x40 ? registers_[reg] : 0; }
  void Reset() override;
  uint8_t NumChannels() override { return 0; }
  void Render(uint32_t count) override;

  // One chip sample; what Render writes per frame.
  int32_t Calc();

  const Slot& GetSlot(uint32_t slot) const { return slots_[slot % kSlots]; }
  uint32_t GetPatchNumber(uint32_t channel) const { return patch_number_[channel % kChannels]; }
  uint8_t GetLatch() const { return latch_; }
  bool IsSlotOn(uint32_t slot) const { return slot_on_[slot % kSlots]; }

 private:
  void UpdateSkip();
  void RefreshSlot(Slot& slot);
  void RefreshAll();
  void SetPatch(uint32_t channel, uint32_t number);
  void KeyOnSlot(Slot& slot, bool reset_phase);
  void KeyOffSlot(Slot& slot, bool on);
  void KeyOn(uint32_t channel);
  void KeyOff(uint32_t channel);
  void UpdateKeyStates();
  void UpdateRhythmMode();
  void DecodeUserPatch();
  void AdvanceSlot(Slot& slot);
  int32_t ModulatorOutput(Slot& slot);
  int32_t CarrierOutput(Slot& slot, int32_t modulation);

  uint8_t latch_ = 0;
  uint8_t registers_[0x40] = {};
  Patch patches_[kPatches][2] = {};
  Slot slots_[kSlots];
  uint32_t patch_number_[kChannels] = {};
  bool slot_on_[kSlots] = {};
  uint32_t pm_phase_ = 0, am_phase_ = 0;
  uint32_t pm_step_ = 10, am_step_ = 5;
  int32_t pm_value_ = 256, am_value_ = 0;
  uint32_t noise_seed_ = 0xFFFF;
  int32_t output_scale_ = kOutputScale;
  int32_t history_[4] = {};
};
