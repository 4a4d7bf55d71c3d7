#include "msgbase/fido/fido_date.h"

#include <algorithm>
#include <cstring>

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace fido {

namespace {

constexpr size_t kFieldSize = 20;
constexpr size_t kDatePartSize = 11;
constexpr size_t kTimePartOffset = 11;

// Characters first..first+count-1 (1-based) of s; shorter or empty where s
// ends early.
std::string Chars(const std::string& s, size_t first, size_t count) {
  if (first == 0 || first > s.size()) return std::string();
  return s.substr(first - 1, count);
}

// "01".."12" for the month names JAN..DEC in any case, "00" otherwise.
std::string MonthNumberText(const std::string& name) {
  static const char* const kNames[] = {"JAN", "FEB", "MAR", "APR",
                                       "MAY", "JUN", "JUL", "AUG",
                                       "SEP", "OCT", "NOV", "DEC"};
  std::string upper = UpperText(name);
  for (int i = 0; i < 12; ++i) {
    if (upper == kNames[i]) {
      return PadLeft(LongToText(i + 1), '0', 2);
    }
  }
  return "00";
}

std::string BlanksToZeros(std::string s, size_t count) {
  for (size_t i = 0; i < s.size() && i < count; ++i) {
    if (s[i] == ' ') s[i] = '0';
  }
  return s;
}

}  // namespace

std::string DateFieldText(const std::string& date_text) {
  int32_t month = TextToLong(Chars(date_text, 1, 2));
  std::string month_name =
      MonthAbbrev(month >= 1 && month <= 12 ? static_cast<uint16_t>(month) : 0);
  return Chars(date_text, 4, 2) + " " + month_name + " " +
         Chars(date_text, 7, 2) + "  ";
}

std::string TimeFieldText(const std::string& time_text) {
  return (time_text + ":00").substr(0, 8);
}

std::string ZeroFilledTime(const std::string& time_text) {
  return BlanksToZeros(time_text.substr(0, 5), 5);
}

void WriteDatePart(const std::string& date_text, uint8_t* field) {
  std::string part = PadRight(DateFieldText(date_text), ' ', kDatePartSize);
  std::memcpy(field, part.data(), kDatePartSize);
}

void WriteTimePart(const std::string& time_text, uint8_t* field) {
  std::string part = TimeFieldText(time_text);
  std::memcpy(field + kTimePartOffset, part.data(), part.size());
  field[kTimePartOffset + part.size()] = 0;
}

bool ParseDateTimeField(const uint8_t* field, std::string* date,
                        std::string* time) {
  size_t n = 0;
  while (n < kFieldSize && field[n] != 0) ++n;
  std::string text(reinterpret_cast<const char*>(field), n);
  std::string f = PadRight(text, ' ', kFieldSize);
  // The characters that select a form must be in the field itself: the
  // padding would make an empty field look like the first form.
  auto at = [&text](size_t i) { return i <= text.size() ? text[i - 1] : '\0'; };

  std::string d, t;
  if (at(3) == ' ' && at(11) == ' ') {
    t = Chars(f, 12, 5);
    d = MonthNumberText(Chars(f, 4, 3)) + "-" + Chars(f, 1, 2) + "-" +
        Chars(f, 8, 2);
  } else if (at(3) == ' ') {
    t = Chars(f, 11, 5);
    d = MonthNumberText(Chars(f, 4, 3)) + "-" + Chars(f, 1, 2) + "-" +
        Chars(f, 8, 2);
  } else if (at(4) == ' ') {
    t = Chars(f, 15, 5);
    d = MonthNumberText(Chars(f, 8, 3)) + "-" + Chars(f, 5, 2) + "-" +
        Chars(f, 12, 2);
  } else if (at(3) == '-') {
    t = Chars(f, 12, 5);
    d = Chars(f, 4, 3) + Chars(f, 1, 3) + Chars(f, 9, 2);
  } else {
    return false;
  }
  d = BlanksToZeros(d, 8);
  t = BlanksToZeros(t, 5);
  if (d.size() != 8 || t.size() != 5) return false;
  *date = d;
  *time = t;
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

uint32_t PackedFromTexts(const std::string& date_text,
                         const std::string& time_text) {
  // Two-digit parts are -9..99 at worst; keep them in range of the record.
  auto part = [](const std::string& s) {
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
