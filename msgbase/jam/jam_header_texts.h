// The texts a JAM header's numbers become and come from: the written
// date and time, a new message's date and time, addresses. Each converter
// remembers the last value it turned, as messages in a row mostly share
// their day and their addresses: a run of them costs one conversion.
#ifndef MSGBASE_JAM_JAM_HEADER_TEXTS_H_
#define MSGBASE_JAM_JAM_HEADER_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/core/date_text.h"
#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace jam {

// *to becomes the first `limit` characters of `from` (which must not lie
// in *to), in the room *to already has: emptied and appended to, which
// costs less than an assign that must allow for overlap.
inline void SetText(std::string* to, std::string_view from, size_t limit = std::string::npos) {
  to->clear();
  to->append(from.data(), from.size() < limit ? from.size() : limit);
}

// ParseNetAddr(text, NetAddr(), out) and its result.
class AddressParser {
 public:
  bool Parse(std::string_view text, NetAddr* out);

 private:
  bool valid_ = false;
  std::string text_;
  NetAddr addr_;
  bool ok_ = false;
};

// FormatNetAddr(addr).
class AddressFormatter {
 public:
  const std::string& Format(const NetAddr& addr);

 private:
  bool valid_ = false;
  NetAddr addr_;
  std::string text_;
};

// The header's date ("MM-DD-YY") and time ("HH:II", the hour padded with
// a blank) of `seconds` since 1970, and with `dt` the value they show;
// the day is remembered with its date.
class WrittenTexts {
 public:
  void Format(uint32_t seconds, std::string* date, std::string* time,
              DateTimeRec* dt = nullptr);

 private:
  bool valid_ = false;
  uint32_t day_number_ = 0;  // days since 1970
  DateTimeRec day_;
  std::string date_;
};

// Seconds since 1970 of an "MM-DD-YY" date and an "HH:MM" time (either
// may have blanks for leading zeros); two-digit years below 80 are 20xx.
// The date's share is remembered for its text.
class WrittenSeconds {
 public:
  uint32_t Of(const std::string& date, const std::string& time);

 private:
  bool valid_ = false;
  std::string date_;
  int64_t date_seconds_ = 0;
};

// The date ("MM-DD-YY") and time ("HH:MM") of now, as a new message
// starts with them; remembered for the clock's two-second step.
class NowTexts {
 public:
  void Get(std::string* date, std::string* time);

 private:
  bool valid_ = false;
  uint32_t packed_ = 0;
  std::string date_, time_;
};

// Seconds since 1970 of now as the clock reads it (PackedToUnix of
// NowPacked), remembered for the clock's two-second step.
class NowSeconds {
 public:
  uint32_t Get();

 private:
  bool valid_ = false;
  uint32_t packed_ = 0;
  uint32_t seconds_ = 0;
};

}  // namespace jam
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_HEADER_TEXTS_H_
