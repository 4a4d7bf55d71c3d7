// The line reader's table of cases, shared by every NextLine there is: the
// default body, the text buffer's reader, and each driver's (the
// conformance suite stores each text and reads it back through the
// driver).
#ifndef MSGBASE_CORE_TESTING_LINE_READER_CASES_H_
#define MSGBASE_CORE_TESTING_LINE_READER_CASES_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "msgbase/core/msg_base.h"

namespace msgbase {
namespace linetest {

// One NextLine call as the table records it: the text returned, then LastLineWrapped and AtTextEnd
// as read right after that call.
struct Line {
  std::string text;
  bool wrapped;
  bool at_end;
};

// All three fields must match, so a case fails on a wrong flag as well as on wrong text; vectors
// of Line compare element by element through this.
inline bool operator==(const Line& a, const Line& b) {
  return a.text == b.text && a.wrapped == b.wrapped && a.at_end == b.at_end;
}

// Prints the text in quotes with each byte below 32 or from 127 up as \x and lower-case hex, so CR
// shows as \xd and soft CR as \x8d, then " wrapped" and " END" for the flags that are set.
inline std::ostream& operator<<(std::ostream& os, const Line& l) {
  os << '"';
  for (char c : l.text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
      os << "\\x" << std::hex << int{u} << std::dec;
    } else {
      os << c;
    }
  }
  return os << '"' << (l.wrapped ? " wrapped" : "") << (l.at_end ? " END" : "");
}

// Calls NextLine until AtTextEnd, recording what each call gave.
inline std::vector<Line> ReadAll(MsgBase& base, uint16_t max_len) {
  std::vector<Line> lines;
  // The guard caps the calls at 1000, so a reader whose AtTextEnd never turns true gives a long
  // vector and a failed comparison instead of a hang.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string text = base.NextLine(max_len);
    // The flags are read after the call, so the last entry is the call that turned AtTextEnd true;
    // that is why every case ends with an entry marked E.
    lines.push_back({text, base.LastLineWrapped(), base.AtTextEnd()});
    if (base.AtTextEnd()) break;
  }
  return lines;
}

// The same through NextLineInto, with one string kept from call to call
// (it starts out holding text that must not show).
inline std::vector<Line> ReadAllInto(MsgBase& base, uint16_t max_len) {
  std::vector<Line> lines;
  // Any of this text still in the string after the first call shows up in the first recorded Line
  // and fails the comparison.
  std::string text = "left over from before";
  for (int guard = 0; guard < 1000; ++guard) {
    base.NextLineInto(max_len, text);
    lines.push_back({text, base.LastLineWrapped(), base.AtTextEnd()});
    if (base.AtTextEnd()) break;
  }
  return lines;
}

// Both are true; only their place in a Line says which flag is meant, and the table writes W or
// !W, E or !E.
constexpr bool W = true;   // LastLineWrapped
constexpr bool E = true;   // AtTextEnd

// name labels a failure, text is read from its start, every NextLine call uses max_len, and lines
// lists each call's expected result in order.
struct LineCase {
  const char* name;
  std::string text;
  uint16_t max_len;
  std::vector<Line> lines;
};

// Built once, as a function-local static, and returned by reference, so every reader's tests walk
// the same vector. In the first case, "one two three\r" at 10 cannot fit "one two three", so the
// line is cut after its last blank as "one two " and marked wrapped; "three" ends at the CR,
// unwrapped; the next call finds the end and gives "" with both flags set.
inline const std::vector<LineCase>& LineReaderCases() {
  // Texts holding NUL use std::string(pointer, length), since a plain literal would stop at the
  // first NUL: "ab\ncd\x8D" "e\0f\r" is 10 bytes. A literal is split after \x8D so that the e
  // after it is not read as another hex digit.
  static const std::vector<LineCase> cases = {
      {"cut after the last blank", "one two three\r", 10,
       {{"one two ", W, !E}, {"three", !W, !E}, {"", W, E}}},
      {"no blank: the blank that did not fit is dropped",
       "abcdefghij klm\r", 10,
       {{"abcdefghij", W, !E}, {"klm", !W, !E}, {"", W, E}}},
      {"exactly max_len before CR, with a blank", "aaaa bbbbb\r", 10,
       {{"aaaa ", W, !E}, {"bbbbb", !W, !E}, {"", W, E}}},
      {"exactly max_len before CR, no blank", "abcdefghij\r", 10,
       {{"abcdefghij", W, !E}, {"", !W, !E}, {"", W, E}}},
      {"blank as the last character that fits", "abcdefghi jk\r", 10,
       {{"abcdefghi ", W, !E}, {"jk", !W, !E}, {"", W, E}}},
      {"a long word after a blank", "abc defghijklmn\r", 10,
       {{"abc ", W, !E}, {"defghijklm", W, !E}, {"n", !W, !E}, {"", W, E}}},
      {"NUL is dropped, LF ends a line, soft CR is a character",
       std::string("ab\ncd\x8D" "e\0f\r", 10), 10,
       {{"ab", !W, !E}, {"cd\x8D" "ef", !W, !E}, {"", W, E}}},
      {"dropped NULs do not count toward the limit",
       std::string("\0\0\0\0abcd\0\0\0\0\0\0efgh\r", 19), 8,
       {{"abcdefgh", W, !E}, {"", !W, !E}, {"", W, E}}},
      {"CR LF line ends", "a\r\nb\r\n", 10,
       {{"a", !W, !E}, {"b", !W, !E}, {"", W, E}}},
      {"bare LF line ends, last line without one", "a\nb\n\nc", 10,
       {{"a", !W, !E}, {"b", !W, !E}, {"", !W, !E}, {"c", W, E}}},
      {"LF CR is two line ends, CR CR LF two", "a\n\rb\r\r\nc\r", 10,
       {{"a", !W, !E}, {"", !W, !E}, {"b", !W, !E}, {"", !W, !E},
        {"c", !W, !E}, {"", W, E}}},
      {"a LF first is an empty line", "\nx\r", 10,
       {{"", !W, !E}, {"x", !W, !E}, {"", W, E}}},
      {"CR LF just past the limit", "abcdefghij\r\nk\r", 10,
       {{"abcdefghij", W, !E}, {"", !W, !E}, {"k", !W, !E}, {"", W, E}}},
      {"soft CR in CP866 and CP437 words",
       "\x8D\xA5\xE2 \x8D\x8E\x82\x8E\x91\x92\x88 p\x8Dque\r", 78,
       {{"\x8D\xA5\xE2 \x8D\x8E\x82\x8E\x91\x92\x88 p\x8Dque", !W, !E},
        {"", W, E}}},
      {"soft CR is cut like any character", "abcd\x8D\x8D\x8D\x8D\x8D\x8D\x8D\r",
       8, {{"abcd\x8D\x8D\x8D\x8D", W, !E}, {"\x8D\x8D\x8D", !W, !E}, {"", W, E}}},
      {"leading blank after a CR is kept", "x\r  lead\r", 10,
       {{"x", !W, !E}, {"  lead", !W, !E}, {"", W, E}}},
      {"leading blank of the first line is kept", " lead\r", 10,
       {{" lead", !W, !E}, {"", W, E}}},
      {"only the first blank of a continued line is dropped",
       "abcdefghij  x\r", 10,
       {{"abcdefghij", W, !E}, {" x", !W, !E}, {"", W, E}}},
      {"a cut after the first of two blanks drops the second",
       "abcdefghi  x\r", 10,
       {{"abcdefghi ", W, !E}, {"x", !W, !E}, {"", W, E}}},
      {"blank after a dropped NUL still counts as leading",
       std::string("abcdefghij\0 x\r", 14), 10,
       {{"abcdefghij", W, !E}, {"x", !W, !E}, {"", W, E}}},
      {"a LF right after a cut ends an empty line", "abcdefghij\n x\r", 10,
       {{"abcdefghij", W, !E}, {"", !W, !E}, {" x", !W, !E}, {"", W, E}}},
      {"last line without CR comes with the end", "one\rtwo", 10,
       {{"one", !W, !E}, {"two", W, E}}},
      {"long last line without CR", "one two three", 10,
       {{"one two ", W, !E}, {"three", W, E}}},
      {"empty text", "", 10, {{"", W, E}}},
      {"empty lines", "\r\r", 10,
       {{"", !W, !E}, {"", !W, !E}, {"", W, E}}},
      {"control line", "\x01MSGID: 2:1/2 1\rBody\r", 78,
       {{"\x01MSGID: 2:1/2 1", !W, !E}, {"Body", !W, !E}, {"", W, E}}},
      {"high characters pass", "\xE4\xF6\xFC \xDF\r", 3,
       {{"\xE4\xF6\xFC", W, !E}, {"\xDF", !W, !E}, {"", W, E}}},
      {"max_len 1", "ab c\r", 1,
       {{"a", W, !E}, {"b", W, !E}, {"c", W, !E}, {"", !W, !E}, {"", W, E}}},
      {"max_len 255", std::string(300, 'x') + "\r", 255,
       {{std::string(255, 'x'), W, !E}, {std::string(45, 'x'), !W, !E},
        {"", W, E}}},
  };
  return cases;
}

}  // namespace linetest
}  // namespace msgbase

#endif  // MSGBASE_CORE_TESTING_LINE_READER_CASES_H_
