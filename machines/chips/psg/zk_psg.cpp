// The PSG's tables, register store, ports and sample generation, and the
// mirrors that copy its tone registers into an attached SCC or YM2413.
#include "machines/chips/psg/zk_psg.h"

#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"

uint16_t ZK_PSG::fm_frequency_[4096];

namespace {

constexpr uint8_t kRegisterMask[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0xFF,
                                       0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// Note periods of the PSG, lowest C first, and the FM notes they become.
constexpr uint16_t kNotePeriod[96] = {
    3429, 3229, 3051, 2882, 2714, 2564, 2417, 2280, 2155, 2018, 1919, 1817, 1715, 1614, 1525, 1441,
    1357, 1282, 1209, 1140, 1076, 1017, 960,  908,  857,  807,  758,  721,  679,  641,  604,  570,
    538,  509,  480,  454,  429,  404,  381,  360,  339,  321,  302,  285,  269,  254,  240,  227,
    214,  202,  191,  180,  170,  160,  151,  143,  135,  127,  120,  114,  107,  101,  95,   90,
    85,   80,   76,   71,   67,   64,   60,   57,   54,   51,   48,   45,   42,   40,   38,   36,
    34,   32,   30,   28,   27,   25,   24,   23,   21,   20,   19,   18,   17,   16,   15,   14};
constexpr uint16_t kFmNote[12] = {173, 183, 194, 205, 217, 230, 244, 259, 274, 290, 308, 326};
// Periods 16-28 are above the table's notes.
constexpr uint16_t kFmHigh[13] = {3874, 3858, 3843, 3828, 3814, 3801, 3801, 3789, 3778, 3767, 3767, 3757, 3398};
constexpr uint8_t kFmAttenuation[16] = {15, 14, 13, 12, 11, 8, 7, 6, 5, 4, 3, 2, 1, 1, 0, 0};

// The SCC registers each of PSG registers 0-10 is copied to (0: none).
constexpr uint8_t kSccRegister[11] = {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xA0, 0x8F, 0x8A, 0x8B, 0x8C};
constexpr uint8_t kSccSecond[11] = {0x86, 0x87, 0x88, 0x89, 0, 0, 0, 0, 0x8D, 0x8E, 0};

// Entries from the top down by repeated multiplication, then shifted.
template <int N>
void FillTable(int32_t (&table)[N], double factor) {
  double level = 9897.0;
  for (int i = N - 1; i >= 0; --i) {
    table[i] = int32_t(level) >> 4;
    level *= factor;
  }
}

}  // namespace

void ZK_PSG::BuildFmTable() {
  fm_frequency_[0] = 3910;
  for (uint32_t p = 1; p <= 15; ++p) fm_frequency_[p] = 3892;
  for (uint32_t p = 16; p <= 28; ++p) fm_frequency_[p] = kFmHigh[p - 16];
  for (uint32_t p = 29; p < 4096; ++p) {
    uint32_t k = 0;
    for (uint32_t n = 0; n < 96; ++n)
      if (kNotePeriod[n] >= p - 1) k = n;
    fm_frequency_[p] = uint16_t(512 * (k / 12) + kFmNote[k % 12]);
  }
}

ZK_PSG::ZK_PSG(ZK_Machine* machine, int32_t chip_type)
    : ZK_AudioDevice_Interface(machine, "PSG"), chip_type_(chip_type) {
  FillTable(fixed_volume_, 0.7079457843841379);
  if (chip_type == kYM2149) {
    FillTable(envelope_volume_, 0.8413951416451951);
  } else {
    for (int i = 0; i < 32; ++i) envelope_volume_[i] = fixed_volume_[i / 2];
  }
  fixed_volume_[0] = 0;
  envelope_volume_[0] = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    channel_mute_[c] = 0;
    channel_volume_[c] = 255;
    SetChannelPan(c, 127);
  }
  stereo_ = false;
  SetVolume(volume_);
  BuildFmTable();
}

ZK_PSG::~ZK_PSG() {
  delete scc_;
  delete ym2413_;
}

void ZK_PSG::Reset() {
  latch_ = 0;
  for (uint32_t c = 0; c < 3; ++c) tone_counter_[c] = tone_step_[c] = amplitude_[c] = 0;
  noise_counter_ = noise_step_ = 0;
  noise_register_ = 1;
  noise_output_ = 1;
  envelope_shape_ = 0;
  envelope_step_ = envelope_counter_ = 0;
  mixer_copy_ = 0;
  high_pass_ = previous_input_ = low_pass_ = 0;
  port_b_bit6_ = 0;
  for (uint32_t r = 0; r < 16; ++r) WriteRegister(r, 0);
  if (scc_) scc_->Reset();
  if (ym2413_) ym2413_->Reset();
  // Silent until register 7 enables a tone.
  skip_ = true;
}

void ZK_PSG::WriteRegister(uint32_t reg, uint32_t value) {
  latch_ = uint8_t(reg % 16);
  SetRegister(latch_, uint8_t(value));
}

uint32_t ZK_PSG::ReadRegister(uint32_t reg) {
  latch_ = uint8_t(reg % 16);
  return ReadSelectedRegister();
}

uint8_t ZK_PSG::ReadSelectedRegister() {
  if (latch_ >= 14) return ReadPort(latch_ - 14u);
  return registers_[latch_];
}

uint8_t ZK_PSG::ReadPort(uint32_t port) { return port == 1 ? uint8_t(port_b_value_ & 0xF0) : 63; }

void ZK_PSG::WritePort(uint32_t port, uint8_t value) {
  if (port == 1) port_b_bit6_ = (value >> 6) & 1;
  if (latch_ & 1)
    port_b_value_ = value;
  else
    port_a_value_ = value;
}

void ZK_PSG::SetRegister(uint32_t reg, uint8_t value) {
  reg &= 15;
  registers_[reg] = value & kRegisterMask[reg];
  const uint8_t v = registers_[reg];
  if (scc_ && reg <= 10) MirrorToSCC(reg, v);
  if (reg < 14 && mixer_) mixer_->CatchUp();
  switch (reg) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      const uint32_t low = reg & 6;
      const uint32_t period = uint32_t(registers_[low | 1]) * 256 + registers_[low];
      // Period 0, and coarse values of 16 and up, flip the wave every sub-step.
      tone_step_[reg / 2] = period == 0 || registers_[low | 1] >= 16 ? 0x80000000u : clock_step_ / period;
      break;
    }
    case 6: noise_step_ = clock_step_ / (v ? v : 1); break;
    case 7:
      mixer_copy_ = v;
      port_a_direction_ = (v & 0x40) ? 0 : 0xFF;
      port_b_direction_ = (v & 0x80) ? 0 : 0xFF;
      // Noise alone never sounds: all three tones off silences the chip.
      skip_ = (v & 7) == 7;
      break;
    case 8:
    case 9:
    case 10: amplitude_[reg - 8] = v; break;
    case 11:
    case 12: {
      const uint32_t period = uint32_t(registers_[12]) * 256 + registers_[11];
      envelope_step_ = period ? clock_step_ / (period * 16) : clock_step_ / 8;
      break;
    }
    case 13:
      envelope_shape_ = v < 4 ? 9 : v < 8 ? 15 : v;
      envelope_counter_ = 0;
      break;
    default: WritePort(reg - 14, value); break;
  }
}

void ZK_PSG::MirrorToSCC(uint32_t reg, uint8_t value) {
  uint8_t sent = value;
  if (reg == 7) {
    // SCC voices 3 and 4 copy channels A and B but sound with B and C.
    const uint8_t enabled = uint8_t(~value) & 7;
    sent = uint8_t(enabled | ((enabled & 6) << 2));
  }
  scc_->WriteRegister(kSccRegister[reg], sent);
  if (kSccSecond[reg]) scc_->WriteRegister(kSccSecond[reg], sent);
}

void ZK_PSG::MirrorToYM2413() {
  // The writes happen inside a render: the held mixer keeps the chip from
  // starting a catch-up of its own.
  const bool held = mixer_ && mixer_->lock_;
  if (mixer_) mixer_->lock_ = true;
  for (uint32_t c = 0; c < 3; ++c) {
    const uint32_t period = registers_[2 * c] + 256u * registers_[2 * c + 1];
    const uint16_t f = FmFrequency(period);
    const uint8_t key = (mixer_copy_ >> c) & 1 ? 0 : 16;
    // Envelope mode has no fixed level: it plays at full volume.
    const uint8_t amplitude = amplitude_[c];
    const uint8_t attenuation = (amplitude & 0x10) ? 0 : kFmAttenuation[amplitude & 15];
    const uint8_t high = uint8_t(key | (f >> 8));
    ym2413_->WriteRegister(0x10 + c, f & 0xFF);
    ym2413_->WriteRegister(0x20 + c, high);
    ym2413_->WriteRegister(0x30 + c, uint8_t(fm_instrument_[c] | attenuation));
    ym2413_->WriteRegister(0x13 + c, f & 0xFF);
    ym2413_->WriteRegister(0x23 + c, high);
    ym2413_->WriteRegister(0x33 + c, uint8_t(fm_instrument_[3 + c] | attenuation));
  }
  if (mixer_) mixer_->lock_ = held;
}

void ZK_PSG::AttachSCC(ZK_Device_Interface* scc) {
  if (scc_ || !scc) return;
  scc_ = scc;
}

void ZK_PSG::SetSCCWave(uint32_t voice, const QEN_String& text) {
  if (!scc_ || voice > 4) return;
  const auto nibble = [&text](uint32_t i) -> uint32_t {
    if (i >= uint32_t(text.GetLength())) return 0;
    const char c = text.CStr()[i];
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    return 0;
  };
  // The SCC's own mode 2 reaches voice 4's wave (at 0x80) and keeps voice
  // 3's writes out of voice 4; the attached chip runs in mode 0.
  constexpr uint32_t kSccModeRegister = 0x8000000;
  scc_->WriteRegister(kSccModeRegister, 2);
  const uint32_t base = voice < 4 ? voice * 32 : 0x80;
  for (uint32_t i = 0; i < 32; ++i) scc_->WriteRegister(base + i, nibble(2 * i) * 16 + nibble(2 * i + 1));
  scc_->WriteRegister(kSccModeRegister, 0);
}

void ZK_PSG::AttachYM2413(ZK_Device_Interface* ym2413) {
  if (ym2413_ || !ym2413) return;
  ym2413_ = ym2413;
  ym2413_->WriteRegister(14, 0);  // rhythm mode off
}

void ZK_PSG::SetChannelVolume(uint32_t channel, uint8_t volume) {
  if (channel >= 3) return;
  channel_volume_[channel] = volume;
  SetChannelPan(channel, channel_pan_[channel]);
}

void ZK_PSG::SetChannelMute(uint32_t channel, bool mute) {
  if (channel >= 3) return;
  channel_mute_[channel] = mute ? 1 : 0;
  SetChannelPan(channel, channel_pan_[channel]);
}

void ZK_PSG::SetChannelPan(uint32_t channel, uint8_t pan) {
  if (channel >= 3) return;
  channel_pan_[channel] = pan;
  // The output is mono: the pan is a second volume.
  const int32_t side = int32_t((255 - pan) * 256.0 / 255.0);
  channel_gain_[channel] = channel_mute_[channel] ? 0 : side * channel_volume_[channel] / 255;
}

void ZK_PSG::Render(uint32_t count) {
  if (ym2413_) MirrorToYM2413();
  if (count > kBufferSamples) count = kBufferSamples;
  int32_t* out = samples_.data();
  // The state lives in locals for the loop: every store to the output could
  // otherwise change the members of the same type, and each sample would
  // load them all again.
  const uint32_t shape = envelope_shape_;
  const uint32_t noise_step = noise_step_, envelope_step = envelope_step_;
  uint32_t noise_counter = noise_counter_, noise_register = noise_register_, envelope_counter = envelope_counter_;
  uint16_t noise_output = noise_output_;
  int32_t high_pass = high_pass_, previous_input = previous_input_, low_pass = low_pass_;
  uint32_t tone[3], step[3], tone_off[3], noise_off[3];
  int32_t gain[3], fixed[3];
  bool envelope[3];
  for (uint32_t c = 0; c < 3; ++c) {
    tone[c] = tone_counter_[c];
    tone_off[c] = (mixer_copy_ >> c) & 1;
    noise_off[c] = (mixer_copy_ >> (c + 3)) & 1;
    step[c] = tone_off[c] ? 0 : tone_step_[c];
    gain[c] = channel_gain_[c];
    envelope[c] = (amplitude_[c] & 0x10) != 0;
    fixed[c] = fixed_volume_[amplitude_[c] & 15];
  }
  // Without noise on any channel its register still runs, but only its
  // state after the last sample matters: it is stepped once at the end.
  const bool noise_heard = !(noise_off[0] && noise_off[1] && noise_off[2]);
  for (uint32_t i = 0; i < count; ++i) {
    if (noise_heard) {
      noise_counter += noise_step;
      while (noise_counter >= kNoiseOne) {
        noise_counter -= kNoiseOne;
        noise_output ^= uint16_t((noise_register ^ (noise_register >> 1)) & 1);
        if (noise_register & 1) noise_register ^= 0x28000;
        noise_register >>= 1;
      }
    }
    envelope_counter += envelope_step;
    if ((shape & 1) && envelope_counter >= kNoiseOne) envelope_counter = kNoiseOne;
    const uint32_t index = (envelope_counter >> 23) & 31;
    const uint32_t flip = (((shape + 1) & (envelope_counter >> 27)) ^ (~shape >> 1)) & 2;
    const uint32_t level = flip ? index ^ 31 : index;

    int32_t mixed = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t noise = (noise_output & 1) | noise_off[c];
      int32_t high = 0;
      // With the tone off every step is high wherever the noise is.
      if (noise) high = tone_off[c] ? 16 : HighSteps(tone[c], step[c]);
      tone[c] += 16 * step[c];
      const int32_t volume = envelope[c] ? envelope_volume_[level] : fixed[c];
      mixed += gain[c] * (high * volume) / 256;
    }
    high_pass = int32_t(int64_t(high_pass) * 16359 / 16384) - previous_input + mixed;
    previous_input = mixed;
    low_pass += (2 * (high_pass - low_pass)) / 3;
    out[i] = low_pass * 9;
  }
  if (!noise_heard) {
    // The sum cannot pass 32 bits in one sample, but can over many.
    uint64_t total = uint64_t(noise_counter) + uint64_t(noise_step) * count;
    for (; total >= kNoiseOne; total -= kNoiseOne) {
      noise_output ^= uint16_t((noise_register ^ (noise_register >> 1)) & 1);
      if (noise_register & 1) noise_register ^= 0x28000;
      noise_register >>= 1;
    }
    noise_counter = uint32_t(total);
  }
  for (uint32_t c = 0; c < 3; ++c) tone_counter_[c] = tone[c];
  noise_counter_ = noise_counter, noise_register_ = noise_register, noise_output_ = noise_output;
  envelope_counter_ = envelope_counter;
  high_pass_ = high_pass, previous_input_ = previous_input, low_pass_ = low_pass;
}
