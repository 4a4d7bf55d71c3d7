#include "converter/loss_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace converter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

HeaderValues Full() {
  HeaderValues v;
  v.from = "Ann Sender";
  v.to = "Bob Receiver";
  v.subject = "About the meeting";
  v.date = "03-07-94";
  v.time = "09:05";
  v.dest = {2, 250, 1, 5};
  v.orig = {2, 250, 2, 7};
  v.cost = 12;
  v.reply_to = 4;
  v.next_reply = 9;
  v.flags.fill(true);
  return v;
}

struct LossCase {
  const char* name;
  std::function<void(HeaderValues&)> lose;
  std::string line;
};

// Each kind of loss, alone, gives its own line and nothing else.
TEST(LossReportTest, EachKindHasItsLine) {
  const std::vector<LossCase> cases = {
      {"from", [](HeaderValues& v) { v.from = "Ann"; },
       "1 from-name cut to 3 characters"},
      {"to", [](HeaderValues& v) { v.to = "Bob"; },
       "1 to-name cut to 3 characters"},
      {"subject", [](HeaderValues& v) { v.subject = "About"; },
       "1 subject cut to 5 characters"},
      {"zone", [](HeaderValues& v) { v.dest.Zone = 0; }, "1 zone lost"},
      {"net", [](HeaderValues& v) { v.orig.Net = 0; }, "1 net lost"},
      {"node", [](HeaderValues& v) { v.dest.Node = 0; }, "1 node lost"},
      {"points", [](HeaderValues& v) { v.dest.Point = v.orig.Point = 0; },
       "2 points lost"},
      {"date", [](HeaderValues& v) { v.date = "03-07-95"; },
       "1 date changed"},
      {"time", [](HeaderValues& v) { v.time = "09:06"; }, "1 time changed"},
      {"cost", [](HeaderValues& v) { v.cost = 0; }, "1 cost dropped"},
      {"reply links", [](HeaderValues& v) { v.reply_to = v.next_reply = 0; },
       "2 reply links dropped"},
      {"local", [](HeaderValues& v) { v.flags[kReportLocal] = false; },
       "1 local flag dropped"},
      {"private", [](HeaderValues& v) { v.flags[kReportPrivate] = false; },
       "1 private flag dropped"},
      {"crash", [](HeaderValues& v) { v.flags[kReportCrash] = false; },
       "1 crash flag dropped"},
      {"kill-sent", [](HeaderValues& v) { v.flags[kReportKillSent] = false; },
       "1 kill-sent flag dropped"},
      {"sent", [](HeaderValues& v) { v.flags[kReportSent] = false; },
       "1 sent flag dropped"},
      {"file-attach",
       [](HeaderValues& v) { v.flags[kReportFileAttach] = false; },
       "1 file-attach flag dropped"},
      {"received", [](HeaderValues& v) { v.flags[kReportReceived] = false; },
       "1 received flag dropped"},
      {"receipt-request",
       [](HeaderValues& v) { v.flags[kReportReceiptReq] = false; },
       "1 receipt-request flag dropped"},
      {"audit-request",
       [](HeaderValues& v) { v.flags[kReportAuditReq] = false; },
       "1 audit-request flag dropped"},
      {"is-receipt", [](HeaderValues& v) { v.flags[kReportIsReceipt] = false; },
       "1 is-receipt flag dropped"},
      {"file-request", [](HeaderValues& v) { v.flags[kReportFileReq] = false; },
       "1 file-request flag dropped"},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderValues out = Full();
    c.lose(out);
    LossReport report;
    report.Compare(Full(), out, IntlZones());
    EXPECT_THAT(report.Lines(), ElementsAre(c.line));
  }
}

msgbase::DateTimeRec When(uint16_t year, uint16_t second) {
  msgbase::DateTimeRec dt;
  dt.year = year;
  dt.month = 2;
  dt.day = 28;
  dt.hour = 7;
  dt.minute = 8;
  dt.second = second;
  return dt;
}

// The full date and time: seconds and centuries the texts do not show.
TEST(LossReportTest, SecondsAndCenturiesTheOutputCannotHold) {
  struct Case {
    const char* name;
    msgbase::DateTimeRec out;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"kept", When(2100, 10), {}},
      {"seconds", When(2100, 0), {"seconds dropped from 1 time"}},
      {"century", When(2000, 10), {"1 date outside the output's years"}},
      {"both",
       When(2000, 0),
       {"1 date outside the output's years", "seconds dropped from 1 time"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderValues in = Full();
    in.when = When(2100, 10);
    HeaderValues out = Full();
    out.when = c.out;
    LossReport report;
    report.Compare(in, out, IntlZones());
    EXPECT_EQ(report.Lines(), c.lines);
  }
  // A value that is no date (texts such as "00-00-00") is compared as
  // texts only.
  HeaderValues in = Full();
  in.when = When(2000, 10);
  in.when.month = 0;
  LossReport report;
  report.Compare(in, Full(), IntlZones());
  EXPECT_THAT(report.Lines(), IsEmpty());
}

// A link set on a copy after it was stored counts when the output keeps
// less of it.
TEST(LossReportTest, LinksSetLaterCountWhenCut) {
  LossReport report;
  report.CompareLink(5, 5);
  EXPECT_THAT(report.Lines(), IsEmpty());
  report.CompareLink(70000, 4464);
  EXPECT_THAT(report.Lines(), ElementsAre("1 reply link dropped"));
}

// Counts add up over messages; a cut names the longest text the output
// kept; the lines come in a fixed order.
TEST(LossReportTest, CountsAddUpAcrossMessages) {
  LossReport report;
  HeaderValues out = Full();
  out.subject = "About the";
  out.flags[kReportAuditReq] = false;
  report.Compare(Full(), out, IntlZones());
  out.subject = "About";
  report.Compare(Full(), out, IntlZones());
  report.Compare(Full(), Full(), IntlZones());
  EXPECT_THAT(report.Lines(),
              ElementsAre("2 subjects cut to 9 characters",
                          "2 audit-request flags dropped"));
}

// NULs left out of texts count bytes and texts, one and many, after the
// header's lines; a text that lost none is not counted.
TEST(LossReportTest, NulsLeftOutCountBytesAndTexts) {
  LossReport report;
  report.CountNulsLeftOut(0);
  EXPECT_THAT(report.Lines(), IsEmpty());
  report.CountNulsLeftOut(1);
  EXPECT_THAT(report.Lines(), ElementsAre("1 NUL byte left out of 1 text"));
  HeaderValues out = Full();
  out.cost = 0;
  report.Compare(Full(), out, IntlZones());
  report.CountNulsLeftOut(2);
  report.CountNulsLeftOut(0);
  EXPECT_THAT(report.Lines(),
              ElementsAre("1 cost dropped", "3 NUL bytes left out of 2 texts"));
}

// Texts the toolkit reads in more than one spelling are the same moment:
// a blank-padded hour, seconds after the minute.
TEST(LossReportTest, SameMomentInAnotherSpellingIsNoChange) {
  HeaderValues in = Full();
  HeaderValues out = Full();
  in.time = " 9:05";
  out.time = "09:05:00";
  in.date = "03-07-94";
  LossReport report;
  report.Compare(in, out, IntlZones());
  EXPECT_THAT(report.Lines(), IsEmpty());
}

// What the output holds beyond the input is not a loss: a flag it sets by
// itself, an address part it filled in from a control line of the text.
TEST(LossReportTest, WhatTheOutputAddsIsNoLoss) {
  HeaderValues in = Full();
  in.flags.fill(false);
  in.dest = {0, 250, 1, 0};
  in.orig = {0, 0, 0, 0};
  LossReport report;
  report.Compare(in, Full(), IntlZones());
  EXPECT_THAT(report.Lines(), IsEmpty());
}

TEST(LossReportTest, ZoneAbove255InAnIntlLineIsKeptThere) {
  HeaderValues in = Full();
  in.dest.Zone = 300;
  in.orig.Zone = 1000;
  HeaderValues out = in;
  out.dest.Zone = 300 & 0xFF;
  out.orig.Zone = 1000 & 0xFF;

  IntlZones intl;
  NoteIntlLine("\x01INTL 300:250/1 1000:250/2", &intl);
  ASSERT_TRUE(intl.seen);
  LossReport kept;
  kept.Compare(in, out, intl);
  EXPECT_THAT(kept.Lines(),
              ElementsAre("2 zones above 255 kept only in INTL lines"));

  // An INTL line naming other zones does not carry these.
  IntlZones other;
  NoteIntlLine("\x01INTL 300:250/1 2:250/2", &other);
  LossReport partly;
  partly.Compare(in, out, other);
  EXPECT_THAT(partly.Lines(),
              ElementsAre("1 zone above 255 kept only in INTL lines",
                          "1 zone lost"));
}

TEST(LossReportTest, OnlyWellFormedIntlLinesAreNoted) {
  for (const std::string line :
       {"\x01INTL 300:250/1", "INTL 300:250/1 2:250/2", "\x01INTL x:1/2 2:3/4",
        "\x01TOPT 5", "\x01INTL 250/1 250/2"}) {
    SCOPED_TRACE(line);
    IntlZones zones;
    NoteIntlLine(line, &zones);
    EXPECT_FALSE(zones.seen);
  }
  IntlZones zones;
  NoteIntlLine("\x01INTL 3:250/1.4 65535:1/2", &zones);
  EXPECT_TRUE(zones.seen);
  EXPECT_EQ(zones.dest, 3);
  EXPECT_EQ(zones.orig, 65535);
}

}  // namespace
}  // namespace converter
