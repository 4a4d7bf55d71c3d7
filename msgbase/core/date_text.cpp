#include "msgbase/core/date_text.h"

#include <string_view>

#include "msgbase/core/text.h"

namespace msgbase {

namespace {

// Masks are cut to this many characters; the result keeps the cut length.
constexpr size_t kMaskWidth = 15;

// A number as PadLeft(LongToText(v), fill, width) gives it: its decimal
// digits filled on the left with `fill` up to `width`, or cut to their
// first `width`. Made in `buf`, without a string per step.
struct Padded {
  Padded(uint32_t v, char fill, size_t width) {
    char digits[10];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (len + n < width) buf[len++] = fill;
    while (n > 0 && len < width) buf[len++] = digits[--n];
  }
  std::string_view view() const { return std::string_view(buf, len); }

  char buf[12];
  size_t len = 0;
};

std::string TwoDigits(uint32_t v) { return std::string(Padded(v, '0', 2).view()); }

// Characters [pos, pos + len) of s, or fewer when s is shorter.
std::string Slice(const std::string& s, size_t pos, size_t len) {
  return pos < s.size() ? s.substr(pos, len) : std::string();
}

// Overwrites result from pos onward with value, one for one, never past the
// end of result.
void Overwrite(std::string& result, size_t pos, std::string_view value) {
  for (size_t i = 0; i < value.size() && pos + i < result.size(); ++i)
    result[pos + i] = value[i];
}

}  // namespace

uint32_t PackDateTime(const DateTimeRec& dt) {
  // Each word is the plain sum of its parts, kept to 16 bits; out-of-range
  // parts spill into their neighbours as they would on the original
  // machine. Unsigned arithmetic keeps that well defined.
  uint32_t date = (static_cast<uint32_t>(dt.year) - 1980u) * 512u +
                  static_cast<uint32_t>(dt.month) * 32u + dt.day;
  uint32_t time = static_cast<uint32_t>(dt.hour) * 2048u +
                  static_cast<uint32_t>(dt.minute) * 32u + dt.second / 2u;
  return ((date & 0xFFFFu) << 16) | (time & 0xFFFFu);
}

DateTimeRec UnpackDateTime(uint32_t packed) {
  uint32_t date = packed >> 16;
  uint32_t time = packed & 0xFFFFu;
  DateTimeRec dt;
  dt.year = static_cast<uint16_t>(1980 + date / 512);
  dt.month = static_cast<uint16_t>((date / 32) % 16);
  dt.day = static_cast<uint16_t>(date % 32);
  dt.hour = static_cast<uint16_t>(time / 2048);
  dt.minute = static_cast<uint16_t>((time / 32) % 64);
  dt.second = static_cast<uint16_t>(2 * (time % 32));
  return dt;
}

std::string PackedToDateText(uint32_t packed) {
  DateTimeRec dt = UnpackDateTime(packed);
  std::string s = TwoDigits(dt.month);
  s += '-';
  s += Padded(dt.day, '0', 2).view();
  s += '-';
  s += Padded(dt.year % 100u, '0', 2).view();
  return s;
}

std::string PackedToTimeText(uint32_t packed) {
  DateTimeRec dt = UnpackDateTime(packed);
  std::string s = TwoDigits(dt.hour);
  s += ':';
  s += Padded(dt.minute, '0', 2).view();
  s += ':';
  s += Padded(dt.second, '0', 2).view();
  return s;
}

std::string MonthAbbrev(uint16_t month) {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return "???";
  return kNames[month - 1];
}

std::string FormatDateMask(const DateTimeRec& dt, const std::string& mask) {
  std::string result = mask.substr(0, kMaskWidth);
  // Tokens are found in an upper-cased copy, so "yyyy" works like "YYYY";
  // the result keeps the mask's own case outside the tokens. Positions come
  // from this copy only, so a value already written is never read as a
  // token. Tokens beyond the cut are not looked for.
  char upper[kMaskWidth];
  for (size_t i = 0; i < result.size(); ++i) upper[i] = UpperChar(result[i]);
  const std::string_view search(upper, result.size());
  auto put = [&](std::string_view token, std::string_view value) {
    size_t pos = search.find(token);
    if (pos != std::string_view::npos) Overwrite(result, pos, value);
  };

  Padded year(dt.year, '0', 4);
  std::string_view year_text = year.view();
  if (search.find("YYYY") == std::string_view::npos) year_text = year_text.substr(2, 2);

  put("DD", Padded(dt.day, '0', 2).view());
  put("YY", year_text);
  put("MM", Padded(dt.month, '0', 2).view());
  put("HH", Padded(dt.hour, ' ', 2).view());
  put("SS", Padded(dt.second, '0', 2).view());
  put("II", Padded(dt.minute, '0', 2).view());
  put("NNN", MonthAbbrev(dt.month));
  return result;
}

std::string DateTextByMask(const std::string& date_text,
                           const std::string& mask) {
  // Parts are read at their fixed places; a missing or bad part reads as 0.
  int32_t month = TextToLong(Slice(date_text, 0, 2));
  int32_t day = TextToLong(Slice(date_text, 3, 2));
  int32_t year = TextToLong(Slice(date_text, 6, 2));
  year += year < 80 ? 2000 : 1900;

  DateTimeRec dt;
  dt.year = static_cast<uint16_t>(year);
  dt.month = static_cast<uint16_t>(month);
  dt.day = static_cast<uint16_t>(day);
  return FormatDateMask(dt, mask);
}

DateTimeRec DateTimeOfTexts(const std::string& date_text,
                            const std::string& time_text) {
  auto part = [](const std::string& s, size_t pos) {
    std::string two = Slice(s, pos, 2);
    for (char& c : two) {
      if (c == ' ') c = '0';
    }
    int32_t v = TextToLong(two);
    return static_cast<uint16_t>(v < 0 ? 0 : v);
  };
  DateTimeRec dt;
  uint16_t yy = part(date_text, 6);
  dt.year = static_cast<uint16_t>(yy + (yy < 80 ? 2000 : 1900));
  dt.month = part(date_text, 0);
  dt.day = part(date_text, 3);
  dt.hour = part(time_text, 0);
  dt.minute = part(time_text, 3);
  if (time_text.size() >= 8 && time_text[5] == ':') dt.second = part(time_text, 6);
  return dt;
}

std::string DateTextOf(const DateTimeRec& dt) {
  return TwoDigits(dt.month) + "-" + TwoDigits(dt.day) + "-" + TwoDigits(dt.year % 100);
}

bool IsValidDateTime(const DateTimeRec& dt) {
  return dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31 && dt.hour < 24 &&
         dt.minute < 60 && dt.second < 60;
}

std::string TimeTextOf(const DateTimeRec& dt) {
  return TwoDigits(dt.hour) + ":" + TwoDigits(dt.minute);
}

}  // namespace msgbase
