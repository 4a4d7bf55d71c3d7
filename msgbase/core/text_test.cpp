/*
 * Checks the text helpers against tables of inputs and expected results. The helpers cover
 * ASCII-only case mapping, word capitalizing, padding and stripping with a given character,
 * picking the nth word of a line, ending a path with a backslash, and turning 32-bit integers into
 * text and back. Each table test streams its input into a failed expectation, so a failure names
 * its case.
 */
#include "msgbase/core/text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace msgbase {
namespace {

TEST(CaseTest, OnlyAsciiLettersChange) {
  // Every one of the 256 codes: only A-Z and a-z move, high codes (code
  // page letters such as 0xC4) pass through, and nothing reads a negative
  // char as an index.
  for (int i = 0; i < 256; ++i) {
    char c = static_cast<char>(i);
    // Adding or subtracting 32 maps one ASCII case to the other, e.g. 'A' (65) to 'a' (97); every
    // other code must come back unchanged.
    char lower = (i >= 'A' && i <= 'Z') ? static_cast<char>(i + 32) : c;
    char upper = (i >= 'a' && i <= 'z') ? static_cast<char>(i - 32) : c;
    EXPECT_EQ(lower, LowerChar(c)) << i;
    EXPECT_EQ(upper, UpperChar(c)) << i;
  }
  // The punctuation here sits just outside the letter ranges ('@' 64 and '[' 91 around A-Z, '`' 96
  // and '{' 123 around a-z), so an off-by-one bound would change it.
  EXPECT_EQ("ABC XYZ @[`{ \xE4\xC4", UpperText("abc xYz @[`{ \xE4\xC4"));
}

// A letter after a non-letter (start, blank, apostrophe, hyphen, digit, dot or high code) is
// uppercased and one after a letter is lowercased, so "a1b" becomes "A1B".
TEST(ProperCaseTest, Cases) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"GREEN o'CLOCK-TOWER", "Green O'Clock-Tower"},
      {"eBOOK", "Ebook"},
      {"john  SMITH", "John  Smith"},
      {"a1b 2C", "A1B 2C"},
      {"m\xFCLLER", "M\xFCLler"},  // a high code starts a new word
      {"x.y", "X.Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, ProperCase(c.in)) << c.in;
}

TEST(PadTest, Cases) {
  // A longer text is cut to its first `width` characters rather than left whole, so "123" at width
  // 2 gives "12", and width 0 gives empty.
  EXPECT_EQ("07", PadLeft("7", '0', 2));
  EXPECT_EQ("12", PadLeft("123", '0', 2));
  EXPECT_EQ("xxx", PadLeft("", 'x', 3));
  EXPECT_EQ("ab", PadLeft("ab", '0', 2));
  EXPECT_EQ("", PadLeft("ab", '0', 0));
  EXPECT_EQ("ab", PadRight("abc", ' ', 2));
  EXPECT_EQ("ab  ", PadRight("ab", ' ', 4));
  EXPECT_EQ("abc", PadRight("abc", ' ', 3));
}

TEST(StripTest, Cases) {
  EXPECT_EQ("a b", StripBoth("  a b  ", ' '));
  EXPECT_EQ("", StripLeading("", ' '));
  EXPECT_EQ("", StripBoth("    ", ' '));
  EXPECT_EQ("a  ", StripLeading("  a  ", ' '));
  EXPECT_EQ("  a", StripTrailing("  a  ", ' '));
  EXPECT_EQ("12", StripLeading("0012", '0'));
  EXPECT_EQ("\ta\t", StripBoth("\ta\t", ' '));  // only the given character
}

TEST(NthWordTest, Cases) {
  const struct {
    const char* s;
    uint16_t n;
    const char* word;
  } cases[] = {
      {"INTL 2:1/2 ;x", 3, ";x"},
      {"INTL 2:1/2 ;x", 1, "INTL"},
      {"a; b", 2, "b"},
      {"a;b", 2, ";b"},
      {"a b", 3, ""},
      {"a\tb", 2, "b"},
      {"  lead  trail  ", 2, "trail"},
      {"", 1, ""},
      {"a b", 0, ""},
      {";;;", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.word, NthWord(c.s, c.n)) << '"' << c.s << "\" " << c.n;
    EXPECT_EQ(c.word, NthWordView(c.s, c.n)) << '"' << c.s << "\" " << c.n;
  }
}

TEST(BackslashTest, Cases) {
  std::string s = "C:\\MSG";
  AddBackslash(s);
  EXPECT_EQ("C:\\MSG\\", s);
  AddBackslash(s);
  EXPECT_EQ("C:\\MSG\\", s);
  s.clear();
  AddBackslash(s);
  EXPECT_EQ("", s);
  EXPECT_EQ("dir/\\", WithBackslash("dir/"));
  EXPECT_EQ("", WithBackslash(""));
}

TEST(LongToTextTest, Cases) {
  EXPECT_EQ("0", LongToText(0));
  EXPECT_EQ("-5", LongToText(-5));
  EXPECT_EQ("65535", LongToText(65535));
  EXPECT_EQ("2147483647", LongToText(INT32_MAX));
  EXPECT_EQ("-2147483648", LongToText(INT32_MIN));
}

// "$" marks hex and may not follow or precede a sign; both forms reject values beyond the int32
// range instead of wrapping, e.g. "$80000000".
TEST(ParseLongTest, Cases) {
  const struct {
    const char* s;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},
      {" 42 ", true, 42},
      {"+7", true, 7},
      {"-5", true, -5},
      {"-0", true, 0},
      {"007", true, 7},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"$7FFFFFFF", true, INT32_MAX},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"", false, 0},
      {"   ", false, 0},
      {"x", false, 0},
      {"4 2", false, 0},
      {"12x", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"$G", false, 0},
      {"-$5", false, 0},
      {"$-5", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999999", false, 0},
      {"\t5", false, 0},  // only blanks are trimmed
  };
  for (const auto& c : cases) {
    // Starting from a value no case expects shows that a failed parse writes 0 rather than leaving
    // the old value.
    int32_t v = 12345;
    EXPECT_EQ(c.ok, ParseLong(c.s, &v)) << '"' << c.s << '"';
    EXPECT_EQ(c.value, v) << '"' << c.s << '"';
    EXPECT_EQ(c.value, TextToLong(c.s)) << '"' << c.s << '"';
  }
}

}  // namespace
}  // namespace msgbase
