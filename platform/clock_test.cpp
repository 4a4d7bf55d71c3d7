/*
 * Tests the clock: Now's fields, turned back into a moment through the local zone, must fall
 * between readings taken around the call, and SleepMs must wait at least as long as asked.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace platform {
namespace {

TEST(ClockTest, NowIsTheLocalTime) {
  time_t before = time(nullptr);
  LocalTime t = Now();
  time_t after = time(nullptr);
  struct tm tm = {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // -1 lets mktime work out whether daylight saving applies at that moment.
  tm.tm_isdst = -1;
  time_t back = mktime(&tm);
  // Going back through the local time zone gives the same moment.
  EXPECT_GE(back, before);
  EXPECT_LE(back, after);
}

TEST(ClockTest, SleepWaitsAtLeastTheTimeAsked) {
  // 1020 puts one whole second in tv_sec as well as 20 ms in tv_nsec.
  for (uint32_t ms : {0u, 1u, 30u, 1020u}) {
    auto start = std::chrono::steady_clock::now();
    SleepMs(ms);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(ms)) << ms;
  }
}

}  // namespace
}  // namespace platform
