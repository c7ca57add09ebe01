// The OPLL's tables, register file, key and rhythm logic and its per-sample
// generator (log-sine lookups turned linear through a dB table).
#include "machines/chips/sound/msx_ym2413.h"

#include <algorithm>
#include <cmath>

#include "machines/framework/zk_audio_mixer.h"

namespace {

constexpr uint8_t kOpllInstruments[MSX_YM2413::kPatches][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x61, 0x61, 0x1E, 0x17, 0xF0, 0x7F, 0x00, 0x17},
    {0x13, 0x41, 0x16, 0x0E, 0xFD, 0xF4, 0x23, 0x23}, {0x03, 0x01, 0x9A, 0x04, 0xF3, 0xF3, 0x13, 0xF3},
    {0x11, 0x61, 0x0E, 0x07, 0xFA, 0x64, 0x70, 0x17}, {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x00, 0x28},
    {0x21, 0x22, 0x16, 0x05, 0xF0, 0x71, 0x00, 0x18}, {0x21, 0x61, 0x1D, 0x07, 0x82, 0x80, 0x17, 0x17},
    {0x23, 0x21, 0x2D, 0x16, 0x90, 0x90, 0x00, 0x07}, {0x21, 0x21, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
    {0x21, 0x21, 0x0B, 0x1A, 0x85, 0xA0, 0x70, 0x07}, {0x23, 0x01, 0x83, 0x10, 0xFF, 0xB4, 0x10, 0xF4},
    {0x97, 0xC1, 0x20, 0x07, 0xFF, 0xF4, 0x22, 0x22}, {0x61, 0x00, 0x0C, 0x05, 0xC2, 0xF6, 0x40, 0x44},
    {0x01, 0x01, 0x56, 0x03, 0x94, 0xC2, 0x03, 0x12}, {0x21, 0x01, 0x89, 0x03, 0xF1, 0xE4, 0xF0, 0x23},
    {0x07, 0x21, 0x14, 0x00, 0xEE, 0xF8, 0xFF, 0xF8}, {0x01, 0x31, 0x00, 0x00, 0xF8, 0xF7, 0xF8, 0xF7},
    {0x25, 0x11, 0x00, 0x00, 0xF8, 0xFA, 0xF8, 0x55},
};

constexpr uint32_t kOpllMultiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr double kOpllKeyLevel[16] = {0,     18,   24,    27.75, 30,    32.25, 33.75, 35.25,
                                      36,    37.5, 38.25, 39,    39.75, 40.5,  41.25, 42};

// Rate conversion from the chip's own sample rate to 44100 Hz.
uint32_t OpllRate(double x) { return uint32_t(x * 3579545.0 / 72.0 / 44100.0 + 0.5); }

double OpllTriangle(uint32_t i) {
  const double pi = 3.14159265358979323846;
  const double x = 2.0 * pi * i / 256.0;
  if (x <= pi / 2) return 2.0 * x / pi;
  if (x <= 3.0 * pi / 2) return 2.0 - 2.0 * x / pi;
  return 2.0 * x / pi - 4.0;
}

struct OpllTables {
  uint16_t full_sine[512];
  uint16_t half_sine[512];
  int32_t db_to_linear[1024];
  uint32_t attack_curve[128];
  int32_t pm[256];
  int32_t am[256];
  uint32_t phase_step[512][8][16];
  uint32_t total_level[16][8][64][4];
  uint32_t attack_rate[16][16];
  uint32_t decay_rate[16][16];
  uint32_t key_scale_rate[2][8][2];
  uint32_t sustain_level[16];

  OpllTables() {
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < 128; ++i) {
      uint32_t v = 255;
      if (i > 0) {
        const double db = -20.0 * std::log10(std::sin(2.0 * pi * i / 512.0)) / 0.1875;
        v = db >= 255.0 ? 255 : uint32_t(db);
      }
      full_sine[i] = uint16_t(v);
      full_sine[255 - i] = uint16_t(v);
    }
    for (uint32_t i = 0; i < 256; ++i) {
      full_sine[256 + i] = uint16_t(full_sine[i] + 512);
      half_sine[i] = full_sine[i];
      half_sine[256 + i] = 255;
    }
    for (uint32_t i = 0; i < 512; ++i) {
      const int32_t v = i < 256 ? int32_t(255.0 * std::pow(10.0, -0.1875 * i / 20.0)) : 0;
      db_to_linear[i] = v;
      db_to_linear[512 + i] = -v;
    }
    attack_curve[0] = 127;
    for (uint32_t i = 1; i < 128; ++i)
      attack_curve[i] = uint32_t(127.0 - 127.0 * std::log(double(i)) / std::log(127.0));
    for (uint32_t i = 0; i < 256; ++i) {
      pm[i] = int32_t(256.0 * std::pow(2.0, 13.75 * OpllTriangle(i) / 1200.0));
      am[i] = int32_t((OpllTriangle(i) + 1.0) * 13.0);
    }
    for (uint32_t f = 0; f < 512; ++f)
      for (uint32_t b = 0; b < 8; ++b)
        for (uint32_t m = 0; m < 16; ++m) phase_step[f][b][m] = OpllRate(double(((f * kOpllMultiple[m]) << b) >> 2));
    for (uint32_t f = 0; f < 16; ++f)
      for (uint32_t b = 0; b < 8; ++b)
        for (uint32_t tl = 0; tl < 64; ++tl)
          for (uint32_t kl = 0; kl < 4; ++kl) {
            uint32_t v = 2 * tl;
            const int32_t a = int32_t(kOpllKeyLevel[f] - 6.0 * (7 - int32_t(b)));
            if (kl != 0 && a > 0) v += uint32_t(double(a >> (3 - kl)) / 0.375);
            total_level[f][b][tl][kl] = v;
          }
    for (uint32_t rate = 0; rate < 16; ++rate)
      for (uint32_t rks = 0; rks < 16; ++rks) {
        const uint32_t rm = std::min<uint32_t>(rate + (rks >> 2), 15);
        const uint32_t rl = rks & 3;
        attack_rate[rate][rks] = (rate == 0 || rate == 15) ? 0 : OpllRate(double((3 * (rl + 4)) << (rm + 1)));
        decay_rate[rate][rks] = rate == 0 ? 0 : OpllRate(double((rl + 4) << (rm - 1)));
      }
    for (uint32_t f8 = 0; f8 < 2; ++f8)
      for (uint32_t b = 0; b < 8; ++b) {
        key_scale_rate[f8][b][0] = b >> 1;
        key_scale_rate[f8][b][1] = 2 * b + f8;
      }
    for (uint32_t i = 0; i < 16; ++i) sustain_level[i] = i << 18;
    sustain_level[15] = 16u << 18;
  }
};

const OpllTables& Opll() {
  static const OpllTables tables;  // shared by every chip
  return tables;
}

void DecodeOpllPatch(const uint8_t* b, MSX_YM2413::Patch* patch) {
  for (int s = 0; s < 2; ++s) {
    MSX_YM2413::Patch& p = patch[s];
    const uint8_t flags = b[s];
    p.am = (flags >> 7) & 1;
    p.pm = (flags >> 6) & 1;
    p.eg = (flags >> 5) & 1;
    p.kr = (flags >> 4) & 1;
    p.ml = flags & 15;
    p.ar = b[4 + s] >> 4;
    p.dr = b[4 + s] & 15;
    p.sl = b[6 + s] >> 4;
    p.rr = b[6 + s] & 15;
  }
  patch[0].kl = b[2] >> 6;
  patch[0].tl = b[2] & 63;
  patch[0].wf = (b[3] >> 3) & 1;
  patch[0].fb = b[3] & 7;
  patch[1].kl = b[3] >> 6;
  patch[1].tl = 0;
  patch[1].wf = (b[3] >> 4) & 1;
  patch[1].fb = 0;
}

}  // namespace

MSX_YM2413::MSX_YM2413(ZK_Machine* machine) : MSX_AudioDevice_Interface(machine, "YM2413") {
  skip_ = true;
  Opll();
  for (uint32_t s = 0; s < kSlots; ++s) {
    slots_[s].type = int32_t(s & 1);
    slots_[s].patch = &patches_[0][s & 1];
    slots_[s].wave = Opll().full_sine;
  }
  for (uint32_t n = 0; n < kPatches; ++n) DecodeOpllPatch(kOpllInstruments[n], patches_[n]);
  SetVolume(volume_);
  Reset();
  pm_step_ = 10;
  am_step_ = 5;
  output_scale_ = kOutputScale;
}

void MSX_YM2413::Reset() {
  skip_ = true;
  pm_phase_ = 0;
  am_phase_ = 0;
  noise_seed_ = 0xFFFF;
  for (uint32_t s = 0; s < kSlots; ++s) {
    Slot& slot = slots_[s];
    slot.mode = kFinished;
    slot.phase = 0;
    slot.eg_phase = 0;
    slot.feedback = slot.output = slot.previous = 0;
    slot_on_[s] = false;
  }
  for (int32_t& h : history_) h = 0;
  // Cleared first: a key bit still set in the file would release a slot
  // that was just silenced.
  for (uint8_t& r : registers_) r = 0;
  for (uint32_t r = 0; r < 0x40; ++r) WriteRegister(r, 0);
  skip_ = true;
}

void MSX_YM2413::WriteIO(uint16_t port, uint8_t value) {
  if ((port & 1) == 0) {
    latch_ = value & 0x3F;
  } else {
    WriteRegister(latch_, value);
  }
}

uint8_t MSX_YM2413::ReadIO(uint16_t port) { return (port & 1) == 0 ? latch_ : registers_[latch_]; }

void MSX_YM2413::RefreshSlot(Slot& slot) {
  const OpllTables& t = Opll();
  const Patch& p = *slot.patch;
  slot.phase_step = t.phase_step[slot.fnum][slot.block][p.ml];
  const uint32_t level = slot.type == 0 ? p.tl : slot.volume;
  slot.total_level = t.total_level[slot.fnum >> 5][slot.block][level & 63][p.kl];
  slot.rks = t.key_scale_rate[slot.fnum >> 8][slot.block][p.kr];
  slot.wave = p.wf ? t.half_sine : t.full_sine;
  switch (slot.mode) {
    case kAttack: slot.eg_step = t.attack_rate[p.ar][slot.rks]; break;
    case kDecay: slot.eg_step = t.decay_rate[p.dr][slot.rks]; break;
    case kSustain: slot.eg_step = t.decay_rate[p.rr][slot.rks]; break;
    case kRelease:
      if (slot.sustain) {
        slot.eg_step = t.decay_rate[5][slot.rks];
      } else if (p.eg) {
        slot.eg_step = t.decay_rate[p.rr][slot.rks];
      } else {
        slot.eg_step = t.decay_rate[7][slot.rks];
      }
      break;
    default: slot.eg_step = 0; break;
  }
}

void MSX_YM2413::RefreshAll() {
  for (Slot& slot : slots_) RefreshSlot(slot);
}

void MSX_YM2413::SetPatch(uint32_t channel, uint32_t number) {
  patch_number_[channel] = number;
  slots_[2 * channel].patch = &patches_[number][0];
  slots_[2 * channel + 1].patch = &patches_[number][1];
}

void MSX_YM2413::DecodeUserPatch() { DecodeOpllPatch(registers_, patches_[0]); }

void MSX_YM2413::KeyOnSlot(Slot& slot, bool reset_phase) {
  slot.mode = kAttack;
  slot.eg_phase = 0;
  if (reset_phase) slot.phase = 0;
  RefreshSlot(slot);
}

void MSX_YM2413::KeyOffSlot(Slot& slot, bool on) {
  if (!on) return;
  // Leaving the attack: keep the level the attack curve had reached.
  if (slot.mode == kAttack) slot.eg_phase = Opll().attack_curve[(slot.eg_phase >> 15) & 127] << 15;
  slot.mode = kRelease;
  RefreshSlot(slot);
}

void MSX_YM2413::KeyOn(uint32_t channel) {
  for (uint32_t s = 2 * channel; s < 2 * channel + 2; ++s)
    if (!slot_on_[s]) KeyOnSlot(slots_[s], true);
}

void MSX_YM2413::KeyOff(uint32_t channel) { KeyOffSlot(slots_[2 * channel + 1], slot_on_[2 * channel + 1]); }

void MSX_YM2413::UpdateKeyStates() {
  for (uint32_t c = 0; c < kChannels; ++c) {
    const bool on = (registers_[0x20 + c] & 0x10) != 0;
    slot_on_[2 * c] = slot_on_[2 * c + 1] = on;
  }
  const uint8_t r = registers_[0x0E];
  if (r & 0x20) {
    slot_on_[12] = slot_on_[12] || (r & 0x10);
    slot_on_[13] = slot_on_[13] || (r & 0x10);
    slot_on_[14] = slot_on_[14] || (r & 0x01);
    slot_on_[15] = slot_on_[15] || (r & 0x08);
    slot_on_[16] = slot_on_[16] || (r & 0x04);
    slot_on_[17] = slot_on_[17] || (r & 0x02);
  }
}

void MSX_YM2413::UpdateRhythmMode() {
  const bool rhythm = (registers_[0x0E] & 0x20) != 0;
  for (uint32_t c = 6; c < 9; ++c) {
    const uint32_t percussion = 10 + c;  // patches 16-18
    Slot& mod = slots_[2 * c];
    Slot& car = slots_[2 * c + 1];
    bool busy = slot_on_[2 * c + 1];
    if (c > 6) busy = slot_on_[2 * c] && slot_on_[2 * c + 1];
    if (patch_number_[c] >= 16 && !busy && !rhythm) {
      mod.mode = car.mode = kFinished;
      SetPatch(c, registers_[0x30 + c] >> 4);
      if (c > 6) mod.type = 0;
    } else if (patch_number_[c] < 16 && rhythm) {
      mod.mode = car.mode = kFinished;
      SetPatch(c, percussion);
      // High hat and tom-tom take their own volumes like carriers.
      if (c > 6) mod.type = 1;
    }
  }
}

void MSX_YM2413::UpdateSkip() {
  bool silent = true;
  for (uint32_t c = 0; c < 6; ++c) silent = silent && slots_[2 * c + 1].mode == kFinished;
  if (registers_[0x0E] & 0x20) {
    silent = silent && slots_[13].mode == kFinished;
    for (uint32_t s = 14; s < 18; ++s) silent = silent && slots_[s].mode == kFinished;
  } else {
    for (uint32_t c = 6; c < 9; ++c) silent = silent && slots_[2 * c + 1].mode == kFinished;
  }
  skip_ = silent;
}

void MSX_YM2413::WriteRegister(uint32_t reg, uint32_t value) {
  if (reg >= 0x40) return;
  if (mixer_) mixer_->CatchUp();
  const uint8_t v = uint8_t(value);
  registers_[reg] = v;
  if (reg <= 0x07) {
    DecodeUserPatch();
    RefreshAll();
  } else if (reg == 0x0E) {
    UpdateRhythmMode();
    if (v & 0x20) {
      const auto key = [this](uint32_t s, bool on, bool reset_phase) {
        if (on) {
          if (!slot_on_[s]) KeyOnSlot(slots_[s], reset_phase);
        } else {
          KeyOffSlot(slots_[s], slot_on_[s]);
        }
      };
      if (v & 0x10) {
        KeyOn(6);
      } else {
        KeyOff(6);
      }
      key(15, (v & 0x08) != 0, true);   // snare drum
      key(16, (v & 0x04) != 0, true);   // tom-tom
      key(17, (v & 0x02) != 0, false);  // top cymbal
      key(14, (v & 0x01) != 0, false);  // high hat
    }
    UpdateKeyStates();
    for (uint32_t s = 12; s < 18; ++s) RefreshSlot(slots_[s]);
  } else if (reg >= 0x10 && reg <= 0x18) {
    const uint32_t c = reg - 0x10;
    const uint32_t fnum = v | ((registers_[0x20 + c] & 1u) << 8);
    for (uint32_t s = 2 * c; s < 2 * c + 2; ++s) {
      slots_[s].fnum = fnum;
      RefreshSlot(slots_[s]);
    }
  } else if (reg >= 0x20 && reg <= 0x28) {
    const uint32_t c = reg - 0x20;
    const uint32_t fnum = registers_[0x10 + c] | ((v & 1u) << 8);
    Slot& mod = slots_[2 * c];
    Slot& car = slots_[2 * c + 1];
    mod.fnum = car.fnum = fnum;
    mod.block = car.block = (v >> 1) & 7;
    car.sustain = (v & 0x20) != 0;
    if (mod.type == 1) mod.sustain = car.sustain;
    if (v & 0x10) {
      KeyOn(c);
    } else {
      KeyOff(c);
    }
    RefreshSlot(mod);
    RefreshSlot(car);
    UpdateKeyStates();
    UpdateRhythmMode();
  } else if (reg >= 0x30 && reg <= 0x38) {
    const uint32_t c = reg - 0x30;
    const bool rhythm = (registers_[0x0E] & 0x20) != 0;
    if (!rhythm || c < 6) SetPatch(c, v >> 4);
    if (rhythm && c == 7) slots_[14].volume = (v >> 4) * 4u;
    if (rhythm && c == 8) slots_[16].volume = (v >> 4) * 4u;
    slots_[2 * c + 1].volume = (v & 15) * 4u;
    RefreshSlot(slots_[2 * c]);
    RefreshSlot(slots_[2 * c + 1]);
  }
  UpdateSkip();
}

void MSX_YM2413::AdvanceSlot(Slot& slot) {
  const OpllTables& t = Opll();
  const Patch& p = *slot.patch;
  const uint32_t step = p.pm ? uint32_t((uint64_t(slot.phase_step) * uint32_t(pm_value_)) >> 8) : slot.phase_step;
  slot.phase = (slot.phase + step) & 0x3FFFF;
  slot.phase_out = slot.phase >> 9;

  uint32_t out = 127;
  switch (slot.mode) {
    case kAttack:
      out = t.attack_curve[(slot.eg_phase >> 15) & 127];
      slot.eg_phase += slot.eg_step;
      if ((slot.eg_phase & (1u << 22)) || p.ar == 15) {
        slot.mode = kDecay;
        slot.eg_phase = 0;
        out = 0;
        RefreshSlot(slot);
      }
      break;
    case kDecay:
      out = slot.eg_phase >> 15;
      slot.eg_phase += slot.eg_step;
      if (slot.eg_phase >= t.sustain_level[p.sl]) {
        slot.eg_phase = t.sustain_level[p.sl];
        slot.mode = p.eg ? kSustainHold : kSustain;
        RefreshSlot(slot);
      }
      break;
    case kSustainHold:
      out = slot.eg_phase >> 15;
      if (!p.eg) {
        slot.mode = kSustain;
        RefreshSlot(slot);
      }
      break;
    case kSustain:
    case kRelease:
      out = slot.eg_phase >> 15;
      slot.eg_phase += slot.eg_step;
      if (out >= 128) {
        slot.mode = kFinished;
        out = 127;
        RefreshSlot(slot);
      }
      break;
    default: out = 127; break;
  }
  uint32_t eg = 2 * (out + slot.total_level);
  if (p.am) eg += uint32_t(am_value_);
  slot.eg_out = std::min<uint32_t>(eg, 255) | 3;
}

int32_t MSX_YM2413::ModulatorOutput(Slot& slot) {
  const OpllTables& t = Opll();
  const uint32_t fb = slot.patch->fb;
  slot.previous = slot.output;
  if (slot.eg_out >= 255) {
    slot.output = 0;
  } else {
    const int32_t shift = fb ? (slot.feedback * 4) >> (7 - fb) : 0;
    slot.output = t.db_to_linear[slot.wave[(int32_t(slot.phase_out) + shift) & 511] + slot.eg_out];
  }
  slot.feedback = (slot.previous + slot.output) >> 1;
  return slot.feedback;
}

int32_t MSX_YM2413::CarrierOutput(Slot& slot, int32_t modulation) {
  const OpllTables& t = Opll();
  if (slot.eg_out >= 255) {
    slot.output = 0;
  } else {
    slot.output = t.db_to_linear[slot.wave[(int32_t(slot.phase_out) + 8 * modulation) & 511] + slot.eg_out];
  }
  slot.previous = (slot.previous + slot.output) >> 1;
  return slot.previous;
}

int32_t MSX_YM2413::Calc() {
  const OpllTables& t = Opll();
  pm_phase_ = (pm_phase_ + pm_step_) & 0xFFFF;
  pm_value_ = t.pm[pm_phase_ >> 8];
  am_phase_ = (am_phase_ + am_step_) & 0xFFFF;
  am_value_ = t.am[am_phase_ >> 8];
  if (noise_seed_ & 1) noise_seed_ ^= 0x8003020;
  noise_seed_ >>= 1;
  const bool noise = (noise_seed_ & 1) != 0;

  for (Slot& slot : slots_) AdvanceSlot(slot);

  const bool rhythm = (registers_[0x0E] & 0x20) != 0;
  int32_t sum = 0;
  int32_t perc = 0;
  for (uint32_t c = 0; c < kChannels; ++c) {
    Slot& mod = slots_[2 * c];
    Slot& car = slots_[2 * c + 1];
    const bool percussion = rhythm && c >= 6 && patch_number_[c] >= 16;
    if (percussion && c > 6) continue;
    const int32_t value = CarrierOutput(car, ModulatorOutput(mod));
    if (car.mode == kFinished) continue;
    if (percussion) {
      perc += value;  // bass drum
    } else {
      sum += value;
    }
  }
  if (rhythm) {
    const auto audible = [](const Slot& s) { return s.eg_out < 255 && s.mode != kFinished; };
    Slot& hh = slots_[14];
    Slot& sd = slots_[15];
    Slot& tom = slots_[16];
    Slot& cym = slots_[17];
    const uint32_t a = hh.phase_out;
    const uint32_t b = cym.phase_out;
    const uint32_t h =
        ((((a >> 1) ^ (a >> 8)) | (a >> 2)) & 1) ^ (((b >> 2) & ~(b >> 4)) & 1);
    if (patch_number_[7] >= 16) {
      if (audible(sd)) perc -= t.db_to_linear[((sd.phase_out & 0x80) ? 0 : 512) + (noise ? 0 : 80) + sd.eg_out];
      if (audible(hh)) perc += t.db_to_linear[(h ? 512 : 0) + (noise ? 64 : 128) + hh.eg_out];
    }
    if (patch_number_[8] >= 16) {
      if (audible(tom)) perc += t.db_to_linear[tom.wave[tom.phase_out & 511] + tom.eg_out];
      if (audible(cym)) perc -= t.db_to_linear[(h ? 512 : 0) + 16 + cym.eg_out];
    }
  }
  const int32_t out = 2 * perc + sum;
  history_[3] = history_[2];
  history_[2] = history_[1];
  history_[1] = history_[0];
  history_[0] = (out * output_scale_) >> 7;
  // A smoothing that lags one sample.
  return (history_[3] + 2 * history_[2] + history_[1]) / 4;
}

void MSX_YM2413::Render(uint32_t count) {
  const uint32_t sides = stereo_ ? 2 : 1;
  if (count * sides > kBufferSamples) count = kBufferSamples / sides;
  int32_t* out = samples_.data();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t v = Calc();
    out[i * sides] = v;
    if (stereo_) out[i * sides + 1] = v;
  }
  UpdateSkip();
}
