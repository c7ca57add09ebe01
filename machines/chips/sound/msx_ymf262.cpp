// The OPL3's tables, register file, 4-operator pairing, rhythm voices,
// timers and its per-frame generator.
#include "machines/chips/sound/msx_ymf262.h"

#include <cmath>

#include "machines/chips/sound/msx_opl_envelope.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

constexpr uint32_t kSilence = 6656;
constexpr uint32_t kMultiple[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr uint32_t kKslShift[4] = {31, 1, 2, 0};

constexpr int8_t kVibrato[8][2][8] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, -1, 0, 0, 0}},
    {{1, 0, 0, 0, -1, 0, 0, 0}, {2, 1, 0, -1, -2, -1, 0, 1}},
    {{1, 0, 0, 0, -1, 0, 0, 0}, {3, 1, 0, -1, -3, -1, 0, 1}},
    {{2, 1, 0, -1, -2, -1, 0, 1}, {4, 2, 0, -2, -4, -2, 0, 2}},
    {{2, 1, 0, -1, -2, -1, 0, 1}, {5, 2, 0, -2, -5, -2, 0, 2}},
    {{3, 1, 0, -1, -3, -1, 0, 1}, {6, 3, 0, -3, -6, -3, 0, 3}},
    {{3, 1, 0, -1, -3, -1, 0, 1}, {7, 3, 0, -3, -7, -3, 0, 3}},
};

constexpr uint8_t kKslBase[8][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 12, 16, 20, 24, 28, 32},
    {0, 0, 0, 0, 0, 12, 20, 28, 32, 40, 44, 48, 52, 56, 60, 64},
    {0, 0, 0, 20, 32, 44, 52, 60, 64, 72, 76, 80, 84, 88, 92, 96},
    {0, 0, 32, 52, 64, 76, 84, 92, 96, 104, 108, 112, 116, 120, 124, 128},
    {0, 32, 64, 84, 96, 108, 116, 124, 128, 136, 140, 144, 148, 152, 156, 160},
    {0, 64, 96, 116, 128, 140, 148, 156, 160, 168, 172, 176, 180, 184, 188, 192},
    {0, 96, 128, 148, 160, 172, 180, 188, 192, 200, 204, 208, 212, 216, 220, 224},
};

// Operator register offsets 0x00-0x15 to channel x 2 + operator; -1 is no slot.
constexpr int8_t kSlotOfOffset[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                                      12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

constexpr uint8_t kOrder[12] = {0, 3, 1, 4, 2, 5, 9, 12, 10, 13, 11, 14};

struct OplTables {
  int32_t level[kSilence];
  uint32_t sine[8][1024];
  uint8_t am[210];
  uint8_t rate_select[96];
  uint8_t rate_shift[96];

  OplTables() {
    for (uint32_t x = 0; x < 256; ++x) {
      const double m = std::floor(65536.0 / std::pow(2.0, (x + 1) / 256.0));
      const int32_t n = ((int32_t(m) + 16) >> 5) * 2;
      for (uint32_t i = 0; i < 13; ++i) {
        level[2 * x + 512 * i] = n >> i;
        level[2 * x + 1 + 512 * i] = ~(n >> i);
      }
    }
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < 1024; ++i) {
      const double m = std::sin((2.0 * i + 1.0) * pi / 1024.0);
      const float o = -8.0f * std::log2(float(std::fabs(m))) * 32.0f;
      const int32_t k = int32_t(2.0f * o);
      sine[0][i] = uint32_t(((k >> 1) + (k & 1)) * 2 + (m < 0 ? 1 : 0));
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      const bool first = (i & 512) == 0;
      sine[1][i] = first ? sine[0][i] : kSilence;
      sine[2][i] = sine[0][i & 511];
      sine[3][i] = (i & 256) ? kSilence : sine[0][i & 255];
      sine[4][i] = first ? sine[0][2 * i] : kSilence;
      sine[5][i] = first ? sine[0][(2 * i) & 511] : kSilence;
      sine[6][i] = first ? 0 : 1;
      const uint32_t saw = first ? 16 * i : 16 * (1023 - i) + 1;
      sine[7][i] = saw < kSilence ? saw : kSilence;
    }
    uint32_t a = 0;
    for (uint32_t i = 0; i < 7; ++i) am[a++] = 0;
    for (uint32_t v = 1; v <= 25; ++v)
      for (uint32_t i = 0; i < 4; ++i) am[a++] = uint8_t(v);
    for (uint32_t i = 0; i < 3; ++i) am[a++] = 26;
    for (uint32_t v = 25; v >= 1; --v)
      for (uint32_t i = 0; i < 4; ++i) am[a++] = uint8_t(v);
    for (uint32_t i = 0; i < 96; ++i) {
      if (i < 16) {
        rate_select[i] = 112;
        rate_shift[i] = 0;
      } else if (i < 68) {
        rate_select[i] = uint8_t((i & 3) * 8);
      } else if (i < 76) {
        rate_select[i] = uint8_t((i < 72 ? 32 : 64) + (i & 3) * 8);
      } else {
        rate_select[i] = 96;
      }
      rate_shift[i] = (i >= 16 && i < 64) ? uint8_t(12 - (i - 16) / 4) : 0;
    }
  }
};

const OplTables& Opl() {
  static const OplTables tables;  // shared by every chip
  return tables;
}

}  // namespace

MSX_YMF262::MSX_YMF262(ZK_Machine* machine) : MSX_AudioDevice_Interface(machine, "YMF262") {
  Opl();
  irq_.Acquire(machine);
  for (uint32_t t = 0; t < 2; ++t) {
    timers_[t].chip = this;
    timers_[t].bit = t == 0 ? 0x40 : 0x20;
    timers_[t].node.owner = &timers_[t];
    timers_[t].node.callback = &MSX_YMF262::TimerFired;
  }
  stereo_ = true;
  SetVolume(volume_);
  Reset();
  skip_ = true;
}

MSX_YMF262::~MSX_YMF262() {
  for (Timer& t : timers_) t.node.Unlink();
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (cpu && irq_.GetBit()) cpu->ClearIRQ(irq_.GetBit());
}

void MSX_YMF262::Reset() {
  SetStatus(status_ & ~0x60);
  eg_counter_ = 0;
  noise_ = 1;
  note_select_ = false;
  four_op_ = 0;
  registers_[0x104] = 0;
  for (uint32_t r = 1; r <= 4; ++r) WriteRegister(r, 0);
  for (uint32_t r = 0xFF; r >= 0x20; --r) WriteRegister(r, 0);
  for (uint32_t r = 0x1FF; r >= 0x120; --r) WriteRegister(r, 0);
  for (Slot& s : slots_) {
    s.key = 0;
    s.state = kOff;
    s.volume = 511;
  }
  UpdateSkip();
}

void MSX_YMF262::WriteIO(uint16_t reg, uint8_t value) {
  uint32_t r = reg & 0x1FF;
  if (!opl3_ && r != 0x105) r &= 0xFF;
  WriteRegister(r, value);
  UpdateSkip();
}

void MSX_YMF262::SetStatus(uint8_t status) {
  status_ = status & 0x7F;
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (status_ & status_mask_) {
    status_ |= 0x80;
    if (cpu && irq_.GetBit()) cpu->SetIRQ(irq_.GetBit());
  } else if (cpu && irq_.GetBit()) {
    cpu->ClearIRQ(irq_.GetBit());
  }
}

void MSX_YMF262::OnTimer(uint8_t bits) { SetStatus(status_ | bits); }

void MSX_YMF262::StartTimer(Timer& timer) {
  if (!machine_ || !machine_->GetCPU()) return;
  machine_->SetTimer(&timer.node, machine_->GetGridTime(timer.count));
}

void MSX_YMF262::TimerFired(void* owner, uint32_t) {
  auto* timer = static_cast<Timer*>(owner);
  timer->chip->StartTimer(*timer);
  timer->chip->OnTimer(timer->bit);
}

bool MSX_YMF262::PairActive(uint32_t first) const {
  if (!opl3_) return false;
  const uint32_t bit = first < 3 ? first : first - 9 + 3;
  return (four_op_ >> bit) & 1;
}

int32_t MSX_YMF262::PairFirst(uint32_t channel) const {
  if ((channel >= 3 && channel <= 5) || (channel >= 12 && channel <= 14)) return int32_t(channel - 3);
  return -1;
}

void MSX_YMF262::WriteRegister(uint32_t reg, uint32_t value) {
  const uint32_t r = reg & 0x1FF;
  const uint8_t v = uint8_t(value);
  registers_[r] = v;
  const uint32_t bank = r >> 8;
  const uint32_t low = r & 0xFF;
  if (low < 0x20) {
    if (r == 0x02) {
      timers_[0].count = 256 - v;
      if (timers_[0].node.IsScheduled()) StartTimer(timers_[0]);
    } else if (r == 0x03) {
      timers_[1].count = (256 - v) * 4;
      if (timers_[1].node.IsScheduled()) StartTimer(timers_[1]);
    } else if (r == 0x04) {
      if (v & 0x80) {
        SetStatus(status_ & ~0x60);
        return;
      }
      status_mask_ = uint8_t(~v & 0x60);
      SetStatus(status_ & (status_mask_ | 0x80));
      for (uint32_t t = 0; t < 2; ++t) {
        if (!((v >> t) & 1))
          timers_[t].node.Unlink();
        else if (!timers_[t].node.IsScheduled())
          StartTimer(timers_[t]);
      }
    } else if (r == 0x08) {
      note_select_ = (v >> 6) & 1;
    } else if (r == 0x104) {
      four_op_ = v & 0x3F;
    } else if (r == 0x105) {
      opl3_ = v & 1;
      wave_enabled_ = (v >> 1) & 1;
    }
    return;
  }
  if (low < 0xA0 || low >= 0xE0) {
    WriteOperator(r, v);
    return;
  }
  const uint32_t index = low & 0x0F;
  if (low == 0xBD) {
    if (bank == 0) WriteRhythm(v);
    return;
  }
  if (index > 8) return;
  const uint32_t channel = bank * 9 + index;
  switch (low & 0xF0) {
    case 0xA0: WriteFrequency(channel); break;
    case 0xB0:
      WriteFrequency(channel);
      WriteKey(channel, (v >> 5) & 1);
      break;
    case 0xC0: {
      Channel& ch = channels_[channel];
      ch.left = opl3_ ? ((v >> 4) & 1) : true;
      ch.right = opl3_ ? ((v >> 5) & 1) : true;
      const uint32_t fb = (v >> 1) & 7;
      ch.feedback_shift = fb ? 9 - fb : 0;
      ch.connection = v & 1;
      WriteConnection(channel);
      break;
    }
    default: break;
  }
}

void MSX_YMF262::WriteOperator(uint32_t reg, uint32_t value) {
  const uint32_t low = reg & 0xFF;
  const uint32_t offset = low & 0x1F;
  if (kSlotOfOffset[offset] < 0) return;
  Slot& slot = slots_[(reg >> 8) * 18 + uint32_t(kSlotOfOffset[offset])];
  switch (low & 0xE0) {
    case 0x20:
      slot.am = (value >> 7) & 1;
      slot.vibrato = (value >> 6) & 1;
      slot.eg_type = (value >> 5) & 1;
      slot.ksr_shift = (value & 0x10) ? 0 : 2;
      slot.multiple = kMultiple[value & 15];
      break;
    case 0x40:
      slot.ksl_shift = kKslShift[value >> 6];
      slot.tl = (value & 0x3F) * 4;
      break;
    case 0x60:
      slot.ar_base = (value >> 4) ? 16 + 4 * (value >> 4) : 0;
      slot.dr_base = (value & 15) ? 16 + 4 * (value & 15) : 0;
      break;
    case 0x80: {
      const uint32_t sl = value >> 4;
      slot.sustain_level = sl == 15 ? 496 : sl * 16;
      slot.rr_base = (value & 15) ? 16 + 4 * (value & 15) : 0;
      break;
    }
    case 0xE0: slot.wave = value & (opl3_ ? 7 : 3); return;
    default: return;
  }
  RefreshSlot(slot);
}

void MSX_YMF262::RefreshSlot(Slot& slot) {
  const OplTables& t = Opl();
  slot.step = slot.fc * slot.multiple;
  slot.tll = slot.tl + (slot.ksl_base >> slot.ksl_shift);
  const uint32_t ksr = slot.key_code >> slot.ksr_shift;
  const uint32_t bases[3] = {slot.ar_base, slot.dr_base, slot.rr_base};
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t index = bases[i] + ksr;
    if (i == 0 && index >= 76) {
      // The all-8 row: the attack completes in one step.
      slot.shift[i] = 0;
      slot.select[i] = 104;
    } else {
      slot.shift[i] = t.rate_shift[index];
      slot.select[i] = t.rate_select[index];
    }
  }
}

void MSX_YMF262::DriveSlot(Slot& slot, const Channel& from) {
  slot.block_fnum = from.block_fnum;
  slot.fc = from.fc;
  slot.ksl_base = from.ksl_base;
  slot.key_code = from.key_code;
  RefreshSlot(slot);
}

void MSX_YMF262::WriteFrequency(uint32_t channel) {
  const uint32_t bank = channel / 9 * 0x100;
  const uint32_t index = channel % 9;
  Channel& ch = channels_[channel];
  ch.block_fnum = (uint32_t(registers_[bank + 0xB0 + index] & 0x1F) << 8) | registers_[bank + 0xA0 + index];
  const uint32_t fnum = ch.block_fnum & 1023;
  const uint32_t block = ch.block_fnum >> 10;
  ch.fc = (fnum << 16) >> (11 - block);
  ch.ksl_base = kKslBase[block][fnum >> 6];
  ch.key_code = block * 2 + (note_select_ ? (fnum >> 8) & 1 : (fnum >> 9) & 1);
  const int32_t first = PairFirst(channel);
  if (first >= 0 && PairActive(uint32_t(first))) return;  // the pair's first channel drives it
  DriveSlot(slots_[channel * 2], ch);
  DriveSlot(slots_[channel * 2 + 1], ch);
  if (first < 0 && channel % 9 < 3 && PairActive(channel)) {
    DriveSlot(slots_[(channel + 3) * 2], ch);
    DriveSlot(slots_[(channel + 3) * 2 + 1], ch);
  }
}

void MSX_YMF262::WriteKey(uint32_t channel, bool on) {
  const int32_t first = PairFirst(channel);
  if (first >= 0 && PairActive(uint32_t(first))) return;
  uint32_t count = 2;
  if (first < 0 && channel % 9 < 3 && PairActive(channel)) count = 4;
  for (uint32_t i = 0; i < count; ++i) {
    Slot& slot = slots_[(channel + (i / 2) * 3) * 2 + (i & 1)];
    if (on)
      KeyOn(slot, 1);
    else
      KeyOff(slot, 1);
  }
}

void MSX_YMF262::KeyOn(Slot& slot, uint8_t bit) {
  if (slot.key == 0) {
    slot.phase = 0;
    slot.state = kAttack;
  }
  slot.key |= bit;
}

void MSX_YMF262::KeyOff(Slot& slot, uint8_t bit) {
  if (!(slot.key & bit)) return;
  slot.key &= uint8_t(~bit);
  if (slot.key == 0 && slot.state != kOff) slot.state = kRelease;
}

void MSX_YMF262::WriteConnection(uint32_t channel) {
  const int32_t closing = PairFirst(channel);
  uint32_t first = channel;
  bool pair = false;
  if (closing >= 0 && PairActive(uint32_t(closing))) {
    first = uint32_t(closing);
    pair = true;
  } else if (closing < 0 && channel % 9 < 3 && PairActive(channel)) {
    pair = true;
  }
  if (!pair) {
    Slot* s = &slots_[channel * 2];
    s[0].target = channels_[channel].connection ? &accumulators_[channel] : &modulation1_;
    s[1].target = &accumulators_[channel];
    return;
  }
  const uint32_t second = first + 3;
  Slot* a = &slots_[first * 2];
  Slot* b = &slots_[second * 2];
  int32_t* acc_a = &accumulators_[first];
  int32_t* acc_b = &accumulators_[second];
  switch (channels_[first].connection * 2 + channels_[second].connection) {
    case 0:  // FM, FM, FM
      a[0].target = &modulation1_;
      a[1].target = &modulation2_;
      b[0].target = &modulation1_;
      break;
    case 1:  // two FM pairs
      a[0].target = &modulation1_;
      a[1].target = acc_a;
      b[0].target = &modulation1_;
      break;
    case 2:  // one alone, three in FM
      a[0].target = acc_a;
      a[1].target = &modulation2_;
      b[0].target = &modulation1_;
      break;
    default:  // one alone, two in FM, one alone
      a[0].target = acc_a;
      a[1].target = &modulation2_;
      b[0].target = acc_b;
      break;
  }
  b[1].target = acc_b;
}

int32_t MSX_YMF262::GetSlotTarget(uint32_t channel, uint32_t op) const {
  const int32_t* target = GetSlot(channel, op).target;
  if (target == &modulation1_) return kToModulation1;
  if (target == &modulation2_) return kToModulation2;
  for (uint32_t c = 0; c < kChannels; ++c)
    if (target == &accumulators_[c]) return int32_t(c);
  return kToNowhere;
}

void MSX_YMF262::WriteRhythm(uint32_t value) {
  am_depth_ = (value >> 7) & 1;
  vibrato_depth_ = (value >> 6) & 1;
  rhythm_ = uint8_t(value);
  struct Key {
    Slot* slot;
    uint32_t mask;
  };
  // Bass drum (both slots of channel 6), snare, tom-tom, top cymbal, high hat.
  const Key keys[6] = {{&slots_[12], 0x10}, {&slots_[13], 0x10}, {&slots_[15], 0x08},
                       {&slots_[16], 0x04}, {&slots_[17], 0x02}, {&slots_[14], 0x01}};
  for (const Key& k : keys) {
    if ((value & 0x20) && (value & k.mask))
      KeyOn(*k.slot, 2);
    else
      KeyOff(*k.slot, 2);
  }
}

void MSX_YMF262::UpdateSkip() {
  for (const Slot& s : slots_) {
    if (s.state == kOff) continue;
    if (s.state == kRelease && uint32_t(s.volume) + s.tll >= kSkipLevel) continue;
    skip_ = false;
    return;
  }
  skip_ = true;
}

int32_t MSX_YMF262::Level(uint32_t envelope, uint32_t sine) const {
  const uint32_t index = envelope * 16 + sine;
  return index < kSilence ? Opl().level[index] : 0;
}

uint32_t MSX_YMF262::Envelope(const Slot& slot) const {
  return uint32_t(slot.volume) + slot.tll + (slot.am ? am_value_ : 0);
}

int32_t MSX_YMF262::Output(const Slot& slot, int32_t modulation) const {
  const uint32_t index = uint32_t(int32_t(slot.phase >> 16) + modulation) & 1023;
  return Level(Envelope(slot), Opl().sine[slot.wave][index]);
}

void MSX_YMF262::TwoOperator(uint32_t channel) {
  Channel& ch = channels_[channel];
  Slot* s = &slots_[channel * 2];
  modulation1_ = modulation2_ = 0;
  const int32_t f = ch.feedback_shift ? ch.previous[0] + ch.previous[1] : 0;
  ch.previous[0] = ch.previous[1];
  const int32_t out = Output(s[0], ch.feedback_shift ? f >> ch.feedback_shift : 0);
  ch.previous[1] = out;
  *s[0].target += out;
  *s[1].target += Output(s[1], modulation1_);
}

void MSX_YMF262::SecondHalf(uint32_t channel) {
  Slot* s = &slots_[channel * 2];
  modulation1_ = 0;
  *s[0].target += Output(s[0], modulation2_);
  *s[1].target += Output(s[1], modulation1_);
}

void MSX_YMF262::Rhythm() {
  const OplTables& t = Opl();
  // Bass drum: slot 1 only modulates, from the output of the frame before.
  Channel& bd = channels_[6];
  const int32_t f = bd.feedback_shift ? bd.previous[0] + bd.previous[1] : 0;
  bd.previous[0] = bd.previous[1];
  const int32_t before = bd.previous[0];
  bd.previous[1] = Output(slots_[12], bd.feedback_shift ? f >> bd.feedback_shift : 0);
  accumulators_[6] += 2 * Output(slots_[13], bd.connection ? 0 : before);

  const uint32_t n = noise_ & 1;
  const uint32_t p7 = slots_[14].phase >> 16;
  const uint32_t p8 = slots_[17].phase >> 16;
  const uint32_t g = (((p8 >> 5) ^ (p8 >> 3)) | ((p7 >> 7) ^ (p7 >> 2)) | (p7 >> 3)) & 1;

  const Slot& hh = slots_[14];
  uint32_t ph = g ? 0x234 : 0xD0;
  if (n) ph = (ph & 0x200) ? 0x2D0 : 0x34;
  accumulators_[7] += 2 * Level(Envelope(hh), t.sine[hh.wave][ph]);

  const Slot& sd = slots_[15];
  ph = ((p7 & 0x100) ? 0x200 : 0x100) ^ (n << 8);
  accumulators_[7] += 2 * Level(Envelope(sd), t.sine[sd.wave][ph]);

  accumulators_[8] += 2 * Output(slots_[16], 0);

  const Slot& tc = slots_[17];
  ph = g ? 0x300 : 0x100;
  accumulators_[8] += 2 * Level(Envelope(tc), t.sine[tc.wave][ph]);
}

void MSX_YMF262::Advance() {
  ++pm_counter_;
  const uint32_t c = ++eg_counter_;
  for (Slot& s : slots_) {
    uint32_t rate = 3;
    switch (s.state) {
      case kAttack: rate = 0; break;
      case kDecay: rate = 1; break;
      case kSustain: rate = s.eg_type ? 3 : 2; break;
      case kRelease: rate = 2; break;
      default: break;
    }
    if (rate < 3 && (c & ((1u << s.shift[rate]) - 1)) == 0) {
      const int32_t inc = kOplEnvelopeIncrements[s.select[rate] + ((c >> s.shift[rate]) & 7)];
      switch (s.state) {
        case kAttack:
          s.volume += (~s.volume * inc) >> 3;
          if (s.volume <= 0) {
            s.volume = 0;
            s.state = kDecay;
          }
          break;
        case kDecay:
          s.volume += inc;
          if (s.volume >= int32_t(s.sustain_level)) s.state = kSustain;
          break;
        case kSustain:
          s.volume += inc;
          if (s.volume > 510) s.volume = 511;
          break;
        default:
          s.volume += inc;
          if (s.volume > 510) {
            s.volume = 511;
            s.state = kOff;
          }
          break;
      }
    }
    if (!s.vibrato) {
      s.phase += s.step;
    } else {
      const uint32_t g = (s.block_fnum >> 7) & 7;
      const int32_t b = int32_t(s.block_fnum) + kVibrato[g][vibrato_depth_ ? 1 : 0][(pm_counter_ >> 10) & 7];
      s.phase += ((uint32_t(b & 1023) << 16) >> (11 - ((b >> 10) & 7))) * s.multiple;
    }
  }
  if (noise_ & 1) noise_ ^= 0x800302;
  noise_ >>= 1;
}

void MSX_YMF262::Render(uint32_t count) {
  if (skip_) return;
  const OplTables& t = Opl();
  const bool rhythm = rhythm_ & 0x20;
  if (count > kBufferSamples / 2) count = kBufferSamples / 2;
  for (uint32_t i = 0; i < count; ++i) {
    am_counter_ = (am_counter_ + 1) % 13440;
    am_value_ = t.am[am_counter_ >> 6];
    if (!am_depth_) am_value_ /= 4;
    for (int32_t& a : accumulators_) a = 0;
    for (uint8_t ch : kOrder) {
      const int32_t first = PairFirst(ch);
      const uint32_t bit = first < 0 ? 0 : (first < 3 ? uint32_t(first) : uint32_t(first) - 6);
      if (first >= 0 && ((four_op_ >> bit) & 1))
        SecondHalf(ch);
      else
        TwoOperator(ch);
    }
    if (rhythm) {
      Rhythm();
    } else {
      for (uint32_t ch = 6; ch < 9; ++ch) TwoOperator(ch);
    }
    for (uint32_t ch = 15; ch < 18; ++ch) TwoOperator(ch);
    int32_t left = 0, right = 0;
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
      if (channels_[ch].left) left += accumulators_[ch];
      if (channels_[ch].right) right += accumulators_[ch];
    }
    samples_[2 * i] = left;
    samples_[2 * i + 1] = right;
    Advance();
  }
}
