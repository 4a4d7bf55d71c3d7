#include "msgbase/fido/fido_date.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace fido {

namespace {

constexpr size_t kFieldSize = 20;
constexpr size_t kDatePartSize = 11;
constexpr size_t kTimePartOffset = 11;

const char kMonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Characters first..first+count-1 (1-based) of s; shorter or empty where s
// ends early.
std::string_view Chars(std::string_view s, size_t first, size_t count) {
  if (first == 0 || first > s.size()) return std::string_view();
  return s.substr(first - 1, count);
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "01".."12" for the month names JAN..DEC in any case, "00" otherwise,
// into out[0..1].
void PutMonthNumber(const char* name, char* out) {
  int month = 0;
  for (int i = 0; i < 12 && month == 0; ++i) {
    if (AsciiUpper(name[0]) == AsciiUpper(kMonthNames[i][0]) &&
        AsciiUpper(name[1]) == AsciiUpper(kMonthNames[i][1]) &&
        AsciiUpper(name[2]) == AsciiUpper(kMonthNames[i][2])) {
      month = i + 1;
    }
  }
  out[0] = static_cast<char>('0' + month / 10);
  out[1] = static_cast<char>('0' + month % 10);
}

void BlanksToZeros(char* s, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (s[i] == ' ') s[i] = '0';
  }
}

// The date part of the field for an "MM-DD-YY" text into out; its length
// (at most kDatePartSize).
size_t ComposeDatePart(std::string_view date_text, char* out) {
  size_t n = 0;
  auto put = [&out, &n](std::string_view part) {
    if (part.empty()) return;  // an empty view may have no address
    std::memcpy(out + n, part.data(), part.size());
    n += part.size();
  };
  const std::string_view mm = Chars(date_text, 1, 2);
  const int32_t month = mm.size() == 2 && mm[0] >= '0' && mm[0] <= '1' && mm[1] >= '0' &&
                                mm[1] <= '9'
                            ? (mm[0] - '0') * 10 + mm[1] - '0'
                            : TextToLong(mm);
  put(Chars(date_text, 4, 2));
  put(" ");
  put(month >= 1 && month <= 12 ? std::string_view(kMonthNames[month - 1], 3) : "???");
  put(" ");
  put(Chars(date_text, 7, 2));
  put("  ");
  return n;
}

// The time part (without its NUL) into out; its length (at most 8).
size_t ComposeTimePart(std::string_view time_text, char* out) {
  const size_t n = std::min<size_t>(time_text.size(), 8);
  if (n > 0) std::memcpy(out, time_text.data(), n);
  const std::string_view seconds = std::string_view(":00").substr(0, 8 - n);
  std::memcpy(out + n, seconds.data(), seconds.size());
  return n + seconds.size();
}

}  // namespace

std::string DateFieldText(std::string_view date_text) {
  char part[kDatePartSize];
  return std::string(part, ComposeDatePart(date_text, part));
}

std::string TimeFieldText(std::string_view time_text) {
  char part[8];
  return std::string(part, ComposeTimePart(time_text, part));
}

std::string ZeroFilledTime(std::string_view time_text) {
  std::string time(time_text.substr(0, 5));
  BlanksToZeros(&time[0], time.size());
  return time;
}

void WriteDatePart(std::string_view date_text, uint8_t* field) {
  char part[kDatePartSize];
  const size_t n = ComposeDatePart(date_text, part);
  std::memset(part + n, ' ', kDatePartSize - n);
  std::memcpy(field, part, kDatePartSize);
}

void WriteTimePart(std::string_view time_text, uint8_t* field) {
  char part[8];
  const size_t n = ComposeTimePart(time_text, part);
  std::memcpy(field + kTimePartOffset, part, n);
  field[kTimePartOffset + n] = 0;
}

void WriteDateTimeParts(const char* date_text, const char* time_text, uint8_t* field) {
  const int month = (date_text[0] - '0') * 10 + date_text[1] - '0';
  const char* name = month >= 1 && month <= 12 ? kMonthNames[month - 1] : "???";
  const char part[kFieldSize] = {date_text[3], date_text[4], ' ',          name[0],
                                 name[1],      name[2],      ' ',          date_text[6],
                                 date_text[7], ' ',          ' ',          time_text[0],
                                 time_text[1], time_text[2], time_text[3], time_text[4],
                                 ':',          '0',          '0',          '\0'};
  std::memcpy(field, part, kFieldSize);
}

bool ParseDateTimeField(const uint8_t* field, std::string* date,
                        std::string* time) {
  const void* nul = std::memchr(field, 0, kFieldSize);
  const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : kFieldSize;
  // The field padded with blanks; characters are counted from 1.
  char f[kFieldSize];
  std::memcpy(f, field, n);
  std::memset(f + n, ' ', kFieldSize - n);
  auto c = [&f](size_t i) { return f + i - 1; };
  // The characters that select a form must be in the field itself: the
  // padding would make an empty field look like the first form.
  auto at = [&f, n](size_t i) { return i <= n ? f[i - 1] : '\0'; };

  char d[8];
  char t[5];
  // Month name at `month`, day at `day`, year at `year`, time at `clock`.
  auto named = [&](size_t month, size_t day, size_t year, size_t clock) {
    std::memcpy(t, c(clock), 5);
    PutMonthNumber(c(month), d);
    d[2] = '-';
    std::memcpy(d + 3, c(day), 2);
    d[5] = '-';
    std::memcpy(d + 6, c(year), 2);
  };
  if (at(3) == ' ' && at(11) == ' ') {
    named(4, 1, 8, 12);
  } else if (at(3) == ' ') {
    named(4, 1, 8, 11);
  } else if (at(4) == ' ') {
    named(8, 5, 12, 15);
  } else if (at(3) == '-') {
    std::memcpy(t, c(12), 5);
    std::memcpy(d, c(4), 3);
    std::memcpy(d + 3, c(1), 3);
    std::memcpy(d + 6, c(9), 2);
  } else {
    return false;
  }
  BlanksToZeros(d, 8);
  BlanksToZeros(t, 5);
  // Over the texts' own characters when they have as many already (the
  // texts of the message read before).
  if (date->size() != 8) date->resize(8);
  std::memcpy(&(*date)[0], d, 8);
  if (time->size() != 5) time->resize(5);
  std::memcpy(&(*time)[0], t, 5);
  return true;
}

bool IsBlankDateField(const uint8_t* field) {
  for (size_t i = 0; i < kFieldSize && field[i] != 0; ++i) {
    if (field[i] != ' ') return false;
  }
  return true;
}

namespace {

bool IsValidPacked(uint32_t packed) {
  const DateTimeRec dt = UnpackDateTime(packed);
  return dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31 && dt.hour <= 23 &&
         dt.minute <= 59 && dt.second <= 59;
}

// The stamp whose four bytes, as read now, were written most significant
// byte first: the bytes of each word trade places.
uint32_t FromOldByteOrder(uint32_t stamp) {
  return ((stamp & 0x00FF00FFu) << 8) | ((stamp >> 8) & 0x00FF00FFu);
}

}  // namespace

bool DateFromStamp(uint32_t stamp, std::string* date, std::string* time) {
  uint32_t packed = stamp;
  if (!IsValidPacked(packed)) {
    packed = FromOldByteOrder(stamp);
    if (!IsValidPacked(packed)) return false;
  }
  *date = PackedToDateText(packed);
  *time = PackedToTimeText(packed).substr(0, 5);
  return true;
}

uint32_t PackedFromTexts(std::string_view date_text, std::string_view time_text) {
  // Two-digit parts are -9..99 at worst; keep them in range of the record.
  auto part = [](std::string_view s) {
    if (s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9') {
      return static_cast<uint16_t>((s[0] - '0') * 10 + s[1] - '0');
    }
    int32_t v = TextToLong(s);
    return static_cast<uint16_t>(std::max<int32_t>(v, 0));
  };
  DateTimeRec dt;
  dt.month = part(Chars(date_text, 1, 2));
  dt.day = part(Chars(date_text, 4, 2));
  uint16_t year = part(Chars(date_text, 7, 2));
  dt.year = static_cast<uint16_t>(year > 79 ? 1900 + year : 2000 + year);
  dt.hour = part(Chars(time_text, 1, 2));
  dt.minute = part(Chars(time_text, 4, 2));
  dt.second = 0;
  return PackDateTime(dt);
}

}  // namespace fido
}  // namespace msgbase
