#include "msgbase/core/time_conv.h"

#include <array>

#include "platform/clock.h"

namespace msgbase {

namespace {

constexpr int64_t kUnixEpochJdn = 2440588;  // 1970-01-01
constexpr int64_t kMarchZeroJdn = 1721119;  // day before 0000-03-01
constexpr int64_t kSecondsPerDay = 86400;

// Julian day numbers of 0000-01-01 and 65535-12-31: the dates whose year a
// DateTimeRec can hold. JulianToDate clamps to them, which also keeps its
// arithmetic far from overflow whatever it is given.
constexpr int64_t kFirstJdn = 1721060;
constexpr int64_t kLastJdn = 25657591;

// Division rounding toward minus infinity, so that days and seconds before
// the epoch fall on the day they belong to. For non-negative values it is
// plain integer division.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t FloorMod(int64_t a, int64_t b) {
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}


}  // namespace

int64_t DateToJulian(const DateTimeRec& dt) {
  // The year is counted from March, so that February, with its leap day,
  // comes last.
  int64_t y = dt.year;
  int64_t m = dt.month;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  int64_t c = FloorDiv(y, 100);
  int64_t r = FloorMod(y, 100);
  return FloorDiv(146097 * c, 4) + (1461 * r) / 4 + (153 * m + 2) / 5 +
         dt.day + kMarchZeroJdn;
}

void JulianToDate(int64_t jdn, uint16_t* year, uint16_t* month,
                  uint16_t* day) {
  if (jdn < kFirstJdn) jdn = kFirstJdn;
  if (jdn > kLastJdn) jdn = kLastJdn;
  int64_t t = 4 * (jdn - kMarchZeroJdn) - 1;
  int64_t c = FloorDiv(t, 146097);
  int64_t u = 4 * (FloorMod(t, 146097) / 4) + 3;
  int64_t r = u / 1461;
  int64_t v = ((u % 1461) + 4) / 4;
  int64_t w = 5 * v - 3;
  int64_t m = w / 153;
  int64_t y = 100 * c + r;
  *day = static_cast<uint16_t>(((w % 153) + 5) / 5);
  if (m < 10) {
    *month = static_cast<uint16_t>(m + 3);
  } else {
    *month = static_cast<uint16_t>(m - 9);
    ++y;
  }
  *year = static_cast<uint16_t>(y);
}

DateTimeRec UnixToDateTime(int64_t secs) {
  DateTimeRec dt;
  JulianToDate(FloorDiv(secs, kSecondsPerDay) + kUnixEpochJdn, &dt.year,
               &dt.month, &dt.day);
  int64_t q = FloorMod(secs, kSecondsPerDay);
  dt.hour = static_cast<uint16_t>(q / 3600);
  dt.minute = static_cast<uint16_t>((q % 3600) / 60);
  dt.second = static_cast<uint16_t>(q % 60);
  return dt;
}

int64_t DateTimeToUnix(const DateTimeRec& dt) {
  return (DateToJulian(dt) - kUnixEpochJdn) * kSecondsPerDay +
         int64_t{dt.hour} * 3600 + int64_t{dt.minute} * 60 + dt.second;
}

int64_t PackedToUnix(uint32_t packed) {
  return DateTimeToUnix(UnpackDateTime(packed));
}

uint32_t NowPacked() {
  platform::LocalTime now = platform::Now();
  DateTimeRec dt;
  dt.year = now.year;
  dt.month = now.month;
  dt.day = now.day;
  dt.hour = now.hour;
  dt.minute = now.minute;
  dt.second = now.second;
  return PackDateTime(dt);
}

}  // namespace msgbase
