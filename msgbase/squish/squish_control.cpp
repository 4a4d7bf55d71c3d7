#include "msgbase/squish/squish_control.h"

#include <cstring>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace squish {

namespace {

// A word of a line: where it starts and how long it is.
struct Word {
  size_t start = 0;
  size_t size = 0;
};

// Up to `max` words of `line` from `at` on, split at blanks; how many
// were found.
size_t SplitWords(const std::string& line, size_t at, Word* words, size_t max) {
  size_t n = 0;
  while (n < max && at < line.size()) {
    size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words[n++] = {start, end - start};
    at = end;
  }
  return n;
}

// Whether a word is `key` (four upper-case letters) in any case.
bool IsKey(const std::string& line, const Word& w, const char* key) {
  if (w.size != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (UpperChar(line[w.start + i]) != key[i]) return false;
  }
  return true;
}

// A byte that cannot be inside a control line of the control information.
inline bool EndsControlLine(uint8_t c) {
  return c < 14 && (c == kKludgeMark || c == 0 || c == '\r' || c == '\n');
}

void FillPoint(const std::string& line, const Word& w, uint16_t* point) {
  int32_t n = 0;
  if (*point == 0 && ParseLong(line.substr(w.start, w.size), &n) && n > 0 && n <= 0xFFFF) {
    *point = static_cast<uint16_t>(n);
  }
}

}  // namespace

size_t PutControlAreaLines(const uint8_t* area, size_t size, uint8_t* out) {
  const void* nul = std::memchr(area, 0, size);
  const uint8_t* end = nul != nullptr ? static_cast<const uint8_t*>(nul) : area + size;
  uint8_t* o = out;
  const uint8_t* p = area;
  while (p < end) {
    const uint8_t* piece = *p == kKludgeMark ? p + 1 : p;
    const void* next = std::memchr(piece, kKludgeMark, static_cast<size_t>(end - piece));
    const uint8_t* stop = next != nullptr ? static_cast<const uint8_t*>(next) : end;
    if (stop > piece) {
      const size_t n = static_cast<size_t>(stop - piece);
      *o++ = kKludgeMark;
      std::memcpy(o, piece, n);
      o += n;
      *o++ = kCr;
    }
    p = stop;
  }
  return static_cast<size_t>(o - out);
}

std::string ControlAreaLines(const uint8_t* area, size_t size) {
  std::string lines(ControlAreaLinesBound(size), '\0');
  lines.resize(PutControlAreaLines(area, size, reinterpret_cast<uint8_t*>(&lines[0])));
  return lines;
}

bool FitsControlArea(const std::string& line) {
  if (line.size() < 2 || static_cast<uint8_t>(line[0]) != kKludgeMark) return false;
  // Every byte that ends a line or a control line is below 14: eight
  // bytes at a time, a word is looked at byte by byte only when one of
  // its bytes may be below 14 (the test can flag a byte above 13 next to
  // one below, never miss one).
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const char* const data = line.data();
  const size_t size = line.size();
  size_t i = 1;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (((word - 14 * kOnes) & ~word & kHighs) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) {
      if (EndsControlLine(static_cast<uint8_t>(data[k]))) return false;
    }
  }
  for (; i < size; ++i) {
    if (EndsControlLine(static_cast<uint8_t>(data[i]))) return false;
  }
  return size < 6 || std::memcmp(data, "\x01PATH:", 6) != 0;
}

// Most control lines are none of the three: the first word is looked at
// in place, and only an address line is taken apart.
void FillAddressesFromLine(const std::string& line, NetAddr* orig, NetAddr* dest) {
  if (line.empty() || static_cast<uint8_t>(line[0]) != kKludgeMark) return;
  // The first word alone, before the line is split.
  size_t key_at = 1;
  while (key_at < line.size() && line[key_at] == ' ') ++key_at;
  if (key_at + 4 >= line.size() || line[key_at + 4] != ' ') return;
  const Word key{key_at, 4};
  // A line is taken apart only when the part it could give is missing.
  if (IsKey(line, key, "INTL")) {
    if (!LacksNode(*dest) && !LacksNode(*orig)) return;
  } else if (IsKey(line, key, "TOPT")) {
    if (dest->Point != 0) return;
  } else if (IsKey(line, key, "FMPT")) {
    if (orig->Point != 0) return;
  } else {
    return;
  }
  Word words[3];
  const size_t n = SplitWords(line, 1, words, 3);
  if (n < 2) return;
  if (IsKey(line, words[0], "INTL")) {
    if (n < 3) return;
    NetAddr to, from;
    if (LacksNode(*dest) &&
        ParseNetAddr(line.substr(words[1].start, words[1].size), NetAddr(), &to)) {
      FillMissingNode(to, dest);
    }
    if (LacksNode(*orig) &&
        ParseNetAddr(line.substr(words[2].start, words[2].size), NetAddr(), &from)) {
      FillMissingNode(from, orig);
    }
  } else if (IsKey(line, words[0], "TOPT")) {
    FillPoint(line, words[1], &dest->Point);
  } else if (IsKey(line, words[0], "FMPT")) {
    FillPoint(line, words[1], &orig->Point);
  }
}

}  // namespace squish
}  // namespace msgbase
