#include "msgbase/fido/fido_kludges.h"

#include <cstring>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace fido {

namespace {

// The line without one leading line feed and then one leading 0x01.
std::string_view Unmarked(std::string_view line) {
  if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
  if (!line.empty() && static_cast<uint8_t>(line[0]) == kKludgeMark) line.remove_prefix(1);
  return line;
}

// The keyword of the first four characters, in any case.
AddressLine KindOfKeyword(const uint8_t* text, size_t size) {
  if (size < 4) return AddressLine::kNone;
  char key[4];
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = text[i];
    key[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  if (std::memcmp(key, "INTL", 4) == 0) return AddressLine::kIntl;
  if (std::memcmp(key, "TOPT", 4) == 0) return AddressLine::kTopt;
  if (std::memcmp(key, "FMPT", 4) == 0) return AddressLine::kFmpt;
  return AddressLine::kNone;
}

AddressLine KindOfKeyword(std::string_view text) {
  return KindOfKeyword(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

// NthWordView, with the separator test in line.
std::string_view WordOf(std::string_view s, int n) {
  size_t i = 0;
  int count = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    if (i == s.size()) break;
    size_t start = i;
    while (i < s.size() && !IsSeparator(s[i])) ++i;
    if (++count == n) {
      // The ';' that precedes the word is the byte before it.
      if (start > 0 && s[start - 1] == ';') --start;
      return s.substr(start, i - start);
    }
  }
  return {};
}

// The first `count` words of s as WordOf(s, 1..count) gives them (empty
// where s has fewer), in one pass.
void FirstWords(std::string_view s, std::string_view* words, int count) {
  for (int k = 0; k < count; ++k) words[k] = std::string_view();
  size_t i = 0;
  int found = 0;
  while (i < s.size() && found < count) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    if (i == s.size()) break;
    size_t start = i;
    while (i < s.size() && !IsSeparator(s[i])) ++i;
    if (start > 0 && s[start - 1] == ';') --start;
    words[found++] = s.substr(start, i - start);
  }
}

// The zone of an INTL address word: the number before its ':'. A word
// holds no blank (a blank separates words), so it is read as it stands.
uint16_t ZoneOfWord(std::string_view w) {
  const size_t colon = w.find(':');
  if (colon == std::string_view::npos) return 0;
  if (colon >= 1 && colon <= 5) {
    // Digits alone, the usual zone, read as they stand.
    uint32_t zone = 0;
    size_t i = 0;
    for (; i < colon && w[i] >= '0' && w[i] <= '9'; ++i) zone = zone * 10 + static_cast<uint32_t>(w[i] - '0');
    if (i == colon) return static_cast<uint16_t>(zone);
  }
  return static_cast<uint16_t>(TextToLong(w.substr(0, colon)));
}

}  // namespace

AddressLine KindOfLine(std::string_view line) { return KindOfKeyword(Unmarked(line)); }

AddressLine KindOfLineStart(const uint8_t* line, size_t size) {
  // A line feed ends a line, so none leads one.
  if (size > 0 && line[0] == kKludgeMark) {
    ++line;
    --size;
  }
  return KindOfKeyword(line, size);
}

AddressLine KindOfControlLine(std::string_view line) {
  if (line.empty() || static_cast<uint8_t>(line[0]) != kKludgeMark) {
    return AddressLine::kNone;
  }
  return KindOfKeyword(line.substr(1));
}

void ApplyAddressLine(std::string_view line, NetAddr* dest, NetAddr* orig) {
  const std::string_view text = Unmarked(line);
  const AddressLine kind = KindOfKeyword(text);
  switch (kind) {
    case AddressLine::kIntl: {
      std::string_view words[3];
      FirstWords(text, words, 3);
      dest->Zone = ZoneOfWord(words[1]);
      orig->Zone = ZoneOfWord(words[2]);
      break;
    }
    case AddressLine::kTopt:
    case AddressLine::kFmpt: {
      int32_t point = 0;
      if (ParseLong(TrimView(WordOf(text, 2), ' '), &point)) {
        NetAddr* addr = kind == AddressLine::kTopt ? dest : orig;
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
