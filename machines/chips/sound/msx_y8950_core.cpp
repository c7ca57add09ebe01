// The Y8950 core: tables shared by every chip, the register file, status and
// interrupt logic, the FM operators with rhythm mode, the D/A converter and
// one chip sample at 49715 Hz.
#include <cmath>
#include <initializer_list>
#include <new>

#include "machines/chips/sound/msx_y8950.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

// Levels are in steps of 0.0234375 dB: 4096 steps span 96 dB.
struct Y8950Tables {
  static constexpr uint32_t kHalf = 1u << 14;  // room for the widest level sum
  static constexpr uint32_t kRates = 64 + 15;

  int32_t level[2 * kHalf];  // positive half, then its negative copy
  uint32_t sine[2048];       // a level offset, plus kHalf on the negative half
  int32_t curve[8193];       // attack, then decay, then the silent end
  int32_t am[1024];          // 1 dB, then 4.8 dB
  int32_t vibrato[1024];     // 7 cents, then 14 cents
  uint32_t fn[1024];
  uint32_t attack[kRates];
  uint32_t decay[kRates];
  int32_t ksl[8][16];

  Y8950Tables() {
    const double pi = 3.14159265358979323846;
    const double step_db = 0.0234375;
    for (uint32_t i = 0; i < kHalf; ++i) {
      const int32_t v = i < 4095 ? int32_t(67108863.0 / std::pow(10.0, step_db * i / 20.0)) : 0;
      level[i] = v;
      level[kHalf + i] = -v;
    }
    for (uint32_t i = 0; i < 2048; ++i) {
      const double s = std::sin(2.0 * pi * i / 2048.0);
      uint32_t db = 4095;
      if (std::fabs(s) > 1e-12) {
        const double steps = -20.0 * std::log10(std::fabs(s)) / step_db;
        db = steps >= 4095.0 ? 4095 : uint32_t(steps);
      }
      sine[i] = db + (i >= 1024 ? kHalf : 0);
    }
    for (uint32_t i = 0; i < 4096; ++i) {
      curve[i] = int32_t(std::pow((4095.0 - i) / 4096.0, 8.0) * 4096.0);
      curve[4096 + i] = int32_t(i);
    }
    curve[8192] = 4095;
    for (uint32_t i = 0; i < 512; ++i) {
      const double s = std::sin(2.0 * pi * i / 512.0);
      am[i] = int32_t((s + 1.0) / 2.0 * 42.67);
      am[512 + i] = int32_t((s + 1.0) / 2.0 * 204.8);
      vibrato[i] = int32_t(15.36 * s * 0.07 + 256.0);
      vibrato[512 + i] = int32_t(15.36 * s * 0.14 + 256.0);
    }
    for (uint32_t i = 0; i < 1024; ++i) fn[i] = uint32_t(i * 16 * 128 / 2);
    for (uint32_t i = 0; i < 64; ++i) {
      if (i < 4) {
        attack[i] = decay[i] = 0;
        continue;
      }
      const double fraction = i >= 60 ? 1.0 : 1.0 + (i & 3) / 4.0;
      const double x = std::pow(2.0, double(i >> 2) - 1.0) * fraction * 268435456.0;
      attack[i] = uint32_t(x / 141280.0);
      decay[i] = uint32_t(x / 1956000.0);
    }
    // Rates past 63 (a high rate raised by the key scale) attack at once and
    // decay at the fastest rate.
    for (uint32_t i = 64; i < kRates; ++i) {
      attack[i] = 0x0FFFFFFF;
      decay[i] = decay[63];
    }
    constexpr double kKeyLevel[16] = {0,  18,   24,    27.75, 30,    32.25, 33.75, 35.25,
                                      36, 37.5, 38.25, 39,    39.75, 40.5,  41.25, 42};
    for (int32_t block = 0; block < 8; ++block)
      for (uint32_t f = 0; f < 16; ++f) {
        const double db = kKeyLevel[f] - 6.0 * (7 - block);
        ksl[block][f] = db > 0 ? int32_t(db / step_db) : 0;
      }
  }
};

namespace {

constexpr uint32_t kY8950Multiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr uint32_t kY8950DecayTop = 4096u << 16;
constexpr uint32_t kY8950SilentEnd = 8192u << 16;

Y8950Tables* y8950_tables = nullptr;
uint32_t y8950_cores = 0;

uint32_t Y8950Sustain(uint32_t sl) { return (sl == 15 ? 31u : sl) * 128u; }

}  // namespace

std::unique_ptr<Y8950Core> Y8950Core::Create(ZK_IrqSource* irq) {
  if (!y8950_tables) {
    y8950_tables = new (std::nothrow) Y8950Tables();
    if (!y8950_tables) return nullptr;
  }
  return std::unique_ptr<Y8950Core>(new Y8950Core(irq));
}

const Y8950Tables* Y8950Core::SharedTables() { return y8950_tables; }

Y8950Core::Y8950Core(ZK_IrqSource* irq) : tables_(y8950_tables), irq_(irq) {
  ++y8950_cores;
  am_step_ = uint32_t(4294967296.0 / kRate * 3.7 * (3579545.0 / 3600000.0));
  vibrato_step_ = uint32_t(4294967296.0 / kRate * 6.4 * (3579545.0 / 3600000.0));
  Reset();
}

Y8950Core::~Y8950Core() {
  if (--y8950_cores == 0) {
    delete y8950_tables;
    y8950_tables = nullptr;
  }
}

void Y8950Core::Reset() {
  ClearStatus(0x7F);
  mode_ = 0;
  rhythm_ = 0;
  for (Channel& channel : channels_) {
    channel = Channel();
    for (Slot& slot : channel.slots) {
      slot.eg_counter = slot.eg_end = kY8950SilentEnd;
      slot.eg_step = 0;
    }
  }
  am_counter_ = vibrato_counter_ = 0;
  am_value_ = 0;
  vibrato_value_ = 256;
  noise_ = 1;
  // Cleared first so no stale key bit releases what was just silenced.
  for (uint8_t& r : registers_) r = 0;
  for (uint32_t r = 1; r <= 4; ++r) Write(r, 0);
  for (uint32_t r = 255; r >= 32; --r) Write(r, 0);
  status_mask_ = 0;
  adpcm_.Reset();
  dac_high_ = dac_low_ = dac_shift_ = 0;
  dac_output_ = dac_previous_ = dac_hp_ = dac_lp_ = 0;
  keyboard_output_ = 0;
  io_direction_ = io_data_ = 0;
}

void Y8950Core::UpdateIrq() {
  const bool pending = (status_ & status_mask_ & 0x7F) != 0;
  ZK_Machine* machine = irq_ ? irq_->GetMachine() : nullptr;
  ZK_CPU* cpu = machine ? machine->GetCPU() : nullptr;
  const uint32_t bit = irq_ ? irq_->GetBit() : 0;
  if (pending && !(status_ & 0x80)) {
    status_ |= 0x80;
    if (cpu && bit) cpu->SetIRQ(bit);
  } else if (!pending && (status_ & 0x80)) {
    status_ &= 0x7F;
    if (cpu && bit) cpu->ClearIRQ(bit);
  }
}

void Y8950Core::SetStatus(uint8_t bits) {
  status_ |= bits & 0x7F;
  UpdateIrq();
}

void Y8950Core::ClearStatus(uint8_t bits) {
  status_ &= ~(bits & 0x7F);
  UpdateIrq();
}

uint8_t Y8950Core::ReadStatus() {
  status_ |= 0x08;
  if (adpcm_.EndOfMemory()) {
    status_ |= 0x10;
  } else {
    status_ &= ~0x10;
  }
  UpdateIrq();
  return uint8_t((status_ & (status_mask_ | 0x86)) | 0x06);
}

uint8_t Y8950Core::Read(uint32_t reg) {
  switch (reg & 0xFF) {
    case 0x0F: return adpcm_.ReadMemory();
    case 0x13:
    case 0x1A: return 0;
    case 0x14: return adpcm_.ReadAccumulator();
    case 0x19: return 0xFB;
    default: return 0xFF;
  }
}

Y8950Core::Channel* Y8950Core::ChannelOfSlot(uint32_t reg, uint32_t* slot) {
  const uint32_t offset = reg & 0x1F;
  const uint32_t group = offset >> 3;
  const uint32_t within = offset & 7;
  if (group > 2 || within > 5) return nullptr;
  *slot = within / 3;
  return &channels_[group * 3 + within % 3];
}

uint32_t Y8950Core::Vibrated(const Slot& slot, uint32_t step) const {
  return slot.vibrato ? uint32_t((uint64_t(step) * uint32_t(vibrato_value_)) >> 8) : step;
}

void Y8950Core::UpdateStep(Slot& slot) {
  switch (slot.mode) {
    case kAttack: slot.eg_step = slot.attack_step; break;
    case kDecay: slot.eg_step = slot.eg_counter >= slot.eg_end && slot.eg_type ? 0 : slot.decay_step; break;
    default: slot.eg_step = slot.eg_counter >= kY8950SilentEnd ? 0 : slot.release_step; break;
  }
}

void Y8950Core::UpdateSlotRates(const Channel& channel, Slot& slot) {
  const uint32_t ksr = channel.key_code >> slot.ksr_shift;
  slot.attack_step = slot.ar ? tables_->attack[4 * slot.ar + ksr] : 0;
  slot.decay_step = slot.dr ? tables_->decay[4 * slot.dr + ksr] : 0;
  slot.release_step = slot.rr ? tables_->decay[4 * slot.rr + ksr] : 0;
  if (slot.mode == kDecay) slot.eg_end = kY8950DecayTop + (slot.sustain << 16);
  UpdateStep(slot);
}

void Y8950Core::UpdateTll(const Channel& channel, Slot& slot) {
  slot.tll = slot.tl + (channel.ksl_base >> slot.ksl_shift);
}

void Y8950Core::UpdateFrequency(Channel& channel) {
  const uint32_t fnum = channel.fnum_block & 0x3FF;
  const uint32_t block = (channel.fnum_block >> 10) & 7;
  channel.fc = tables_->fn[fnum] >> (7 - block);
  channel.ksl_base = tables_->ksl[block][fnum >> 6];
  channel.key_code = channel.fnum_block >> 9;
  if (mode_ & 0x40) channel.key_code |= (fnum >> 8) & 1;
  for (Slot& slot : channel.slots) {
    slot.step = channel.fc * slot.multiple;
    UpdateSlotRates(channel, slot);
    if (!(mode_ & 0x80)) UpdateTll(channel, slot);
  }
}

void Y8950Core::KeyOn(Slot& slot) {
  slot.phase = 0;
  slot.mode = kAttack;
  slot.eg_counter = 0;
  slot.eg_end = kY8950DecayTop;
  UpdateStep(slot);
}

void Y8950Core::KeyOff(Slot& slot) {
  // An attack cut short keeps the level it reached, on the decay curve.
  if (slot.mode == kAttack) slot.eg_counter = kY8950DecayTop + (uint32_t(tables_->curve[slot.eg_counter >> 16]) << 16);
  slot.mode = kRelease;
  slot.eg_end = kY8950SilentEnd;
  UpdateStep(slot);
}

void Y8950Core::TimerFired(uint32_t timer) {
  SetStatus(timer == 0 ? 0x40 : 0x20);
  if (timer != 0 || !(mode_ & 0x80)) return;
  for (Channel& channel : channels_) {
    for (Slot& slot : channel.slots) KeyOff(slot);
    for (Slot& slot : channel.slots) UpdateTll(channel, slot);
    channel.outputs[0] = channel.outputs[1] = 0;
    for (Slot& slot : channel.slots) KeyOn(slot);
  }
}

void Y8950Core::Write(uint32_t reg, uint8_t v) {
  reg &= 0xFF;
  const uint8_t old = registers_[reg];
  registers_[reg] = v;
  if (reg < 0x20) {
    switch (reg) {
      case 0x04:
        if (v & 0x80) {
          adpcm_.ClearEndOfMemory();
          ClearStatus(0x7F);
        } else {
          status_ &= ~(v & 0x78);
          status_mask_ = uint8_t((~v & 0x78) | 1);
          UpdateIrq();
        }
        break;
      case 0x06: keyboard_output_ = v; break;
      case 0x08:
        mode_ = v;
        adpcm_.Write(0x08, v & 0x1F);
        break;
      case 0x15:
        dac_high_ = v;
        if (mode_ & 0x04) {
          static constexpr int32_t kShiftDivisor[8] = {256, 279, 304, 332, 362, 395, 431, 470};
          dac_output_ = int32_t(int16_t(uint16_t(v << 8 | dac_low_))) * 128 / kShiftDivisor[dac_shift_];
        }
        break;
      case 0x16: dac_low_ = v & 0xC0; break;
      case 0x17: dac_shift_ = v & 7; break;
      case 0x18: io_direction_ = v & 0x0F; break;
      case 0x19: io_data_ = v; break;
      default:
        if (reg >= 0x07 && reg <= 0x12) adpcm_.Write(reg, v);
        break;
    }
    return;
  }
  if (reg < 0xA0) {
    uint32_t index = 0;
    Channel* owner = ChannelOfSlot(reg, &index);
    if (!owner) return;
    Channel& channel = *owner;
    Slot* slot = &channel.slots[index];
    switch (reg & 0xE0) {
      case 0x20:
        slot->am = (v & 0x80) != 0;
        slot->vibrato = (v & 0x40) != 0;
        slot->eg_type = (v & 0x20) != 0;
        slot->ksr_shift = (v & 0x10) ? 0 : 2;
        slot->multiple = kY8950Multiple[v & 15];
        slot->step = channel.fc * slot->multiple;
        UpdateSlotRates(channel, *slot);
        break;
      case 0x40: {
        const uint32_t ksl = v >> 6;
        slot->ksl_shift = ksl ? int32_t(3 - ksl) : 31;
        slot->tl = int32_t(v & 0x3F) * 32;
        if (!(mode_ & 0x80)) UpdateTll(channel, *slot);
        break;
      }
      case 0x60:
        slot->ar = v >> 4;
        slot->dr = v & 15;
        UpdateSlotRates(channel, *slot);
        break;
      case 0x80:
        slot->sustain = Y8950Sustain(v >> 4);
        slot->rr = v & 15;
        UpdateSlotRates(channel, *slot);
        break;
      default: break;
    }
    return;
  }
  if (reg == 0xBD) {
    const uint8_t keys = (v & 0x20) ? v & 0x1F : 0;
    const uint8_t was = (old & 0x20) ? old & 0x1F : 0;
    const uint8_t changed = keys ^ was;
    const auto key = [this, keys, changed](uint8_t bit, Slot& slot) {
      if (!(changed & bit)) return;
      if (keys & bit) {
        KeyOn(slot);
      } else {
        KeyOff(slot);
      }
    };
    key(0x10, channels_[6].slots[0]);
    key(0x10, channels_[6].slots[1]);
    key(0x08, channels_[7].slots[1]);
    key(0x04, channels_[8].slots[0]);
    key(0x02, channels_[8].slots[1]);
    key(0x01, channels_[7].slots[0]);
    rhythm_ = v;
    return;
  }
  const uint32_t c = reg & 0x0F;
  if (c >= kChannels) return;
  Channel& channel = channels_[c];
  switch (reg & 0xF0) {
    case 0xA0:
    case 0xB0: {
      channel.fnum_block = uint32_t((registers_[0xB0 + c] & 0x1F) << 8 | registers_[0xA0 + c]);
      UpdateFrequency(channel);
      const bool on = (registers_[0xB0 + c] & 0x20) != 0;
      if ((reg & 0xF0) == 0xB0 && on != channel.key) {
        channel.key = on;
        for (Slot& slot : channel.slots) {
          if (on) {
            KeyOn(slot);
          } else {
            KeyOff(slot);
          }
        }
      }
      break;
    }
    case 0xC0: {
      channel.connection = (v & 1) != 0;
      const int32_t fb = (v >> 1) & 7;
      channel.feedback_shift = fb ? 9 - fb : 0;
      break;
    }
    default: break;
  }
}

void Y8950Core::StepEnvelope(Slot& slot) {
  slot.eg_counter += slot.eg_step;
  if (slot.eg_counter < slot.eg_end) return;
  switch (slot.mode) {
    case kAttack:
      slot.mode = kDecay;
      slot.eg_counter = kY8950DecayTop;
      slot.eg_end = kY8950DecayTop + (slot.sustain << 16);
      slot.eg_step = slot.decay_step;
      break;
    case kDecay:
      slot.eg_counter = slot.eg_end;
      if (slot.eg_type) {
        slot.eg_step = 0;
      } else {
        slot.mode = kRelease;
        slot.eg_end = kY8950SilentEnd;
        slot.eg_step = slot.release_step;
      }
      break;
    default:
      slot.eg_counter = kY8950SilentEnd;
      slot.eg_step = 0;
      break;
  }
}

void Y8950Core::AdvanceEnvelope(Slot& slot) {
  StepEnvelope(slot);
  int32_t level = slot.tll + tables_->curve[slot.eg_counter >> 16];
  if (slot.am) level += am_value_;
  slot.envelope = level < kSilent ? level : kSilent;
}

int32_t Y8950Core::Operator(uint32_t phase, int32_t envelope) const {
  return tables_->level[tables_->sine[(phase >> 13) & 2047] + uint32_t(envelope)];
}

int32_t Y8950Core::ChannelOutput(Channel& channel) {
  Slot& mod = channel.slots[0];
  Slot& car = channel.slots[1];
  AdvanceEnvelope(mod);
  int32_t modulation = 0;
  if (mod.envelope < kSilent) {
    mod.phase += Vibrated(mod, mod.step);
    const int32_t feedback =
        channel.feedback_shift ? (channel.outputs[0] + channel.outputs[1]) >> channel.feedback_shift : 0;
    modulation = Operator(mod.phase + uint32_t(feedback), mod.envelope);
  }
  channel.outputs[1] = channel.outputs[0];
  channel.outputs[0] = modulation;
  AdvanceEnvelope(car);
  int32_t out = 0;
  if (car.envelope < kSilent) {
    car.phase += Vibrated(car, car.step);
    out = Operator(car.phase + (channel.connection ? 0u : uint32_t(modulation)), car.envelope);
  }
  return out;
}

int64_t Y8950Core::RhythmOutput() {
  Channel& c7 = channels_[7];
  Channel& c8 = channels_[8];
  Slot& hh = c7.slots[0];
  Slot& sd = c7.slots[1];
  Slot& tom = c8.slots[0];
  Slot& cym = c8.slots[1];
  for (Slot* slot : {&hh, &sd, &tom, &cym}) AdvanceEnvelope(*slot);
  hh.phase += Vibrated(hh, 2 * hh.step);
  sd.phase += Vibrated(sd, 8 * c7.fc);
  tom.phase += Vibrated(tom, tom.step);
  cym.phase += Vibrated(cym, 48 * c8.fc);
  // A 23-bit noise generator; its low bit lowers the noisy voices by 6 dB.
  noise_ = (noise_ >> 1) ^ ((noise_ & 1) ? 0x400181u : 0u);
  const int32_t noise = (noise_ & 1) ? 256 : 0;
  const uint32_t tone = uint32_t(Operator(cym.phase, noise));
  int64_t out = 0;
  if (sd.envelope < kSilent) out += int64_t(Operator(hh.phase, sd.envelope + noise)) * 8;
  if (tom.envelope < kSilent) out += int64_t(Operator(tom.phase, tom.envelope)) * 2;
  if (cym.envelope < kSilent) out += int64_t(Operator(sd.phase + tone, cym.envelope)) * 2;
  if (hh.envelope < kSilent) out += int64_t(Operator(sd.phase + tone, hh.envelope + noise)) * 2;
  return out;
}

int32_t Y8950Core::Calc() {
  am_value_ = tables_->am[(am_counter_ >> 23) + ((rhythm_ & 0x80) ? 512 : 0)];
  vibrato_value_ = tables_->vibrato[(vibrato_counter_ >> 23) + ((rhythm_ & 0x40) ? 512 : 0)];
  int64_t out = 0;
  const bool rhythm = (rhythm_ & 0x20) != 0;
  const uint32_t melodic = rhythm ? 6 : kChannels;
  for (uint32_t c = 0; c < melodic; ++c) {
    Channel& channel = channels_[c];
    out += ChannelOutput(channel);
    if (channel.connection) out += channel.outputs[0];
  }
  if (rhythm) {
    Channel& bass = channels_[6];
    out += int64_t(ChannelOutput(bass)) * 2;
    if (bass.connection) out += bass.outputs[0];
    out += RhythmOutput();
  }
  dac_hp_ = dac_hp_ * 16359 / 16384 + dac_output_ - dac_previous_;
  dac_previous_ = dac_output_;
  dac_lp_ += (2 * (dac_hp_ - dac_lp_)) / 3;
  out += int64_t(dac_lp_) * 16384;
  out += adpcm_.Calc();
  am_counter_ += am_step_;
  vibrato_counter_ += vibrato_step_;
  if (!adpcm_.IsPlaying()) ClearStatus(0x01);
  return int32_t(((out / 1024) * 9) / 10);
}
