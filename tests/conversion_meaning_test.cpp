// What a message means goes across a conversion with ferrit: its kind, its
// export state, its reply links between the copies, its full date and
// time, and its zones.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/net_addr.h"
#include "tests/conversion_formats.h"
#include "tests/run_program.h"
#include "testsupport/temp_dir.h"

namespace matrix {
namespace {

using msgbase::DateTimeRec;
using msgbase::MailKind;
using msgbase::NetAddr;
using testsupport::TempDir;

struct Piece {
  MailKind kind;
  bool pending;
  int32_t reply_to;
  int32_t next_reply;
  DateTimeRec when;
  bool deleted;
};

DateTimeRec At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
  DateTimeRec dt;
  dt.year = y;
  dt.month = mo;
  dt.day = d;
  dt.hour = h;
  dt.minute = mi;
  dt.second = s;
  return dt;
}

// A thread 1 → 3 → 5 with a reply to the deleted message 2, and a
// message of each kind, both pending and not. Seconds are even, as a DOS
// stamp keeps them; the years are those every format holds.
const std::vector<Piece>& Thread() {
  static const std::vector<Piece> pieces = {
      {msgbase::EchoMail, false, 0, 3, At(1999, 12, 31, 23, 59, 58), false},
      {msgbase::NetMail, true, 0, 0, At(2000, 6, 1, 0, 0, 0), true},
      {msgbase::LocalMail, false, 1, 5, At(2000, 1, 1, 7, 8, 10), false},
      {msgbase::NetMail, true, 2, 0, At(2038, 1, 19, 3, 14, 8), false},
      {msgbase::EchoMail, true, 3, 0, At(1980, 1, 1, 0, 0, 2), false},
  };
  return pieces;
}

// Writes the pieces into a new area `id` of format `f`, the text showing
// the kind (SEEN-BY and an origin line for echomail, an INTL line for
// netmail); links name pieces by their place from 1 on.
bool WritePieces(const std::string& id, const Format& f, const std::vector<Piece>& pieces) {
  const int32_t first = f.first_number;
  auto number = [first](int32_t place) { return place == 0 ? 0 : place + first - 1; };
  msgbase::Area area;
  if (!msgbase::OpenOrCreateArea(area, id)) return false;
  bool ok = true;
  for (const Piece& p : pieces) {
    area->SetMailKind(p.kind);
    area->StartNewMessage();
    const bool net = p.kind == msgbase::NetMail;
    area->SetDestAddr(net ? NetAddr{2, 250, 3, 0} : NetAddr());
    area->SetOrigAddr(net ? NetAddr{2, 250, 1, 0} : NetAddr());
    area->SetFromName("Sender");
    area->SetToName("All");
    area->SetSubject("Thread");
    area->SetReplyTo(number(p.reply_to));
    area->SetNextReply(number(p.next_reply));
    area->SetDateTime(p.when);
    area->SetEchoPending(p.pending);
    if (net) area->PutKludgeLine("\x01INTL 2:250/3 2:250/1");
    area->PutLine("Text");
    if (p.kind == msgbase::EchoMail) {
      area->PutLine(" * Origin: Somewhere (2:250/1)");
      area->PutLine("SEEN-BY: 250/1");
    }
    if (area->WriteMessage() != 0) ok = false;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].deleted) continue;
    const int32_t n = number(static_cast<int32_t>(i + 1));
    area->SeekFirst(n);
    if (area->CurrentNumber() != n) ok = false;
    area->LoadHeader();
    area->DeleteCurrent();
  }
  return msgbase::CloseArea(area) && ok;
}

struct Read {
  int32_t number;
  MailKind kind;
  bool keeps_pending;
  bool pending;
  int32_t reply_to;
  int32_t next_reply;
  DateTimeRec when;
};

bool ReadPieces(const std::string& id, std::vector<Read>* out) {
  out->clear();
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return false;
  area->SetKludgesInText(true);
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    if (area->IsDeleted()) continue;
    Read r;
    r.number = area->CurrentNumber();
    r.kind = area->GetMailKind();
    area->SetMailKind(r.kind);
    r.keeps_pending = area->KeepsEchoPending();
    r.pending = area->IsEchoPending();
    r.reply_to = area->GetReplyTo();
    r.next_reply = area->GetNextReply();
    r.when = area->GetDateTime();
    out->push_back(r);
  }
  return msgbase::CloseArea(area);
}

std::string Text(const DateTimeRec& dt) {
  return std::to_string(dt.year) + "-" + std::to_string(dt.month) + "-" +
         std::to_string(dt.day) + " " + std::to_string(dt.hour) + ":" +
         std::to_string(dt.minute) + ":" + std::to_string(dt.second);
}

// Whether the format keeps seconds (*.MSG in its date text, JAM, and the
// DOS stamps of Squish and Ezy); Hudson keeps minutes.
bool KeepsSeconds(const Format& f) { return f.letter != 'H'; }

std::string NewArea(const TempDir& dir, const std::string& name, const Format& format) {
  const std::string path = dir / name;
  mkdir(path.c_str(), 0777);
  return format.identifier(path);
}

// The copies of the non-deleted pieces, in order, as `f` gives them back
// after `through` held them.
void ExpectPieces(const std::vector<Read>& got, const Format& f, const Format& through) {
  const std::vector<Piece>& pieces = Thread();
  // Input number → position among the copies (1-based); 0 for the deleted.
  std::vector<int32_t> copy_of(pieces.size() + 1, 0);
  std::vector<size_t> kept;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].deleted) continue;
    kept.push_back(i);
    copy_of[i + 1] = static_cast<int32_t>(kept.size());
  }
  ASSERT_EQ(got.size(), kept.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    const Piece& p = pieces[kept[k]];
    const Read& r = got[k];
    SCOPED_TRACE("input message " + std::to_string(kept[k] + 1));
    EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(p.kind)) << "kind";
    if (r.keeps_pending) {
      // Pending survives only where every format on the way keeps it.
      EXPECT_EQ(r.pending, p.pending && through.letter != 'F' && through.letter != 'J')
          << "export state";
    }
    // The copies are numbered from 1 in a new area.
    auto link = [&](int32_t to) { return to == 0 ? 0 : got[copy_of[to] - 1].number; };
    EXPECT_EQ(r.reply_to, p.reply_to == 0 || copy_of[p.reply_to] == 0 ? 0 : link(p.reply_to))
        << "reply-to link";
    EXPECT_EQ(r.next_reply, p.next_reply == 0 || copy_of[p.next_reply] == 0 ? 0 : link(p.next_reply))
        << "next-reply link";
    DateTimeRec want = p.when;
    if (!KeepsSeconds(f) || !KeepsSeconds(through)) want.second = 0;
    EXPECT_EQ(Text(r.when), Text(want)) << "date and time";
  }
}

using Pair = std::pair<size_t, size_t>;

class ConversionMeaningTest : public ::testing::TestWithParam<Pair> {};

TEST_P(ConversionMeaningTest, KindExportStateLinksAndTimeGoAcross) {
  const Format& a = Formats()[GetParam().first];
  const Format& b = Formats()[GetParam().second];
  TempDir dir;
  const std::string a_id = NewArea(dir, "a", a);
  const std::string b_id = NewArea(dir, "b", b);
  const std::string back_id = NewArea(dir, "back", a);
  ASSERT_TRUE(WritePieces(a_id, a, Thread()));

  e2e::SplitResult run = e2e::RunProgramSplit(FERRIT_BIN, {a_id, b_id}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const bool seconds_lost = KeepsSeconds(a) && !KeepsSeconds(b);
  // Every copy has seconds other than 0.
  EXPECT_EQ(run.err, seconds_lost ? "seconds dropped from 4 times\n" : "") << "report";
  std::vector<Read> out;
  ASSERT_TRUE(ReadPieces(b_id, &out));
  {
    SCOPED_TRACE(std::string(a.name) + " into " + b.name);
    ExpectPieces(out, b, a);
  }

  run = e2e::RunProgramSplit(FERRIT_BIN, {b_id, back_id}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<Read> back;
  ASSERT_TRUE(ReadPieces(back_id, &back));
  SCOPED_TRACE(std::string("back from ") + b.name + " into " + a.name);
  ExpectPieces(back, a, b);
}

std::vector<Pair> AllPairs() {
  std::vector<Pair> pairs;
  for (size_t from = 0; from < 5; ++from)
    for (size_t to = 0; to < 5; ++to) pairs.emplace_back(from, to);
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, ConversionMeaningTest, ::testing::ValuesIn(AllPairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                           return std::string(Formats()[info.param.first].name) + "To" +
                                  Formats()[info.param.second].name;
                         });

// Dates past the years a format holds in full, from Squish (a DOS stamp,
// 1980 to 2107): the report names them, and each copy keeps what its
// format can.
TEST(ConversionDatesTest, YearsOutsideTheOutputAreCounted) {
  const Format& squish = Formats()[3];
  const uint16_t years[] = {1980, 2079, 2080, 2100, 2107};
  struct Case {
    size_t out;  // index into Formats()
    const char* report;
    uint16_t last_year;  // the last year held in full
  };
  // *.MSG and Hudson keep two digits, read as 1980 to 2079; JAM counts
  // seconds from 1970 in 32 bits.
  const Case cases[] = {
      {0, "3 dates outside the output's years\n", 2079},
      {1, "3 dates outside the output's years\n", 2079},
      {2, "1 date outside the output's years\n", 2105},
      {3, "", 2107},
      {4, "", 2107},
  };
  for (const Case& c : cases) {
    const Format& out = Formats()[c.out];
    SCOPED_TRACE(out.name);
    TempDir dir;
    const std::string in_id = NewArea(dir, "in", squish);
    const std::string out_id = NewArea(dir, "out", out);
    std::vector<Piece> pieces;
    for (uint16_t y : years) pieces.push_back({msgbase::LocalMail, false, 0, 0, At(y, 2, 28, 12, 30, 0), false});
    ASSERT_TRUE(WritePieces(in_id, squish, pieces));
    e2e::SplitResult run = e2e::RunProgramSplit(FERRIT_BIN, {in_id, out_id}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, c.report);
    std::vector<Read> got;
    ASSERT_TRUE(ReadPieces(out_id, &got));
    ASSERT_EQ(got.size(), std::size(years));
    for (size_t i = 0; i < got.size(); ++i) {
      const uint16_t y = years[i];
      // Past the last year, two digits are all that is left.
      const uint16_t want = y <= c.last_year ? y : static_cast<uint16_t>(y % 100 + (y % 100 < 80 ? 2000 : 1900));
      EXPECT_EQ(Text(got[i].when), Text(At(want, 2, 28, 12, 30, 0))) << y;
    }
  }
}

// Zones come from the INTL line, else from the MSGID address, else are
// the default zone 1; a zone the output cannot keep is reported.
TEST(ConversionZonesTest, ZonesAreNeverMadeUp) {
  struct Case {
    const char* name;
    size_t in;
    size_t out;
    NetAddr dest;  // as set on the input
    NetAddr orig;
    std::vector<std::string> kludges;
    NetAddr want_dest;  // as the output gives them back
    NetAddr want_orig;
    const char* report;
  };
  const Case cases[] = {
      {"*.MSG with a MSGID", 0, 2, {0, 100, 2, 0}, {0, 100, 1, 0},
       {"\x01MSGID: 3:100/1 00000001"}, {3, 100, 2, 0}, {3, 100, 1, 0}, ""},
      {"*.MSG with neither", 0, 2, {0, 100, 2, 0}, {0, 100, 1, 0}, {}, {1, 100, 2, 0},
       {1, 100, 1, 0}, ""},
      {"*.MSG with an INTL line", 0, 2, {0, 100, 2, 0}, {0, 100, 1, 0},
       {"\x01INTL 4:100/2 4:100/1", "\x01MSGID: 3:100/1 00000001"}, {4, 100, 2, 0},
       {4, 100, 1, 0}, ""},
      {"JAM origin zone alone", 2, 0, {0, 250, 3, 0}, {2, 250, 1, 0}, {}, {1, 250, 3, 0},
       {1, 250, 1, 0}, "1 zone lost\n"},
      {"JAM origin zone alone with a MSGID", 2, 0, {0, 250, 3, 0}, {2, 250, 1, 0},
       {"\x01MSGID: 2:250/1 00000001"}, {2, 250, 3, 0}, {2, 250, 1, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in_id = NewArea(dir, "in", Formats()[c.in]);
    const std::string out_id = NewArea(dir, "out", Formats()[c.out]);
    {
      msgbase::Area area;
      ASSERT_TRUE(msgbase::OpenOrCreateArea(area, in_id));
      area->SetMailKind(msgbase::LocalMail);
      area->StartNewMessage();
      area->SetDestAddr(c.dest);
      area->SetOrigAddr(c.orig);
      area->SetFromName("Sender");
      area->SetToName("Receiver");
      area->SetSubject("Zones");
      area->SetDateTime(At(2020, 1, 2, 3, 4, 0));
      for (const std::string& k : c.kludges) area->PutKludgeLine(k);
      area->PutLine("Text");
      ASSERT_EQ(area->WriteMessage(), 0);
      ASSERT_TRUE(msgbase::CloseArea(area));
    }
    e2e::SplitResult run = e2e::RunProgramSplit(FERRIT_BIN, {in_id, out_id}, dir.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, c.report);
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenArea(area, out_id));
    area->SetKludgesInText(true);
    area->SeekFirst(1);
    ASSERT_TRUE(area->SeekFound());
    area->LoadHeader();
    NetAddr dest, orig;
    area->GetDestAddr(dest);
    area->GetOrigAddr(orig);
    EXPECT_EQ(msgbase::FormatNetAddr(dest), msgbase::FormatNetAddr(c.want_dest));
    EXPECT_EQ(msgbase::FormatNetAddr(orig), msgbase::FormatNetAddr(c.want_orig));
    msgbase::CloseArea(area);
  }
}

// A Squish area of scanned echomail, converted into each format that keeps
// an export state of its own (and JAM), leaves nothing to export there.
TEST(ConversionExportTest, ScannedSquishEchomailExportsNothing) {
  const Format& squish = Formats()[3];
  std::vector<Piece> pieces;
  for (int n = 0; n < 3; ++n) {
    pieces.push_back({msgbase::EchoMail, false, 0, 0, At(2020, 5, 6, 7, 8, 10), false});
  }
  for (size_t out_index : {size_t{3}, size_t{2}, size_t{1}, size_t{4}}) {
    const Format& out = Formats()[out_index];
    SCOPED_TRACE(out.name);
    TempDir dir;
    const std::string in_id = NewArea(dir, "in", squish);
    const std::string out_id = NewArea(dir, "out", out);
    ASSERT_TRUE(WritePieces(in_id, squish, pieces));
    e2e::SplitResult run = e2e::RunProgramSplit(FERRIT_BIN, {in_id, out_id}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;

    std::vector<Read> got;
    ASSERT_TRUE(ReadPieces(out_id, &got));
    ASSERT_EQ(got.size(), pieces.size());
    for (const Read& r : got) {
      EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(msgbase::EchoMail));
      if (r.keeps_pending) {
        EXPECT_FALSE(r.pending);
      }
    }
    // Hudson's export lists and Ezy's export marks.
    for (const char* list : {"echomail.bbs", "netmail.bbs", "spoolard.bbs"}) {
      std::ifstream f(dir / ("out/" + std::string(list)), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos) << list;
    }
  }
}

}  // namespace
}  // namespace matrix
