#include "msgbase/jam/jam_header_texts.h"

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"

namespace msgbase {
namespace jam {

bool AddressParser::Parse(const std::string& text, NetAddr* out) {
  if (!valid_ || text != text_) {
    ok_ = ParseNetAddr(text, NetAddr(), &addr_);
    text_ = text;
    valid_ = true;
  }
  *out = addr_;
  return ok_;
}

const std::string& AddressFormatter::Format(const NetAddr& addr) {
  if (!valid_ || addr != addr_) {
    text_ = FormatNetAddr(addr);
    addr_ = addr;
    valid_ = true;
  }
  return text_;
}

void WrittenTexts::Format(uint32_t seconds, std::string* date, std::string* time) {
  static const std::string kDateMask = "MM-DD-YY";
  static const std::string kTimeMask = "HH:II";
  const DateTimeRec dt = UnixToDateTime(static_cast<int64_t>(seconds));
  if (!valid_ || dt.year != year_ || dt.month != month_ || dt.day != day_) {
    date_ = FormatDateMask(dt, kDateMask);
    year_ = dt.year;
    month_ = dt.month;
    day_ = dt.day;
    valid_ = true;
  }
  *date = date_;
  *time = FormatDateMask(dt, kTimeMask);
}

namespace {
int32_t PartAt(const std::string& s, size_t at) {
  return at < s.size() ? TextToLong(s.substr(at, 2)) : 0;
}
}  // namespace

uint32_t WrittenSeconds::Of(const std::string& date, const std::string& time) {
  if (!valid_ || date != date_) {
    DateTimeRec dt;
    int32_t year = PartAt(date, 6);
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
  return static_cast<uint32_t>(date_seconds_ + hour * 3600 + minute * 60);
}

void NowTexts::Get(std::string* date, std::string* time) {
  const uint32_t now = NowPacked();
  if (!valid_ || now != packed_) {
    date_ = PackedToDateText(now);
    time_ = PackedToTimeText(now).substr(0, 5);
    packed_ = now;
    valid_ = true;
  }
  *date = date_;
  *time = time_;
}

}  // namespace jam
}  // namespace msgbase
