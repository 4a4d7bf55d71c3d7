#include "msgbase/hudson/hudson_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"
#include "msgbase/hudson/hudson_records.h"

namespace msgbase {
namespace hudson {

namespace {

constexpr char kTopt[] = "\x01TOPT";
constexpr char kFmpt[] = "\x01" "FMPT";
constexpr char kIntl[] = "\x01INTL";
constexpr size_t kTagSize = 5;

// The point after a tag: blanks, then 1 to 5 digits up to 65535; false
// for anything else.
bool ParsePoint(const uint8_t* p, size_t n, uint16_t* point) {
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  uint32_t value = 0;
  size_t digits = 0;
  while (i < n && p[i] >= '0' && p[i] <= '9' && digits < 6) {
    value = value * 10 + (p[i] - '0');
    ++digits;
    ++i;
  }
  while (i < n && (p[i] == ' ' || p[i] == kLf || p[i] == kSoftCr)) ++i;
  if (digits == 0 || digits > 5 || value > 0xFFFF || i != n) return false;
  *point = static_cast<uint16_t>(value);
  return true;
}

PointLine KindOf(const uint8_t* p, size_t n) {
  if (n < kTagSize + 1 || p[kTagSize] != ' ') return PointLine::kNone;
  if (std::memcmp(p, kTopt, kTagSize) == 0) return PointLine::kTopt;
  if (std::memcmp(p, kFmpt, kTagSize) == 0) return PointLine::kFmpt;
  return PointLine::kNone;
}

// Whether the n bytes at p begin with the tag of an address line and its
// blank (its end may come later).
bool HasAddressTag(const uint8_t* p, size_t n) {
  return n > kTagSize && p[kTagSize] == ' ' &&
         (std::memcmp(p, kIntl, kTagSize) == 0 || std::memcmp(p, kTopt, kTagSize) == 0 ||
          std::memcmp(p, kFmpt, kTagSize) == 0);
}

bool EndsWord(uint8_t c) { return c == ' ' || c == kLf || c == kSoftCr; }

// A word of plain digits at line[*i], "zone:net/node" or
// "zone:net/node.point" with 1 to 9 digits a part, read at once as the
// general address reader reads it (each part kept as its low 16 bits);
// *i is then the end of the word. False for any other word, which goes to
// the general reader; *i is then within the word.
bool ReadPlainAddress(const uint8_t* line, size_t n, size_t* i, NetAddr* addr) {
  static constexpr uint8_t kSeparators[] = {':', '/', '.'};
  uint16_t parts[4] = {0, 0, 0, 0};
  size_t at = *i;
  for (int p = 0; p < 4; ++p) {
    const size_t start = at;
    uint32_t value = 0;
    while (at < n && at - start < 9 && line[at] >= '0' && line[at] <= '9') {
      value = value * 10 + static_cast<uint32_t>(line[at] - '0');
      ++at;
    }
    *i = at;
    if (at == start) return false;
    parts[p] = static_cast<uint16_t>(value);
    if (at == n || EndsWord(line[at])) {
      if (p < 2) return false;
      *addr = NetAddr{parts[0], parts[1], parts[2], parts[3]};
      return true;
    }
    if (p == 3 || line[at] != kSeparators[p]) return false;
    ++at;
  }
  return false;
}

// The two words after the tag, each read by the general address reader.
bool ParseIntlWords(const uint8_t* line, size_t n, NetAddr* dest, NetAddr* orig) {
  NetAddr parsed[2];
  size_t i = kTagSize;
  for (NetAddr& addr : parsed) {
    while (i < n && line[i] == ' ') ++i;
    const size_t start = i;
    if (ReadPlainAddress(line, n, &i, &addr)) continue;
    while (i < n && !EndsWord(line[i])) ++i;
    const std::string_view word(reinterpret_cast<const char*>(line + start), i - start);
    if (word.find(':') == std::string_view::npos || word.find('/') == std::string_view::npos ||
        !ParseNetAddr(word, NetAddr(), &addr)) {
      return false;
    }
  }
  *dest = parsed[0];
  *orig = parsed[1];
  return true;
}

}  // namespace

size_t BlocksFor(size_t n) { return n == 0 ? 1 : (n + kBlockChars - 1) / kBlockChars; }

void TextToBlocks(const uint8_t* text, size_t n, std::vector<uint8_t>* out) {
  out->resize(BlocksFor(n) * kBlockSize);
  TextToBlocksAt(text, n, out->data());
}

void TextToBlocksAt(const uint8_t* text, size_t n, uint8_t* out) {
  size_t left = n;
  for (;;) {
    const size_t take = std::min(kBlockChars, left);
    out[0] = static_cast<uint8_t>(take);
    if (take > 0) std::memcpy(out + 1, text, take);
    if (take < kBlockChars) {
      // The last block, not full (an empty text's only block too).
      std::memset(out + 1 + take, 0, kBlockChars - take);
      return;
    }
    left -= take;
    if (left == 0) return;
    text += take;
    out += kBlockSize;
  }
}

void MakeLostBlock(uint8_t* block) {
  block[0] = 0;
  std::memset(block + 1, 0xFF, kBlockChars);
}

bool IsLostBlock(const uint8_t* block) {
  if (block[0] != 0) return false;
  for (size_t i = 1; i < kBlockSize; ++i) {
    if (block[i] != 0xFF) return false;
  }
  return true;
}

bool HoldsLostBlock(const uint8_t* blocks, size_t count) {
  for (size_t b = 0; b < count; ++b) {
    if (IsLostBlock(blocks + b * kBlockSize)) return true;
  }
  return false;
}

size_t CompactBlocks(uint8_t* blocks, size_t count) { return GatherBlocks(blocks, count, blocks); }

size_t GatherBlocks(const uint8_t* blocks, size_t count, uint8_t* out) {
  size_t n = 0;
  for (size_t b = 0; b < count; ++b) {
    const uint8_t* block = blocks + b * kBlockSize;
    size_t used = std::min<size_t>(block[0], kBlockChars);
    // In place, the destination never runs ahead of the block being read.
    std::memmove(out + n, block + 1, used);
    n += used;
  }
  return n;
}

PointLine KindOfPointLine(const std::string& line) {
  return KindOf(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

bool ParseIntlLine(const uint8_t* line, size_t n, NetAddr* dest, NetAddr* orig) {
  if (n < kTagSize + 1 || std::memcmp(line, kIntl, kTagSize) != 0 || line[kTagSize] != ' ') {
    return false;
  }
  return ParseIntlWords(line, n, dest, orig);
}

void TakeIntlAddress(const NetAddr& intl, NetAddr* addr) {
  if (addr->Net == 0 && addr->Node == 0) {
    addr->Net = intl.Net;
    addr->Node = intl.Node;
  }
  if (addr->Net == intl.Net && addr->Node == intl.Node &&
      (addr->Zone == 0 || addr->Zone == (intl.Zone & 0xFF))) {
    addr->Zone = intl.Zone;
  }
}

void ScanAddressLines(const uint8_t* text, size_t n, NetAddr* orig, NetAddr* dest) {
  // Only lines that start with byte 1, after the line feeds and soft
  // returns that may follow the previous line's carriage return, are
  // looked at: the search goes from one byte 1 to the next.
  size_t from = 0;
  while (from < n) {
    const void* mark = std::memchr(text + from, kKludgeMark, n - from);
    if (mark == nullptr) return;
    const size_t start = static_cast<size_t>(static_cast<const uint8_t*>(mark) - text);
    from = start + 1;
    // Other control lines are passed by without looking for their end: a
    // byte 1 further on in one is inside a line, as below.
    if (!HasAddressTag(text + start, n - start)) continue;
    size_t before = start;
    while (before > 0 && (text[before - 1] == kLf || text[before - 1] == kSoftCr)) --before;
    if (before > 0 && text[before - 1] != kCr) continue;  // inside a line
    const void* cr = std::memchr(text + start, kCr, n - start);
    const size_t end = cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - text) : n;
    from = end + 1;
    const uint8_t* line = text + start;
    const size_t len = end - start;
    PointLine kind = KindOf(line, len);
    uint16_t point = 0;
    NetAddr intl_dest, intl_orig;
    if (kind != PointLine::kNone && ParsePoint(line + kTagSize + 1, len - kTagSize - 1, &point)) {
      (kind == PointLine::kTopt ? dest : orig)->Point = point;
    } else if (ParseIntlLine(line, len, &intl_dest, &intl_orig)) {
      TakeIntlAddress(intl_dest, dest);
      TakeIntlAddress(intl_orig, orig);
    }
  }
}

}  // namespace hudson
}  // namespace msgbase
