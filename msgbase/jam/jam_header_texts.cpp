/*
 * Turns the numbers in JAM headers into the texts a message shows, and those texts back into
 * numbers: addresses, the written date and time, and the current time. Each class keeps its last
 * input and result behind a valid_ flag, compares each new input with the kept one, and converts
 * only on a change; otherwise the kept output is copied into the caller's strings through SetText.
 * The flag also covers the first call, when the kept input is still a default.
 */
#include "msgbase/jam/jam_header_texts.h"

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"

namespace msgbase {
namespace jam {

namespace {

// An address of plain digits, "Z:N/F" or "Z:N/F.P" with one to nine
// digits a part, read as ParseNetAddr reads it (each part's low 16 bits);
// false for anything else.
bool ParsePlainAddress(std::string_view t, NetAddr* out) {
  // The separator each part must be followed by: ':' after the zone, '/' after the net, '.' after
  // the node; nothing may follow the point.
  constexpr char kSeparators[3] = {':', '/', '.'};
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t start = i;
    uint32_t v = 0;
    // The nine-digit cap keeps v below 10^9, inside uint32_t; a tenth digit then fails the
    // separator test, so "1234567890:1/1" stops at the '0' where ':' is expected and is refused
    // here.
    while (i < t.size() && i - start < 9 && t[i] >= '0' && t[i] <= '9') {
      v = v * 10 + static_cast<uint32_t>(t[i] - '0');
      ++i;
    }
    if (i == start) return false;
    parts[k] = v;
    if (i == t.size()) {
      // Fewer than three parts, as in "250/1", is not taken as a plain address; "2:250/1" ends at
      // k == 2 with the point left 0.
      if (k < 2) return false;
      *out = NetAddr{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
                     static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(parts[3])};
      return true;
    }
    if (k == 3 || t[i] != kSeparators[k]) return false;
    ++i;
  }
  return false;
}

}  // namespace

bool AddressParser::Parse(std::string_view text, NetAddr* out) {
  if (!valid_ || text != text_) {
    // The plain reader is tried first and anything it refuses goes to ParseNetAddr; a failure is
    // cached like a success, so the same bad text is not parsed again.
    ok_ = ParsePlainAddress(text, &addr_) || ParseNetAddr(text, NetAddr(), &addr_);
    SetText(&text_, text);
    valid_ = true;
  }
  *out = addr_;
  return ok_;
}

const std::string& AddressFormatter::Format(const NetAddr& addr) {
  if (!valid_ || addr != addr_) {
    text_.clear();
    AppendNetAddr(addr, text_);
    addr_ = addr;
    valid_ = true;
  }
  return text_;
}

void WrittenTexts::Format(uint32_t seconds, std::string* date, std::string* time,
                          DateTimeRec* dt) {
  static const std::string kDateMask = "MM-DD-YY";
  constexpr uint32_t kSecondsPerDay = 86400;
  // For example 731341259 is day 8464 with 51659 seconds left: hour 14, minute 20, second 59,
  // giving "14:20".
  const uint32_t day_number = seconds / kSecondsPerDay;
  if (!valid_ || day_number != day_number_) {
    // Only the day's midnight is converted and cached; the clock fields of *dt are overwritten
    // below for each call.
    day_ = UnixToDateTime(static_cast<int64_t>(day_number) * kSecondsPerDay);
    date_ = FormatDateMask(day_, kDateMask);
    day_number_ = day_number;
    valid_ = true;
  }
  SetText(date, date_);
  const uint32_t in_day = seconds % kSecondsPerDay;
  const uint32_t hour = in_day / 3600, minute = in_day % 3600 / 60;
  // The hour padded with a blank, the minute with a zero.
  const char text[5] = {hour < 10 ? ' ' : static_cast<char>('0' + hour / 10),
                        static_cast<char>('0' + hour % 10), ':',
                        static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
  // Five characters with no terminator, so the size of the array is the text's length.
  SetText(time, std::string_view(text, sizeof text));
  if (dt != nullptr) {
    *dt = day_;
    dt->hour = static_cast<uint16_t>(hour);
    dt->minute = static_cast<uint16_t>(minute);
    dt->second = static_cast<uint16_t>(in_day % 60);
  }
}

namespace {
int32_t PartAt(const std::string& s, size_t at) {
  // Two characters at a fixed offset; a date or time too short to reach a part gives 0 for that
  // part.
  return at < s.size() ? TextToLong(s.substr(at, 2)) : 0;
}
}  // namespace

uint32_t WrittenSeconds::Of(const std::string& date, const std::string& time) {
  if (!valid_ || date != date_) {
    DateTimeRec dt;
    int32_t year = PartAt(date, 6);
    // Two-digit years 80 to 99 become 19xx and lower ones 20xx: "93" gives 1993, "79" gives 2079.
    dt.year = static_cast<uint16_t>(year + (year < 80 ? 2000 : 1900));
    dt.month = static_cast<uint16_t>(PartAt(date, 0));
    dt.day = static_cast<uint16_t>(PartAt(date, 3));
    date_seconds_ = DateTimeToUnix(dt);
    date_ = date;
    valid_ = true;
  }
  // The hour and minute count as the clock fields they are stored in.
  const int64_t hour = static_cast<uint16_t>(PartAt(time, 0));
  const int64_t minute = static_cast<uint16_t>(PartAt(time, 3));
  // The clock is added to the cached midnight instead of being converted with the date, so a
  // change of time alone costs no date conversion.
  return static_cast<uint32_t>(date_seconds_ + hour * 3600 + minute * 60);
}

void NowTexts::Get(std::string* date, std::string* time) {
  const uint32_t now = NowPacked();
  if (!valid_ || now != packed_) {
    date_ = PackedToDateText(now);
    // The time text is cut to its first five characters, "HH:MM".
    time_ = PackedToTimeText(now).substr(0, 5);
    packed_ = now;
    valid_ = true;
  }
  SetText(date, date_);
  SetText(time, time_);
}

uint32_t NowSeconds::Get() {
  const uint32_t now = NowPacked();
  if (!valid_ || now != packed_) {
    seconds_ = static_cast<uint32_t>(PackedToUnix(now));
    packed_ = now;
    valid_ = true;
  }
  return seconds_;
}

}  // namespace jam
}  // namespace msgbase
