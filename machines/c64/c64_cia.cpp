#include "machines/c64/c64_cia.h"

#include <ctime>

#include "machines/c64/c64.h"
#include "machines/c64/c64_serial_bus.h"
#include "machines/c64/c64_vic2.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_cpu.h"
#include "platform/clock.h"

namespace {

C64_HostTime LocalHostTime() {
  const time_t now = time_t(plat::WallClockMillis() / 1000);
  tm fields{};
  localtime_r(&now, &fields);
  return {fields.tm_hour, fields.tm_min, fields.tm_sec};
}

C64_HostClock host_clock = &LocalHostTime;

uint8_t ToBCD(int32_t v) { return uint8_t(((v / 10) % 10) << 4 | (v % 10)); }

// Seconds and minutes: 59 wraps to 0 with a carry.
bool IncrementSixty(uint8_t& value) {
  if (value == 0x59) {
    value = 0;
    return true;
  }
  value = (value & 0x0F) == 9 ? uint8_t((value & 0xF0) + 0x10) : uint8_t(value + 1);
  return false;
}

}  // namespace

void C64_CIA::SetHostClock(C64_HostClock clock) { host_clock = clock ? clock : &LocalHostTime; }

C64_HostTime C64_CIA::ReadHostClock() { return host_clock(); }

uint8_t C64_CIA::HourToBCD(int32_t hour) {
  hour = ((hour % 24) + 24) % 24;
  const uint8_t pm = hour >= 12 ? 0x80 : 0x00;
  const int32_t twelve = hour % 12 == 0 ? 12 : hour % 12;
  return uint8_t(ToBCD(twelve) | pm);
}

C64_CIA::C64_CIA(C64* machine, int32_t number) : machine_(machine), number_(number) {}

void C64_CIA::Touch() {
  const uint64_t now = machine_->GetClock();
  CatchUp(now);
  wake_ = now + 1;
}

void C64_CIA::Reset() {
  stepped_ = machine_->GetClock();
  wake_ = 0;
  delay_ = feed_ = 0;
  cra_ = crb_ = 0;
  icr_data_ = icr_mask_ = 0;
  pb_enable_ = pb_timer_ = toggle_ = 0;
  pra_ = prb_ = ddra_ = ddrb_ = 0;
  port_a_ = port_b_ = 0xFF;
  cnt_ = 1;
  interrupt_idle_ = 1;
  icr_read_ = 0;
  counter_a_ = counter_b_ = 0;
  latch_a_ = latch_b_ = 0xFFFF;
  ReleaseInterrupt();
  tod_ = alarm_ = tod_latch_ = TimeOfDay{};
  tod_latched_ = tod_halted_ = false;
  const C64_HostTime now = ReadHostClock();
  tod_.seconds = ToBCD(now.seconds);
  tod_.minutes = ToBCD(now.minutes);
  tod_.hours = HourToBCD(now.hours);
}

void C64_CIA::WriteControl(uint8_t v, bool timer_b) {
  const uint32_t count0 = timer_b ? kCountB0 : kCountA0;
  const uint32_t count1 = timer_b ? kCountB1 : kCountA1;
  const uint32_t one_shot = timer_b ? kOneShotB : kOneShotA;
  const uint32_t load0 = timer_b ? kLoadB0 : kLoadA0;
  const uint32_t pulse_pending = timer_b ? kPB7Low1 : kPB6Low1;
  const uint8_t pb_bit = timer_b ? 0x80 : 0x40;
  const uint8_t start_mask = timer_b ? 0x61 : 0x21;
  uint8_t& control = timer_b ? crb_ : cra_;

  if ((v & start_mask) == 0x01) {
    delay_ |= count0 | count1;
    feed_ |= count0;
  } else {
    delay_ &= ~(count0 | count1);
    feed_ &= ~count0;
  }
  if (v & 0x08)
    feed_ |= one_shot;
  else
    feed_ &= ~one_shot;
  if (v & 0x10) delay_ |= load0;
  if ((v & 0x01) && !(control & 0x01)) toggle_ |= pb_bit;
  if (!(v & 0x02)) {
    pb_enable_ &= uint8_t(~pb_bit);
  } else {
    pb_enable_ |= pb_bit;
    const bool high = (v & 0x04) ? (toggle_ & pb_bit) != 0 : (delay_ & pulse_pending) != 0;
    pb_timer_ = high ? uint8_t(pb_timer_ | pb_bit) : uint8_t(pb_timer_ & ~pb_bit);
  }
  control = v;
  UpdatePortB();
}

void C64_CIA::WriteRegister(uint32_t reg, uint8_t v) {
  Touch();
  TimeOfDay& target = (crb_ & 0x80) ? alarm_ : tod_;
  switch (reg & 0x0F) {
    case 4:
      latch_a_ = uint16_t((latch_a_ & 0xFF00) | v);
      if (delay_ & kLoadA2) counter_a_ = uint16_t((counter_a_ & 0xFF00) | v);
      break;
    case 5:
      latch_a_ = uint16_t((latch_a_ & 0x00FF) | (v << 8));
      if (!(cra_ & 0x01)) delay_ |= kLoadA0;
      if (delay_ & kLoadA2) counter_a_ = uint16_t((counter_a_ & 0x00FF) | (v << 8));
      break;
    case 6:
      latch_b_ = uint16_t((latch_b_ & 0xFF00) | v);
      if (delay_ & kLoadB2) counter_b_ = uint16_t((counter_b_ & 0xFF00) | v);
      break;
    case 7:
      latch_b_ = uint16_t((latch_b_ & 0x00FF) | (v << 8));
      if (!(crb_ & 0x01)) delay_ |= kLoadB0;
      if (delay_ & kLoadB2) counter_b_ = uint16_t((counter_b_ & 0x00FF) | (v << 8));
      break;
    case 8:
      target.tenths = v & 0x0F;
      if (!(crb_ & 0x80)) tod_halted_ = false;
      break;
    case 9: target.seconds = v & 0x7F; break;
    case 10: target.minutes = v & 0x7F; break;
    case 11:
      if (crb_ & 0x80) {
        alarm_.hours = v & 0x9F;
      } else {
        // The clock stops until tenths is written; hour 12 flips the PM flag.
        tod_halted_ = true;
        tod_.hours = uint8_t(((v & 0x1F) == 0x12 ? v ^ 0x80 : v) & 0x9F);
      }
      break;
    case 12: break;
    case 13:
      if (v & 0x80)
        icr_mask_ |= v & 0x1F;
      else
        icr_mask_ &= uint8_t(~(v & 0x1F));
      if ((icr_data_ & icr_mask_) && interrupt_idle_) delay_ |= kInterrupt0;
      break;
    case 14: WriteControl(v, false); break;
    case 15: WriteControl(v, true); break;
    default: break;
  }
}

uint8_t C64_CIA::ReadRegister(uint32_t reg) {
  Touch();
  const TimeOfDay& shown = tod_latched_ ? tod_latch_ : tod_;
  switch (reg & 0x0F) {
    case 2: return ddra_;
    case 3: return ddrb_;
    case 4: return uint8_t(counter_a_);
    case 5: return uint8_t(counter_a_ >> 8);
    case 6: return uint8_t(counter_b_);
    case 7: return uint8_t(counter_b_ >> 8);
    case 8: {
      const uint8_t tenths = shown.tenths & 0x0F;
      tod_latched_ = false;
      return tenths;
    }
    case 9: return shown.seconds & 0x7F;
    case 10: return shown.minutes & 0x7F;
    case 11:
      tod_latch_ = tod_;
      tod_latched_ = true;
      return tod_latch_.hours & 0x9F;
    case 13: {
      uint8_t value = icr_data_;
      if (!interrupt_idle_) {
        value |= 0x80;
        interrupt_idle_ = 1;
        ReleaseInterrupt();
      }
      delay_ &= ~(kInterrupt0 | kInterrupt1);
      icr_read_ = 1;
      icr_data_ = 0;
      return value;
    }
    case 14: return cra_ & 0xEF;
    case 15: return crb_ & 0xEF;
    default: return 0;
  }
}

void C64_CIA::FullStep() {
  bool underflow_a = false, underflow_b = false;
  if (delay_ & kCountA3) --counter_a_;
  if (counter_a_ == 0 && (delay_ & kCountA2)) {
    underflow_a = true;
    if ((delay_ | feed_) & kOneShotA) {
      cra_ &= uint8_t(~0x01);
      delay_ &= ~(kCountA0 | kCountA1 | kCountA2);
      feed_ &= ~kCountA0;
    }
    // Timer B counts A's underflows (with CNT high, or regardless of it).
    const uint8_t mode = crb_ & 0x61;
    if (mode == 0x41 || (mode == 0x61 && cnt_)) delay_ |= kCountB1;
    delay_ |= kLoadA1;
  }
  if (delay_ & kLoadA1) {
    counter_a_ = latch_a_;
    delay_ &= ~kCountA2;
  }
  if (delay_ & kCountB3) --counter_b_;
  if (counter_b_ == 0 && (delay_ & kCountB2)) {
    underflow_b = true;
    if ((delay_ | feed_) & kOneShotB) {
      crb_ &= uint8_t(~0x01);
      delay_ &= ~(kCountB0 | kCountB1 | kCountB2);
      feed_ &= ~kCountB0;
    }
    delay_ |= kLoadB1;
  }
  if (delay_ & kLoadB1) {
    counter_b_ = latch_b_;
    delay_ &= ~kCountB2;
  }
  if (underflow_a) {
    toggle_ ^= 0x40;
    if (cra_ & 0x02) {
      if (cra_ & 0x04) {
        pb_timer_ = uint8_t((pb_timer_ & ~0x40) | (toggle_ & 0x40));
      } else {
        pb_timer_ |= 0x40;
        delay_ = (delay_ & ~kPB6Low1) | kPB6Low0;
      }
    }
  }
  if (underflow_b) {
    toggle_ ^= 0x80;
    if (crb_ & 0x02) {
      if (crb_ & 0x04) {
        pb_timer_ = uint8_t((pb_timer_ & ~0x80) | (toggle_ & 0x80));
      } else {
        pb_timer_ |= 0x80;
        delay_ = (delay_ & ~kPB7Low1) | kPB7Low0;
      }
    }
  }
  if (delay_ & kPB6Low1) pb_timer_ &= uint8_t(~0x40);
  if (delay_ & kPB7Low1) pb_timer_ &= uint8_t(~0x80);
  UpdatePortB();
  if (delay_ & kInterrupt1) {
    interrupt_idle_ = 0;
    RaiseInterrupt();
  }
  if (underflow_a) icr_data_ |= 0x01;
  // A read of ICR in this very cycle swallows timer B's flag.
  if (underflow_b && !icr_read_) icr_data_ |= 0x02;
  if ((underflow_a && (icr_mask_ & 0x01)) || (underflow_b && (icr_mask_ & 0x02))) delay_ |= kInterrupt0;
  icr_read_ = 0;
  delay_ = ((delay_ & ~kDropped) << 1) | feed_;
}

void C64_CIA::SignalInterrupt(uint8_t bit) {
  icr_data_ |= bit;
  if (icr_mask_ & bit) {
    icr_data_ |= 0x80;
    interrupt_idle_ = 0;
    RaiseInterrupt();
  }
}

bool C64_CIA::ClockTOD() {
  if (tod_halted_) return false;
  bool carry = false;
  if (tod_.tenths == 9) {
    tod_.tenths = 0;
    carry = true;
  } else {
    ++tod_.tenths;
  }
  if (carry) carry = IncrementSixty(tod_.seconds);
  if (carry) carry = IncrementSixty(tod_.minutes);
  if (carry) {
    const uint8_t h = tod_.hours & 0x1F;
    uint8_t pm = tod_.hours & 0x80;
    if (h == 0x11) pm ^= 0x80;
    uint8_t digits = uint8_t((h == 0x12 ? 0 : h) + 1);
    if (digits == 0x0A) digits = 0x10;
    tod_.hours = uint8_t((digits & 0x1F) | pm);
  }
  if (!(tod_ == alarm_)) return false;
  SignalInterrupt(0x04);
  return true;
}

// --- CIA 1: keyboard, joysticks, IRQ

namespace {

struct KeyRow {
  uint8_t code, pa, pb, shift;
};

constexpr KeyRow kKeyRows[] = {
    {1, 7, 1, 0},   {2, 7, 0, 0},   {3, 7, 3, 0},   {4, 1, 0, 0},   {5, 1, 3, 0},   {6, 2, 0, 0},   {7, 2, 3, 0},
    {8, 3, 0, 0},   {9, 3, 3, 0},   {10, 4, 0, 0},  {11, 4, 3, 0},  {12, 5, 3, 0},  {13, 6, 5, 0},  {14, 0, 0, 0},
    {16, 7, 6, 0},  {17, 1, 1, 0},  {18, 1, 6, 0},  {19, 2, 1, 0},  {20, 2, 6, 0},  {21, 3, 1, 0},  {22, 3, 6, 0},
    {23, 4, 1, 0},  {24, 4, 6, 0},  {25, 5, 1, 0},  {26, 5, 0, 0},  {27, 6, 1, 0},  {28, 0, 1, 0},  {29, 7, 5, 0},
    {30, 1, 2, 0},  {31, 1, 5, 0},  {32, 2, 2, 0},  {33, 2, 5, 0},  {34, 3, 2, 0},  {35, 3, 5, 0},  {36, 4, 2, 0},
    {37, 4, 5, 0},  {38, 5, 2, 0},  {39, 6, 2, 0},  {40, 5, 6, 0},  {42, 1, 7, 0},  {43, 5, 5, 0},  {44, 1, 4, 0},
    {45, 2, 7, 0},  {46, 2, 4, 0},  {47, 3, 7, 0},  {48, 3, 4, 0},  {49, 4, 7, 0},  {50, 4, 4, 0},  {51, 5, 7, 0},
    {52, 5, 4, 0},  {53, 6, 7, 0},  {54, 6, 4, 0},  {57, 7, 4, 0},  {58, 7, 7, 0},  {59, 0, 4, 0},  {60, 0, 4, 1},
    {61, 0, 5, 0},  {62, 0, 5, 1},  {63, 0, 6, 0},  {64, 0, 6, 1},  {65, 0, 7, 0},  {66, 0, 7, 1},  {149, 7, 7, 1},
    {157, 7, 5, 0}, {199, 6, 3, 0}, {200, 0, 7, 1}, {203, 0, 2, 1}, {205, 0, 2, 0}, {208, 0, 7, 0}, {210, 0, 0, 1},
    {211, 0, 0, 0}, {219, 7, 5, 0}, {220, 7, 5, 0},
};

// The left shift key's place in the matrix.
constexpr uint8_t kShiftPA = 1, kShiftPB = 7;
constexpr int kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205, kKeySpace = 57;

}  // namespace

C64_CIA1::C64_CIA1(C64* machine) : C64_CIA(machine, 1) {
  irq_source_.Acquire(machine);
  for (const KeyRow& row : kKeyRows) keys_[row.code] = {1, row.pa, row.pb, row.shift};
  for (uint8_t& row : matrix_) row = 0xFF;
}

void C64_CIA1::Reset() {
  C64_CIA::Reset();
  for (uint8_t& row : matrix_) row = 0xFF;
  joystick1_ = joystick2_ = 0xFF;
  pra_ = prb_ = 0;
}

void C64_CIA1::RaiseInterrupt() {
  if (ZK_CPU* cpu = machine_->GetCPU()) cpu->SetIRQ(irq_source_.GetBit());
}

void C64_CIA1::ReleaseInterrupt() {
  if (ZK_CPU* cpu = machine_->GetCPU()) cpu->ClearIRQ(irq_source_.GetBit());
}

void C64_CIA1::WriteRegister(uint32_t reg, uint8_t value) {
  Touch();
  switch (reg & 0x0F) {
    case 0: pra_ = value; break;
    case 1: prb_ = value; break;
    case 2: ddra_ = value; break;
    case 3: ddrb_ = value; break;
    default: C64_CIA::WriteRegister(reg, value); return;
  }
  UpdatePortA();
  UpdatePortB();
}

void C64_CIA1::RefreshJoystick(uint8_t& joystick) {
  MachineHost& host = GetMachineHost();
  uint8_t j = joystick;
  if (host.IsKeyDown(kKeyUp))
    j = uint8_t((j & ~0x01) | 0x02);
  else if (host.IsKeyDown(kKeyDown))
    j = uint8_t((j & ~0x02) | 0x01);
  else
    j |= 0x03;
  if (host.IsKeyDown(kKeyLeft))
    j = uint8_t((j & ~0x04) | 0x08);
  else if (host.IsKeyDown(kKeyRight))
    j = uint8_t((j & ~0x08) | 0x04);
  else
    j |= 0x0C;
  if (host.IsKeyDown(kKeySpace))
    j &= uint8_t(~0x10);
  else
    j |= 0x10;
  joystick = j;
}

uint8_t C64_CIA1::ReadRegister(uint32_t reg) {
  Touch();
  switch (reg & 0x0F) {
    case 0: RefreshJoystick(joystick2_); return joystick2_ & port_a_;
    case 1: {
      uint8_t keys = 0xFF;
      for (uint32_t line = 0; line < 8; ++line)
        if (!(port_a_ & (1u << line))) keys &= matrix_[line];
      RefreshJoystick(joystick1_);
      return uint8_t(port_b_ & joystick1_ & keys);
    }
    default: return C64_CIA::ReadRegister(reg);
  }
}

void C64_CIA1::PressKey(int32_t code) {
  if (code < 0 || code > 255 || !keys_[code].used) return;
  const KeyEntry& key = keys_[code];
  if (key.with_shift) matrix_[kShiftPA] &= uint8_t(~(1u << kShiftPB));
  matrix_[key.pa_line] &= uint8_t(~(1u << key.pb_line));
}

void C64_CIA1::ReleaseKey(int32_t code) {
  if (code < 0 || code > 255 || !keys_[code].used) return;
  const KeyEntry& key = keys_[code];
  if (key.with_shift) matrix_[kShiftPA] |= uint8_t(1u << kShiftPB);
  matrix_[key.pa_line] |= uint8_t(1u << key.pb_line);
}

// --- CIA 2: VIC-II bank, serial bus, NMI

void C64_CIA2::WriteRegister(uint32_t reg, uint8_t value) {
  Touch();
  switch (reg & 0x0F) {
    case 0:
    case 2:
      // The drives see the bus change at this cycle, not before.
      machine_->CatchUpDrives();
      if ((reg & 0x0F) == 0)
        pra_ = value;
      else
        ddra_ = value;
      UpdatePortA();
      machine_->GetVic().SetBankBase(uint32_t(~port_a_ & 3) << 14);
      machine_->GetSerialBus().SetC64Port(pra_, ddra_);
      break;
    case 1:
    case 3:
      if ((reg & 0x0F) == 1)
        prb_ = value;
      else
        ddrb_ = value;
      UpdatePortB();
      break;
    default: C64_CIA::WriteRegister(reg, value); break;
  }
}

uint8_t C64_CIA2::ReadRegister(uint32_t reg) {
  Touch();
  switch (reg & 0x0F) {
    case 0: {
      // The lines as the drives have driven them up to this cycle.
      machine_->CatchUpDrives();
      const C64_SerialBus& bus = machine_->GetSerialBus();
      return uint8_t((bus.GetData() << 7) | (bus.GetClk() << 6) | (port_a_ & 0x3F));
    }
    case 1: return port_b_;
    default: return C64_CIA::ReadRegister(reg);
  }
}

void C64_CIA2::RaiseInterrupt() {
  if (ZK_CPU* cpu = machine_->GetCPU()) cpu->SetNMI();
}

void C64_CIA2::ReleaseInterrupt() {
  if (ZK_CPU* cpu = machine_->GetCPU()) cpu->ClearNMI();
}
