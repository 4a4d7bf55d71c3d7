// The date texts of a new Squish message header: the interface's
// "MM-DD-YY" and "HH:MM" texts read into a date-time record, and the
// FtsDate field made from it without going through the general mask
// helper, since it runs for every message written (squish_dates_test.cpp
// holds the two side by side).
#ifndef MSGBASE_SQUISH_SQUISH_DATES_H_
#define MSGBASE_SQUISH_SQUISH_DATES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/core/date_text.h"

namespace msgbase {
namespace squish {

// Two characters of a text from `pos` (0-based) as a number; 0 when they
// are missing or not a number.
uint16_t TwoDigitsAt(const std::string& s, size_t pos);

// The date and time texts of the interface ("MM-DD-YY", "HH:MM") as a
// date-time record; years 80-99 are 19yy, the others 20yy.
DateTimeRec DateTimeOfTexts(const std::string& date, const std::string& time);

// The FtsDate text, "DD Mon YY  " with the first five characters of
// `time` and ":" and the seconds of `dt` after them, cut to `room` characters; put at `out`,
// its length returned. `dt` is one made by DateTimeOfTexts.
size_t PutFtsDate(const DateTimeRec& dt, const std::string& time, char* out, size_t room);

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_DATES_H_
