/*
 * Reads the interface's "MM-DD-YY" and "HH:MM" texts into a DateTimeRec and writes the FtsDate
 * field from it. PutFtsDate builds "DD Mon YY  HH:MM:SS" in a stack buffer and copies at most
 * `room` bytes, so it needs a record from DateTimeOfTexts, whose day and year fit two digits.
 */
#include "msgbase/squish/squish_dates.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "msgbase/core/text.h"

namespace msgbase {
namespace squish {

namespace {

// Two decimal digits of a value below 100.
void PutTwo(uint32_t v, char* out) {
  // Only the last two digits are kept: 123 gives "23".
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

uint16_t TwoDigitsAt(const std::string& s, size_t pos) {
  // A field past the end reads as 0; at the last character, only that one character is read.
  if (pos >= s.size()) return 0;
  int32_t v = TextToLong(std::string_view(s).substr(pos, 2));
  return v < 0 ? 0 : static_cast<uint16_t>(v);
}

DateTimeRec DateTimeOfTexts(const std::string& date, const std::string& time) {
  DateTimeRec dt;
  dt.month = TwoDigitsAt(date, 0);
  dt.day = TwoDigitsAt(date, 3);
  uint16_t yy = TwoDigitsAt(date, 6);
  // 93 gives 1993, 79 gives 2079, and a missing year (read as 0) gives 2000.
  dt.year = static_cast<uint16_t>(yy > 79 ? 1900 + yy : 2000 + yy);
  dt.hour = TwoDigitsAt(time, 0);
  dt.minute = TwoDigitsAt(time, 3);
  return dt;
}

size_t PutFtsDate(const DateTimeRec& dt, const std::string& time, char* out, size_t room) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Day and two-digit year are below 100 in a record of DateTimeOfTexts.
  char b[11 + 5 + 3];
  PutTwo(dt.day, b);
  b[2] = ' ';
  if (dt.month >= 1 && dt.month <= 12) {
    std::memcpy(b + 3, kMonths + 3 * (dt.month - 1), 3);
  } else {
    std::memcpy(b + 3, "???", 3);
  }
  b[6] = ' ';
  PutTwo(dt.year % 100u, b + 7);
  b[9] = b[10] = ' ';
  size_t n = 11;
  // A time shorter than five characters, such as "0:5", is copied as it is, and the colon follows
  // it directly.
  const size_t t = std::min<size_t>(time.size(), 5);
  std::memcpy(b + n, time.data(), t);
  n += t;
  b[n] = ':';
  PutTwo(dt.second % 100u, b + n + 1);
  n += 3;
  n = std::min(n, room);
  std::memcpy(out, b, n);
  return n;
}

}  // namespace squish
}  // namespace msgbase
