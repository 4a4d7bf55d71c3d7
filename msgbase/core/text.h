// Pure helpers on texts (byte strings of at most 255 characters) and
// numbers. Case conversion touches A-Z and a-z only.
#ifndef MSGBASE_CORE_TEXT_H_
#define MSGBASE_CORE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {

// Inline: the drivers call them once per character of a name.
inline char LowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char UpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperText(const std::string& s);
// First letter of every word upper case, the rest lower; any non-letter
// starts a new word.
std::string ProperCase(const std::string& s);

std::string PadLeft(const std::string& s, char fill, uint16_t width);
std::string PadRight(const std::string& s, char fill, uint16_t width);
std::string StripLeading(const std::string& s, char c);
std::string StripTrailing(const std::string& s, char c);
std::string StripBoth(const std::string& s, char c);
// The part of `s` without the characters `c` at either end.
std::string_view TrimView(std::string_view s, char c);
// The n-th word (from 1); words are separated by blank, tab and ';'. A word
// directly preceded by ';' comes back with that ';' in front.
std::string NthWord(const std::string& s, uint16_t n);
// The same, as a view into `s`.
std::string_view NthWordView(std::string_view s, uint16_t n);
void AddBackslash(std::string& s);
std::string WithBackslash(const std::string& s);

std::string LongToText(int32_t n);
// Strict conversion: optional sign and decimal digits, or '$' and hex
// digits, fitting a signed 32-bit number, blanks around allowed. Returns
// false (and 0) otherwise.
bool ParseLong(std::string_view s, int32_t* value);
// ParseLong, with 0 for anything invalid.
int32_t TextToLong(std::string_view s);

}  // namespace msgbase

#endif  // MSGBASE_CORE_TEXT_H_
