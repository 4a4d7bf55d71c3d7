#include "msgbase/fido/fido_date.h"

#include <cstdio>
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
      // Texts of the right sizes already (those of a message read before)
      // are written over whole.
      std::string kept_date(8, '#'), kept_time(5, '#');
      ASSERT_TRUE(ParseDateTimeField(field, &kept_date, &kept_time));
      EXPECT_EQ(kept_date, c.date);
      EXPECT_EQ(kept_time, c.time);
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

TEST(FidoDateFieldTest, BothPartsAtOnceAreThePartsOneByOne) {
  for (int month = 0; month < 100; ++month) {
    for (const char* time : {"00:00", "23:59", "9:5 x"}) {
      char date[9];
      std::snprintf(date, sizeof date, "%02d-31-99", month);
      SCOPED_TRACE(std::string(date) + " " + time);
      uint8_t apart[20], together[20];
      std::memset(apart, 0x55, sizeof apart);
      std::memset(together, 0x55, sizeof together);
      WriteDatePart(date, apart);
      WriteTimePart(time, apart);
      WriteDateTimeParts(date, time, together);
      EXPECT_EQ(std::string(apart, apart + 20), std::string(together, together + 20));
    }
  }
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

// The packed date-time of a moment; `second` is even.
uint32_t Packed(uint32_t year, uint32_t month, uint32_t day, uint32_t hour,
                uint32_t minute, uint32_t second = 0) {
  return (((year - 1980) << 9 | month << 5 | day) << 16) |
         (hour << 11 | minute << 5 | second / 2);
}

// The stamp as DecodeHeader reads it (date word, then time word, each
// low byte first) from four bytes as they lie in the file.
uint32_t StampOfBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t{b1} << 24) | (uint32_t{b0} << 16) | (uint32_t{b3} << 8) | b2;
}

// The stamp an earlier build left: the packed value most significant
// byte first.
uint32_t OldOrderStamp(uint32_t packed) {
  return StampOfBytes(static_cast<uint8_t>(packed >> 24), static_cast<uint8_t>(packed >> 16),
                      static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed));
}

TEST(FidoDateStampTest, ReadsTheStampAndFilesOfTheOldOrder) {
  struct Case {
    const char* what;
    uint32_t stamp;
    bool ok;
    const char* date;
    const char* time;
  } const cases[] = {
      {"date word then time word", Packed(2026, 2, 8, 20, 40), true, "02-08-26", "20:40"},
      {"seconds are not shown", Packed(1993, 3, 5, 14, 20, 58), true, "03-05-93", "14:20"},
      {"the last year a stamp holds", Packed(2107, 12, 31, 23, 59), true, "12-31-07", "23:59"},
      // An earlier build's bytes that make no date in the new order.
      {"old order, 1999", OldOrderStamp(Packed(1999, 12, 31, 23, 59)), true, "12-31-99",
       "23:59"},
      {"old order, 1980", OldOrderStamp(Packed(1980, 1, 1, 0, 1)), true, "01-01-80", "00:01"},
      // An old-order stamp that is a valid date in the new order reads as
      // that date: the new order comes first.
      {"old order read as new", OldOrderStamp(Packed(2026, 2, 8, 20, 40)), true, "02-28-16",
       "00:05"},
      {"zero", 0, false, "", ""},
      {"month 13 either way", StampOfBytes(0xA0, 0x01, 0x00, 0x00), false, "", ""},
      {"hour 31 either way", Packed(1993, 3, 5, 0, 0) | 0xFFFFu, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string date = "unchanged", time = "unchanged";
    EXPECT_EQ(DateFromStamp(c.stamp, &date, &time), c.ok) << c.what;
    EXPECT_EQ(date, c.ok ? c.date : "unchanged") << c.what;
    EXPECT_EQ(time, c.ok ? c.time : "unchanged") << c.what;
  }
}

TEST(FidoDateStampTest, OnlyABlankFieldIsBlank) {
  uint8_t field[20] = {};
  EXPECT_TRUE(IsBlankDateField(field));
  std::memset(field, ' ', sizeof field);
  EXPECT_TRUE(IsBlankDateField(field));  // twenty blanks, no NUL
  std::memcpy(field, "   ", 3);
  field[3] = 0;
  field[5] = 'x';  // after the NUL: not looked at
  EXPECT_TRUE(IsBlankDateField(field));
  field[1] = '5';
  EXPECT_FALSE(IsBlankDateField(field));
}

}  // namespace
}  // namespace fido
}  // namespace msgbase
