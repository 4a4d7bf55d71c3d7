// The local clock and a pause, from the C library.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

LocalTime Now() {
  // A program storing many messages asks many times a second; the local
  // time of the last second asked is kept.
  thread_local time_t last = static_cast<time_t>(-1);
  thread_local LocalTime last_time;
  time_t now = time(nullptr);
  if (now == last && now != static_cast<time_t>(-1)) return last_time;
  LocalTime t;
  struct tm tm;
  if (localtime_r(&now, &tm) == nullptr) return t;
  t.year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.month = static_cast<uint16_t>(tm.tm_mon + 1);
  t.day = static_cast<uint16_t>(tm.tm_mday);
  t.hour = static_cast<uint16_t>(tm.tm_hour);
  t.minute = static_cast<uint16_t>(tm.tm_min);
  // A leap second reads as :59, which every stored format can hold.
  t.second = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  last = now;
  last_time = t;
  return t;
}

void SleepMs(uint32_t ms) {
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ms / 1000);
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
