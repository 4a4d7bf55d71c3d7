// The conformance suite: the same checks for every driver, over a format
// description the driver's tests supply. A driver runs it with
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Jam, ConformanceTest, JamFormat);
//
// where the format description is a struct derived from ConformanceFormat,
// overriding what differs:
//
//   struct JamFormat : msgbase::ConformanceFormat {
//     static std::unique_ptr<msgbase::MsgBase> Make();   // a closed driver
//     static std::string NewAreaPath(const std::string& dir);
//     static msgbase::HeaderProfile Profile();           // what it holds
//     ...
//   };
//
// The suite creates an area, writes messages with every field and flag the
// format holds, walks them forward and back, loads headers, reads texts
// (the line reader's table of cases), finds by recipient, keeps last-read
// records, rewrites a header, deletes, closes and reopens, and tries an
// area that does not exist and one made of empty files.
#ifndef MSGBASE_CORE_TESTING_CONFORMANCE_H_
#define MSGBASE_CORE_TESTING_CONFORMANCE_H_

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/header_fields.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/testing/line_reader_cases.h"
#include "testsupport/temp_dir.h"

namespace msgbase {

// The defaults of a format description.
struct ConformanceFormat {
  // The path text (the identifier without its letter) of a new area in the
  // existing directory `dir`; it may create what the format needs there
  // (a *.MSG area is a directory of its own).
  static std::string NewAreaPath(const std::string& dir) { return dir + "/area"; }
  // A path text whose directory does not exist.
  static std::string MissingAreaPath(const std::string& dir) {
    return dir + "/no/such/dir/area";
  }
  // Makes the area at `path` (from NewAreaPath) out of empty files; false
  // when the format has no files (the test is then skipped).
  static bool MakeEmptyFiles(const std::string& /*path*/) { return false; }
  // Whether an area made of empty files opens (as an empty area); when
  // false, its OpenBase must fail.
  static constexpr bool kEmptyFilesOpen = true;
  // Whether the area's files live on disk (false for an area in memory:
  // the missing-area test is skipped).
  static constexpr bool kHasFiles = true;
  // Whether a NUL byte ends a stored text.
  static constexpr bool kTextEndsAtNul = false;
  // What the header can hold.
  static HeaderProfile Profile() { return HeaderProfile(); }
  // The address a getter gives back after `a` was set and stored.
  static NetAddr StoredAddr(const NetAddr& a) { return a; }
  // The time text a getter gives back after `time` ("HH:MM") was set and
  // stored (a format may show the hour without its leading zero, or add
  // the seconds).
  static std::string StoredTime(const std::string& time) { return time; }
  // The text read back after `text` was put and stored.
  static std::string StoredText(const std::string& text) { return text; }
  // Whether ActiveCount counts the messages marked deleted too (formats
  // that never remove a record and count every one of them).
  static constexpr bool kActiveCountsDeleted = false;
  // Whether the format keeps a last-read record per user number.
  static constexpr bool kLastRead = true;
  // Called before each test.
  static void SetUpFormat() {}
};

template <typename Format>
class ConformanceTest : public ::testing::Test {
 protected:
  void SetUp() override { Format::SetUpFormat(); }

  // A new driver object on `path`, created when missing, opened.
  std::unique_ptr<MsgBase> Open(const std::string& path) {
    std::unique_ptr<MsgBase> base = Format::Make();
    base->SetBasePath(path);
    if (!base->BaseExists()) base->CreateBase(0, 10);
    Status s = base->OpenBase();
    EXPECT_EQ(0, s) << "opening " << path;
    if (s != 0) return nullptr;
    return base;
  }

  struct Sample {
    std::string from, to, subject, date, time;
    NetAddr orig, dest;
    uint16_t cost;
    int32_t reply_to, next_reply;
    uint32_t flags;
    std::string text;
  };

  // Messages with every field filled and every flag on in one of them.
  static std::vector<Sample> Samples() {
    std::vector<Sample> s;
    s.push_back({"Sysop", "All", "Welcome", "01-02-03", "04:05", {2, 250, 1, 0},
                 {2, 250, 2, 0}, 0, 0, 0, 0, "Hello all\rSecond line\r"});
    s.push_back({std::string(40, 'F'), std::string(40, 'T'), std::string(90, 'S'),
                 "12-31-99", "23:59", {1, 2, 3, 4}, {5, 6, 7, 8}, 7, 70000, 2, kAllFlags,
                 "every flag\r"});
    s.push_back({"Alice Able", "bob baker", "Re: lunch", "06-15-24", "12:00",
                 {3, 634, 5, 0}, {3, 634, 6, 12}, 3, 2, 0,
                 kFlagPrivate | kFlagLocal | kFlagKillSent, ""});
    s.push_back({"Carol", "Bob Baker", "received one", "02-29-80", "00:00",
                 {1, 1, 1, 0}, {1, 1, 2, 0}, 0, 0, 0, kFlagReceived | kFlagSent,
                 "x\r"});
    s.push_back({"Dave", "BOB BAKER", "last", "07-04-79", "09:30", {21, 1, 100, 0},
                 {21, 1, 101, 1}, 0, 0, 0, kFlagCrash | kFlagFileAttach | kFlagFileReq,
                 "The end.\r"});
    return s;
  }

  static void Compose(MsgBase& base, const Sample& m) {
    base.StartNewMessage();
    base.SetMailKind(NetMail);
    base.SetOrigAddr(m.orig);
    base.SetDestAddr(m.dest);
    base.SetFromName(m.from);
    base.SetToName(m.to);
    base.SetSubject(m.subject);
    base.SetDateText(m.date);
    base.SetTimeText(m.time);
    base.SetCost(m.cost);
    base.SetReplyTo(m.reply_to);
    base.SetNextReply(m.next_reply);
    base.SetLocalFlag(m.flags & kFlagLocal);
    base.SetReceivedFlag(m.flags & kFlagReceived);
    base.SetPrivateFlag(m.flags & kFlagPrivate);
    base.SetCrashFlag(m.flags & kFlagCrash);
    base.SetKillSentFlag(m.flags & kFlagKillSent);
    base.SetSentFlag(m.flags & kFlagSent);
    base.SetFileAttachFlag(m.flags & kFlagFileAttach);
    base.SetReceiptReqFlag(m.flags & kFlagReceiptReq);
    base.SetAuditReqFlag(m.flags & kFlagAuditReq);
    base.SetIsReceiptFlag(m.flags & kFlagIsReceipt);
    base.SetFileReqFlag(m.flags & kFlagFileReq);
    base.PutText(m.text);
  }

  static uint32_t Flags(MsgBase& base) {
    uint32_t f = 0;
    if (base.IsLocal()) f |= kFlagLocal;
    if (base.IsReceived()) f |= kFlagReceived;
    if (base.IsPrivate()) f |= kFlagPrivate;
    if (base.IsCrash()) f |= kFlagCrash;
    if (base.IsKillSent()) f |= kFlagKillSent;
    if (base.IsSent()) f |= kFlagSent;
    if (base.IsFileAttach()) f |= kFlagFileAttach;
    if (base.IsReceiptReq()) f |= kFlagReceiptReq;
    if (base.IsAuditReq()) f |= kFlagAuditReq;
    if (base.IsReceipt()) f |= kFlagIsReceipt;
    if (base.IsFileReq()) f |= kFlagFileReq;
    return f;
  }

  static int32_t Narrow(int32_t n, const HeaderProfile& p) {
    return p.reply_bits >= 32 ? n : static_cast<int32_t>(static_cast<uint16_t>(n));
  }

  // The header in hand against what the format can keep of `m`.
  static void ExpectHeader(MsgBase& base, const Sample& m) {
    const HeaderProfile p = Format::Profile();
    EXPECT_EQ(m.from.substr(0, p.from_limit), base.GetFromName());
    EXPECT_EQ(m.to.substr(0, p.to_limit), base.GetToName());
    EXPECT_EQ(m.subject.substr(0, p.subject_limit), base.GetSubject());
    EXPECT_EQ(m.date, base.GetDateText());
    EXPECT_EQ(Format::StoredTime(m.time), base.GetTimeText());
    EXPECT_EQ(p.cost ? m.cost : 0, base.GetCost());
    EXPECT_EQ(Narrow(m.reply_to, p), base.GetReplyTo());
    EXPECT_EQ(Narrow(m.next_reply, p), base.GetNextReply());
    EXPECT_EQ(m.flags & p.flags, Flags(base));
    NetAddr a;
    base.GetOrigAddr(a);
    EXPECT_EQ(FormatNetAddr(Format::StoredAddr(m.orig)), FormatNetAddr(a));
    base.GetDestAddr(a);
    EXPECT_EQ(FormatNetAddr(Format::StoredAddr(m.dest)), FormatNetAddr(a));
  }

  // Every text line of the current message, control lines left out.
  static std::string BodyText(MsgBase& base) {
    base.RewindText();
    std::string body;
    for (;;) {
      std::string line = base.NextLine(255);
      if (base.AtTextEnd()) {
        body += line;
        break;
      }
      if (!line.empty() && line[0] == kKludgeMark) continue;
      body += line;
      if (!base.LastLineWrapped()) body += '\r';
    }
    return body;
  }

  // The numbers a walk from the first message visits, live ones only.
  static std::vector<int32_t> WalkForward(MsgBase& base) {
    std::vector<int32_t> numbers;
    base.SeekFirst(1);
    for (int guard = 0; base.SeekFound() && guard < 10000; ++guard) {
      base.LoadHeader();
      if (!base.IsDeleted()) numbers.push_back(base.CurrentNumber());
      base.SeekNext();
    }
    return numbers;
  }

  std::vector<int32_t> WriteSamples(MsgBase& base) {
    for (const Sample& m : Samples()) {
      Compose(base, m);
      EXPECT_EQ(0, base.WriteMessage()) << m.subject;
    }
    return WalkForward(base);
  }

  testsupport::TempDir dir_;
};

TYPED_TEST_SUITE_P(ConformanceTest);

TYPED_TEST_P(ConformanceTest, WritesAndReadsBackEveryFieldItHolds) {
  const std::string path = TypeParam::NewAreaPath(this->dir_.path());
  auto base = this->Open(path);
  ASSERT_TRUE(base);
  std::vector<int32_t> numbers = this->WriteSamples(*base);
  auto samples = this->Samples();
  ASSERT_EQ(samples.size(), numbers.size());
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
  EXPECT_EQ(numbers.back(), base->HighestNumber());
  EXPECT_EQ(static_cast<int32_t>(samples.size()), base->ActiveCount());

  // Forward, with the headers and the body texts.
  base->SeekFirst(1);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_TRUE(base->SeekFound()) << i;
    base->LoadHeader();
    EXPECT_EQ(0, base->LoadStatus());
    EXPECT_EQ(numbers[i], base->CurrentNumber());
    this->ExpectHeader(*base, samples[i]);
    EXPECT_EQ(TypeParam::StoredText(samples[i].text), this->BodyText(*base))
        << samples[i].subject;
    base->SeekNext();
  }
  EXPECT_FALSE(base->SeekFound());

  // Back from the last.
  base->SeekFirst(numbers.back());
  std::vector<int32_t> back;
  for (int guard = 0; base->SeekFound() && guard < 100; ++guard) {
    back.push_back(base->CurrentNumber());
    base->SeekPrior();
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(numbers, back);

  // A seek to a number between two messages lands on the next one.
  base->SeekFirst(numbers[1] + (numbers[2] - numbers[1] > 1 ? 1 : 0));
  ASSERT_TRUE(base->SeekFound());
  EXPECT_EQ(numbers[numbers[2] - numbers[1] > 1 ? 2 : 1], base->CurrentNumber());
  base->SeekFirst(numbers.back() + 1);
  EXPECT_FALSE(base->SeekFound());
  EXPECT_EQ(0, base->CloseBase());

  // Everything is still there for a new object.
  auto again = this->Open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(numbers, this->WalkForward(*again));
  again->SeekFirst(numbers[1]);
  again->LoadHeader();
  this->ExpectHeader(*again, samples[1]);
  EXPECT_EQ(0, again->CloseBase());
}

// The text views show what the getters give: after the setters, after a
// LoadHeader, after StartNewMessage, all five held at once.
TYPED_TEST_P(ConformanceTest, TextViewsShowWhatTheGettersGive) {
  auto base = this->Open(TypeParam::NewAreaPath(this->dir_.path()));
  ASSERT_TRUE(base);
  auto expect_views = [&base](const std::string& when) {
    const std::string_view from = base->FromNameView();
    const std::string_view to = base->ToNameView();
    const std::string_view subject = base->SubjectView();
    const std::string_view date = base->DateTextView();
    const std::string_view time = base->TimeTextView();
    EXPECT_EQ(base->GetFromName(), from) << when;
    EXPECT_EQ(base->GetToName(), to) << when;
    EXPECT_EQ(base->GetSubject(), subject) << when;
    EXPECT_EQ(base->GetDateText(), date) << when;
    EXPECT_EQ(base->GetTimeText(), time) << when;
  };
  const auto samples = this->Samples();
  for (const auto& m : samples) {
    this->Compose(*base, m);
    expect_views("composed " + m.subject);
    // A setter after a view was taken: the next view shows the new text.
    const std::string_view before = base->SubjectView();
    EXPECT_FALSE(before.empty());
    base->SetSubject("changed");
    EXPECT_EQ("changed", base->SubjectView());
    base->SetSubject(m.subject);
    EXPECT_EQ(0, base->WriteMessage()) << m.subject;
  }
  base->StartNewMessage();
  expect_views("new message");
  // Loaded one after another, in both directions: each load replaces what
  // the views show.
  const std::vector<int32_t> numbers = this->WalkForward(*base);
  ASSERT_EQ(samples.size(), numbers.size());
  const HeaderProfile p = TypeParam::Profile();
  for (size_t k = 0; k < 2 * numbers.size(); ++k) {
    const size_t i = k < numbers.size() ? k : 2 * numbers.size() - 1 - k;
    base->SeekFirst(numbers[i]);
    ASSERT_TRUE(base->SeekFound());
    base->LoadHeader();
    expect_views("loaded " + samples[i].subject);
    EXPECT_EQ(samples[i].from.substr(0, p.from_limit), base->FromNameView());
    EXPECT_EQ(samples[i].subject.substr(0, p.subject_limit), base->SubjectView());
  }
  EXPECT_EQ(0, base->CloseBase());
}

TYPED_TEST_P(ConformanceTest, TextsReadBackLineForLine) {
  auto base = this->Open(TypeParam::NewAreaPath(this->dir_.path()));
  ASSERT_TRUE(base);
  std::vector<const linetest::LineCase*> cases;
  for (const linetest::LineCase& c : linetest::LineReaderCases()) {
    if (TypeParam::kTextEndsAtNul && c.text.find('\0') != std::string::npos) continue;
    if (TypeParam::StoredText(c.text) != c.text) continue;  // the format changes it
    base->StartNewMessage();
    base->SetFromName("Lines");
    base->SetToName("Reader");
    base->SetSubject(c.name);
    base->SetDateText("01-01-20");
    base->SetTimeText("10:00");
    base->PutText(c.text);
    ASSERT_EQ(0, base->WriteMessage()) << c.name;
    cases.push_back(&c);
  }
  ASSERT_FALSE(cases.empty());
  base->SeekFirst(1);
  for (const linetest::LineCase* c : cases) {
    ASSERT_TRUE(base->SeekFound()) << c->name;
    base->LoadHeader();
    base->RewindText();
    EXPECT_EQ(c->lines, linetest::ReadAll(*base, c->max_len)) << c->name;
    base->RewindText();
    EXPECT_EQ(c->lines, linetest::ReadAllInto(*base, c->max_len)) << c->name << ", into";
    base->SeekNext();
  }
  // A long text comes back whole.
  std::string big;
  for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + "\r";
  base->StartNewMessage();
  base->SetSubject("big");
  base->PutText(big);
  ASSERT_EQ(0, base->WriteMessage());
  base->SeekFirst(base->HighestNumber());
  base->LoadHeader();
  EXPECT_EQ(TypeParam::StoredText(big), this->BodyText(*base));
  EXPECT_EQ(0, base->CloseBase());
}

// A text put in pieces of bytes comes back whole in one piece, byte for
// byte: line feeds, soft returns, every other byte value, a line of
// 200,000 characters, a last line without a carriage return; a NUL where
// the format keeps one, and where it does not, the text ends there.
TYPED_TEST_P(ConformanceTest, TextsGoInAndComeBackAsBytes) {
  auto base = this->Open(TypeParam::NewAreaPath(this->dir_.path()));
  ASSERT_TRUE(base);
  EXPECT_EQ(!TypeParam::kTextEndsAtNul, base->KeepsNulInText());
  std::string every_byte = "x";
  for (int b = 1; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  const std::string nul_text("before\0after\r", 13);
  const std::vector<std::string> texts = {
      "CR LF\r\nbare LF\nsoft\x8D" "CR \x8D\xA5\xE2\r\n\nlast line",
      every_byte + "\r",
      std::string(200000, 'w'),
      nul_text,
      "",
  };
  for (const std::string& text : texts) {
    base->StartNewMessage();
    base->SetSubject("bytes");
    base->SetDateText("01-01-20");
    base->SetTimeText("10:00");
    // In pieces that cut a CR LF and a soft return in two.
    for (size_t at = 0; at < text.size(); at += 7) {
      base->PutTextBytes(text.data() + at, std::min<size_t>(7, text.size() - at));
    }
    ASSERT_EQ(0, base->WriteMessage());
  }
  base->SeekFirst(1);
  std::string got = "left over from before";
  for (const std::string& text : texts) {
    ASSERT_TRUE(base->SeekFound());
    base->LoadHeader();
    const bool cut_at_nul = TypeParam::kTextEndsAtNul && &text == &texts[3];
    const std::string want = cut_at_nul ? std::string("before") : text;
    // Also after a part of the text was read.
    base->RewindText();
    base->NextLine(3);
    base->ReadWholeText(got);
    EXPECT_TRUE(got == want) << want.substr(0, 40) << ": " << got.size() << " bytes, "
                             << want.size() << " wanted";
    // The text reads from its start again.
    EXPECT_FALSE(base->AtTextEnd());
    if (!want.empty()) {
      std::string first = want.substr(0, want.find_first_of("\r\n"));
      first.erase(std::remove(first.begin(), first.end(), '\0'), first.end());
      EXPECT_EQ(first.substr(0, 78), base->NextLine(78));
    }
    base->SeekNext();
  }
  EXPECT_EQ(0, base->CloseBase());
}

TYPED_TEST_P(ConformanceTest, FindsByRecipient) {
  auto base = this->Open(TypeParam::NewAreaPath(this->dir_.path()));
  ASSERT_TRUE(base);
  std::vector<int32_t> numbers = this->WriteSamples(*base);
  ASSERT_EQ(5u, numbers.size());
  // "bob baker" (3rd) and "BOB BAKER" (5th) match in any case; the 4th is
  // received and is passed over.
  std::vector<int32_t> found;
  base->FindFirstTo("Bob Baker", "nobody");
  for (int guard = 0; base->FoundTo() && guard < 10; ++guard) {
    found.push_back(base->CurrentNumber());
    base->FindNextTo();
  }
  EXPECT_EQ((std::vector<int32_t>{numbers[2], numbers[4]}), found);
  base->FindFirstTo("nobody", "ALL");
  ASSERT_TRUE(base->FoundTo());
  EXPECT_EQ(numbers[0], base->CurrentNumber());
  base->FindNextTo();
  EXPECT_FALSE(base->FoundTo());
  EXPECT_EQ(0, base->CloseBase());
}

TYPED_TEST_P(ConformanceTest, RewritesAHeaderAndDeletes) {
  const std::string path = TypeParam::NewAreaPath(this->dir_.path());
  auto base = this->Open(path);
  ASSERT_TRUE(base);
  std::vector<int32_t> numbers = this->WriteSamples(*base);
  ASSERT_EQ(5u, numbers.size());
  auto samples = this->Samples();

  base->SeekFirst(numbers[0]);
  base->LoadHeader();
  base->SetReceivedFlag(true);
  base->RewriteHeader();
  base->SeekFirst(numbers[2]);
  base->LoadHeader();
  base->DeleteCurrent();

  EXPECT_EQ(TypeParam::kActiveCountsDeleted ? 5 : 4, base->ActiveCount());
  std::vector<int32_t> live = {numbers[0], numbers[1], numbers[3], numbers[4]};
  EXPECT_EQ(live, this->WalkForward(*base));
  EXPECT_EQ(0, base->CloseBase());

  auto again = this->Open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(live, this->WalkForward(*again));
  again->SeekFirst(numbers[0]);
  again->LoadHeader();
  auto received = samples[0];
  if (TypeParam::Profile().flags & kFlagReceived) received.flags |= kFlagReceived;
  this->ExpectHeader(*again, received);
  EXPECT_EQ(TypeParam::StoredText(samples[0].text), this->BodyText(*again));
  // A new message takes a number above every other, the deleted one's too.
  this->Compose(*again, samples[1]);
  ASSERT_EQ(0, again->WriteMessage());
  std::vector<int32_t> after = this->WalkForward(*again);
  ASSERT_EQ(5u, after.size());
  EXPECT_GT(after.back(), numbers.back());
  EXPECT_EQ(0, again->CloseBase());
}

TYPED_TEST_P(ConformanceTest, KeepsLastReadRecords) {
  if (!TypeParam::kLastRead) GTEST_SKIP() << "no last-read records";
  const std::string path = TypeParam::NewAreaPath(this->dir_.path());
  auto base = this->Open(path);
  ASSERT_TRUE(base);
  this->WriteSamples(*base);
  base->SetLastRead(0, 3);
  base->SetLastRead(5, 4);
  EXPECT_EQ(3, base->GetLastRead(0));
  EXPECT_EQ(4, base->GetLastRead(5));
  EXPECT_EQ(0, base->GetLastRead(2));  // a record never written
  EXPECT_EQ(0, base->CloseBase());
  auto again = this->Open(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(3, again->GetLastRead(0));
  EXPECT_EQ(4, again->GetLastRead(5));
  again->SetLastRead(0, 5);
  EXPECT_EQ(5, again->GetLastRead(0));
  EXPECT_EQ(4, again->GetLastRead(5));
  EXPECT_EQ(0, again->CloseBase());
}

TYPED_TEST_P(ConformanceTest, AnAreaThatDoesNotExistDoesNotOpen) {
  if (!TypeParam::kHasFiles) GTEST_SKIP() << "the area has no files";
  const std::string path = TypeParam::MissingAreaPath(this->dir_.path());
  std::unique_ptr<MsgBase> base = TypeParam::Make();
  base->SetBasePath(path);
  EXPECT_NE(0, base->OpenBase());
  // Nothing was made on the way.
  struct stat st;
  EXPECT_NE(0, stat((this->dir_.path() + "/no").c_str(), &st));
}

TYPED_TEST_P(ConformanceTest, AnAreaOfEmptyFiles) {
  const std::string path = TypeParam::NewAreaPath(this->dir_.path());
  if (!TypeParam::MakeEmptyFiles(path)) GTEST_SKIP() << "the area has no files";
  std::unique_ptr<MsgBase> base = TypeParam::Make();
  base->SetBasePath(path);
  Status s = base->OpenBase();
  if (!TypeParam::kEmptyFilesOpen) {
    EXPECT_NE(0, s);
    return;
  }
  ASSERT_EQ(0, s);
  EXPECT_TRUE(this->WalkForward(*base).empty());
  EXPECT_EQ(0, base->ActiveCount());
  base->FindFirstTo("All", "");
  EXPECT_FALSE(base->FoundTo());
  EXPECT_EQ(0, base->GetLastRead(0));
  // It takes a message.
  this->Compose(*base, this->Samples()[0]);
  EXPECT_EQ(0, base->WriteMessage());
  EXPECT_EQ(1u, this->WalkForward(*base).size());
  EXPECT_EQ(0, base->CloseBase());
}

REGISTER_TYPED_TEST_SUITE_P(ConformanceTest, WritesAndReadsBackEveryFieldItHolds,
                            TextViewsShowWhatTheGettersGive,
                            TextsReadBackLineForLine, TextsGoInAndComeBackAsBytes,
                            FindsByRecipient,
                            RewritesAHeaderAndDeletes, KeepsLastReadRecords,
                            AnAreaThatDoesNotExistDoesNotOpen, AnAreaOfEmptyFiles);

}  // namespace msgbase

#endif  // MSGBASE_CORE_TESTING_CONFORMANCE_H_
