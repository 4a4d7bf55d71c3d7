#include "msgbase/fido/fido_date.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace msgbase {
namespace fido {
namespace {

struct ReadCase {
  const char* field;  // up to 20 characters; the rest of the field is NUL
  bool recognised;
  const char* date;
  const char* time;
};

TEST(FidoDateFieldTest, ReadsEveryFormAndRejectsGarbage) {
  const ReadCase cases[] = {
      // day, month, year, two blanks, time (what this driver writes)
      {"05 Mar 93  14:20:00", true, "03-05-93", "14:20"},
      // blank in the day and the hour, lower-case month name
      {" 5 mar 93   9:05:00", true, "03-05-93", "09:05"},
      // one blank before the time
      {"05 Dec 99 23:59", true, "12-05-99", "23:59"},
      // weekday form; the day " 5" reads as 05
      {"Fri  5 Mar 93 14:20", true, "03-05-93", "14:20"},
      // numeric form with a four-digit year: the first two parts swap
      {"05-03-1993 14:20", true, "03-05-93", "14:20"},
      // an unknown month name gives month 00 but the form still matches
      {"05 Foo 93  14:20:00", true, "00-05-93", "14:20"},
      // nothing in place: the fallback
      {"", false, "", ""},
      {"19930305142000", false, "", ""},
      {"ABCDEFGHIJKLMNOPQRST", false, "", ""},  // no NUL at all
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.field);
    uint8_t field[20] = {};
    std::memcpy(field, c.field, std::strlen(c.field));
    std::string date = "unchanged", time = "unchanged";
    EXPECT_EQ(ParseDateTimeField(field, &date, &time), c.recognised);
    if (c.recognised) {
      EXPECT_EQ(date, c.date);
      EXPECT_EQ(time, c.time);
    } else {
      EXPECT_EQ(date, "unchanged");
      EXPECT_EQ(time, "unchanged");
    }
  }
}

TEST(FidoDateFieldTest, WritesDateAndTimeParts) {
  uint8_t field[20];
  std::memset(field, 0x55, sizeof field);
  WriteDatePart("03-05-93", field);
  WriteTimePart("14:20", field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 20),
            std::string("05 Mar 93  14:20:00") + '\0');

  // A month that is no month is spelled "???"; a short time gets a shorter
  // part and its NUL right after it.
  std::memset(field, 0x55, sizeof field);
  WriteDatePart("13-31-99", field);
  WriteTimePart("9:5", field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 18),
            std::string("31 ??? 99  9:5:00") + '\0');
  EXPECT_EQ(field[18], 0x55);

  // A short date text is padded with blanks to the 11 bytes of its part.
  std::memset(field, 0x55, sizeof field);
  WriteDatePart("ab", field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 11), " ???       ");
  EXPECT_EQ(field[11], 0x55);
}

TEST(FidoDateFieldTest, WrittenFieldReadsBack) {
  uint8_t field[20] = {};
  WriteDatePart("12-31-79", field);
  WriteTimePart(ZeroFilledTime(" 7:45"), field);
  std::string date, time;
  ASSERT_TRUE(ParseDateTimeField(field, &date, &time));
  EXPECT_EQ(date, "12-31-79");
  EXPECT_EQ(time, "07:45");
}

TEST(FidoDateFieldTest, ZeroFilledTimeKeepsFiveCharacters) {
  EXPECT_EQ(ZeroFilledTime(" 9:05"), "09:05");
  EXPECT_EQ(ZeroFilledTime("14:20:33"), "14:20");
  EXPECT_EQ(ZeroFilledTime(""), "");
}

TEST(FidoDateFieldTest, PacksDateWrittenFromTheTexts) {
  // 1993-03-05 14:20:00
  EXPECT_EQ(PackedFromTexts("03-05-93", "14:20"),
            (((1993u - 1980u) << 9 | 3u << 5 | 5u) << 16) | (14u << 11 | 20u << 5));
  // Years 00-79 are 20xx.
  EXPECT_EQ(PackedFromTexts("01-02-03", "00:00") >> 16,
            (2003u - 1980u) << 9 | 1u << 5 | 2u);
  // Bad digits count as 0.
  EXPECT_EQ(PackedFromTexts("xx-xx-80", "xx:xx"), 0u);
}

}  // namespace
}  // namespace fido
}  // namespace msgbase
