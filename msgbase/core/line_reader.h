// The wrapped-line reader, the one routine behind every NextLine.
//
// A line ends at a carriage return or at a line feed (consumed, not
// returned); a carriage return followed by a line feed is one line end. A
// line that reaches max_len characters first is cut after its last blank,
// and the next call starts right after that blank; without a blank it is
// cut at max_len and the next call starts with the character that did not
// fit. The limit is tested before the next character is looked at, so a
// line of exactly max_len characters is cut too. NULs are dropped; every
// other byte, the soft return 0x8D among them (a letter in several code
// pages), is a character of the line. The first blank of a line that
// continues a cut line is dropped, since the cut already stood in for it.
//
// The routine reads through a source with four inline operations, so that
// a driver holding its text in memory reads it without a virtual call per
// character (TextBuffer), while MsgBase's default body reads any driver
// through its NextChar. The source:
//   bool AtEnd();         true once Next found no character left
//   uint8_t Next();       the character at the position, which advances;
//                         0 (and AtEnd) once none is left
//   int64_t Tell();       the position
//   void Seek(int64_t);   back to a position Tell gave
//   bool CrBefore(int64_t pos);  whether the byte just before position
//                         pos (one Tell gave) is a carriage return, so
//                         that a line feed at pos ends no line of its own
// A source that holds its text in memory may offer two more, and then the
// reader takes each run of plain characters (no line end, blank or
// dropped byte decides anything inside it but its last blank) in one piece
// instead of character by character:
//   size_t Run(const uint8_t** p);  the bytes from the position on, as Next
//                                   would give them one by one (it may
//                                   stop short of the end of the text)
//   void Skip(size_t n);            advances over n of those bytes
#ifndef MSGBASE_CORE_LINE_READER_H_
#define MSGBASE_CORE_LINE_READER_H_

#include <endian.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "msgbase/core/msg_base.h"

namespace msgbase {

// Where the formats' readers differ.
struct LineReaderRules {
  // Called once the text is used up, the reader returns the empty line and
  // leaves the wrapped flag as it was (false), or sets it (true).
  bool wrapped_at_end = false;
};

template <typename Source, typename = void>
struct HasRuns : std::false_type {};
template <typename Source>
struct HasRuns<Source, std::void_t<decltype(std::declval<Source&>().Run(
                           std::declval<const uint8_t**>()))>> : std::true_type {};

// The length of the run of plain characters at the start of p[0, n): up
// to the first NUL, line feed or carriage return.
//
// Eight bytes are tested at a time: in each test below, the lowest flagged
// byte is the first byte equal to the one looked for (a false flag can
// only follow a true one), so the lowest flag of the three is the first
// stop.
inline size_t PlainRunLengthByWords(const uint8_t* p, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  auto zero_bytes = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t w;
    std::memcpy(&w, p + k, sizeof w);
    w = le64toh(w);
    const uint64_t flags =
        zero_bytes(w) | zero_bytes(w ^ (kOnes * kLf)) | zero_bytes(w ^ (kOnes * kCr));
    if (flags != 0) return k + static_cast<size_t>(__builtin_ctzll(flags)) / 8;
  }
  while (k < n) {
    const uint8_t b = p[k];
    if (b == 0 || b == kLf || b == kCr) break;
    ++k;
  }
  return k;
}

// The same, sixteen bytes at a time where the processor has SSE2 (every
// x86-64).
inline size_t PlainRunLength(const uint8_t* p, size_t n) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i nul = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  // One bit per stop byte among the sixteen at q.
  auto stops = [&](const uint8_t* q) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, lf)),
                     _mm_cmpeq_epi8(v, cr));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  };
  for (; k + 16 <= n; k += 16) {
    const unsigned mask = stops(p + k);
    if (mask != 0) return k + static_cast<size_t>(__builtin_ctz(mask));
  }
  // Fewer than sixteen left of a run that had sixteen: the sixteen that
  // end it are tested at once. The bytes among them tested before are
  // plain, so the first flag is still the first stop.
  if (k < n && n >= 16) {
    const unsigned mask = stops(p + n - 16);
    return mask != 0 ? n - 16 + static_cast<size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  return k + PlainRunLengthByWords(p + k, n - k);
}

// Appends to `line` the plain characters that follow in `src`, as many as
// fit below max_len, noting the last blank among them as the loop below
// would.
template <typename Source>
void TakePlainRun(Source& src, uint16_t max_len, std::string& line,
                  size_t& break_len, int64_t& break_pos) {
  const uint8_t* p = nullptr;
  const size_t room = max_len - std::min<size_t>(line.size(), max_len);
  const size_t n = std::min(src.Run(&p), room);
  const size_t k = PlainRunLength(p, n);
  if (k == 0) return;
  if (const void* blank = memrchr(p, ' ', k)) {
    const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(blank) - p);
    break_len = line.size() + at + 1;
    break_pos = src.Tell() + static_cast<int64_t>(at) + 1;
  }
  line.append(reinterpret_cast<const char*>(p), k);
  src.Skip(k);
}

// Reads one line from `src` into `line` (whatever it held is replaced; its
// storage is reused); `wrapped` is the last-line-wrapped flag: read on
// entry (a cut line's continuation drops its first blank), set on exit.
template <typename Source>
void ReadWrappedLineInto(Source& src, uint16_t max_len, bool& wrapped,
                         std::string& line, LineReaderRules rules = LineReaderRules()) {
  line.clear();
  if (src.AtEnd()) {
    if (rules.wrapped_at_end) wrapped = true;
    return;
  }

  bool continued = wrapped;
  wrapped = true;

  size_t break_len = 0;    // length up to and including the last blank
  int64_t break_pos = 0;   // position just after that blank
  bool ended = false;      // a line end ended the line
  int64_t pending_pos = src.Tell();
  uint8_t c = src.Next();
  // The line feed of a carriage return and line feed that ended the line
  // before.
  if (c == kLf && !src.AtEnd() && src.CrBefore(pending_pos)) {
    pending_pos = src.Tell();
    c = src.Next();
  }

  while (!ended && line.size() < max_len && !src.AtEnd()) {
    if (c == 0) {
      // carries no meaning in the text
    } else if (c == kCr || c == kLf) {
      ended = true;
      wrapped = false;
    } else if (c == ' ' && line.empty() && continued) {
      continued = false;
    } else {
      line.push_back(static_cast<char>(c));
      if (c == ' ') {
        break_len = line.size();
        break_pos = src.Tell();
      }
      if constexpr (HasRuns<Source>::value) {
        TakePlainRun(src, max_len, line, break_len, break_pos);
      }
    }
    if (!ended) {
      pending_pos = src.Tell();
      c = src.Next();
    }
  }

  if (ended || src.AtEnd()) return;

  // The limit stopped the line with c fetched but not used.
  if (break_len > 0) {
    line.resize(break_len);
    src.Seek(break_pos);
  } else {
    src.Seek(pending_pos);
  }
}

// The same, returning the line.
template <typename Source>
std::string ReadWrappedLine(Source& src, uint16_t max_len, bool& wrapped,
                            LineReaderRules rules = LineReaderRules()) {
  std::string line;
  ReadWrappedLineInto(src, max_len, wrapped, line, rules);
  return line;
}

}  // namespace msgbase

#endif  // MSGBASE_CORE_LINE_READER_H_
