// The machine's local clock and a millisecond pause.
#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <cstdint>

namespace platform {

struct LocalTime {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalTime Now();
void SleepMs(uint32_t ms);

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
