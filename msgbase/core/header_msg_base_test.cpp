/*
 * Tests HeaderMsgBase through a driver whose area operations do nothing, so only the shared part
 * runs. The tests cover the setters applying a narrow profile, a text set from the header's own
 * string, and text positions counted from the format's origin. They also check MsgHeader::Clear
 * against a freshly built header, and the attribute table converted both ways.
 */
#include "msgbase/core/header_msg_base.h"

#include <string>

#include "gtest/gtest.h"

namespace msgbase {
namespace {

// The shared part alone: the area operations do nothing.
class BareHeaderMsgBase : public HeaderMsgBase {
 public:
  explicit BareHeaderMsgBase(const HeaderProfile& p, int64_t origin = 0)
      : HeaderMsgBase(p, origin) {}
  // Every area operation is a stub that returns 0 or false or does nothing, only so that the class
  // can be instantiated.
  void SetBasePath(const std::string&) override {}
  Status OpenBase() override { return 0; }
  Status CloseBase() override { return 0; }
  Status CreateBase(uint16_t, uint16_t) override { return 0; }
  Status WriteMessage() override { return 0; }
  int32_t CurrentNumber() override { return 0; }
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t) override {}
  void LoadHeader() override {}
  void SeekFirst(int32_t) override {}
  void SeekNext() override {}
  void SeekPrior() override {}
  bool SeekFound() override { return false; }
  void FindFirstTo(const std::string&, const std::string&) override {}
  void FindNextTo() override {}
  bool FoundTo() override { return false; }
  int32_t HighestNumber() override { return 0; }
  uint16_t AreaNumber() override { return 0; }
  void RewriteHeader() override {}
  void DeleteCurrent() override {}
  int32_t ActiveCount() override { return 0; }
  int32_t GetLastRead(int32_t) override { return 0; }
  void SetLastRead(int32_t, int32_t) override {}

  TextBuffer& text() { return text_; }
  // A driver may set a text from the header in hand itself.
  void SetFromItself() {
    // header_.from is both source and target of SetFromName, which takes AssignCut's in-place
    // path. SetSubject then copies the name after it has already been cut.
    header_.from = "A name longer than the limit";
    SetFromName(header_.from);
    SetSubject(header_.from);
  }
};

TEST(HeaderMsgBaseTest, SettersApplyTheProfile) {
  // A narrow profile: texts of 5, 3 and 4 characters, only Private and Crash stored, no cost, and
  // 16-bit reply links.
  HeaderProfile p;
  p.from_limit = 5;
  p.to_limit = 3;
  p.subject_limit = 4;
  p.flags = kFlagPrivate | kFlagCrash;
  p.cost = false;
  p.reply_bits = 16;
  BareHeaderMsgBase base(p);
  base.SetFromName("Sysop Joe");
  base.SetToName("All of you");
  base.SetSubject("Hello");
  // Dropped, because the profile stores no cost.
  base.SetCost(9);
  // Only the low 16 bits are kept: 70000 reads back as 70000 - 65536, and -1 reads back as 65535.
  base.SetReplyTo(70000);
  base.SetNextReply(-1);
  // The date is cut to 8 characters and the time to 5.
  base.SetDateText("01-02-03 and more");
  base.SetTimeText("04:05:06");
  base.SetPrivateFlag(true);
  base.SetCrashFlag(true);
  base.SetLocalFlag(true);  // not held
  EXPECT_EQ("Sysop", base.GetFromName());
  EXPECT_EQ("All", base.GetToName());
  EXPECT_EQ("Hell", base.GetSubject());
  EXPECT_EQ(0, base.GetCost());
  EXPECT_EQ(70000 - 65536, base.GetReplyTo());
  EXPECT_EQ(65535, base.GetNextReply());
  EXPECT_EQ("01-02-03", base.GetDateText());
  EXPECT_EQ("04:05", base.GetTimeText());
  EXPECT_TRUE(base.IsPrivate());
  EXPECT_TRUE(base.IsCrash());
  EXPECT_FALSE(base.IsLocal());
  // A stored flag can be cleared again as well as set.
  base.SetCrashFlag(false);
  EXPECT_FALSE(base.IsCrash());

  // Clears the texts and the flags that were set above.
  base.StartNewMessage();
  EXPECT_EQ("", base.GetFromName());
  EXPECT_FALSE(base.IsPrivate());
}

TEST(HeaderMsgBaseTest, ATextSetFromTheHeaderItselfIsCutInPlace) {
  HeaderProfile p;
  p.from_limit = 6;
  BareHeaderMsgBase base(p);
  // The name is cut to 6 characters. The subject limit of 71 keeps that cut name whole.
  base.SetFromItself();
  EXPECT_EQ("A name", base.GetFromName());
  EXPECT_EQ("A name", base.GetSubject());
}

TEST(HeaderMsgBaseTest, TextPositionsCountFromTheFormatsOrigin) {
  BareHeaderMsgBase base(HeaderProfile(), 190);
  // 14 bytes plus 'x' make 15, so the position is 190 + 15.
  base.PutText("one two three\r");
  base.PutChar('x');
  EXPECT_EQ(190 + 15, base.GetTextPosition());
  base.text().Loaded(base.text().size(), TextBuffer::End::kAtLength);
  base.RewindText();
  EXPECT_EQ(190, base.GetTextPosition());
  // At a limit of 10 the line is cut after its last blank, eight characters in, so reading resumes
  // at "three".
  EXPECT_EQ("one two ", base.NextLine(10));
  EXPECT_TRUE(base.LastLineWrapped());
  EXPECT_EQ(190 + 8, base.GetTextPosition());
  // 100 lies below the origin of 190, so the position clamps to the start of the text.
  base.SetTextPosition(100);  // before the text: its start
  EXPECT_EQ(190, base.GetTextPosition());
  EXPECT_EQ('o', base.NextChar());
}

TEST(MsgHeaderTest, ClearGivesANewHeader) {
  MsgHeader h;
  // Every field is moved off its default, so a field that Clear forgets would show up below.
  h.from = "A sender whose name is longer than fifteen";
  h.to = "A recipient whose name is longer than fifteen";
  h.subject = "A subject that is longer than fifteen characters";
  h.orig = NetAddr{2, 250, 1, 7};
  h.dest = NetAddr{3, 40, 5, 0};
  h.date_text = "12-31-93";
  h.time_text = "23:59";
  h.cost = 9;
  h.reply_to = 4;
  h.next_reply = 5;
  h.flags = kAllFlags;
  h.deleted = true;
  h.echo_pending = true;
  h.written = DateTimeRec{1993, 12, 31, 23, 59, 58};
  h.written_full = true;
  h.Clear();
  // Compared field by field with a default-built header. A field added to MsgHeader needs a line
  // here too.
  const MsgHeader fresh;
  EXPECT_EQ(fresh.from, h.from);
  EXPECT_EQ(fresh.to, h.to);
  EXPECT_EQ(fresh.subject, h.subject);
  EXPECT_EQ(fresh.orig, h.orig);
  EXPECT_EQ(fresh.dest, h.dest);
  EXPECT_EQ(fresh.date_text, h.date_text);
  EXPECT_EQ(fresh.time_text, h.time_text);
  EXPECT_EQ(fresh.cost, h.cost);
  EXPECT_EQ(fresh.reply_to, h.reply_to);
  EXPECT_EQ(fresh.next_reply, h.next_reply);
  EXPECT_EQ(fresh.flags, h.flags);
  EXPECT_EQ(fresh.deleted, h.deleted);
  EXPECT_EQ(fresh.echo_pending, h.echo_pending);
  EXPECT_EQ(fresh.written.year, h.written.year);
  EXPECT_EQ(fresh.written.month, h.written.month);
  EXPECT_EQ(fresh.written.day, h.written.day);
  EXPECT_EQ(fresh.written.hour, h.written.hour);
  EXPECT_EQ(fresh.written.minute, h.written.minute);
  EXPECT_EQ(fresh.written.second, h.written.second);
  EXPECT_EQ(fresh.written_full, h.written_full);
}

TEST(FlagTableTest, BitsAndFlagsBothWays) {
  static const FlagBit kTable[] = {
      {kFlagPrivate, 0x0001}, {kFlagCrash, 0x0002}, {kFlagLocal, 0x0100}};
  // 0x0101 names Private and Local. 0x8000 is not in the table and adds nothing. In the next
  // check, others 0x8001 loses its table bit 0x0001 because Private is not asked for, and keeps
  // 0x8000. Sent is not in the table, so it sets nothing.
  EXPECT_EQ(kFlagPrivate | kFlagLocal, FlagsFromBits(0x0101 | 0x8000, kTable));
  // Bits the table does not name are kept from `others`.
  EXPECT_EQ(0x8000u | 0x0002u, BitsFromFlags(kFlagCrash | kFlagSent, kTable, 0x8001));
  // With no flags and no others, every bit is zero.
  EXPECT_EQ(0u, BitsFromFlags(0, kTable));
}

}  // namespace
}  // namespace msgbase
