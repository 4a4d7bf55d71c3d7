// Dates and times: the DOS packed date-time, the interface's "MM-DD-YY" and
// "HH:MM" texts, and a date formatter driven by a mask.
#ifndef MSGBASE_CORE_DATE_TEXT_H_
#define MSGBASE_CORE_DATE_TEXT_H_

#include <cstdint>
#include <string>

namespace msgbase {

struct DateTimeRec {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Date in the high word (year-1980, month, day), time in the low word
// (hour, minute, second/2).
uint32_t PackDateTime(const DateTimeRec& dt);
DateTimeRec UnpackDateTime(uint32_t packed);

std::string PackedToDateText(uint32_t packed);  // "MM-DD-YY"
std::string PackedToTimeText(uint32_t packed);  // "HH:MM:SS"
std::string MonthAbbrev(uint16_t month);        // "Jan".."Dec", else "???"
// Fills tokens DD, YY(YY), MM, HH, SS, II, NNN of the mask (any case), at
// their first occurrence; the result keeps the mask's length (at most 15).
std::string FormatDateMask(const DateTimeRec& dt, const std::string& mask);
// FormatDateMask of an "MM-DD-YY" text; years 80-99 are 19xx, 00-79 20xx.
std::string DateTextByMask(const std::string& date_text,
                           const std::string& mask);

// The date and time texts ("MM-DD-YY", "HH:MM" or "HH:MM:SS") as one
// value; years 80-99 are 19xx, 00-79 20xx; a missing or bad part reads
// as 0, blanks as zeros.
DateTimeRec DateTimeOfTexts(const std::string& date_text,
                            const std::string& time_text);
// "MM-DD-YY" and "HH:MM" of a value: the texts keep two digits of the
// year and no seconds.
std::string DateTextOf(const DateTimeRec& dt);
std::string TimeTextOf(const DateTimeRec& dt);
// Whether every part is in its range (month 1-12, day 1-31, hour 0-23,
// minute and second 0-59).
bool IsValidDateTime(const DateTimeRec& dt);

}  // namespace msgbase

#endif  // MSGBASE_CORE_DATE_TEXT_H_
