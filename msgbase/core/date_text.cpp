#include "msgbase/core/date_text.h"

#include <algorithm>
#include <cstring>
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

// Writes v at p as Padded(v, '0', 2) gives it (two digits, or the first
// two of a wider number); the end of them. Parts in range take the short
// way.
char* PutTwoDigits(char* p, uint32_t v) {
  if (v < 100) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
  }
  const Padded wide(v, '0', 2);
  std::memcpy(p, wide.buf, wide.len);
  return p + wide.len;
}

// "AA<sep>BB<sep>CC" of three parts, made in one piece.
std::string ThreeParts(uint32_t a, uint32_t b, uint32_t c, char sep) {
  char text[8];
  char* p = PutTwoDigits(text, a);
  *p++ = sep;
  p = PutTwoDigits(p, b);
  *p++ = sep;
  p = PutTwoDigits(p, c);
  return std::string(text, static_cast<size_t>(p - text));
}

// Characters [pos, pos + len) of s, or fewer when s is shorter.
std::string Slice(const std::string& s, size_t pos, size_t len) {
  return pos < s.size() ? s.substr(pos, len) : std::string();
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
  const DateTimeRec dt = UnpackDateTime(packed);
  return ThreeParts(dt.month, dt.day, dt.year % 100u, '-');
}

std::string PackedToTimeText(uint32_t packed) {
  const DateTimeRec dt = UnpackDateTime(packed);
  return ThreeParts(dt.hour, dt.minute, dt.second, ':');
}

namespace {

const char* MonthName(uint16_t month) {
  static const char* const kNames[12] = {"Jan", "Feb", "Mar", "Apr",
                                         "May", "Jun", "Jul", "Aug",
                                         "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "???";
}

}  // namespace

std::string MonthAbbrev(uint16_t month) { return MonthName(month); }

std::string FormatDateMask(const DateTimeRec& dt, const std::string& mask) {
  const size_t n = std::min(mask.size(), kMaskWidth);
  char result[kMaskWidth];
  std::memcpy(result, mask.data(), n);

  // Tokens are found in an upper-cased copy, so "yyyy" works like "YYYY";
  // the result keeps the mask's own case outside the tokens. Positions come
  // from this copy only, so a value already written is never read as a
  // token. Tokens beyond the cut are not looked for. One pass notes the
  // first place of every token.
  enum Token { kDay, kYear, kMonth, kHour, kSecond, kMinute, kName, kTokens };
  constexpr size_t kNone = kMaskWidth;
  size_t at[kTokens];
  for (size_t& a : at) a = kNone;
  bool four_digit_year = false;
  char upper[kMaskWidth];
  for (size_t i = 0; i < n; ++i) upper[i] = UpperChar(result[i]);
  for (size_t i = 0; i + 1 < n; ++i) {
    const char c = upper[i];
    if (upper[i + 1] != c) continue;
    Token token;
    switch (c) {
      case 'D': token = kDay; break;
      case 'Y':
        token = kYear;
        if (i + 3 < n && upper[i + 2] == 'Y' && upper[i + 3] == 'Y') four_digit_year = true;
        break;
      case 'M': token = kMonth; break;
      case 'H': token = kHour; break;
      case 'S': token = kSecond; break;
      case 'I': token = kMinute; break;
      case 'N':
        if (i + 2 >= n || upper[i + 2] != 'N') continue;
        token = kName;
        break;
      default: continue;
    }
    if (at[token] == kNone) at[token] = i;
  }

  // The values overwrite the mask one for one, never past its end, in
  // this order.
  auto put = [&](Token token, std::string_view value) {
    const size_t pos = at[token];
    for (size_t i = 0; i < value.size() && pos + i < n; ++i) result[pos + i] = value[i];
  };
  if (at[kDay] != kNone) put(kDay, Padded(dt.day, '0', 2).view());
  if (at[kYear] != kNone) {
    const Padded year(dt.year, '0', 4);
    put(kYear, four_digit_year ? year.view() : year.view().substr(2, 2));
  }
  if (at[kMonth] != kNone) put(kMonth, Padded(dt.month, '0', 2).view());
  if (at[kHour] != kNone) put(kHour, Padded(dt.hour, ' ', 2).view());
  if (at[kSecond] != kNone) put(kSecond, Padded(dt.second, '0', 2).view());
  if (at[kMinute] != kNone) put(kMinute, Padded(dt.minute, '0', 2).view());
  if (at[kName] != kNone) put(kName, MonthName(dt.month));
  return std::string(result, n);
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
  // A part is the two characters at pos, blanks read as zeros, as a number
  // (the number reader's rules; negative is 0). Two digits, as nearly
  // every text has, are read at once.
  auto part = [](const std::string& s, size_t pos) -> uint16_t {
    if (pos + 2 <= s.size()) {
      const char a = s[pos] == ' ' ? '0' : s[pos];
      const char b = s[pos + 1] == ' ' ? '0' : s[pos + 1];
      if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
        return static_cast<uint16_t>((a - '0') * 10 + (b - '0'));
      }
    }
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
  return ThreeParts(dt.month, dt.day, dt.year % 100u, '-');
}

bool IsValidDateTime(const DateTimeRec& dt) {
  return dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31 && dt.hour < 24 &&
         dt.minute < 60 && dt.second < 60;
}

std::string TimeTextOf(const DateTimeRec& dt) {
  char text[5];
  char* p = PutTwoDigits(text, dt.hour);
  *p++ = ':';
  p = PutTwoDigits(p, dt.minute);
  return std::string(text, static_cast<size_t>(p - text));
}

}  // namespace msgbase
