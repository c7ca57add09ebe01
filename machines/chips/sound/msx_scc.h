// Konami's wave-table chip of the game cartridges: five voices playing
// 32-byte signed waves at 12-bit periods, and the SCC+ variant where the fifth
// voice has a wave of its own. It has no ports: the cartridge mapper hands it
// the CPU's accesses to the sound area as register numbers 0x00-0xFF.
#pragma once
#include <cstdint>

#include "machines/chips/sound/msx_audio_device.h"

class MSX_SCC : public MSX_AudioDevice_Interface {
 public:
  enum Mode : int32_t { kModeSCC = 0, kModeCompatible = 1, kModeSCCPlus = 2 };
  // WriteRegister with this number sets the mode instead of a register.
  static constexpr uint32_t kModeRegisterNumber = 0x8000000;
  static constexpr uint32_t kVoices = 5;

  explicit MSX_SCC(ZK_Machine* machine);

  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override;
  void Reset() override;
  uint8_t NumChannels() override { return kVoices; }
  void SetChannelVolume(uint32_t voice, uint8_t volume) override;
  void SetChannelPan(uint32_t voice, uint8_t pan) override;
  uint8_t GetChannelVolume(uint32_t voice) override { return voice < kVoices ? voice_volume_[voice] : 0; }
  uint8_t GetChannelPan(uint32_t voice) override { return voice < kVoices ? voice_pan_[voice] : 0; }
  void Render(uint32_t count) override;

  int32_t GetMode() const { return mode_; }
  void SetMode(int32_t mode) { mode_ = mode; }
  uint8_t GetModeRegister() const { return mode_register_; }
  uint8_t GetDeformation() const { return deformation_; }
  uint32_t GetStep(uint32_t voice) const { return voice < kVoices ? step_[voice] : 0; }
  uint32_t GetPhase(uint32_t voice) const { return voice < kVoices ? phase_[voice] : 0; }
  uint32_t GetWaveIndex(uint32_t voice) const { return voice < kVoices ? wave_index_[voice] : 0; }
  int32_t GetVoiceGain(uint32_t voice, bool right) const {
    return voice < kVoices ? (right ? voice_right_gain_[voice] : voice_left_gain_[voice]) : 0;
  }
  // Copies 32 wave bytes into a voice's memory whatever the protection.
  void SetWave(uint32_t voice, const uint8_t* bytes);

 private:
  void WriteSound(uint32_t reg, uint8_t value);
  uint8_t ReadSound(uint32_t reg) const;
  void WriteWave(uint32_t voice, uint32_t offset, uint8_t value);
  uint8_t ReadWave(uint32_t voice, uint32_t offset);
  void WriteDeformation(uint8_t value);
  void UpdateSkip();
  void CatchUp();

  int32_t mode_ = kModeSCC;
  uint8_t deformation_ = 0;
  int8_t current_sample_[kVoices] = {};
  int8_t wave_[kVoices][32] = {};
  int32_t frequency_[kVoices] = {};
  uint32_t phase_[kVoices] = {};
  uint32_t step_[kVoices] = {};
  int32_t playing_volume_[kVoices] = {};
  int32_t volume_register_[kVoices] = {};
  uint8_t enable_ = 0xFF;
  uint8_t rotating_[kVoices] = {};
  uint8_t protected_[kVoices] = {};
  uint32_t wave_index_[kVoices] = {};
  uint32_t saved_index_[kVoices] = {};
  int32_t level_[kVoices] = {};
  // Output filter per side: averaged inputs, smoothed values, outputs.
  int32_t history_[2][5] = {};
  int32_t smoothed_[2][3] = {};
  int32_t output_[2][2] = {};
  uint8_t mode_register_ = 0;
  uint8_t voice_pan_[kVoices] = {};
  uint8_t voice_volume_[kVoices] = {};
  int32_t voice_left_gain_[kVoices] = {};
  int32_t voice_right_gain_[kVoices] = {};
};
