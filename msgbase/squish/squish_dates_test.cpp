// The new header's date texts beside the general date helpers: the same
// results for every value they can meet.
#include "msgbase/squish/squish_dates.h"

#include <algorithm>
#include <string>

#include "gtest/gtest.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace squish {
namespace {

TEST(SquishDatesTest, TwoCharactersReadAsTheNumberReaderReadsThem) {
  // The same reading through a std::string copy instead of a string_view, so any difference
  // between the two readings shows here.
  auto general = [](const std::string& s, size_t pos) -> uint16_t {
    if (pos >= s.size()) return 0;
    int32_t v = TextToLong(s.substr(pos, 2));
    return v < 0 ? 0 : static_cast<uint16_t>(v);
  };
  // Every pair of bytes, at the start, inside and cut by the end.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // A leading 'x' puts the pair inside the text: at 1 both bytes are read, and at 2 only the
      // last one, cut by the end.
      const std::string s = {'x', static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(general(s, 1), TwoDigitsAt(s, 1)) << a << " " << b;
      ASSERT_EQ(general(s, 2), TwoDigitsAt(s, 2)) << a << " " << b;
    }
  }
  EXPECT_EQ(0, TwoDigitsAt("12", 3));
  EXPECT_EQ(12, TwoDigitsAt("12", 0));
  // "$F" reads as hex 15, and a negative value such as -7 is clamped to 0.
  EXPECT_EQ(15, TwoDigitsAt("$F", 0));
  EXPECT_EQ(7, TwoDigitsAt(" 7", 0));
  EXPECT_EQ(0, TwoDigitsAt("-7", 0));
}

// What the FtsDate field held when it was made with the general mask.
std::string GeneralFtsDate(const DateTimeRec& dt, const std::string& time) {
  // The seconds are always ":00" here, and the text is cut to 19 characters, the room the tests
  // give.
  std::string fts = FormatDateMask(dt, "DD NNN YY  ") + time.substr(0, 5) + ":00";
  fts.resize(std::min<size_t>(fts.size(), 19));
  return fts;
}

TEST(SquishDatesTest, FtsDateIsTheGeneralMaskForEveryDayAndMonth) {
  char out[19];
  // Years on both sides of the 79/80 change, and one that reads as 0.
  for (const char* year : {"00", "79", "80", "99", "x"}) {
    for (int month = 0; month < 100; ++month) {
      for (int day = 0; day < 100; ++day) {
        std::string date = std::to_string(month) + "-" + std::to_string(day) + "-" + year;
        // Zero padding keeps the fields at 0, 3 and 6: month 5, day 7 gives "05-07-00".
        if (month < 10) date = "0" + date;
        if (day < 10) date.insert(3, "0");
        const DateTimeRec dt = DateTimeOfTexts(date, "12:34");
        const size_t n = PutFtsDate(dt, "12:34", out, sizeof out);
        ASSERT_EQ(GeneralFtsDate(dt, "12:34"), std::string(out, n)) << date;
      }
    }
  }
}

TEST(SquishDatesTest, OddDateAndTimeTexts) {
  const struct {
    const char* date;
    const char* time;
  } cases[] = {
      {"", ""},           {"1", "1"},           {"12-31-99", "23:59"},
      {"02-29-00", "0:5"}, {"ab-cd-ef", "xx:yy"}, {" 5-+3-$F", "25:99:12"},
      {"12-31-1999", "23:59:58 extra"},
  };
  char out[19];
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    const DateTimeRec dt = DateTimeOfTexts(c.date, c.time);
    // Room 12 cuts inside the time, and room 0 leaves nothing.
    for (size_t room : {size_t{19}, size_t{12}, size_t{0}}) {
      const size_t n = PutFtsDate(dt, c.time, out, room);
      EXPECT_EQ(GeneralFtsDate(dt, c.time).substr(0, room), std::string(out, n));
    }
  }
  const DateTimeRec dt = DateTimeOfTexts("03-05-93", "14:20");
  EXPECT_EQ(1993, dt.year);
  EXPECT_EQ(3, dt.month);
  EXPECT_EQ(5, dt.day);
  EXPECT_EQ(14, dt.hour);
  EXPECT_EQ(20, dt.minute);
  // 79 is not above 79, so the year is 2079.
  EXPECT_EQ(2079, DateTimeOfTexts("01-01-79", "").year);
}

}  // namespace
}  // namespace squish
}  // namespace msgbase
