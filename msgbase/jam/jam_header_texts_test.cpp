#include "msgbase/jam/jam_header_texts.h"

#include <string>

#include "gtest/gtest.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"

namespace msgbase {
namespace jam {
namespace {

// Each converter is fed runs of equal and changing values; every answer
// must be the one the uncached conversion gives, so a remembered value
// never outlives the value it belongs to.

TEST(JamHeaderTextsTest, AddressParserAnswersAsParseNetAddr) {
  const char* const texts[] = {
      "2:250/1",     "2:250/1",        "2:250/2",     "2:250/2.7",   "nonsense",   "nonsense",
      "",            "2:250/1@fidonet", "2:250/1",    "250/1",       "2:250/1.0",  "2:250/1.",
      "2:250/",      "2:/1",           " 2:250/1",    "2:250/1 ",    "65536:1/70000", "2:250/1.x",
      "123456789:1/1", "1234567890:1/1", "2:250/1.2.3", "2:250:1/1", "2:250/1.5@x", "-1:1/1"};
  AddressParser parser;
  for (const char* text : texts) {
    NetAddr want, got;
    bool want_ok = ParseNetAddr(text, NetAddr(), &want);
    EXPECT_EQ(want_ok, parser.Parse(text, &got)) << text;
    EXPECT_EQ(want, got) << text;
  }
}

TEST(JamHeaderTextsTest, AddressFormatterAnswersAsFormatNetAddr) {
  const NetAddr addrs[] = {{2, 250, 1, 0}, {2, 250, 1, 0}, {2, 250, 1, 3},
                           {2, 250, 2, 3}, {0, 0, 0, 0},   {2, 250, 1, 0}};
  AddressFormatter formatter;
  for (const NetAddr& a : addrs) EXPECT_EQ(FormatNetAddr(a), formatter.Format(a));
}

TEST(JamHeaderTextsTest, WrittenTextsAnswerAsTheDateMasks) {
  // Same day and minute, same day, the next day, back, the ends of the
  // 32-bit range.
  const uint32_t times[] = {731341200, 731341200, 731341259, 731377800, 731427600,
                            731341200, 0,         86399,     0xFFFFFFFF, 951782400};
  WrittenTexts texts;
  for (uint32_t t : times) {
    DateTimeRec dt = UnixToDateTime(t);
    std::string date, time;
    DateTimeRec shown;
    texts.Format(t, &date, &time, &shown);
    EXPECT_EQ(FormatDateMask(dt, "MM-DD-YY"), date) << t;
    EXPECT_EQ(FormatDateMask(dt, "HH:II"), time) << t;
    for (const char* mask : {"YYYY-MM-DD", "HH:II:SS"}) {
      EXPECT_EQ(FormatDateMask(dt, mask), FormatDateMask(shown, mask)) << t;
    }
  }
}

TEST(JamHeaderTextsTest, WrittenSecondsAnswerAsTheWholeDate) {
  struct Case {
    const char* date;
    const char* time;
  } const cases[] = {
      {"03-05-93", "14:20"}, {"03-05-93", "14:20"}, {"03-05-93", " 9:05"}, {"03-06-93", " 9:05"},
      {"12-31-79", "23:59"}, {"01-01-80", "00:00"}, {" 3- 5-93", "-1:99"}, {"", ""},
      {"03-05", "14"},       {"xx-yy-zz", "ab:cd"}, {"03-05-93", "14:20"},
  };
  // The date's parts as they stand in the header, counted in full.
  auto whole = [](const std::string& date, const std::string& time) {
    auto part = [](const std::string& s, size_t at) {
      return at < s.size() ? TextToLong(s.substr(at, 2)) : 0;
    };
    DateTimeRec dt;
    int32_t year = part(date, 6);
    dt.year = static_cast<uint16_t>(year + (year < 80 ? 2000 : 1900));
    dt.month = static_cast<uint16_t>(part(date, 0));
    dt.day = static_cast<uint16_t>(part(date, 3));
    dt.hour = static_cast<uint16_t>(part(time, 0));
    dt.minute = static_cast<uint16_t>(part(time, 3));
    return static_cast<uint32_t>(DateTimeToUnix(dt));
  };
  WrittenSeconds seconds;
  for (const Case& c : cases) {
    EXPECT_EQ(whole(c.date, c.time), seconds.Of(c.date, c.time)) << c.date << ' ' << c.time;
  }
}

}  // namespace
}  // namespace jam
}  // namespace msgbase
