/*
 * Checks NameArea against hand-worked paths: group directories and three-digit codes at the edges
 * of groups, rejection of identifiers that are not four digits in 1..1000, and that a long base
 * directory is kept whole with the shared-file paths built on it.
 */
#include "msgbase/ezy/ezy_area.h"

#include <gtest/gtest.h>

namespace msgbase {
namespace ezy {
namespace {

TEST(EzyAreaTest, DirectoriesAndCodes) {
  struct Case {
    const char* path;
    uint16_t area;
    const char* area_dir;
    const char* header;
    const char* text;
  };
  // Area 100 is the last of group 1 and 101 the first of group 2. A base given without a separator
  // gets '/' appended, and an empty base leaves relative names.
  const Case cases[] = {
      {"0001/srv/bbs/ezy", 1, "/srv/bbs/ezy/area1/", "/srv/bbs/ezy/area1/msgh001.bbs",
       "/srv/bbs/ezy/area1/msgt001.bbs"},
      {"0100/srv/Ezy/", 100, "/srv/Ezy/area1/", "/srv/Ezy/area1/msgh100.bbs",
       "/srv/Ezy/area1/msgt100.bbs"},
      {"0101C:\\Ezy\\MsgBase", 101, "C:\\Ezy\\MsgBase/area2/",
       "C:\\Ezy\\MsgBase/area2/msgh101.bbs", "C:\\Ezy\\MsgBase/area2/msgt101.bbs"},
      // The code keeps three digits: area 1000's files are named "100".
      {"1000base", 1000, "base/area10/", "base/area10/msgh100.bbs",
       "base/area10/msgt100.bbs"},
      {"0042", 42, "area1/", "area1/msgh042.bbs", "area1/msgt042.bbs"},
  };
  for (const Case& c : cases) {
    AreaNames n = NameArea(c.path);
    ASSERT_TRUE(n.valid) << c.path;
    EXPECT_EQ(c.area, n.area) << c.path;
    EXPECT_EQ(c.area_dir, n.area_dir) << c.path;
    EXPECT_EQ(c.header, n.header_file) << c.path;
    EXPECT_EQ(c.text, n.text_file) << c.path;
  }
}

TEST(EzyAreaTest, OnlyFourDigitsOfOneToAThousandNameAnArea) {
  // A leading blank or minus sign fails the digit check, fewer than four characters fail the
  // length check, and 0000, 1001 and 9999 fail the range check.
  for (const char* path : {"0000/x", "1001/x", "9999/x", "001/x", "12a4/x", "", "12",
                           " 001/x", "-001/x"}) {
    EXPECT_FALSE(NameArea(path).valid) << path;
  }
}

TEST(EzyAreaTest, LongBasePathsAreKeptWhole) {
  std::string dir = "/" + std::string(300, 'd');
  AreaNames n = NameArea("0007" + dir);
  ASSERT_TRUE(n.valid);
  EXPECT_EQ(dir + "/", n.base_dir);
  EXPECT_EQ(dir + "/msgcount.bbs", CountersPath(n.base_dir));
  EXPECT_EQ(dir + "/msgfast.bbs", FastIndexPath(n.base_dir));
  EXPECT_EQ(dir + "/spoolard.bbs", ExportFlagsPath(n.base_dir));
}

}  // namespace
}  // namespace ezy
}  // namespace msgbase
