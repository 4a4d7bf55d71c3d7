#include "msgbase/fido/fido_kludges.h"

#include <string>

#include <gtest/gtest.h>

namespace msgbase {
namespace fido {
namespace {

struct LineCase {
  std::string line;
  NetAddr dest;  // expected, starting from dest {9, 1, 1, 9}
  NetAddr orig;  // expected, starting from orig {9, 1, 1, 9}
};

TEST(FidoKludgesTest, AppliesAddressLines) {
  const NetAddr start{9, 1, 1, 9};
  const LineCase cases[] = {
      {"\x01INTL 2:250/12 3:100/1", {2, 1, 1, 9}, {3, 1, 1, 9}},
      // any case, with or without the mark, after one line feed
      {"intl 5:1/1 6:1/1", {5, 1, 1, 9}, {6, 1, 1, 9}},
      {"\n\x01Intl 7:1/1.4 8:1/1", {7, 1, 1, 9}, {8, 1, 1, 9}},
      // words without ':' or missing words give zone 0
      {"\x01INTL 250/12 100/1", {0, 1, 1, 9}, {0, 1, 1, 9}},
      {"\x01INTL 2:250/12", {2, 1, 1, 9}, {0, 1, 1, 9}},
      {"\x01INTL ;x 4:1/1", {0, 1, 1, 9}, {4, 1, 1, 9}},
      {"\x01INTL x:1/1 2:1/1", {0, 1, 1, 9}, {2, 1, 1, 9}},
      // points
      {"\x01TOPT 3", {9, 1, 1, 3}, {9, 1, 1, 9}},
      {"\x01" "fmpt 4", {9, 1, 1, 9}, {9, 1, 1, 4}},
      {"\x01TOPT 0", {9, 1, 1, 0}, {9, 1, 1, 9}},
      // a point that is not a number leaves the point alone
      {"\x01TOPT x", {9, 1, 1, 9}, {9, 1, 1, 9}},
      {"\x01" "FMPT", {9, 1, 1, 9}, {9, 1, 1, 9}},
      // other lines change nothing
      {"\x01MSGID: 2:250/12 1234abcd", {9, 1, 1, 9}, {9, 1, 1, 9}},
      {"INT 2:1/1 3:1/1", {9, 1, 1, 9}, {9, 1, 1, 9}},
      {"", {9, 1, 1, 9}, {9, 1, 1, 9}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    NetAddr dest = start, orig = start;
    ApplyAddressLine(c.line, &dest, &orig);
    EXPECT_EQ(dest, c.dest);
    EXPECT_EQ(orig, c.orig);
  }
}

TEST(FidoKludgesTest, WritesLinesThatReadBack) {
  NetAddr d{2, 250, 12, 3}, o{2, 250, 1, 0};
  EXPECT_EQ(IntlLine(d, o), "\x01INTL 2:250/12 2:250/1");  // no point
  EXPECT_EQ(ToptLine(3), "\x01TOPT 3");
  EXPECT_EQ(FmptLine(65535), "\x01" "FMPT 65535");

  NetAddr dest, orig;
  ApplyAddressLine(IntlLine(d, o), &dest, &orig);
  ApplyAddressLine(ToptLine(3), &dest, &orig);
  EXPECT_EQ(dest.Zone, 2);
  EXPECT_EQ(orig.Zone, 2);
  EXPECT_EQ(dest.Point, 3);
}

TEST(FidoKludgesTest, KindOfControlLineNeedsTheMark) {
  EXPECT_EQ(KindOfControlLine("\x01INTL 1:1/1 1:1/1"), AddressLine::kIntl);
  EXPECT_EQ(KindOfControlLine("\x01topt 3"), AddressLine::kTopt);
  EXPECT_EQ(KindOfControlLine("\x01" "FMPT 3"), AddressLine::kFmpt);
  EXPECT_EQ(KindOfControlLine("INTL 1:1/1 1:1/1"), AddressLine::kNone);
  EXPECT_EQ(KindOfControlLine("\x01PID: x"), AddressLine::kNone);
  EXPECT_EQ(KindOfControlLine(""), AddressLine::kNone);
  EXPECT_EQ(KindOfLine("\nINTL"), AddressLine::kIntl);
}

}  // namespace
}  // namespace fido
}  // namespace msgbase
