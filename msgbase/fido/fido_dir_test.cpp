#include "msgbase/fido/fido_dir.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace msgbase {
namespace fido {
namespace {

TEST(FidoDirTest, MessageNumbersFromNames) {
  struct Case {
    const char* name;
    bool is_message;
    int32_t number;
  } cases[] = {
      {"2.msg", true, 2},          {"12.MSG", true, 12},
      {"0012.Msg", true, 12},      {"65535.msg", true, 65535},
      {"2147483647.msg", true, 2147483647},
      {"2147483648.msg", false, 0}, {"notes.msg", false, 0},
      {".2.msg", false, 0},        {"2a.msg", false, 0},
      {"-2.msg", false, 0},        {"+2.msg", false, 0},
      {" 2.msg", false, 0},        {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t n = -1;
    EXPECT_EQ(ParseMessageNumber(c.name, &n), c.is_message);
    if (c.is_message) {
      EXPECT_EQ(n, c.number);
    }
  }
}

TEST(FidoDirTest, ListsOrdinaryNumberedFilesInNumberOrder) {
  testsupport::TempDir dir;
  for (const char* name : {"10.msg", "3.MSG", "2.Msg", "notes.msg", ".4.msg",
                           "5.txt", "0007.msg"}) {
    testsupport::WriteWholeFile(dir / name, "x");
  }
  std::filesystem::create_directory(dir / "6.msg");

  MessageListing listing;
  EXPECT_FALSE(listing.valid());
  ASSERT_EQ(listing.Refresh(dir.path() + "/"), 0);
  EXPECT_TRUE(listing.valid());
  EXPECT_EQ(listing.Count(), 4);
  EXPECT_EQ(listing.FirstAtOrAbove(1), 2);
  EXPECT_EQ(listing.FirstAtOrAbove(4), 7);
  EXPECT_EQ(listing.FirstAtOrAbove(11), 0);
  EXPECT_EQ(listing.LastAtOrBelow(9), 7);
  EXPECT_EQ(listing.LastAtOrBelow(1), 0);
  EXPECT_EQ(listing.Highest16(), 10);
  ASSERT_NE(listing.NameOf(7), nullptr);
  EXPECT_EQ(*listing.NameOf(7), "0007.msg");
  EXPECT_EQ(listing.NameOf(6), nullptr);

  listing.Add(11, "11.msg");
  listing.Add(5, "5.msg");
  listing.Add(5, "other.msg");  // a number is listed once
  EXPECT_EQ(listing.Count(), 6);
  EXPECT_EQ(listing.Highest16(), 11);
  EXPECT_EQ(listing.FirstAtOrAbove(4), 5);
  EXPECT_EQ(*listing.NameOf(5), "5.msg");
  listing.Remove(11);
  listing.Remove(99);
  EXPECT_EQ(listing.Highest16(), 10);
  EXPECT_EQ(listing.Count(), 5);
}

TEST(FidoDirTest, HighestComparesLowSixteenBits) {
  testsupport::TempDir dir;
  testsupport::WriteWholeFile(dir / "65537.msg", "x");  // low bits: 1
  testsupport::WriteWholeFile(dir / "3.msg", "x");
  MessageListing listing;
  ASSERT_EQ(listing.Refresh(dir.path()), 0);
  EXPECT_EQ(listing.Highest16(), 3);
  EXPECT_EQ(listing.FirstAtOrAbove(4), 65537);
}

TEST(FidoDirTest, KnowsWhenTheDirectoryChanged) {
  testsupport::TempDir dir;
  MessageListing listing;
  EXPECT_FALSE(listing.Current(dir.path()));
  ASSERT_EQ(listing.Refresh(dir.path()), 0);
  EXPECT_TRUE(listing.Current(dir.path()));
  testsupport::WriteWholeFile(dir / "2.MSG", "x");
  std::filesystem::last_write_time(
      dir.path(), std::filesystem::last_write_time(dir.path()) + std::chrono::seconds(1));
  EXPECT_FALSE(listing.Current(dir.path()));
  listing.Restamp(dir.path());
  EXPECT_TRUE(listing.Current(dir.path()));
  listing.Invalidate();
  EXPECT_FALSE(listing.Current(dir.path()));
}

TEST(FidoDirTest, MissingDirectoryOrFileIsPathNotFound) {
  testsupport::TempDir dir;
  testsupport::WriteWholeFile(dir / "plain", "x");
  MessageListing listing;
  EXPECT_EQ(listing.Refresh(dir / "missing"), 3);
  EXPECT_EQ(listing.Count(), 0);
  EXPECT_EQ(listing.Highest16(), 1);
  EXPECT_EQ(listing.Refresh(dir / "plain"), 3);
}

}  // namespace
}  // namespace fido
}  // namespace msgbase
