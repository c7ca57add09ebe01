// The clock chip's registers and its running clock.
#include "machines/msx/devices/msx_rtc.h"

#include <ctime>

#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"
#include "platform/clock.h"

namespace {

constexpr uint8_t kMask[4][13] = {
    {0xF, 0x7, 0xF, 0x7, 0xF, 0x3, 0x7, 0xF, 0x3, 0xF, 0x1, 0xF, 0xF},
    {0x0, 0x0, 0xF, 0x7, 0xF, 0x3, 0x7, 0xF, 0x3, 0x0, 0x1, 0x3, 0x0},
    {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF},
    {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF},
};

// Month lengths by leap counter (0: a leap year), January first.
constexpr int32_t kMonthDays[4][12] = {
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

}  // namespace

MSX_RTC::MSX_RTC(ZK_Machine* machine) : MSX_Device_Interface(machine, "RTC") {
  mode_ = 8;
  MSX_RTC::Reset();
}

void MSX_RTC::Reset() {
  test_ = reset_ = 0;
  for (auto& block : registers_)
    for (uint8_t& nibble : block) nibble = 0;
  last_time_ = remainder_ = sub_seconds_ = 0;
  index_ = 0;
  const time_t now = time_t(plat::WallClockMillis() / 1000);
  tm fields{};
  localtime_r(&now, &fields);
  seconds_ = fields.tm_sec;
  minutes_ = fields.tm_min;
  hours_ = fields.tm_hour;
  day_of_week_ = fields.tm_wday;
  day_ = fields.tm_mday - 1;
  month_ = fields.tm_mon;
  // Years before 1980 or after 2079 cannot be shown: keep the counter in range.
  const int32_t year = fields.tm_year + 1900;
  year_ = ((year - 1980) % 100 + 100) % 100;
  leap_ = year % 4;
  if (ZK_CPU* cpu = machine_->GetCPU()) last_time_ = cpu->GetTime();
  Update();
}

void MSX_RTC::Update() {
  ZK_CPU* cpu = machine_->GetCPU();
  const uint32_t now = cpu ? cpu->GetTime() : last_time_;
  const uint64_t master = machine_->GetMasterClock() ? machine_->GetMasterClock() : ZK_Machine::kDefaultMasterClock;
  const uint64_t t = uint64_t(uint32_t(now - last_time_)) * kSubSeconds + remainder_;
  remainder_ = uint32_t(t % master);
  const uint32_t e = uint32_t(t / master);
  last_time_ = now;
  const uint32_t f = sub_seconds_ + ((mode_ & 8) ? e : 0);
  seconds_ += int32_t((test_ & 1) ? e : f / kSubSeconds);
  sub_seconds_ = f % kSubSeconds;
  minutes_ += (test_ & 2) ? int32_t(e) : seconds_ / 60;
  seconds_ %= 60;
  hours_ += minutes_ / 60;
  minutes_ %= 60;
  const int32_t days = (test_ & 4) ? int32_t(e) : hours_ / 24;
  hours_ %= 24;
  day_of_week_ = (day_of_week_ + days) % 7;
  day_ += days;
  // Months past December are looked up in the following years' rows.
  int32_t row = leap_ & 3;
  while (day_ >= kMonthDays[row][month_ % 12]) {
    day_ -= kMonthDays[row][month_ % 12];
    ++month_;
    if (month_ % 12 == 0) row = (row + 1) & 3;
  }
  const int32_t years = (test_ & 8) ? int32_t(e) : month_ / 12;
  year_ = (year_ + years) % 100;
  month_ %= 12;
  leap_ = (leap_ + years) & 3;
  ClockToRegisters();
}

void MSX_RTC::ClockToRegisters() {
  auto split = [&](int32_t value, int reg) {
    registers_[0][reg] = uint8_t(value % 10);
    registers_[0][reg + 1] = uint8_t(value / 10);
  };
  split(seconds_, 0);
  split(minutes_, 2);
  // In 12-hour mode the afternoon shows as the PM bit in the tens nibble.
  split(TwelveHour() && hours_ > 11 ? hours_ + 8 : hours_, 4);
  registers_[0][6] = uint8_t(day_of_week_);
  split(day_ + 1, 7);
  split(month_ + 1, 9);
  split(year_, 11);
  registers_[1][11] = uint8_t(leap_);
}

void MSX_RTC::RegistersToClock() {
  auto join = [&](int reg) { return int32_t(registers_[0][reg]) + 10 * int32_t(registers_[0][reg + 1]); };
  seconds_ = join(0);
  minutes_ = join(2);
  hours_ = join(4);
  if (TwelveHour() && hours_ >= 20) hours_ -= 8;
  day_of_week_ = registers_[0][6];
  day_ = join(7) - 1;
  month_ = join(9) - 1;
  year_ = join(11);
  leap_ = registers_[1][11];
  // Nibbles the program set out of range must not index past the month table.
  if (day_ < 0) day_ = 0;
  if (month_ < 0 || month_ > 11) month_ = ((month_ % 12) + 12) % 12;
}

void MSX_RTC::WriteIO(uint16_t port, uint8_t value) {
  if ((port & 1) == 0) {
    index_ = value & 0x0F;
    return;
  }
  switch (index_) {
    case 13:
      Update();
      mode_ = value;
      break;
    case 14:
      Update();
      test_ = value;
      break;
    case 15:
      reset_ = value;
      if (value & 1)
        for (int reg = 2; reg <= 8; ++reg) registers_[1][reg] = 0;
      if (value & 2) sub_seconds_ = 0;
      break;
    default: {
      const uint32_t block = mode_ & 3;
      if (block == 0) Update();
      registers_[block][index_] = value & kMask[block][index_];
      if (block == 0) RegistersToClock();
      break;
    }
  }
}

uint8_t MSX_RTC::ReadIO(uint16_t port) {
  if ((port & 1) == 0) return 0xFF;
  if (index_ == 13) return mode_ | 0xF0;
  if (index_ >= 14) return 0xFF;
  const uint32_t block = mode_ & 3;
  if (block == 0) Update();
  return uint8_t((registers_[block][index_] & kMask[block][index_]) | 0xF0);
}
