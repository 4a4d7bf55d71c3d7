#include "msgbase/ezy/ezy_address_lines.h"

#include <cstring>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace ezy {
namespace {

constexpr size_t kKeywordSize = 4;

struct Keyword {
  const char* text;
  AddressLine kind;
};
const Keyword kKeywords[] = {
    {"INTL", AddressLine::kIntl},
    {"FMPT", AddressLine::kFmpt},
    {"TOPT", AddressLine::kTopt},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words after the keyword, split at blanks.
std::vector<std::string> Words(const char* line, size_t n) {
  std::vector<std::string> words;
  size_t i = 1 + kKeywordSize;
  while (i < n) {
    while (i < n && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < n && !IsBlank(line[i])) ++i;
    if (i > start) words.emplace_back(line + start, i - start);
  }
  return words;
}

// A point number: decimal digits worth at most 65535.
bool ParsePoint(const std::string& word, uint16_t* point) {
  if (word.empty() || word.size() > 5) return false;
  uint32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > 0xFFFF) return false;
  *point = static_cast<uint16_t>(v);
  return true;
}

// Fills zone, and net and node when both are 0, from an INTL word.
void FillFromIntlWord(const std::string& word, NetAddr* addr) {
  if (word.find(':') == std::string::npos || word.find('/') == std::string::npos)
    return;
  NetAddr given;
  if (ParseNetAddr(word, NetAddr(), &given)) FillMissingNode(given, addr);
}

}  // namespace

AddressLine KindOfAddressLine(const uint8_t* p, size_t n) {
  if (n < 1 + kKeywordSize + 1 || p[0] != kKludgeMark) return AddressLine::kNone;
  if (!IsBlank(static_cast<char>(p[1 + kKeywordSize]))) return AddressLine::kNone;
  // The keyword's four bytes at once, in lower case: the keywords are all
  // letters, and a byte with bit 5 set is a keyword's letter only when it
  // was that letter in either case.
  const uint32_t word = (static_cast<uint32_t>(p[1]) | static_cast<uint32_t>(p[2]) << 8 |
                         static_cast<uint32_t>(p[3]) << 16 | static_cast<uint32_t>(p[4]) << 24) |
                        0x20202020u;
  auto lower = [](const char* k) {
    return static_cast<uint32_t>(k[0] | 0x20) | static_cast<uint32_t>(k[1] | 0x20) << 8 |
           static_cast<uint32_t>(k[2] | 0x20) << 16 | static_cast<uint32_t>(k[3] | 0x20) << 24;
  };
  for (const Keyword& k : kKeywords) {
    if (word == lower(k.text)) return k.kind;
  }
  return AddressLine::kNone;
}

AddressLine KindOfAddressLine(const std::string& line) {
  return KindOfAddressLine(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

void FillFromAddressLine(const uint8_t* p, size_t n, NetAddr* dest, NetAddr* orig) {
  // A line only fills parts that are 0: when the addresses lack none that
  // its kind gives, it is not read further.
  const AddressLine kind = KindOfAddressLine(p, n);
  if (!MayFill(kind, *dest, *orig)) return;
  std::vector<std::string> words = Words(reinterpret_cast<const char*>(p), n);
  if (words.empty()) return;
  uint16_t point = 0;
  switch (kind) {
    case AddressLine::kIntl:
      FillFromIntlWord(words[0], dest);
      if (words.size() > 1) FillFromIntlWord(words[1], orig);
      break;
    case AddressLine::kFmpt:
      if (ParsePoint(words[0], &point)) orig->Point = point;
      break;
    case AddressLine::kTopt:
      if (ParsePoint(words[0], &point)) dest->Point = point;
      break;
    case AddressLine::kNone:
      break;
  }
}

void FillFromAddressLine(const std::string& line, NetAddr* dest, NetAddr* orig) {
  FillFromAddressLine(reinterpret_cast<const uint8_t*>(line.data()), line.size(), dest,
                      orig);
}

std::string MadeAddressLine(AddressLine kind, const NetAddr& dest, const NetAddr& orig) {
  switch (kind) {
    case AddressLine::kIntl:
      if (dest.Zone == 0 || orig.Zone == 0) return std::string();
      return IntlLine(dest, orig);
    case AddressLine::kFmpt:
      if (orig.Point == 0) return std::string();
      return FmptLine(orig.Point);
    case AddressLine::kTopt:
      if (dest.Point == 0) return std::string();
      return ToptLine(dest.Point);
    case AddressLine::kNone:
      break;
  }
  return std::string();
}

std::string MadeAddressLines(const NetAddr& dest, const NetAddr& orig,
                             const bool (&skip)[kAddressLineKinds]) {
  std::string lines;
  for (const Keyword& k : kKeywords) {
    if (skip[static_cast<size_t>(k.kind)]) continue;
    std::string line = MadeAddressLine(k.kind, dest, orig);
    if (line.empty()) continue;
    lines += line;
    lines += static_cast<char>(kCr);
  }
  return lines;
}

std::vector<AddressLineSpan> FindAddressLines(const uint8_t* p, size_t n) {
  std::vector<AddressLineSpan> spans;
  FindAddressLines(p, n, &spans);
  return spans;
}

void FindAddressLines(const uint8_t* p, size_t n, std::vector<AddressLineSpan>* spans) {
  // Every address line starts with the control byte, which plain text
  // seldom holds: the text is searched for that byte, and only where it
  // starts a line is the line looked at.
  spans->clear();
  size_t at = 0;
  while (at < n) {
    const void* mark = std::memchr(p + at, kKludgeMark, n - at);
    if (mark == nullptr) break;
    const size_t start = static_cast<size_t>(static_cast<const uint8_t*>(mark) - p);
    at = start + 1;
    if (start > 0 && p[start - 1] != kCr && p[start - 1] != kLf) continue;
    // The keyword and blank hold no carriage return or line feed, so the
    // kind is the same whether the rest of the text is given or the line.
    AddressLine kind = KindOfAddressLine(p + start, n - start);
    if (kind == AddressLine::kNone) continue;
    // The line runs to the first carriage return or line feed.
    const void* cr = std::memchr(p + start, kCr, n - start);
    size_t end = cr != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - p) : n;
    const void* lf = std::memchr(p + start, kLf, end - start);
    if (lf != nullptr) end = static_cast<size_t>(static_cast<const uint8_t*>(lf) - p);
    AddressLineSpan span;
    span.start = start;
    span.kind = kind;
    span.ended = end < n && p[end] == kCr;
    span.end = span.ended ? end + 1 : end;
    spans->push_back(span);
    at = end;
  }
}

MailKind KindOfText(const uint8_t* p, size_t n, const NetAddr& orig, const NetAddr& dest) {
  const uint8_t* const stop = p + n;
  // Whether `at` begins a line: the text's start, or after a carriage
  // return or a line feed.
  auto line_start = [p](const uint8_t* at) { return at == p || at[-1] == kCr || at[-1] == kLf; };
  // `mark` of `size` bytes at `at`, which begins a line, the whole mark
  // before the end.
  auto begins = [p, stop, &line_start](const uint8_t* at, const char* mark, size_t size) {
    return at >= p && static_cast<size_t>(stop - at) >= size && line_start(at) &&
           std::memcmp(at, mark, size) == 0;
  };
  // Each echomail mark holds a colon: 7 bytes into "SEEN-BY: ", 9 into
  // " * Origin: ". None holds a line end, so a mark that matches lies in
  // one line.
  for (const uint8_t* c = p; c < stop; ++c) {
    c = static_cast<const uint8_t*>(std::memchr(c, ':', static_cast<size_t>(stop - c)));
    if (c == nullptr) break;
    // Both marks end in a colon, a blank, and before the colon 'Y' or 'n'.
    if (stop - c < 2 || c[1] != ' ' || c == p) continue;
    if (c[-1] == 'Y' && c - p >= 7 && begins(c - 7, "SEEN-BY: ", 9)) return EchoMail;
    if (c[-1] == 'n' && c - p >= 9 && begins(c - 9, " * Origin: ", 11)) return EchoMail;
  }
  if (orig.Point != 0 || dest.Point != 0) return NetMail;
  for (const uint8_t* k = p; k < stop; ++k) {
    k = static_cast<const uint8_t*>(std::memchr(k, kKludgeMark, static_cast<size_t>(stop - k)));
    if (k == nullptr) break;
    if (!line_start(k) || stop - k < 6) continue;
    if (std::memcmp(k + 1, "INTL ", 5) == 0 || std::memcmp(k + 1, "TOPT ", 5) == 0 ||
        std::memcmp(k + 1, "FMPT ", 5) == 0)
      return NetMail;
  }
  return LocalMail;
}

}  // namespace ezy
}  // namespace msgbase
