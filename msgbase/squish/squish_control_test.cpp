// The control information as lines, which lines it can keep, and the
// address parts control lines fill in.
#include "msgbase/squish/squish_control.h"

#include <string>

#include "gtest/gtest.h"

namespace msgbase {
namespace squish {
namespace {

TEST(ControlAreaLinesTest, OneLinePerPieceUpToTheFirstNul) {
  struct Case {
    const char* what;
    std::string area;
    std::string lines;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"two lines and the NUL", std::string("\x01MSGID: 1:2/3 4\x01PID: X\0", 23),
       "\x01MSGID: 1:2/3 4\r\x01PID: X\r"},
      {"no NUL: ends with the area", "\x01" "A\x01" "B", "\x01" "A\r\x01" "B\r"},
      {"bytes after the NUL are padding", std::string("\x01" "A\0\x01" "B", 5), "\x01" "A\r"},
      {"empty pieces give nothing", "\x01\x01" "A\x01\x01", "\x01" "A\r"},
      {"bytes before the first byte 1", "junk\x01" "A", "\x01junk\r\x01" "A\r"},
      {"only a NUL", std::string("\0", 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lines, ControlAreaLines(reinterpret_cast<const uint8_t*>(c.area.data()),
                                        c.area.size()));
  }
}

TEST(FitsControlAreaTest, OnlyLinesThatReadBackTheSame) {
  struct Case {
    std::string line;
    bool fits;
  };
  const Case cases[] = {
      {"\x01MSGID: 2:250/1 1234abcd", true},
      {"\x01INTL 1:2/3 4:5/6", true},
      {"\x01Via 2:250/1 @20260101", true},
      {"\x01PATH: 250/1", false},  // belongs at the end of the text
      {"\x01PATH:250/1", false},
      {"\x01PATHFINDER 1", true},
      {"\x01", false},
      {"MSGID: no byte 1", false},
      {"\x01" "A\x01" "B", false},
      {std::string("\x01" "A\0B", 4), false},
      {"\x01" "A\rB", false},
      {"\x01" "A\nB", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fits, FitsControlArea(c.line)) << c.line.substr(1);
  }
}

// Lines are looked at several bytes at a time: a byte that ends a line is
// found at every place in and around those pieces, and bytes that merely
// resemble one (others below 14, bytes of the upper half) are let through.
TEST(FitsControlAreaTest, EveryBytePlaceIsLookedAt) {
  struct Byte {
    char c;
    bool ends;
  };
  const Byte bytes[] = {{'\0', true},    {'\x01', true},  {'\r', true},    {'\n', true},
                        {'\x0C', false}, {'\x0E', false}, {'\x02', false}, {'\x80', false},
                        {'\x81', false}, {'\x8D', false}, {'\xFF', false}};
  for (size_t size = 2; size <= 40; ++size) {
    for (size_t at = 1; at < size; ++at) {
      for (const Byte& b : bytes) {
        std::string line = "\x01" + std::string(size - 1, 'M');
        line[at] = b.c;
        EXPECT_EQ(!b.ends, FitsControlArea(line))
            << "size " << size << ", byte " << static_cast<int>(static_cast<uint8_t>(b.c))
            << " at " << at;
      }
    }
  }
  // Bytes of the upper half beside one that ends a line.
  EXPECT_FALSE(FitsControlArea("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\r\xFF"));
  EXPECT_TRUE(FitsControlArea("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x0E\xFF"));
}

TEST(FillAddressesFromLineTest, OnlyMissingPartsAreFilled) {
  struct Case {
    const char* line;
    NetAddr orig, dest;          // in hand
    NetAddr want_orig, want_dest;
  };
  const Case cases[] = {
      {"\x01INTL 2:250/12 1:100/5", {0, 100, 5, 0}, {0, 250, 12, 0},
       {1, 100, 5, 0}, {2, 250, 12, 0}},
      {"\x01INTL 2:250/12 1:100/5", {0, 0, 0, 3}, {0, 0, 0, 0},
       {1, 100, 5, 3}, {2, 250, 12, 0}},
      {"\x01INTL 2:250/12 1:100/5", {3, 7, 7, 0}, {4, 8, 8, 0},
       {3, 7, 7, 0}, {4, 8, 8, 0}},  // zones already there
      {"\x01INTL 2:250/12 1:100/5", {0, 7, 7, 0}, {4, 8, 8, 0},
       {1, 7, 7, 0}, {4, 8, 8, 0}},  // one whole, the other without its zone
      {"\x01INTL 2:250/12 1:100/5", {3, 0, 0, 0}, {4, 0, 0, 0},
       {3, 100, 5, 0}, {4, 250, 12, 0}},  // zones there, net and node not
      {"\x01INTL 2:250/12@fidonet 1:100/5@fidonet", {}, {}, {1, 100, 5, 0}, {2, 250, 12, 0}},
      {"\x01INTL 2:250/12", {}, {}, {}, {}},               // one address only
      {"\x01INTL x:y/z 1:100/5", {}, {}, {1, 100, 5, 0}, {}},  // a bad one is ignored
      {"\x01TOPT 7", {}, {2, 1, 1, 0}, {}, {2, 1, 1, 7}},
      {"\x01TOPT 7", {}, {2, 1, 1, 5}, {}, {2, 1, 1, 5}},
      {"\x01" "FMPT 9", {2, 1, 1, 0}, {}, {2, 1, 1, 9}, {}},
      {"\x01" "FMPT 70000", {}, {}, {}, {}},
      {"\x01" "FMPT nine", {}, {}, {}, {}},
      {"\x01MSGID: 2:250/1 1", {}, {}, {}, {}},
      {"\x01intl 2:250/12 1:100/5", {}, {}, {1, 100, 5, 0}, {2, 250, 12, 0}},  // any case
      {"\x01  TOPT   7", {}, {2, 1, 1, 0}, {}, {2, 1, 1, 7}},  // blanks around the words
      {"\x01TOPTS 7", {}, {2, 1, 1, 0}, {}, {2, 1, 1, 0}},  // a longer word is no key
      {"\x01TOPT", {}, {2, 1, 1, 0}, {}, {2, 1, 1, 0}},
      {"INTL 2:250/12 1:100/5", {}, {}, {}, {}},  // not a control line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + 1);
    NetAddr orig = c.orig, dest = c.dest;
    FillAddressesFromLine(c.line, &orig, &dest);
    EXPECT_EQ(FormatNetAddr(c.want_orig), FormatNetAddr(orig));
    EXPECT_EQ(FormatNetAddr(c.want_dest), FormatNetAddr(dest));
  }
}

}  // namespace
}  // namespace squish
}  // namespace msgbase
