// The 20-byte DateTime text of a *.MSG header.
//
// Written as (offsets within the field):
//    0-10  day, blank, month name ("Jan".."Dec", "???" otherwise), blank,
//          two-digit year, two blanks          e.g. "05 Mar 93  "
//   11-    the time text, ":00", cut to 8 characters, then a NUL
//                                              e.g. "14:20:00\0"
//
// Read back: the text up to its first NUL, padded with blanks to 20, is
// recognised by characters at fixed places (1-based) of the text itself
// (a blank of the padding does not count, so an empty field is no form):
//
//   test (in this order)        form                         time    date
//   char 3 and 11 blank         "05 Mar 93  14:20:00"        12-16   mon-1..2-8..9
//   char 3 blank                "05 Mar 93 14:20"            11-15   mon-1..2-8..9
//   char 4 blank                "Fri  5 Mar 93 14:20"        15-19   mon(8-10)-5..6-12..13
//   char 3 is '-'               "05-03-1993 14:20"           12-16   4..6 1..3 9..10
//
// Blanks in the time's first 5 and the date's first 8 characters become '0'.
// A field that is blank (nothing but blanks before its NUL) gives the date
// of the binary DateWritten stamp instead (DateFromStamp). A field that
// matches no form, and a blank one without a valid stamp, reads as
// "09-06-89" and "19:76".
#ifndef MSGBASE_FIDO_FIDO_DATE_H_
#define MSGBASE_FIDO_FIDO_DATE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {
namespace fido {

// What an unrecognised DateTime field reads as.
constexpr const char* kFallbackDate = "09-06-89";
constexpr const char* kFallbackTime = "19:76";

// The 11 characters for the date part of the field, from an "MM-DD-YY"
// text. A shorter date text gives a shorter result, padded with blanks.
std::string DateFieldText(std::string_view date_text);
// The time part: the time text and ":00", cut to 8 characters (the NUL
// after it is the caller's).
std::string TimeFieldText(std::string_view time_text);
// The first 5 characters of a time text, with blanks turned into '0' so
// that ' 9:05' is kept as '09:05'.
std::string ZeroFilledTime(std::string_view time_text);

// Writes the date part (field bytes 0-10) or the time part and its NUL
// (bytes 11 to at most 19) of a 20-byte field.
void WriteDatePart(std::string_view date_text, uint8_t* field);
void WriteTimePart(std::string_view time_text, uint8_t* field);
// Both, for a date text "MM-DD-YY" whose MM are digits and a time text
// of five characters: what WriteDatePart and WriteTimePart write, made
// without looking at the texts twice.
void WriteDateTimeParts(const char* date_text, const char* time_text, uint8_t* field);

// Recognises the field; true with *date ("MM-DD-YY") and *time ("HH:MM")
// set when one of the four forms matches, false (outputs untouched)
// otherwise.
bool ParseDateTimeField(const uint8_t* field, std::string* date,
                        std::string* time);

// Whether the field holds nothing but blanks before its first NUL (an
// empty field too).
bool IsBlankDateField(const uint8_t* field);

// The date ("MM-DD-YY") and time ("HH:MM") of a DateWritten stamp as read
// from the header (date word, then time word). A stamp that is no valid
// date-time is read in the order an earlier build wrote it, all four bytes
// most significant first; false (outputs untouched) when neither gives a
// valid date-time.
bool DateFromStamp(uint32_t stamp, std::string* date, std::string* time);

// The DOS packed date-time of "MM-DD-YY" and "HH:MM"; two-digit years
// above 79 are 19xx, the others 20xx; bad digits count as 0.
uint32_t PackedFromTexts(std::string_view date_text, std::string_view time_text);

}  // namespace fido
}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_DATE_H_
