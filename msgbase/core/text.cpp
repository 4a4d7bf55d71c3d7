/*
 * Implements the text helpers declared in text.h: ASCII-only case mapping, padding and stripping,
 * picking a word split by blank, tab or ';', appending a backslash, and converting numbers to and
 * from text. StripBoth and NthWord copy what their string_view versions find, so each scan is
 * written once. ParseLong reads short all-digit input at once; for anything else it trims blanks
 * and parses a sign with decimal digits, or '$' with hex digits, checking the range after every
 * digit. TextToLong hands back ParseLong's value. No function keeps state between calls.
 */
#include "msgbase/core/text.h"

#include <cstring>

namespace msgbase {

namespace {

// ASCII only: a byte from 128 up is not a letter, so in ProperCase it starts a new word just as a
// digit does; "3rd o'neil" becomes "3Rd O'Neil".
bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool IsLetter(unsigned char c) { return IsUpper(c) || IsLower(c); }
bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

// -1 marks a byte that is not a hex digit; ParseLong returns false on it.
int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string UpperText(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = UpperChar(c);
  return r;
}

std::string ProperCase(const std::string& s) {
  std::string r = s;
  bool word_start = true;
  for (char& c : r) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!IsLetter(u)) {
      word_start = true;
      continue;
    }
    c = word_start ? UpperChar(c) : LowerChar(c);
    word_start = false;
  }
  return r;
}

// The padding helpers make their result in one piece, without a
// temporary for the fill.
std::string PadLeft(const std::string& s, char fill, uint16_t width) {
  // A text at least width long is cut to its first width characters, for both paddings:
  // PadLeft("12345", ' ', 3) gives "123", PadLeft("7", '0', 3) gives "007".
  if (s.size() >= width) return s.substr(0, width);
  std::string r(width, fill);
  if (!s.empty()) std::memcpy(&r[width - s.size()], s.data(), s.size());
  return r;
}

std::string PadRight(const std::string& s, char fill, uint16_t width) {
  if (s.size() >= width) return s.substr(0, width);
  std::string r(width, fill);
  if (!s.empty()) std::memcpy(&r[0], s.data(), s.size());
  return r;
}

std::string StripLeading(const std::string& s, char c) {
  size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  return s.substr(i);
}

std::string StripTrailing(const std::string& s, char c) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == c) --n;
  return s.substr(0, n);
}

std::string StripBoth(const std::string& s, char c) { return std::string(TrimView(s, c)); }

std::string_view TrimView(std::string_view s, char c) {
  size_t i = 0;
  while (i < s.size() && s[i] == c) ++i;
  // The trailing scan stops at i, so a text made only of c yields an empty view.
  size_t n = s.size();
  while (n > i && s[n - 1] == c) --n;
  return s.substr(i, n - i);
}

std::string NthWord(const std::string& s, uint16_t n) { return std::string(NthWordView(s, n)); }

std::string_view NthWordView(std::string_view s, uint16_t n) {
  // Words count from 1, so n 0 finds nothing.
  if (n == 0) return {};
  size_t i = 0;
  uint16_t count = 0;
  while (i < s.size()) {
    while (i < s.size() && IsWordSeparator(s[i])) ++i;
    if (i == s.size()) break;
    size_t start = i;
    while (i < s.size() && !IsWordSeparator(s[i])) ++i;
    // Only one ';' is kept: in "a ;b c" the second word starts at b, and stepping back one byte
    // gives ";b"; "a ;;b" also gives ";b".
    if (++count == n) {
      // The ';' that precedes the word is the byte before it.
      if (start > 0 && s[start - 1] == ';') --start;
      return s.substr(start, i - start);
    }
  }
  return {};
}

void AddBackslash(std::string& s) {
  if (!s.empty() && s.back() != '\\') s.push_back('\\');
}

std::string WithBackslash(const std::string& s) {
  std::string r = s;
  AddBackslash(r);
  return r;
}

std::string LongToText(int32_t n) { return std::to_string(n); }

bool ParseLong(std::string_view s, int32_t* value) {
  // Nearly every number is a few plain digits: those are read at once.
  if (!s.empty() && s.size() <= 9) {
    int32_t v = 0;
    size_t i = 0;
    // Nine digits at most stay below INT32_MAX, so no check is needed; a sign, a blank or '$'
    // leaves i short of the end and falls through to the full parse.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    if (i == s.size()) {
      *value = v;
      return true;
    }
  }
  *value = 0;
  const std::string_view t = TrimView(s, ' ');
  if (t.empty()) return false;

  // The magnitude is gathered in 64 bits and checked after every digit, so
  // no number of digits can overflow it.
  constexpr int64_t kMaxPositive = INT32_MAX;
  // One more than kMaxPositive, so "-2147483648" parses while "2147483648" and "$80000000" fail.
  constexpr int64_t kMaxNegative = -static_cast<int64_t>(INT32_MIN);
  int64_t magnitude = 0;
  bool negative = false;
  size_t i = 0;

  if (t[0] == '$') {
    if (t.size() == 1) return false;
    for (i = 1; i < t.size(); ++i) {
      int d = HexDigit(static_cast<unsigned char>(t[i]));
      if (d < 0) return false;
      magnitude = magnitude * 16 + d;
      if (magnitude > kMaxPositive) return false;
    }
    *value = static_cast<int32_t>(magnitude);
    return true;
  }

  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i == t.size()) return false;
  const int64_t limit = negative ? kMaxNegative : kMaxPositive;
  for (; i < t.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return false;
  }
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t TextToLong(std::string_view s) {
  int32_t v = 0;
  ParseLong(s, &v);
  return v;
}

}  // namespace msgbase
