// Julian day numbers, seconds since 1970-01-01 00:00 of the local clock,
// and the current packed date-time.
//
// Everything computes in 64 bits: two-digit years reach 2079, past the
// signed 32-bit range of seconds. Where a format stores 32 bits it keeps the
// low 32 bits of these values.
#ifndef MSGBASE_CORE_TIME_CONV_H_
#define MSGBASE_CORE_TIME_CONV_H_

#include <cstdint>

#include "msgbase/core/date_text.h"

namespace msgbase {

int64_t DateToJulian(const DateTimeRec& dt);
void JulianToDate(int64_t jdn, uint16_t* year, uint16_t* month, uint16_t* day);
DateTimeRec UnixToDateTime(int64_t secs);
int64_t DateTimeToUnix(const DateTimeRec& dt);
int64_t PackedToUnix(uint32_t packed);
// The machine's local date and time as a DOS packed value.
uint32_t NowPacked();

}  // namespace msgbase

#endif  // MSGBASE_CORE_TIME_CONV_H_
