// The YMF278, the wave-table half of the OPL4: 24 slots that play 8-, 12- or
// 16-bit samples from a 2 MB wave ROM and the cartridge's RAM, each with an
// envelope, vibrato, tremolo, a total level that glides to its target and
// 16 pan positions. One stereo frame per mixer frame, no resampling.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/chips/sound/msx_audio_device.h"

class QEN_Array;

class MSX_YMF278 : public MSX_AudioDevice_Interface {
 public:
  enum SlotState : uint8_t { kOff = 0, kRelease = 1, kSustain = 2, kDecay = 3, kAttack = 4 };
  static constexpr uint32_t kSlots = 24;
  static constexpr uint32_t kRomBytes = 0x200000;
  // The chip addresses 2 MB of RAM behind its ROM; more cannot be reached.
  static constexpr uint32_t kMaxRamKB = 2048;

  struct Slot {
    uint32_t start = 0;
    uint16_t loop = 0;
    uint16_t end = 0;
    uint32_t step = 0;
    uint32_t fraction = 0;
    uint16_t position = 0;
    int16_t sample1 = 0, sample2 = 0;
    int16_t envelope = 0;
    uint32_t lfo_counter = 0;
    int16_t decay_level = 0;
    uint16_t wave = 0;
    uint16_t fnum = 0;
    int8_t octave = 0;
    bool reverb = false;
    uint8_t target_tl = 0, current_tl = 0;
    uint8_t pan = 0;
    bool keyed = false;
    bool damp = false;
    uint8_t lfo_speed = 0, vibrato = 0, am_depth = 0;
    uint8_t ar = 0, d1r = 0, d2r = 0, rc = 0, rr = 0;
    uint8_t format = 0;
    uint8_t state = kOff;
    bool lfo_active = false;
  };

  // The ROM is copied from the 8 KB pages (at most 2 MB of them); the RAM
  // is zero-filled, at most kMaxRamKB.
  MSX_YMF278(ZK_Machine* machine, uint32_t ram_kb, const QEN_Array* rom_pages);

  void WriteIO(uint16_t reg, uint8_t value) override { WriteRegister(reg & 0xFF, value); }
  uint8_t ReadIO(uint16_t reg) override;
  void WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t ReadRegister(uint32_t reg) override { return registers_[reg & 0xFF]; }
  void Reset() override;
  uint8_t NumChannels() override { return 0; }
  void Render(uint32_t count) override;

  // The byte at a 22-bit address: ROM below 0x200000 (0xFF past a short
  // ROM), RAM above through the map.
  uint8_t ReadMemory(uint32_t address) const {
    address &= 0x3FFFFF;
    if (!(address & 0x200000)) return address < rom_size_ ? memory_[address] : 0xFF;
    return ReadRam(address);
  }
  static uint32_t CalcStep(int32_t octave, uint32_t fnum, int32_t offset);

  const Slot& GetSlot(uint32_t slot) const { return slots_[slot % kSlots]; }
  uint32_t GetMemoryAddress() const { return memory_address_; }
  uint32_t GetRomSize() const { return rom_size_; }
  uint32_t GetRamSize() const { return ram_size_; }

 private:
  // The RAM offset an address in the RAM half maps to, or -1 when unmapped.
  int64_t GetRamAddress(uint32_t address) const;
  uint8_t ReadRam(uint32_t address) const;
  void WriteMemory(uint32_t address, uint8_t value);
  void WriteSlot(Slot& slot, uint32_t slot_number, uint32_t bank, uint8_t value);
  void LoadHeader(Slot& slot, uint32_t slot_number);
  void KeyOn(Slot& slot);
  int16_t GetSample(const Slot& slot) const;
  uint32_t ComputeRate(const Slot& slot, uint32_t value) const;
  uint32_t DecaySideRate(const Slot& slot) const;
  // One frame's TL glide, LFO and envelope step of a slot.
  void AdvanceSlot(Slot& slot, uint32_t eg_counter, int32_t glide);
  void UpdateSkip();

  Slot slots_[kSlots];
  uint8_t registers_[256] = {};
  std::vector<uint8_t> memory_;  // the ROM, then the RAM
  uint32_t rom_size_ = 0;
  uint32_t ram_size_ = 0;
  uint32_t memory_address_ = 0;
  uint32_t eg_counter_ = 0;
};
