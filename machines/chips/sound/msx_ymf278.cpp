// The OPL4 wave part: memory map, register file, wave headers, envelopes and
// the per-frame sample playback.
#include "machines/chips/sound/msx_ymf278.h"

#include <algorithm>
#include <cstring>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "machines/chips/sound/msx_opl_envelope.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

constexpr int32_t kAmDepth[8] = {0, 20, 32, 40, 48, 64, 80, 128};
constexpr int32_t kVibratoDepth[8] = {0, 2, 3, 4, 6, 12, 24, 48};
constexpr uint32_t kLfoStep[8] = {1, 12, 19, 25, 31, 35, 37, 42};
constexpr uint8_t kPanLeft[16] = {0, 8, 16, 24, 32, 40, 48, 255, 255, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kPanRight[16] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 48, 40, 32, 24, 16, 8};

uint32_t RateShift(uint32_t rate) { return rate < 48 ? 12 - rate / 4 : 0; }

uint32_t RateSelect(uint32_t rate) {
  if (rate < 4) return 112;
  if (rate < 52) return (rate & 3) * 8;
  if (rate < 56) return 32 + (rate & 3) * 8;
  if (rate < 60) return 64 + (rate & 3) * 8;
  return 96;
}

// Per-frame lookups in tables built at compile time.
struct WaveTables {
  // Attenuation to linear: 32768 at 0, halving every 64 steps, silent from 640.
  int32_t volume[641 + 4 * 255] = {};
  // Each pan position's level of 32, left then right.
  int32_t pan[16][2] = {};
  // The vibrato's F-number offset by depth and the LFO's 6-bit phase.
  int32_t vibrato[8][64] = {};

  constexpr WaveTables() {
    for (int32_t x = 0; x < 640; ++x) volume[x] = ((128 - (x & 63)) << 15) >> ((x >> 6) + 7);
    for (uint32_t p = 0; p < 16; ++p) {
      const uint8_t sides[2] = {kPanLeft[p], kPanRight[p]};
      for (uint32_t side = 0; side < 2; ++side) {
        const uint8_t c = sides[side];
        pan[p][side] = c == 255 ? 0 : (32 - (c & 15)) >> (c >> 4);
      }
    }
    for (uint32_t d = 0; d < 8; ++d)
      for (uint32_t phase = 0; phase < 64; ++phase) {
        uint32_t q = phase;
        if (q & 0x10) q ^= 0x1F;
        const int32_t m = (q & 0x20) ? -int32_t(q & 15) : int32_t(q);
        vibrato[d][phase] = kVibratoDepth[d] * m / 12;
      }
  }
};

constexpr WaveTables kWave;

int32_t VolumeLevel(int32_t x) { return kWave.volume[x]; }

}  // namespace

MSX_YMF278::MSX_YMF278(ZK_Machine* machine, uint32_t ram_kb, const QEN_Array* rom_pages)
    : MSX_AudioDevice_Interface(machine, "YMF278") {
  stereo_ = true;
  SetVolume(volume_);
  uint32_t pages = rom_pages ? rom_pages->GetCount() : 0;
  pages = std::min<uint32_t>(pages, kRomBytes / kZKPageSize);
  rom_size_ = pages * kZKPageSize;
  ram_size_ = std::min<uint32_t>(ram_kb & 0xFFFFFF, kMaxRamKB) * 1024;
  memory_.assign(size_t(rom_size_) + ram_size_, 0);
  for (uint32_t p = 0; p < pages; ++p) {
    const auto* page = static_cast<const Buffer*>(rom_pages->Get(int32_t(p)));
    if (page && page->GetSize() >= kZKPageSize)
      std::memcpy(memory_.data() + size_t(p) * kZKPageSize, page->GetData(), kZKPageSize);
  }
  Reset();
}

int64_t MSX_YMF278::GetRamAddress(uint32_t address) const {
  uint32_t r = address - 0x200000;
  if (registers_[2] & 2) {
    if (address < 0x380000) return -1;
    const uint32_t c = address - 0x380000;
    switch (c & 0x60000) {
      case 0x00000: r = c; break;
      case 0x20000: r = ram_size_ == 0x40000 ? c : c + 0x80000; break;
      case 0x40000: r = c + 0x100000; break;
      default: break;
    }
  }
  // 640 KB boards mirror their last 128 KB.
  if (ram_size_ == 0xA0000 && r > 0x80000) r &= ~0x60000u;
  return r < ram_size_ ? int64_t(r) : -1;
}

uint8_t MSX_YMF278::ReadRam(uint32_t address) const {
  const int64_t r = GetRamAddress(address);
  return r < 0 ? 0xFF : memory_[size_t(rom_size_ + r)];
}

void MSX_YMF278::WriteMemory(uint32_t address, uint8_t value) {
  address &= 0x3FFFFF;
  if (!(address & 0x200000)) return;
  const int64_t r = GetRamAddress(address);
  if (r >= 0) memory_[size_t(rom_size_ + r)] = value;
}

uint32_t MSX_YMF278::CalcStep(int32_t octave, uint32_t fnum, int32_t offset) {
  if (octave == -8) return 0;
  return (uint32_t(int32_t(fnum) + 1024 + offset) << uint32_t(octave + 8)) >> 3;
}

void MSX_YMF278::Reset() {
  eg_counter_ = 0;
  for (Slot& s : slots_) {
    s = Slot();
    s.step = 0x8000;
    s.envelope = 640;
  }
  registers_[2] = 0;
  for (int32_t r = 247; r >= 0; --r) WriteRegister(uint32_t(r), 0);
  memory_address_ = 0;
  skip_ = true;
}

uint8_t MSX_YMF278::ReadIO(uint16_t port) {
  const uint32_t reg = port & 0xFF;
  if (reg == 2) return uint8_t((registers_[2] & 0x1F) | 0x20);
  if (reg == 6) {
    if (!(registers_[2] & 1)) return 0xFF;
    return ReadMemory(memory_address_++);
  }
  return registers_[reg];
}

void MSX_YMF278::WriteRegister(uint32_t reg, uint32_t value) {
  const uint32_t r = reg & 0xFF;
  const uint8_t v = uint8_t(value);
  if (r >= 0x08 && r <= 0xF7) {
    const uint32_t b = r - 8;
    WriteSlot(slots_[b % kSlots], b % kSlots, b / kSlots, v);
  } else if (r == 0x05) {
    memory_address_ = (uint32_t(registers_[3]) << 16) | (uint32_t(registers_[4]) << 8) | v;
  } else if (r == 0x06) {
    if (registers_[2] & 1) WriteMemory(memory_address_++, v);
  }
  registers_[r] = r == 0x03 ? (v & 0x3F) : v;
}

void MSX_YMF278::LoadHeader(Slot& slot, uint32_t slot_number) {
  uint32_t address = slot.wave * 12u;
  const uint32_t h = (registers_[2] >> 2) & 7;
  if (slot.wave >= 384 && h != 0) address = h * 0x80000 + (slot.wave - 384u) * 12;
  uint8_t header[12];
  for (uint32_t i = 0; i < 12; ++i) header[i] = ReadMemory(address + i);
  slot.format = header[0] >> 6;
  slot.start = (uint32_t(header[0] & 0x3F) << 16) | (uint32_t(header[1]) << 8) | header[2];
  slot.loop = uint16_t((header[3] << 8) | header[4]);
  slot.end = uint16_t((header[5] << 8) | header[6]);
  for (uint32_t bank = 5; bank <= 9; ++bank) WriteRegister(8 + bank * kSlots + slot_number, header[bank + 2]);
}

void MSX_YMF278::WriteSlot(Slot& slot, uint32_t slot_number, uint32_t bank, uint8_t v) {
  switch (bank) {
    case 0:
      slot.wave = uint16_t((slot.wave & 0x100) | v);
      LoadHeader(slot, slot_number);
      if (slot.keyed) KeyOn(slot);
      break;
    case 1:
      slot.wave = uint16_t((slot.wave & 0xFF) | ((v & 1) << 8));
      slot.fnum = uint16_t((slot.fnum & 0x380) | (v >> 1));
      slot.step = CalcStep(slot.octave, slot.fnum, 0);
      break;
    case 2:
      slot.fnum = uint16_t((slot.fnum & 0x7F) | ((v & 7) << 7));
      slot.reverb = (v >> 3) & 1;
      slot.octave = int8_t((v >> 4) >= 8 ? int32_t(v >> 4) - 16 : int32_t(v >> 4));
      slot.step = CalcStep(slot.octave, slot.fnum, 0);
      break;
    case 3:
      slot.target_tl = (v >> 1) == 127 ? 255 : uint8_t(v >> 1);
      if (v & 1) slot.current_tl = slot.target_tl;
      break;
    case 4:
      slot.pan = (v & 0x10) ? 8 : (v & 15);
      if (v & 0x20) {
        slot.lfo_active = false;
        slot.lfo_counter = 0;
      } else {
        slot.lfo_active = true;
      }
      slot.damp = (v >> 6) & 1;
      if ((v & 0x80) && !slot.keyed) {
        slot.keyed = true;
        KeyOn(slot);
      } else if (!(v & 0x80) && slot.keyed) {
        slot.keyed = false;
        slot.state = kRelease;
        UpdateSkip();
      }
      break;
    case 5:
      slot.lfo_speed = (v >> 3) & 7;
      slot.vibrato = v & 7;
      break;
    case 6:
      slot.ar = v >> 4;
      slot.d1r = v & 15;
      break;
    case 7: {
      const uint32_t dl = v >> 4;
      slot.decay_level = int16_t(dl == 15 ? 992 : 32 * dl);
      slot.d2r = v & 15;
      break;
    }
    case 8:
      slot.rc = v >> 4;
      slot.rr = v & 15;
      break;
    default: slot.am_depth = v & 7; break;
  }
}

uint32_t MSX_YMF278::ComputeRate(const Slot& slot, uint32_t value) const {
  if (value == 0) return 0;
  if (value == 15) return 63;
  int32_t r = int32_t(value) * 4;
  if (slot.rc != 15) {
    const int32_t k = std::clamp(int32_t(slot.rc) + slot.octave, 0, 15);
    r += ((slot.fnum >> 9) & 1) + 2 * k;
  }
  return uint32_t(std::min(r, 63));
}

uint32_t MSX_YMF278::DecaySideRate(const Slot& slot) const {
  if (slot.damp) return slot.envelope < 128 ? 48 : 63;
  if (slot.reverb && slot.envelope >= 192) return 20;
  switch (slot.state) {
    case kDecay: return ComputeRate(slot, slot.d1r);
    case kSustain: return ComputeRate(slot, slot.d2r);
    default: return ComputeRate(slot, slot.rr);
  }
}

int16_t MSX_YMF278::GetSample(const Slot& slot) const {
  const uint32_t p = slot.position;
  switch (slot.format) {
    case 0: return int16_t(ReadMemory(slot.start + p) << 8);
    case 1: {
      const uint32_t o = slot.start + (p / 2) * 3;
      if ((p & 1) == 0) return int16_t((ReadMemory(o) << 8) | (ReadMemory(o + 1) & 0xF0));
      return int16_t((ReadMemory(o + 2) << 8) | ((ReadMemory(o + 1) << 4) & 0xF0));
    }
    case 2: {
      const uint32_t a = slot.start + 2 * p;
      return int16_t((ReadMemory(a) << 8) | ReadMemory(a + 1));
    }
    default: return 0;
  }
}

void MSX_YMF278::KeyOn(Slot& slot) {
  slot.envelope = 640;
  if (ComputeRate(slot, slot.ar) > 62) {
    slot.envelope = 0;
    slot.state = slot.decay_level != 0 ? kDecay : kSustain;
  } else {
    slot.state = kAttack;
  }
  slot.fraction = 0;
  slot.position = 0;
  slot.sample1 = GetSample(slot);
  slot.position = 1;
  slot.sample2 = GetSample(slot);
  UpdateSkip();
}

void MSX_YMF278::UpdateSkip() {
  skip_ = std::all_of(std::begin(slots_), std::end(slots_), [](const Slot& s) { return s.state == kOff; });
}

void MSX_YMF278::AdvanceSlot(Slot& s, uint32_t c, int32_t glide) {
  if (glide > 0) {
    if (s.current_tl < s.target_tl) ++s.current_tl;
  } else if (glide < 0 && s.current_tl > s.target_tl) {
    --s.current_tl;
  }
  if (s.lfo_active) s.lfo_counter = (s.lfo_counter + kLfoStep[s.lfo_speed]) & 0x3FFFF;
  if (s.state == kOff) return;
  const uint32_t rate = s.state == kAttack ? ComputeRate(s, s.ar) : DecaySideRate(s);
  const uint32_t shift = RateShift(rate);
  if ((c & ((1u << shift) - 1)) != 0) return;
  const int32_t inc = kOplEnvelopeIncrements[RateSelect(rate) + ((c >> shift) & 7)];
  int32_t e = s.envelope;
  switch (s.state) {
    case kAttack:
      if (rate >= 63) break;
      e += (~e * inc) >> 4;
      if (e <= 0) {
        e = 0;
        s.state = s.decay_level != 0 ? kDecay : kSustain;
      }
      break;
    case kDecay:
      e += inc;
      if (e >= s.decay_level) s.state = e >= 640 ? kOff : kSustain;
      break;
    default:
      e += inc;
      if (e >= 640) {
        e = 640;
        s.state = kOff;
      }
      break;
  }
  s.envelope = int16_t(e);
}

void MSX_YMF278::Render(uint32_t count) {
  if (skip_) return;
  if (count > kBufferSamples / 2) count = kBufferSamples / 2;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t left = 0, right = 0;
    // Each slot advances right after its sample: the advance of one slot
    // touches no other.
    const uint32_t c = ++eg_counter_;
    const int32_t glide = c % 9 != 0 ? 0 : ((c / 9) % 3 == 0 ? 1 : -1);
    for (Slot& s : slots_) {
      if (s.state == kOff) {
        AdvanceSlot(s, c, glide);
        continue;
      }
      const int32_t sample =
          int16_t((int64_t(0x10000 - s.fraction) * s.sample1 + int64_t(s.fraction) * s.sample2) >> 16);
      int32_t am = 0;
      if (s.lfo_active && s.am_depth != 0) {
        uint32_t t = s.lfo_counter >> 10;
        if (t >= 128) t ^= 0xFF;
        am = int32_t(t) * kAmDepth[s.am_depth] >> 7;
      }
      const int32_t e = std::min(s.envelope + am, 640);
      int32_t v = (VolumeLevel(e) * sample) >> 15;
      v = (VolumeLevel(s.current_tl * 4) * v) >> 15;
      left += (v * kWave.pan[s.pan][0]) >> 5;
      right += (v * kWave.pan[s.pan][1]) >> 5;
      uint32_t step = s.step;
      if (s.lfo_active && s.vibrato != 0)
        step = CalcStep(s.octave, s.fnum, kWave.vibrato[s.vibrato][(s.lfo_counter >> 12) & 63]);
      s.fraction += step;
      if (s.fraction >= 0x10000) {
        s.sample1 = s.sample2;
        s.sample2 = GetSample(s);
        s.position = uint16_t(s.position + (s.fraction >> 16));
        s.fraction &= 0xFFFF;
        if (uint32_t(s.position) + s.end >= 0x10000) s.position = uint16_t(s.position + s.loop + s.end);
      }
      AdvanceSlot(s, c, glide);
    }
    samples_[2 * i] = left;
    samples_[2 * i + 1] = right;
  }
  UpdateSkip();
}
