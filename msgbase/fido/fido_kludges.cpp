#include "msgbase/fido/fido_kludges.h"

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace fido {

namespace {

// The line without one leading line feed and then one leading 0x01.
std::string Unmarked(const std::string& line) {
  size_t start = 0;
  if (start < line.size() && line[start] == '\n') ++start;
  if (start < line.size() && static_cast<uint8_t>(line[start]) == kKludgeMark)
    ++start;
  return line.substr(start);
}

AddressLine KindOfKeyword(const std::string& text) {
  std::string key = UpperText(text.substr(0, 4));
  if (key == "INTL") return AddressLine::kIntl;
  if (key == "TOPT") return AddressLine::kTopt;
  if (key == "FMPT") return AddressLine::kFmpt;
  return AddressLine::kNone;
}

// The zone of an INTL address word: the number before its ':'.
uint16_t ZoneOfWord(const std::string& word) {
  std::string w = StripBoth(word, ' ');
  size_t colon = w.find(':');
  if (colon == std::string::npos) return 0;
  return static_cast<uint16_t>(TextToLong(w.substr(0, colon)));
}

}  // namespace

AddressLine KindOfLine(const std::string& line) {
  return KindOfKeyword(Unmarked(line));
}

AddressLine KindOfControlLine(const std::string& line) {
  if (line.empty() || static_cast<uint8_t>(line[0]) != kKludgeMark) {
    return AddressLine::kNone;
  }
  return KindOfKeyword(line.substr(1));
}

void ApplyAddressLine(const std::string& line, NetAddr* dest, NetAddr* orig) {
  std::string text = Unmarked(line);
  switch (KindOfKeyword(text)) {
    case AddressLine::kIntl:
      dest->Zone = ZoneOfWord(NthWord(text, 2));
      orig->Zone = ZoneOfWord(NthWord(text, 3));
      break;
    case AddressLine::kTopt:
    case AddressLine::kFmpt: {
      int32_t point = 0;
      if (ParseLong(StripBoth(NthWord(text, 2), ' '), &point)) {
        NetAddr* addr = KindOfKeyword(text) == AddressLine::kTopt ? dest : orig;
        addr->Point = static_cast<uint16_t>(point);
      }
      break;
    }
    case AddressLine::kNone:
      break;
  }
}

}  // namespace fido
}  // namespace msgbase
