// Dates: calendar records, local-time conversions and milliseconds since 1970.
#include <ctime>

#include "foundation/core/engine_time.h"
#include "platform/clock.h"
#include "foundation/files/file_system.h"
#include "foundation/files/file_system_state.h"

namespace {

void FillDate(DateRecord* date, const tm& fields, uint16_t millisecond) {
  date->year = static_cast<uint16_t>(fields.tm_year + 1900);
  date->month = static_cast<uint16_t>(fields.tm_mon + 1);
  date->dayOfWeek = static_cast<uint16_t>(fields.tm_wday);
  date->day = static_cast<uint16_t>(fields.tm_mday);
  date->hour = static_cast<uint16_t>(fields.tm_hour);
  date->minute = static_cast<uint16_t>(fields.tm_min);
  date->second = static_cast<uint16_t>(fields.tm_sec);
  date->millisecond = millisecond;
}

// The local date's seconds since 1970; daylight saving time applies as the
// time zone says for that date.
time_t LocalSeconds(const DateRecord* date) {
  tm fields{};
  fields.tm_year = date->year - 1900;
  fields.tm_mon = date->month - 1;
  fields.tm_mday = date->day;
  fields.tm_hour = date->hour;
  fields.tm_min = date->minute;
  fields.tm_sec = date->second;
  fields.tm_isdst = -1;
  return mktime(&fields);
}

}  // namespace

uint64_t GetTimeMilliseconds() {
  return static_cast<uint64_t>(plat::WallClockMillis());
}

void GetCurrentDate(DateRecord* date) {
  if (!date) return;
  int64_t millis = plat::WallClockMillis();
  time_t now = static_cast<time_t>(millis / 1000);
  tm fields{};
  localtime_r(&now, &fields);
  FillDate(date, fields, 0);
}

void MillisecondsToDate(DateRecord* date, uint64_t milliseconds) {
  if (!date) return;
  time_t seconds = static_cast<time_t>(milliseconds / 1000);
  tm fields{};
  if (static_cast<uint64_t>(seconds) != milliseconds / 1000 || !localtime_r(&seconds, &fields) ||
      fields.tm_year + 1900 > UINT16_MAX) {
    date->year = date->month = date->dayOfWeek = date->day = 0;
    date->hour = date->minute = date->second = date->millisecond = 0;
    return;
  }
  FillDate(date, fields, static_cast<uint16_t>(milliseconds % 1000));
}

uint64_t DateToMilliseconds(const DateRecord* date) {
  if (!date) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(LocalSeconds(date)) * 1000 + date->millisecond);
}

int CompareDates(const DateRecord* a, const DateRecord* b) {
  if (!a || !b) return 0;
  time_t ta = LocalSeconds(a), tb = LocalSeconds(b);
  return ta < tb ? -1 : ta > tb ? 1 : 0;
}

namespace file_system_detail {

bool DateFromUtcNanos(DateRecord* date, int64_t nanos) {
  time_t seconds = static_cast<time_t>(nanos / 1000000000);
  tm fields{};
  if (!gmtime_r(&seconds, &fields)) return false;
  FillDate(date, fields, static_cast<uint16_t>((nanos / 1000000) % 1000));
  return true;
}

}  // namespace file_system_detail
