/*
 * Tests MessageListing and the name helpers against real files written into a temporary directory
 * and against a std::set of numbers used as a model. Most tests write files, call Refresh, then
 * query the listing. One test mixes random Add, Remove, walks and lookups and compares each answer
 * with what the set's lower_bound and upper_bound give. Others cover numbers outside 1 to 65535,
 * several spellings of one number, change detection through the stamp, and status 3 for a missing
 * path.
 */
#include "msgbase/fido/fido_dir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace msgbase {
namespace fido {
namespace {

// ParseMessageNumber does not check the 1 to 65535 range, so 2147483647 passes. 2147483648 fails
// because the value passes INT32_MAX after its last digit. Both "" and ".2.msg" fail because no
// digit comes before the first dot.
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
    // n starts at -1, so a call that returns true without writing the number fails the check.
    int32_t n = -1;
    EXPECT_EQ(ParseMessageNumber(c.name, &n), c.is_message);
    if (c.is_message) {
      EXPECT_EQ(n, c.number);
    }
  }
}

// Five entries are messages: 2, 3, 6, 7 and 10. notes.msg has no digits, .4.msg starts with its
// dot and 5.txt is not "*.msg".
TEST(FidoDirTest, ListsNumberedEntriesInNumberOrder) {
  testsupport::TempDir dir;
  for (const char* name : {"10.msg", "3.MSG", "2.Msg", "notes.msg", ".4.msg",
                           "5.txt", "0007.msg"}) {
    testsupport::WriteWholeFile(dir / name, "x");
  }
  // A directory under a message's name is that message, unreadable.
  std::filesystem::create_directory(dir / "6.msg");

  MessageListing listing;
  EXPECT_FALSE(listing.valid());
  ASSERT_EQ(listing.Refresh(dir.path() + "/"), 0);
  EXPECT_TRUE(listing.valid());
  EXPECT_EQ(listing.Count(), 5);
  EXPECT_EQ(listing.FirstAtOrAbove(1), 2);
  // 4 and 5 are not listed, so the next number up is 6.
  EXPECT_EQ(listing.FirstAtOrAbove(4), 6);
  EXPECT_EQ(listing.FirstAtOrAbove(11), 0);
  EXPECT_EQ(listing.LastAtOrBelow(9), 7);
  // No number from 1 up to 1 is listed, so the result is 0.
  EXPECT_EQ(listing.LastAtOrBelow(1), 0);
  EXPECT_EQ(listing.Highest16(), 10);
  ASSERT_NE(listing.NameOf(7), nullptr);
  // The name is kept as it is on disk, leading zeros included.
  EXPECT_EQ(*listing.NameOf(7), "0007.msg");
  ASSERT_NE(listing.NameOf(6), nullptr);
  EXPECT_EQ(*listing.NameOf(6), "6.msg");
  EXPECT_EQ(listing.NameOf(4), nullptr);

  // Adding 11 takes the append path because 11 is above the last entry, 10. Adding 5 is inserted
  // at the place Find gives. The second Add of 5 finds the number already there, so the name stays
  // "5.msg" and the count becomes 5 + 2 = 7.
  listing.Add(11, "11.msg");
  listing.Add(5, "5.msg");
  listing.Add(5, "other.msg");  // a number is listed once
  EXPECT_EQ(listing.Count(), 7);
  EXPECT_EQ(listing.Highest16(), 11);
  EXPECT_EQ(listing.FirstAtOrAbove(4), 5);
  EXPECT_EQ(*listing.NameOf(5), "5.msg");
  // Removing 11 resets the cached highest number, so the next Highest16 rescans and gives 10.
  // Removing 99 finds nothing and changes nothing.
  listing.Remove(11);
  listing.Remove(99);
  EXPECT_EQ(listing.Highest16(), 10);
  EXPECT_EQ(listing.Count(), 6);
}

// Walks step from the entry found last; whatever was looked up, added or
// removed before, each answer must be the one a plain search of the
// numbers gives.
TEST(FidoDirTest, LookupsAgreeWithTheNumbersWhateverCameBefore) {
  // SetEmpty makes the listing valid with no entries, without reading any directory.
  MessageListing listing;
  listing.SetEmpty();
  std::set<int32_t> numbers;
  std::mt19937 rng(24);
  // The expected answers come from the set. FirstAtOrAbove is lower_bound or 0, LastAtOrBelow is
  // the element before upper_bound, or 0 for targets below 1, and NameOf matches set membership.
  auto check = [&](int64_t target) {
    auto above = numbers.lower_bound(static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)));
    const int32_t first = target > INT32_MAX || above == numbers.end() ? 0 : *above;
    EXPECT_EQ(listing.FirstAtOrAbove(target), first) << target;
    auto upto = numbers.upper_bound(static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)));
    const int32_t last = upto == numbers.begin() ? 0 : *std::prev(upto);
    EXPECT_EQ(listing.LastAtOrBelow(target), target < 1 ? 0 : last) << target;
    const std::string* name = listing.NameOf(static_cast<int32_t>(target));
    EXPECT_EQ(name != nullptr, numbers.count(static_cast<int32_t>(target)) == 1) << target;
  };
  // The numbers run from 1 to 60. Of the six outcomes of rng() % 6, case 0 adds, case 1 removes,
  // case 2 walks, and the other three look up a target from 0 to 63, which includes 0 and values
  // above every number.
  for (int round = 0; round < 2000; ++round) {
    const int32_t n = static_cast<int32_t>(rng() % 60) + 1;
    switch (rng() % 6) {
      case 0:
        listing.Add(n, std::to_string(n) + ".msg");
        numbers.insert(n);
        break;
      case 1:
        listing.Remove(n);
        numbers.erase(n);
        break;
      case 2: {
        // A walk forward from the lowest, then back from the highest.
        int32_t at = listing.FirstAtOrAbove(1);
        for (int32_t want : numbers) {
          ASSERT_EQ(at, want);
          check(at);
          at = listing.FirstAtOrAbove(static_cast<int64_t>(at) + 1);
        }
        EXPECT_EQ(at, 0);
        // LastAtOrBelow does not add 1 to INT64_MAX, so this call cannot overflow.
        at = listing.LastAtOrBelow(INT64_MAX);
        for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
          ASSERT_EQ(at, *it);
          at = listing.LastAtOrBelow(static_cast<int64_t>(at) - 1);
        }
        EXPECT_EQ(at, 0);
        break;
      }
      default:
        check(static_cast<int64_t>(rng() % 64));
        break;
    }
  }
}

// 65537, 70000 and 2147483647 parse, but they are above 65535. 0 and 00 are below 1. Only 3 and
// 65535 remain.
TEST(FidoDirTest, NumbersOutsideTheFormatAreNoMessages) {
  // 16-bit numbers from 1 up: the walk, the highest number and the count
  // all see the same messages.
  testsupport::TempDir dir;
  for (const char* name : {"65537.msg", "70000.msg", "2147483647.msg", "0.msg",
                           "00.msg", "3.msg", "65535.msg"}) {
    testsupport::WriteWholeFile(dir / name, "x");
  }
  MessageListing listing;
  ASSERT_EQ(listing.Refresh(dir.path()), 0);
  EXPECT_EQ(listing.Count(), 2);
  // Every entry is at or above INT32_MIN, so the lowest entry, 3, is the answer.
  EXPECT_EQ(listing.FirstAtOrAbove(INT32_MIN), 3);
  EXPECT_EQ(listing.FirstAtOrAbove(4), 65535);
  EXPECT_EQ(listing.FirstAtOrAbove(65536), 0);
  EXPECT_EQ(listing.LastAtOrBelow(INT32_MAX), 65535);
  EXPECT_EQ(listing.Highest16(), 65535);
  EXPECT_EQ(listing.NameOf(0), nullptr);
  EXPECT_EQ(listing.NameOf(70000), nullptr);
}

// "99999.msg" fits the short-name check but fails the range check. "000002.msg" has 10 characters,
// more than the 9 of the short-name check, so it goes through the pattern match and
// ParseMessageNumber, which give 2.
TEST(FidoDirTest, MessageNames) {
  struct Case {
    const char* name;
    bool is_message;
  } cases[] = {
      {"2.msg", true},      {"0002.MSG", true}, {"65535.Msg", true},
      {"65536.msg", false}, {"0.msg", false},   {"2.txt", false},
      {"2.msg.tmp", false}, {"lastread", false}, {".2.msg.x1y2z3", false},
      {"99999.msg", false}, {"000002.msg", true}, {"a2.msg", false},
      {"2.ms", false},      {".msg", false},      {"2.mSg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsMessageName(c.name), c.is_message);
  }
  int32_t n = 0;
  ASSERT_TRUE(IsMessageName("0012.msg", &n));
  EXPECT_EQ(n, 12);
}

// 7.msg and 7.MSG exist as two files only on a case-sensitive disk. Ties are sorted by name, and
// "7.MSG" sorts before "7.msg" because 'M' is below 'm'. "0008.msg" sorts before "08.Msg" because
// its second character, '0', is below '8'.
TEST(FidoDirTest, KnowsANumberOfSeveralNames) {
  testsupport::TempDir dir;
  for (const char* name : {"7.msg", "7.MSG", "0008.msg", "9.msg", "08.Msg"}) {
    testsupport::WriteWholeFile(dir / name, "x");
  }
  MessageListing listing;
  ASSERT_EQ(listing.Refresh(dir.path()), 0);
  EXPECT_EQ(listing.Count(), 3);
  EXPECT_EQ(*listing.NameOf(7), "7.MSG");  // first in name order
  EXPECT_EQ(*listing.NameOf(8), "0008.msg");
  EXPECT_TRUE(listing.HasSeveralNames(7));
  EXPECT_TRUE(listing.HasSeveralNames(8));
  EXPECT_FALSE(listing.HasSeveralNames(9));
  EXPECT_FALSE(listing.HasSeveralNames(10));
}

TEST(FidoDirTest, KnowsWhenTheDirectoryChanged) {
  testsupport::TempDir dir;
  MessageListing listing;
  // A listing that was never refreshed is not valid, so Current is false whatever the directory's
  // state.
  EXPECT_FALSE(listing.Current(dir.path()));
  ASSERT_EQ(listing.Refresh(dir.path()), 0);
  EXPECT_TRUE(listing.Current(dir.path()));
  testsupport::WriteWholeFile(dir / "2.MSG", "x");
  // The directory's write time is moved one second forward, so its state differs from the stamp
  // taken at Refresh.
  std::filesystem::last_write_time(
      dir.path(), std::filesystem::last_write_time(dir.path()) + std::chrono::seconds(1));
  EXPECT_FALSE(listing.Current(dir.path()));
  listing.Restamp(dir.path());
  EXPECT_TRUE(listing.Current(dir.path()));
  // Invalidate makes Current false even though the stamp still matches.
  listing.Invalidate();
  EXPECT_FALSE(listing.Current(dir.path()));
}

// A missing path and a path that names a plain file both give status 3 and leave the listing
// empty. On an empty listing Highest16 still returns its minimum, 1.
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
