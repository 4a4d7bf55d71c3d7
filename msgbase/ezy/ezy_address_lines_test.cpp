#include "msgbase/ezy/ezy_address_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace msgbase {
namespace ezy {
namespace {

const std::string k1 = "\x01";

TEST(EzyAddressLinesTest, KindsOfLines) {
  struct Case {
    std::string line;
    AddressLine kind;
  } cases[] = {
      {k1 + "INTL 1:2/3 4:5/6", AddressLine::kIntl},
      {k1 + "intl 1:2/3 4:5/6", AddressLine::kIntl},
      {k1 + "FMPT 7", AddressLine::kFmpt},
      {k1 + "ToPt\t7", AddressLine::kTopt},
      {k1 + "iNtL 1:2/3 4:5/6", AddressLine::kIntl},
      {k1 + "FMP\x14 7", AddressLine::kNone},   // not a letter in any case
      {k1 + "INTM 1:2/3 4:5/6", AddressLine::kNone},
      {k1 + "TOPT", AddressLine::kNone},      // no blank after the keyword
      {k1 + "TOPTX 7", AddressLine::kNone},
      {"TOPT 7", AddressLine::kNone},         // not a control line
      {k1 + "MSGID: 1:2/3 abcd", AddressLine::kNone},
      {"", AddressLine::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, KindOfAddressLine(c.line)) << c.line;
}

TEST(EzyAddressLinesTest, LinesFillOnlyWhatTheAddressesLack) {
  struct Case {
    std::string line;
    NetAddr dest, orig;                // before
    NetAddr want_dest, want_orig;      // after
  } cases[] = {
      // Zones from INTL; net and node too where both are 0.
      {k1 + "INTL 2:250/1 3:633/2", {0, 250, 1, 0}, {0, 633, 2, 0},
       {2, 250, 1, 0}, {3, 633, 2, 0}},
      {k1 + "INTL 2:250/1 3:633/2", {0, 0, 0, 0}, {0, 0, 0, 0},
       {2, 250, 1, 0}, {3, 633, 2, 0}},
      // A zone already there stays; so do net and node.
      {k1 + "INTL 2:250/1 3:633/2", {1, 10, 20, 0}, {0, 30, 0, 0},
       {1, 10, 20, 0}, {3, 30, 0, 0}},
      // A point given in INTL is not taken: FMPT and TOPT carry points.
      {k1 + "INTL 2:250/1.5 3:633/2.6", {}, {}, {2, 250, 1, 0}, {3, 633, 2, 0}},
      {k1 + "INTL 2:250/1@fidonet 3:633/2@fidonet", {}, {},
       {2, 250, 1, 0}, {3, 633, 2, 0}},
      {k1 + "INTL 2:250/1", {}, {}, {2, 250, 1, 0}, {}},
      {k1 + "INTL 250/1 x:1/2", {}, {}, {}, {}},  // no zone; not a number
      {k1 + "TOPT 7", {2, 1, 1, 0}, {2, 1, 2, 0}, {2, 1, 1, 7}, {2, 1, 2, 0}},
      {k1 + "FMPT 8", {2, 1, 1, 0}, {2, 1, 2, 0}, {2, 1, 1, 0}, {2, 1, 2, 8}},
      {k1 + "FMPT  65535", {}, {}, {}, {0, 0, 0, 65535}},
      {k1 + "TOPT 7", {0, 0, 0, 3}, {}, {0, 0, 0, 3}, {}},  // has a point
      {k1 + "TOPT 65536", {}, {}, {}, {}},
      {k1 + "TOPT 7x", {}, {}, {}, {}},
      {k1 + "TOPT ", {}, {}, {}, {}},
      {k1 + "PID: 7", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    NetAddr dest = c.dest, orig = c.orig;
    FillFromAddressLine(c.line, &dest, &orig);
    EXPECT_EQ(c.want_dest, dest) << c.line << " dest " << FormatNetAddr(dest);
    EXPECT_EQ(c.want_orig, orig) << c.line << " orig " << FormatNetAddr(orig);
  }
}

TEST(EzyAddressLinesTest, LinesMadeFromTheAddresses) {
  const bool none[kAddressLineKinds] = {};
  // INTL names the nodes; the points go in FMPT and TOPT.
  EXPECT_EQ(k1 + "INTL 2:250/1 3:633/2\r" + k1 + "FMPT 8\r" + k1 + "TOPT 7\r",
            MadeAddressLines({2, 250, 1, 7}, {3, 633, 2, 8}, none));
  EXPECT_EQ(k1 + "INTL 2:250/1 3:633/2\r",
            MadeAddressLines({2, 250, 1, 0}, {3, 633, 2, 0}, none));
  // Both zones known, or no INTL.
  EXPECT_EQ("", MadeAddressLines({0, 250, 1, 0}, {3, 633, 2, 0}, none));
  EXPECT_EQ("", MadeAddressLines({2, 250, 1, 0}, {0, 633, 2, 0}, none));
  EXPECT_EQ(k1 + "TOPT 7\r", MadeAddressLines({0, 250, 1, 7}, {0, 633, 2, 0}, none));
  EXPECT_EQ("", MadeAddressLines({0, 250, 1, 0}, {0, 633, 2, 0}, none));

  bool skip[kAddressLineKinds] = {};
  skip[static_cast<size_t>(AddressLine::kIntl)] = true;
  skip[static_cast<size_t>(AddressLine::kTopt)] = true;
  EXPECT_EQ(k1 + "FMPT 8\r", MadeAddressLines({2, 250, 1, 7}, {3, 633, 2, 8}, skip));
}

TEST(EzyAddressLinesTest, FindsAddressLinesAtLineStarts) {
  const std::string text = k1 + "TOPT 7\r" +          // 0..7
                           "text " + k1 + "FMPT 1\r" +  // not at a line start
                           "\n" + k1 + "intl 1:1/1 1:1/2\r" +
                           k1 + "FMPT 3";              // the last line, no CR
  auto spans = FindAddressLines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  ASSERT_EQ(3u, spans.size());
  EXPECT_EQ(AddressLine::kTopt, spans[0].kind);
  EXPECT_EQ(0u, spans[0].start);
  EXPECT_EQ(8u, spans[0].end);
  EXPECT_TRUE(spans[0].ended);
  EXPECT_EQ(AddressLine::kIntl, spans[1].kind);
  EXPECT_EQ(text.find(k1 + "intl"), spans[1].start);
  EXPECT_EQ(text.find(k1 + "FMPT 3"), spans[1].end);
  EXPECT_TRUE(spans[1].ended);
  EXPECT_EQ(AddressLine::kFmpt, spans[2].kind);
  EXPECT_EQ(text.size(), spans[2].end);
  EXPECT_FALSE(spans[2].ended);

  // A line cut by a line feed is not ended by a carriage return.
  const std::string cut = k1 + "TOPT 7\nmore\r";
  spans = FindAddressLines(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  ASSERT_EQ(1u, spans.size());
  EXPECT_FALSE(spans[0].ended);
  EXPECT_TRUE(FindAddressLines(nullptr, 0).empty());
}

// Random texts of address lines, other control lines, plain text, line
// breaks and NULs: the spans found are those of a plain walk that splits
// the text at every carriage return and line feed.
TEST(EzyAddressLinesTest, FindsTheLinesOfASplitWalkInRandomTexts) {
  const std::string pieces[] = {
      k1 + "INTL 2:250/1 2:250/2", k1 + "fmpt 3", k1 + "TOPT\t4", k1 + "TOPT",
      k1 + "MSGID: 1:2/3 4", k1, "text " + k1 + "FMPT 1", "plain words",
      "\r", "\n", "\r\n", std::string(1, '\0'), "INTL 1:1/1 1:1/2"};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());

    std::vector<AddressLineSpan> want;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      const bool at_break = i < text.size() && (text[i] == '\r' || text[i] == '\n');
      if (i < text.size() && !at_break) continue;
      AddressLine kind = KindOfAddressLine(p + start, i - start);
      if (kind != AddressLine::kNone) {
        AddressLineSpan span;
        span.start = start;
        span.kind = kind;
        span.ended = i < text.size() && text[i] == '\r';
        span.end = span.ended ? i + 1 : i;
        want.push_back(span);
      }
      start = i + 1;
    }

    std::vector<AddressLineSpan> got = FindAddressLines(p, text.size());
    ASSERT_EQ(want.size(), got.size()) << round;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(want[i].start, got[i].start) << round;
      EXPECT_EQ(want[i].end, got[i].end) << round;
      EXPECT_EQ(want[i].ended, got[i].ended) << round;
      EXPECT_EQ(want[i].kind, got[i].kind) << round;
    }
  }
}


MailKind KindOf(const std::string& text, const NetAddr& orig = NetAddr(),
                const NetAddr& dest = NetAddr()) {
  return KindOfText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), orig, dest);
}

TEST(EzyAddressLinesTest, KindOfTextFromItsMarks) {
  struct Case {
    std::string text;
    MailKind kind;
  } cases[] = {
      {"", LocalMail},
      {"Hello\r", LocalMail},
      {"SEEN-BY: 1/2\r", EchoMail},
      {"Text\r * Origin: here (1:2/3)\r", EchoMail},
      {"Text\n * Origin: here\r", EchoMail},   // after a line feed
      {"Text * Origin: here\r", LocalMail},     // not at a line start
      {"Text\rSEEN-BY:1/2\r", LocalMail},      // no blank after the colon
      {"Text\rSEEN-BY:", LocalMail},            // cut short before the blank
      {"Text\r * Origin:", LocalMail},
      {"x:\r:\r::", LocalMail},
      {"seen-by: 1/2\r", LocalMail},            // upper case only
      {k1 + "INTL 1:2/3 1:4/5\rText\r", NetMail},
      {"Text\r" + k1 + "TOPT 2\r", NetMail},
      {"Text\n" + k1 + "FMPT 2", NetMail},
      {"Text " + k1 + "FMPT 2\r", LocalMail},   // inside a line
      {k1 + "FMPT", LocalMail},
      {k1 + "intl 1:2/3 1:4/5\r", LocalMail},
      {k1 + "INTL 1:2/3 1:4/5\rSEEN-BY: 1/2\r", EchoMail},  // echomail first
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, KindOf(c.text)) << c.text;
  NetAddr point;
  point.Point = 1;
  EXPECT_EQ(NetMail, KindOf("Text\r", point, NetAddr()));
  EXPECT_EQ(NetMail, KindOf("", NetAddr(), point));
  EXPECT_EQ(EchoMail, KindOf(" * Origin: x\r", point, NetAddr()));
}

TEST(EzyAddressLinesTest, KindOfTextAgreesWithTheLineWalkOnRandomTexts) {
  const std::string pieces[] = {"\r", "\n", ":", " ", "S", "SEEN-BY: ", "SEEN-BY:",
                                " * Origin: ", " * Origin:", k1, k1 + "INTL ", k1 + "TOPT ",
                                k1 + "FMPT ", k1 + "FMPT", "text", "1:2/3"};
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 10);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    NetAddr orig;
    orig.Point = static_cast<uint16_t>(random() % 4 == 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    ASSERT_EQ(MailKindOfText(bytes, text.size(), orig, NetAddr()), KindOf(text, orig))
        << text;
  }
}

}  // namespace
}  // namespace ezy
}  // namespace msgbase
