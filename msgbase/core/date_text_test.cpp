#include "msgbase/core/date_text.h"

#include <string>

#include "gtest/gtest.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace {

void ExpectSame(const DateTimeRec& want, const DateTimeRec& got) {
  EXPECT_EQ(want.year, got.year);
  EXPECT_EQ(want.month, got.month);
  EXPECT_EQ(want.day, got.day);
  EXPECT_EQ(want.hour, got.hour);
  EXPECT_EQ(want.minute, got.minute);
  EXPECT_EQ(want.second, got.second);
}

TEST(PackedTest, KnownValues) {
  const struct {
    DateTimeRec dt;
    uint32_t packed;
  } cases[] = {
      {DateTimeRec{1980, 0, 0}, 0x00000000u},
      {DateTimeRec{1980, 1, 1}, 0x00210000u},
      // 1994-03-07 09:05:02: date (14<<9)|(3<<5)|7, time (9<<11)|(5<<5)|1
      {DateTimeRec{1994, 3, 7, 9, 5, 2}, 0x1C6748A1u},
      {DateTimeRec{2079, 12, 31, 23, 59, 58}, (99u << 25 | 12u << 21 | 31u << 16) |
                                           (23u << 11 | 59u << 5 | 29u)},
      {DateTimeRec{2107, 15, 31, 31, 63, 62}, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.packed, PackDateTime(c.dt)) << std::hex << c.packed;
    ExpectSame(c.dt, UnpackDateTime(c.packed));
  }
}

TEST(PackedTest, OddSecondsRoundDown) {
  ExpectSame(DateTimeRec{1994, 3, 7, 9, 5, 2},
             UnpackDateTime(PackDateTime(DateTimeRec{1994, 3, 7, 9, 5, 3})));
}

TEST(PackedTest, OutOfRangePartsSpillWithoutMasking) {
  // The words are plain sums kept to 16 bits: a month of 16 carries into
  // the year, a year before 1980 wraps around.
  EXPECT_EQ(PackDateTime(DateTimeRec{1981, 0, 1}), PackDateTime(DateTimeRec{1980, 16, 1}));
  EXPECT_EQ(0xFE010000u, PackDateTime(DateTimeRec{1979, 0, 1}));
  EXPECT_EQ(0x00000800u, PackDateTime(DateTimeRec{1980, 0, 0, 0, 64, 0}));
}

TEST(PackedTextTest, Cases) {
  EXPECT_EQ("00-00-80", PackedToDateText(0));
  EXPECT_EQ("00:00:00", PackedToTimeText(0));
  uint32_t p = PackDateTime(DateTimeRec{1994, 3, 7, 9, 5, 3});
  EXPECT_EQ("03-07-94", PackedToDateText(p));
  EXPECT_EQ("09:05:02", PackedToTimeText(p));
  p = PackDateTime(DateTimeRec{2079, 12, 31, 23, 59, 59});
  EXPECT_EQ("12-31-79", PackedToDateText(p));
  EXPECT_EQ("23:59:58", PackedToTimeText(p));
  EXPECT_EQ("01-01-00", PackedToDateText(PackDateTime(DateTimeRec{2000, 1, 1})));
}

TEST(MonthAbbrevTest, Cases) {
  EXPECT_EQ("Jan", MonthAbbrev(1));
  EXPECT_EQ("Jun", MonthAbbrev(6));
  EXPECT_EQ("Dec", MonthAbbrev(12));
  EXPECT_EQ("???", MonthAbbrev(0));
  EXPECT_EQ("???", MonthAbbrev(13));
  EXPECT_EQ("???", MonthAbbrev(65535));
}

TEST(FormatDateMaskTest, Cases) {
  const DateTimeRec dt = DateTimeRec{1994, 3, 7, 9, 5, 2};
  const struct {
    const char* mask;
    const char* out;
  } cases[] = {
      {"MM-DD-YY", "03-07-94"},
      {"HH:II", " 9:05"},
      {"DD NNN YY  ", "07 Mar 94  "},
      {"yyyy/mm/dd", "1994/03/07"},
      {"MM/DD/YY", "03/07/94"},
      {"HH:II:SS", " 9:05:02"},
      {"Date: dd.mm.", "Date: 07.03."},  // text outside tokens keeps case
      {"", ""},
      {"no tokens", "no tokens"},
      {"DD DD", "07 DD"},              // only the first occurrence
      {"YYYY-YY", "1994-YY"},          // YY is found inside YYYY
      {"nnn", "Mar"},
      {"0123456789ABCDEFGH", "0123456789ABCDE"},  // cut to 15 characters
      {"0123456789ABCDD", "0123456789ABC07"},     // a token up to the cut
      {"0123456789ABYYYY", "0123456789AB94Y"},    // YYYY across the cut
      {"YYYY", "1994"},
      {"YYY", "94Y"},
      // Four digits when YYYY is anywhere, written where YY is first; the
      // values are written in a fixed order over what is there.
      {"YY YYYY", "1994YYY"},
      {"YYMM YYYY", "1903 YYYY"},
      {"SSYYyy", "021994"},
      {"yYyY", "1994"},
      {"mmmm", "03mm"},
      {"NNNNN", "MarNN"},
      {"DNNN", "DMar"},
      {"hhh:ii", " 9h:05"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, FormatDateMask(dt, c.mask)) << '"' << c.mask << '"';
}

// The stamp texts are made in place; for every date word and every time
// word they are the parts of the stamp padded as the text helpers pad them.
TEST(PackedTextTest, EveryWordGivesThePaddedParts) {
  auto two = [](uint32_t v) { return PadLeft(LongToText(static_cast<int32_t>(v)), '0', 2); };
  for (uint32_t word = 0; word <= 0xFFFF; ++word) {
    // The date word with an odd time word beside it, and the other way.
    const uint32_t as_date = (word << 16) | 0xBEEF;
    const uint32_t as_time = (0x1234u << 16) | word;
    const DateTimeRec d = UnpackDateTime(as_date);
    const DateTimeRec t = UnpackDateTime(as_time);
    ASSERT_EQ(two(d.month) + "-" + two(d.day) + "-" + two(d.year % 100u),
              PackedToDateText(as_date))
        << word;
    ASSERT_EQ(two(t.hour) + ":" + two(t.minute) + ":" + two(t.second),
              PackedToTimeText(as_time))
        << word;
  }
}

TEST(FormatDateMaskTest, PartsWiderThanTheirPlaceAreCutFromTheLeft) {
  // Values read from damaged records can have more digits than the mask
  // gives them: the first digits are kept.
  const DateTimeRec dt = DateTimeRec{65535, 100, 123, 7, 60, 99};
  EXPECT_EQ("1210 76099", FormatDateMask(dt, "DDMMHHIISS"));
  EXPECT_EQ("6553", FormatDateMask(dt, "YYYY"));
  EXPECT_EQ("53", FormatDateMask(dt, "YY"));
  EXPECT_EQ("???", FormatDateMask(dt, "NNN"));
  EXPECT_EQ("0005", FormatDateMask(DateTimeRec{5, 1, 1, 0, 0, 0}, "YYYY"));
}

TEST(DateTextByMaskTest, Cases) {
  const struct {
    const char* date;
    const char* mask;
    const char* out;
  } cases[] = {
      {"03-07-94", "MM/DD/YY", "03/07/94"},
      {"12-31-79", "YYYY-MM-DD", "2079-12-31"},
      {"01-01-80", "YYYY-MM-DD", "1980-01-01"},
      {"01-01-00", "DD NNN YYYY", "01 Jan 2000"},
      {" 3- 7-94", "MM/DD/YY", "03/07/94"},
      {"xx-07-94", "MM/DD/YY", "00/07/94"},
      {"03-07", "YYYY-MM-DD", "2000-03-07"},  // a missing year reads as 00
      {"", "MM/DD/YY", "00/00/00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.out, DateTextByMask(c.date, c.mask)) << '"' << c.date << '"';
}

TEST(DateTimeOfTextsTest, Cases) {
  struct Case {
    const char* date;
    const char* time;
    DateTimeRec want;
  };
  const Case cases[] = {
      {"02-28-00", "07:08", {2000, 2, 28, 7, 8, 0}},
      {"12-31-79", "23:59:58", {2079, 12, 31, 23, 59, 58}},
      {"01-01-80", " 9:05", {1980, 1, 1, 9, 5, 0}},
      {"", "", {2000, 0, 0, 0, 0, 0}},
      {"00-00-00", "19:76", {2000, 0, 0, 19, 76, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    const DateTimeRec got = DateTimeOfTexts(c.date, c.time);
    EXPECT_EQ(got.year, c.want.year);
    EXPECT_EQ(got.month, c.want.month);
    EXPECT_EQ(got.day, c.want.day);
    EXPECT_EQ(got.hour, c.want.hour);
    EXPECT_EQ(got.minute, c.want.minute);
    EXPECT_EQ(got.second, c.want.second);
  }
  // The texts of a value keep two digits of the year and no seconds.
  const DateTimeRec dt{2107, 3, 4, 5, 6, 7};
  EXPECT_EQ(DateTextOf(dt), "03-04-07");
  EXPECT_EQ(TimeTextOf(dt), "05:06");
  EXPECT_TRUE(IsValidDateTime(dt));
  EXPECT_FALSE(IsValidDateTime(DateTimeOfTexts("00-00-00", "00:00")));
  EXPECT_FALSE(IsValidDateTime(DateTimeOfTexts("09-06-89", "19:76")));
}

// Each part of the date and time texts is its two characters, blanks read
// as zeros, as the number reader reads them (negative as 0), whatever the
// characters are; and a text that ends early gives the part what is left.
TEST(DateTimeOfTextsTest, EveryPartReadsAsTheNumberReaderReadsIt) {
  auto reference = [](std::string two) {
    for (char& c : two) {
      if (c == ' ') c = '0';
    }
    const int32_t v = TextToLong(two);
    return static_cast<uint16_t>(v < 0 ? 0 : v);
  };
  auto year = [](uint16_t yy) { return static_cast<uint16_t>(yy + (yy < 80 ? 2000 : 1900)); };
  const std::string chars = "0379 +-$aFx:";
  for (char a : chars) {
    for (char b : chars) {
      const std::string two{a, b};
      SCOPED_TRACE('"' + two + '"');
      const uint16_t want = reference(two);
      EXPECT_EQ(want, DateTimeOfTexts(two + "-07-94", "09:05").month);
      EXPECT_EQ(want, DateTimeOfTexts("03-" + two + "-94", "09:05").day);
      EXPECT_EQ(year(want), DateTimeOfTexts("03-07-" + two, "09:05").year);
      EXPECT_EQ(want, DateTimeOfTexts("03-07-94", two + ":05").hour);
      EXPECT_EQ(want, DateTimeOfTexts("03-07-94", "09:" + two).minute);
      EXPECT_EQ(want, DateTimeOfTexts("03-07-94", "09:05:" + two).second);
    }
    const std::string one(1, a);
    SCOPED_TRACE('"' + one + '"');
    EXPECT_EQ(year(reference(one)), DateTimeOfTexts("03-07-" + one, "").year);
    EXPECT_EQ(reference(one), DateTimeOfTexts("", "09:" + one).minute);
  }
}

// The texts of a value are its parts padded as the text helpers pad them,
// also parts too wide for their place (their first two digits).
TEST(DateTimeOfTextsTest, TextsOfAValueAreThePaddedParts) {
  auto two = [](uint32_t v) { return PadLeft(LongToText(static_cast<int32_t>(v)), '0', 2); };
  for (uint32_t v = 0; v <= 0xFFFF; v += (v < 1100 ? 1 : 97)) {
    const auto w = static_cast<uint16_t>(v);
    const auto u = static_cast<uint16_t>(0xFFFF - v);
    const DateTimeRec dt{w, u, w, u, w, 0};
    ASSERT_EQ(two(u) + "-" + two(w) + "-" + two(w % 100u), DateTextOf(dt)) << v;
    ASSERT_EQ(two(u) + ":" + two(w), TimeTextOf(dt)) << v;
  }
}

}  // namespace
}  // namespace msgbase
