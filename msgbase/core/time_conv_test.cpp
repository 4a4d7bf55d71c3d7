/*
 * Tests the date conversions against known Julian day numbers and Unix seconds in both directions.
 * It also walks a day-by-day round trip over two centuries, checks clamping of out-of-range input
 * and the DOS packed path, and checks that NowPacked agrees with the platform clock read around
 * it. Show prints a date-time as fixed-width text so that mismatches read as dates.
 */
#include "msgbase/core/time_conv.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "platform/clock.h"

namespace msgbase {
namespace {

std::string Show(const DateTimeRec& dt) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", dt.year, dt.month,
           dt.day, dt.hour, dt.minute, dt.second);
  return buf;
}

std::string ShowJulian(int64_t jdn) {
  DateTimeRec dt;
  JulianToDate(jdn, &dt.year, &dt.month, &dt.day);
  std::string s = Show(dt);
  // The cut keeps working for five-digit years because only the trailing time part is dropped,
  // e.g. "1970-01-01 00:00:00" keeps its first 10 characters.
  return s.substr(0, s.size() - 9);  // the date, without " 00:00:00"
}

// The pairs cover the century leap rules: 2000 is a leap year, so 29 February and 1 March have
// adjacent numbers, while in 1900 28 February is followed directly by 1 March.
TEST(JulianTest, KnownDaysBothWays) {
  const struct {
    DateTimeRec date;
    int64_t jdn;
  } cases[] = {
      {DateTimeRec{1970, 1, 1}, 2440588},  {DateTimeRec{2000, 2, 29}, 2451604},
      {DateTimeRec{2000, 3, 1}, 2451605},  {DateTimeRec{1900, 2, 28}, 2415079},
      {DateTimeRec{1900, 3, 1}, 2415080},  {DateTimeRec{1980, 1, 1}, 2444240},
      {DateTimeRec{2079, 12, 31}, 2480764}, {DateTimeRec{2038, 1, 19}, 2465443},
      {DateTimeRec{1999, 12, 31}, 2451544}, {DateTimeRec{0, 1, 1}, 1721060},
      {DateTimeRec{65535, 12, 31}, 25657591},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.jdn, DateToJulian(c.date)) << Show(c.date);
    std::string date = Show(c.date);
    EXPECT_EQ(date.substr(0, date.size() - 9), ShowJulian(c.jdn)) << c.jdn;
  }
}

TEST(JulianTest, TimeOfDayIsIgnored) {
  EXPECT_EQ(2440588, DateToJulian(DateTimeRec{1970, 1, 1, 23, 59, 59}));
}

TEST(JulianTest, EveryDayOfTwoCenturiesRoundTrips) {
  // Consecutive numbers give consecutive dates, leap days included.
  int64_t first = DateToJulian(DateTimeRec{1900, 1, 1});
  int64_t last = DateToJulian(DateTimeRec{2100, 12, 31});
  for (int64_t j = first; j <= last; ++j) {
    DateTimeRec dt;
    JulianToDate(j, &dt.year, &dt.month, &dt.day);
    ASSERT_EQ(j, DateToJulian(dt)) << Show(dt);
  }
  // From 1900-01-01 through 2100-12-31 there are 201 years of 365 days plus 49 leap days (1904 to
  // 2096; 1900 and 2100 are not leap years), which is 73414 days, so the last number is 73413
  // above the first.
  EXPECT_EQ(73413, last - first);
}

TEST(JulianTest, NumbersOutsideTheYearRangeClamp) {
  EXPECT_EQ("0000-01-01", ShowJulian(0));
  EXPECT_EQ("0000-01-01", ShowJulian(-5));
  EXPECT_EQ("0000-01-01", ShowJulian(INT64_MIN));
  EXPECT_EQ("65535-12-31", ShowJulian(INT64_MAX));
}

// Seconds of -1 must land on the previous day at 23:59:59, which needs the day found by rounding
// down rather than toward zero.
TEST(UnixTest, KnownMomentsBothWays) {
  const struct {
    DateTimeRec dt;
    int64_t secs;
  } cases[] = {
      {DateTimeRec{1970, 1, 1}, 0},
      {DateTimeRec{1994, 3, 7, 9, 5, 2}, 763031102},
      {DateTimeRec{2038, 1, 19, 3, 14, 7}, 2147483647},
      // Two-digit years reach 2079, past the signed 32-bit range.
      {DateTimeRec{2038, 1, 19, 3, 14, 8}, 2147483648LL},
      {DateTimeRec{2079, 12, 31, 23, 59, 58}, 3471292798LL},
      {DateTimeRec{1969, 12, 31, 23, 59, 59}, -1},
      {DateTimeRec{1901, 12, 13, 20, 45, 52}, -2147483648LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.secs, DateTimeToUnix(c.dt)) << Show(c.dt);
    EXPECT_EQ(Show(c.dt), Show(UnixToDateTime(c.secs))) << c.secs;
  }
}

TEST(UnixTest, ExtremeSecondsDoNotOverflow) {
  // Clamped to the dates a DateTimeRec can hold; the time of day is still
  // a valid one.
  DateTimeRec low = UnixToDateTime(INT64_MIN);
  EXPECT_EQ(0, low.year);
  EXPECT_LT(low.hour, 24);
  DateTimeRec high = UnixToDateTime(INT64_MAX);
  EXPECT_EQ(65535, high.year);
  EXPECT_LT(high.second, 60);
}

TEST(UnixTest, PackedToUnix) {
  // The packed form drops an odd second, so 09:05:03 reads back as 763031102, the same as
  // 09:05:02, and 23:59:59 as 23:59:58.
  EXPECT_EQ(763031102, PackedToUnix(PackDateTime(DateTimeRec{1994, 3, 7, 9, 5, 3})));
  EXPECT_EQ(315532800, PackedToUnix(PackDateTime(DateTimeRec{1980, 1, 1})));
  EXPECT_EQ(3471292798LL,
            PackedToUnix(PackDateTime(DateTimeRec{2079, 12, 31, 23, 59, 59})));
}

TEST(NowPackedTest, LiesBetweenTwoClockReadings) {
  auto seconds = [](const platform::LocalTime& t) {
    return DateTimeToUnix(
        DateTimeRec{t.year, t.month, t.day, t.hour, t.minute, t.second});
  };
  platform::LocalTime before = platform::Now();
  uint32_t packed = NowPacked();
  platform::LocalTime after = platform::Now();

  int64_t now = PackedToUnix(packed);
  EXPECT_EQ(0, now % 2);  // the packed form holds even seconds only
  // The clock may read an odd second just before the call, which the packed value rounds down by
  // one, hence the allowance of 1.
  EXPECT_GE(now, seconds(before) - 1);
  EXPECT_LE(now, seconds(after));
}

}  // namespace
}  // namespace msgbase
