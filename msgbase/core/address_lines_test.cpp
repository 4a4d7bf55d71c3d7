#include "msgbase/core/address_lines.h"

#include "gtest/gtest.h"

namespace msgbase {
namespace {

TEST(AddressLinesTest, Spelling) {
  // An INTL line names two nodes: points are left out of it.
  EXPECT_EQ("\x01INTL 2:250/12 0:1/0", IntlLine({2, 250, 12, 3}, {0, 1, 0, 0}));
  EXPECT_EQ("\x01INTL 65535:65535/65535 2:250/1",
            IntlLine({65535, 65535, 65535, 65535}, {2, 250, 1, 7}));
  EXPECT_EQ("\x01TOPT 0", ToptLine(0));
  EXPECT_EQ("\x01" "FMPT 65535", FmptLine(65535));
}

// An INTL address gives only what the address in hand lacks.
TEST(AddressLinesTest, FillMissingNode) {
  struct Case {
    NetAddr have, given, want;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {300, 5, 6, 7}, {300, 5, 6, 0}},    // all but the point
      {{2, 0, 0, 4}, {300, 5, 6, 0}, {2, 5, 6, 4}},      // the zone is kept
      {{0, 9, 0, 0}, {3, 5, 6, 0}, {3, 9, 0, 0}},        // a net alone is kept
      {{0, 0, 9, 0}, {3, 5, 6, 0}, {3, 0, 9, 0}},        // a node alone too
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}},        // nothing lacking
  };
  for (const Case& c : cases) {
    NetAddr a = c.have;
    FillMissingNode(c.given, &a);
    EXPECT_EQ(FormatNetAddr(c.want), FormatNetAddr(a)) << FormatNetAddr(c.have);
    // The given addresses differ from the ones in hand in every part, so
    // an address lacks something exactly when the fill changes it.
    EXPECT_EQ(a != c.have, LacksNode(c.have)) << FormatNetAddr(c.have);
  }
}

}  // namespace
}  // namespace msgbase
