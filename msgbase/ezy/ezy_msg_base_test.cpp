#include "msgbase/ezy/ezy_msg_base.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/core/coding.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/ezy/ezy_lastread.h"
#include "msgbase/ezy/ezy_records.h"
#include "platform/dos_file.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class EzyMsgBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_ / "area1").c_str(), 0777);
    mkdir((dir_ / "area2").c_str(), 0777);
    g_ezy_last_read_dir.clear();
    g_ezy_last_read_record_size = 0;
  }

  std::unique_ptr<EzyMsgBase> Open(int area) {
    auto base = std::make_unique<EzyMsgBase>();
    char number[8];
    snprintf(number, sizeof number, "%04d", area);
    base->SetBasePath(number + dir_.path());
    // Opened as a writer does: a missing area is made first.
    if (!base->BaseExists()) base->CreateBase(0, 10);
    Status s = base->OpenBase();
    EXPECT_EQ(0, s) << "area " << area;
    if (s != 0) return nullptr;
    return base;
  }

  static void Compose(MsgBase& base, const std::string& to, const std::string& text) {
    base.StartNewMessage();
    base.SetFromName("Sysop");
    base.SetToName(to);
    base.SetSubject("About " + to);
    base.SetDateText("12-31-93");
    base.SetTimeText("23:59");
    base.PutText(text);
  }

  std::string File(const std::string& name) { return ReadWholeFile(dir_ / name); }
  static ezy::EzyHeader Record(const std::string& file, int number) {
    EXPECT_GE(file.size(), number * ezy::kHeaderSize);
    return ezy::DecodeHeader(
        reinterpret_cast<const uint8_t*>(file.data()) + (number - 1) * ezy::kHeaderSize);
  }
  static uint16_t Word(const std::string& file, size_t offset) {
    EXPECT_GE(file.size(), offset + 2);
    return DecodeU16(reinterpret_cast<const uint8_t*>(file.data()) + offset);
  }

  testsupport::TempDir dir_;
};

TEST_F(EzyMsgBaseTest, ANewAreaGetsItsFilesAndTheSharedOnes) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  EXPECT_EQ("", File("area1/msgh001.bbs"));
  EXPECT_EQ("", File("area1/msgt001.bbs"));
  EXPECT_EQ("", File("msgfast.bbs"));
  EXPECT_EQ(std::string(1024, '\0'), File("spoolard.bbs"));
  EXPECT_EQ(std::string(2048, '\0'), File("msgcount.bbs"));
  base->SeekFirst(1);
  EXPECT_FALSE(base->SeekFound());
  EXPECT_EQ(0, base->HighestNumber());
  EXPECT_EQ(0, base->ActiveCount());
  EXPECT_EQ(1, base->AreaNumber());
}

TEST_F(EzyMsgBaseTest, AStoredMessageByteForByte) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  base->SetMailKind(NetMail);
  Compose(*base, "John Doe", "Hello");
  base->SetOrigAddr({2, 250, 10, 3});
  base->SetDestAddr({1, 100, 20, 4});
  base->SetCost(9);
  base->SetReplyTo(70001);  // 16 bits kept
  base->SetNextReply(5);
  base->SetPrivateFlag(true);
  base->SetLocalFlag(true);
  base->SetCrashFlag(true);
  base->SetSentFlag(true);
  base->SetIsReceiptFlag(true);
  base->SetEchoPending(true);
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(1, base->CurrentNumber());

  // The text as it was put, and the NUL that ends it.
  EXPECT_EQ(std::string("Hello\0", 6), File("area1/msgt001.bbs"));
  const std::string headers = File("area1/msgh001.bbs");
  ASSERT_EQ(186u, headers.size());
  const uint8_t expect[] = {
      0x71, 0x11, 5, 0,                 // reply to 70001 & 0xFFFF, next reply
      0, 0, 0, 0, 6, 0, 0, 0,           // text start 0, length 6
      1, 0, 100, 0, 20, 0, 4, 0,        // destination
      2, 0, 250, 0, 10, 0, 3, 0,        // origin
      9, 0,                             // cost
      0x4A, 0x8A, 0,                    // local|private|netmail pending; crash|sent|receipt
      0x60, 0xBF, 0x9F, 0x1B,           // 1993-12-31 23:59:00
      0x60, 0xBF, 0x9F, 0x1B};
  EXPECT_EQ(std::string(expect, expect + sizeof expect), headers.substr(0, 41));
  EXPECT_EQ(std::string("\x08John Doe", 9), headers.substr(41, 9));
  EXPECT_EQ(std::string("\x05Sysop", 6), headers.substr(77, 6));
  EXPECT_EQ(std::string("\x0e" "About John Doe", 15), headers.substr(113, 15));

  // The fast-index entry, the counter word and the export flag of area 1.
  const std::string fast = File("msgfast.bbs");
  ASSERT_EQ(8u, fast.size());
  ezy::EzyFastEntry e =
      ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()));
  EXPECT_EQ(ezy::RecipientCrc("JOHN DOE"), e.RecipientCrc);
  EXPECT_EQ(1, e.Area);
  EXPECT_EQ(1, e.MsgNum);
  EXPECT_EQ(1, Word(File("msgcount.bbs"), 0));
  EXPECT_EQ(1, File("spoolard.bbs")[0]);

  // A text that ends its line is stored as it was put too.
  Compose(*base, "Jane", "Line\r");
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(std::string("Hello\0Line\r\0", 12), File("area1/msgt001.bbs"));
  ezy::EzyHeader second = Record(File("area1/msgh001.bbs"), 2);
  EXPECT_EQ(6, second.TextStart);
  EXPECT_EQ(6, second.TextLength);
  EXPECT_EQ(2, Word(File("msgcount.bbs"), 0));
  EXPECT_EQ(2, ezy::DecodeFastEntry(
                   reinterpret_cast<const uint8_t*>(File("msgfast.bbs").data()) + 8)
                   .MsgNum);
}

TEST_F(EzyMsgBaseTest, ReceivedMailHasNoFastEntryAndFlagsFollowTheMailKind) {
  auto base = Open(101);
  ASSERT_TRUE(base);
  EXPECT_EQ("", File("area2/msgh101.bbs"));
  base->SetMailKind(LocalMail);
  Compose(*base, "Someone", "x");
  base->SetEchoPending(true);  // no mark for local mail
  EXPECT_FALSE(base->IsEchoPending());
  base->SetReceivedFlag(true);
  ASSERT_EQ(0, base->WriteMessage());
  base->SetMailKind(EchoMail);
  Compose(*base, "All", "y");
  base->SetEchoPending(true);
  ASSERT_EQ(0, base->WriteMessage());

  const std::string headers = File("area2/msgh101.bbs");
  EXPECT_EQ(0x10, Record(headers, 1).MsgAttr);
  EXPECT_EQ(0x20, Record(headers, 2).MsgAttr);
  const std::string fast = File("msgfast.bbs");
  ASSERT_EQ(8u, fast.size());  // only the message not received
  ezy::EzyFastEntry e =
      ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()));
  EXPECT_EQ(101, e.Area);
  EXPECT_EQ(2, e.MsgNum);
  EXPECT_EQ(ezy::RecipientCrc("ALL"), e.RecipientCrc);
  const std::string counters = File("msgcount.bbs");
  EXPECT_EQ(2, Word(counters, 200));
  EXPECT_EQ(0, Word(counters, 0));
  const std::string flags = File("spoolard.bbs");
  EXPECT_EQ(1, flags[100]);
  EXPECT_EQ(std::string(100, '\0'), flags.substr(0, 100));

  // Read back, the mark shows under the mail kind that has it.
  base->SeekFirst(2);
  base->LoadHeader();
  EXPECT_TRUE(base->IsEchoPending());
  base->SetMailKind(NetMail);
  EXPECT_FALSE(base->IsEchoPending());
}

TEST_F(EzyMsgBaseTest, DeletionSetsTheAttributeAndKeepsEverythingElse) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  for (const char* to : {"A", "B", "C"}) {
    Compose(*base, to, "text");
    ASSERT_EQ(0, base->WriteMessage());
  }
  // A reserved byte and a date arrived of another program survive.
  std::string headers = File("area1/msgh001.bbs");
  headers[186 + 32] = 0x5C;
  headers[186 + 37] = 0x01;
  WriteWholeFile(dir_ / "area1/msgh001.bbs", headers);

  base->SeekFirst(2);
  base->LoadHeader();
  EXPECT_FALSE(base->IsDeleted());
  base->DeleteCurrent();
  std::string after = File("area1/msgh001.bbs");
  ASSERT_EQ(headers.size(), after.size());
  EXPECT_EQ(headers[186 + 30] | 0x01, after[186 + 30]);
  after[186 + 30] = headers[186 + 30];
  EXPECT_EQ(headers, after);
  EXPECT_EQ(3, base->HighestNumber());
  EXPECT_EQ(3, base->ActiveCount());
  base->SeekFirst(1);
  base->SeekNext();
  EXPECT_EQ(2, base->CurrentNumber());
  base->LoadHeader();
  EXPECT_TRUE(base->IsDeleted());
  // The text is untouched.
  base->RewindText();
  EXPECT_EQ("text", base->NextLine(78));

  // A header in hand that is not the current message's is not written.
  base->StartNewMessage();
  base->SetToName("Intruder");
  base->SetPosition(1);
  base->RewriteHeader();
  EXPECT_EQ(Record(File("area1/msgh001.bbs"), 1).ToName, "A");
}

TEST_F(EzyMsgBaseTest, WalksAndDatesAsStored) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  struct Case {
    const char* date;
    const char* time;
    uint16_t year;
  };
  const Case cases[] = {{"12-31-93", "23:59", 1993}, {"01-02-05", "00:00", 2005},
                        {"06-15-80", "12:30", 1980}, {"02-29-79", "07:08", 2079}};
  for (const Case& c : cases) {
    base->StartNewMessage();
    base->SetDateText(c.date);
    base->SetTimeText(c.time);
    ASSERT_EQ(0, base->WriteMessage());
  }
  base->SeekFirst(1);
  for (const Case& c : cases) {
    ASSERT_TRUE(base->SeekFound()) << c.date;
    base->LoadHeader();
    EXPECT_EQ(c.date, base->GetDateText());
    EXPECT_EQ(c.time, base->GetTimeText());
    base->SeekNext();
  }
  EXPECT_FALSE(base->SeekFound());
  base->SeekFirst(1);
  base->SeekPrior();
  EXPECT_FALSE(base->SeekFound());
  EXPECT_EQ(0, base->CurrentNumber());
}

TEST_F(EzyMsgBaseTest, ARewriteKeepsTheStampUnlessItsTextsChanged) {
  // The stamp's seconds are in no text: a rewrite that reparsed unchanged
  // texts would lose them.
  DateTimeRec when;
  when.year = 2003;
  when.month = 4;
  when.day = 5;
  when.hour = 6;
  when.minute = 7;
  when.second = 46;
  const uint32_t stamp = PackDateTime(when);
  struct Case {
    const char* name;
    bool reload;          // the header is loaded again before the rewrite
    const char* date;     // a date text set before the rewrite, or none
    const char* time;     // a time text set before the rewrite, or none
    uint32_t expect;
  } cases[] = {
      {"loaded, unchanged", true, nullptr, nullptr, stamp},
      {"just written, unchanged", false, nullptr, nullptr, stamp},
      {"loaded, same texts set again", true, "04-05-03", "06:07", stamp},
      {"loaded, new time", true, nullptr, "06:08", PackDateTime({2003, 4, 5, 6, 8, 0})},
      {"just written, new date", false, "04-06-03", nullptr, PackDateTime({2003, 4, 6, 6, 7, 0})},
  };
  auto base = Open(1);
  ASSERT_TRUE(base);
  int number = 0;
  for (const Case& c : cases) {
    base->StartNewMessage();
    base->SetDateTime(when);
    base->PutText("text");
    ASSERT_EQ(0, base->WriteMessage()) << c.name;
    ++number;
    ASSERT_EQ(stamp, Record(File("area1/msgh001.bbs"), number).DateWritten) << c.name;
    if (c.reload) {
      base->SeekFirst(number);
      base->LoadHeader();
      ASSERT_EQ(0, base->LoadStatus()) << c.name;
    }
    if (c.date != nullptr) base->SetDateText(c.date);
    if (c.time != nullptr) base->SetTimeText(c.time);
    base->SetPrivateFlag(true);
    base->RewriteHeader();
    const ezy::EzyHeader after = Record(File("area1/msgh001.bbs"), number);
    EXPECT_NE(0, after.MsgAttr & ezy::kMsgAttrPrivate) << c.name;
    EXPECT_EQ(c.expect, after.DateWritten) << c.name;
  }
}

TEST_F(EzyMsgBaseTest, TextsOfAnyLengthComeBackWhole) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  const size_t lengths[] = {0, 1, 16000, 16001, 50000};
  std::vector<std::string> texts;
  for (size_t n : lengths) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
      text += (i % 61 == 60) ? '\r' : static_cast<char>('a' + i % 26);
    if (!text.empty() && text.back() == '\r') text.back() = 'z';
    texts.push_back(text);
    base->StartNewMessage();
    base->PutText(text);
    ASSERT_EQ(0, base->WriteMessage()) << n;
  }
  const std::string headers = File("area1/msgh001.bbs");
  const std::string stored = File("area1/msgt001.bbs");
  for (size_t i = 0; i < texts.size(); ++i) {
    ezy::EzyHeader h = Record(headers, static_cast<int>(i + 1));
    std::string expect = texts[i] + std::string(1, '\0');
    EXPECT_EQ(expect.size(), static_cast<size_t>(h.TextLength)) << lengths[i];
    EXPECT_EQ(expect, stored.substr(h.TextStart, h.TextLength)) << lengths[i];

    base->SeekFirst(static_cast<int32_t>(i + 1));
    base->LoadHeader();
    base->RewindText();
    std::string back;
    for (uint8_t c = base->NextChar(); !base->AtTextEnd(); c = base->NextChar())
      back.push_back(static_cast<char>(c));
    EXPECT_EQ(expect.substr(0, expect.size() - 1), back) << lengths[i];
  }
}

TEST_F(EzyMsgBaseTest, EveryFlagAndBothAddressesRoundTrip) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  using Setter = void (MsgBase::*)(bool);
  using Getter = bool (MsgBase::*)();
  struct Flag {
    const char* name;
    Setter set;
    Getter get;
  };
  const Flag flags[] = {
      {"local", &MsgBase::SetLocalFlag, &MsgBase::IsLocal},
      {"received", &MsgBase::SetReceivedFlag, &MsgBase::IsReceived},
      {"private", &MsgBase::SetPrivateFlag, &MsgBase::IsPrivate},
      {"crash", &MsgBase::SetCrashFlag, &MsgBase::IsCrash},
      {"kill sent", &MsgBase::SetKillSentFlag, &MsgBase::IsKillSent},
      {"sent", &MsgBase::SetSentFlag, &MsgBase::IsSent},
      {"file attach", &MsgBase::SetFileAttachFlag, &MsgBase::IsFileAttach},
      {"receipt req", &MsgBase::SetReceiptReqFlag, &MsgBase::IsReceiptReq},
      {"is receipt", &MsgBase::SetIsReceiptFlag, &MsgBase::IsReceipt},
      {"file req", &MsgBase::SetFileReqFlag, &MsgBase::IsFileReq},
  };
  for (const Flag& f : flags) {
    Compose(*base, f.name, "");
    ((*base).*f.set)(true);
    base->SetAuditReqFlag(true);  // the format has no such bit
    base->SetOrigAddr({65535, 65534, 65533, 65532});
    base->SetDestAddr({3, 634, 5, 12});
    ASSERT_EQ(0, base->WriteMessage());
  }
  base->SeekFirst(1);
  for (const Flag& f : flags) {
    ASSERT_TRUE(base->SeekFound());
    base->LoadHeader();
    EXPECT_EQ(f.name, base->GetToName());
    for (const Flag& g : flags)
      EXPECT_EQ(&f == &g, ((*base).*g.get)()) << f.name << " / " << g.name;
    EXPECT_FALSE(base->IsAuditReq());
    NetAddr a;
    base->GetOrigAddr(a);
    EXPECT_TRUE(a == (NetAddr{65535, 65534, 65533, 65532}));
    base->GetDestAddr(a);
    EXPECT_TRUE(a == (NetAddr{3, 634, 5, 12}));
    base->SeekNext();
  }
}

TEST_F(EzyMsgBaseTest, LastReadWordsAtTheirPlaces) {
  auto base = Open(17);
  ASSERT_TRUE(base);
  g_ezy_last_read_dir = dir_.path();
  // No file: nothing read, and nothing is created.
  EXPECT_EQ(0, base->GetLastRead(0));
  base->SetLastRead(0, 41);
  EXPECT_EQ("", File("lastcomb.bbs"));
  struct stat st;
  EXPECT_NE(0, stat((dir_ / "lastcomb.bbs").c_str(), &st));

  WriteWholeFile(dir_ / "LastComb.Bbs", std::string(10, '\0'));
  base->SetLastRead(0, 41);  // area 17: word 18, byte 36
  std::string file = File("LastComb.Bbs");
  ASSERT_EQ(38u, file.size());
  EXPECT_EQ(42, Word(file, 36));
  EXPECT_EQ(std::string(36, '\0'), file.substr(0, 36));
  EXPECT_EQ(41, base->GetLastRead(0));
  // With a record size, user 2's word is two records further.
  g_ezy_last_read_record_size = 100;
  base->SetLastRead(2, 7);
  file = File("LastComb.Bbs");
  EXPECT_EQ(8, Word(file, 236));
  EXPECT_EQ(7, base->GetLastRead(2));
  EXPECT_EQ(0, base->GetLastRead(1));   // inside the file, never written
  EXPECT_EQ(0, base->GetLastRead(50));  // past its end
  EXPECT_EQ(0, base->GetLastRead(-1));
  // A file that ends inside the word reads as nothing read.
  WriteWholeFile(dir_ / "LastComb.Bbs", std::string(37, '\x05'));
  g_ezy_last_read_record_size = 0;
  EXPECT_EQ(0, base->GetLastRead(0));
}

TEST_F(EzyMsgBaseTest, OpeningNeverDestroysAnArea) {
  {
    auto base = Open(1);
    ASSERT_TRUE(base);
    Compose(*base, "Keep", "me");
    ASSERT_EQ(0, base->WriteMessage());
  }
  const std::string headers = File("area1/msgh001.bbs");
  const std::string texts = File("area1/msgt001.bbs");
  // CreateBase on an area holding messages keeps them.
  {
    EzyMsgBase base;
    base.SetBasePath("0001" + dir_.path());
    EXPECT_EQ(0, base.CreateBase(0, 0));
    EXPECT_EQ(0, base.OpenBase());
    EXPECT_EQ(1, base.HighestNumber());
  }
  EXPECT_EQ(headers, File("area1/msgh001.bbs"));
  EXPECT_EQ(texts, File("area1/msgt001.bbs"));

  // Half an area does not open and is left as it is, in either case.
  struct Half {
    const char* present;
    const char* missing;
  };
  for (const Half& h : {Half{"area2/MsgH101.BBS", "area2/msgt101.bbs"},
                        Half{"AREA2/msgt101.bbs", "area2/msgh101.bbs"}}) {
    std::filesystem::remove_all(dir_ / "area2");
    std::filesystem::remove_all(dir_ / "AREA2");
    std::string dir = std::string(h.present).substr(0, 5);
    mkdir((dir_ / dir).c_str(), 0777);
    WriteWholeFile(dir_ / h.present, "precious");
    EzyMsgBase base;
    base.SetBasePath("0101" + dir_.path());
    EXPECT_EQ(kStatusAreaHalfMissing, base.OpenBase()) << h.present;
    EXPECT_EQ("precious", File(h.present));
    EXPECT_FALSE(FileExists(dir_ / h.missing)) << h.missing;
  }

  // Shared files that exist are never overwritten.
  std::string counters = File("msgcount.bbs");
  counters[2 * 200] = 9;
  WriteWholeFile(dir_ / "msgcount.bbs", counters);
  std::filesystem::remove_all(dir_ / "AREA2");
  mkdir((dir_ / "area2").c_str(), 0777);
  ASSERT_TRUE(Open(150));
  EXPECT_EQ(counters, File("msgcount.bbs"));

  // Areas that cannot be: out of range, or without their directory.
  for (const char* number : {"0000", "1001", "9999", "01", "x001"}) {
    EzyMsgBase base;
    base.SetBasePath(number + dir_.path());
    EXPECT_EQ(kStatusAreaOutOfRange, base.OpenBase()) << number;
  }
  EzyMsgBase far;
  far.SetBasePath("0999" + dir_.path());
  EXPECT_NE(0, far.OpenBase());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "area10"));
}

TEST_F(EzyMsgBaseTest, ACreationCutShortIsCompletedByTheNextOne) {
  // A creator killed between the area's two files leaves one of them empty
  // and the other missing. Such an area is not taken for an existing one,
  // so the next creator makes the missing file; OpenBase alone still
  // refuses half an area.
  struct Case {
    const char* present;
    const char* contents;
    bool exists;
  };
  for (const Case& c : {Case{"area2/msgh101.bbs", "", false},
                        Case{"area2/msgt101.bbs", "", false},
                        Case{"area2/msgh101.bbs", "precious", true},
                        Case{"area2/msgt101.bbs", "precious", true}}) {
    SCOPED_TRACE(std::string(c.present) + " holding \"" + c.contents + "\"");
    std::filesystem::remove_all(dir_ / "area2");
    mkdir((dir_ / "area2").c_str(), 0777);
    WriteWholeFile(dir_ / c.present, c.contents);
    EzyMsgBase base;
    base.SetBasePath("0101" + dir_.path());
    EXPECT_EQ(c.exists, base.BaseExists());
    EXPECT_EQ(kStatusAreaHalfMissing, base.OpenBase());
    if (c.exists) {
      EXPECT_EQ(c.contents, File(c.present));
      continue;
    }
    ASSERT_EQ(0, base.CreateBase(0, 10));
    EXPECT_TRUE(base.BaseExists());
    ASSERT_EQ(0, base.OpenBase());
    EXPECT_EQ(0, base.HighestNumber());
    Compose(base, "Newcomer", "first");
    ASSERT_EQ(0, base.WriteMessage());
    EXPECT_EQ(1, base.HighestNumber());
  }
  // Nothing at all is no area either.
  EzyMsgBase none;
  none.SetBasePath("0102" + dir_.path());
  EXPECT_FALSE(none.BaseExists());
}

TEST_F(EzyMsgBaseTest, FilesAreFoundInAnyLetterCase) {
  mkdir((dir_ / "AREA3").c_str(), 0777);
  {
    auto base = Open(250);
    ASSERT_TRUE(base);
    Compose(*base, "Case", "any");
    ASSERT_EQ(0, base->WriteMessage());
  }
  ASSERT_EQ(0, rename((dir_ / "AREA3/msgh250.bbs").c_str(),
                      (dir_ / "AREA3/MsgH250.BBS").c_str()));
  ASSERT_EQ(0, rename((dir_ / "AREA3/msgt250.bbs").c_str(),
                      (dir_ / "AREA3/MSGT250.BBS").c_str()));
  auto base = Open(250);
  ASSERT_TRUE(base);
  base->SeekFirst(1);
  ASSERT_TRUE(base->SeekFound());
  base->LoadHeader();
  EXPECT_EQ("Case", base->GetToName());
  base->RewindText();
  EXPECT_EQ("any", base->NextLine(78));
}

// Damaged areas: a message that cannot be read is unloadable, the others
// read, and nothing is read outside the files.
TEST_F(EzyMsgBaseTest, DamagedRecordsAreUnloadableAndTheRestReads) {
  {
    auto base = Open(1);
    ASSERT_TRUE(base);
    for (const char* to : {"one", "two", "three"}) {
      Compose(*base, to, std::string("text of ") + to + "\r");
      ASSERT_EQ(0, base->WriteMessage());
    }
  }
  const std::string good = File("area1/msgh001.bbs");
  const std::string text = File("area1/msgt001.bbs");
  struct Case {
    const char* name;
    int32_t start;
    int32_t length;
    bool loads;
    // Where a new text goes: after the file and after every text a header
    // points at; -1 when no room is left there.
    int32_t new_text;
  };
  const int32_t size = static_cast<int32_t>(text.size());
  const Case cases[] = {
      {"negative start", -1, 5, false, size},
      {"start past the end", size + 1, 1, false, size + 2},
      {"length past the end", 0, size + 1, false, size + 1},
      {"negative length", 0, -5, false, size},
      {"huge length", 1, 0x7FFFFFFF, false, -1},
      {"empty at the very end", size, 0, true, size},
  };
  for (const Case& c : cases) {
    std::string headers = good;
    auto* p = reinterpret_cast<uint8_t*>(&headers[186]);
    EncodeI32(p + ezy::kTextStartOffset, c.start);
    EncodeI32(p + ezy::kTextLengthOffset, c.length);
    headers += std::string(50, 'x');  // and a torn record at the end
    WriteWholeFile(dir_ / "area1/msgh001.bbs", headers);
    WriteWholeFile(dir_ / "area1/msgt001.bbs", text);
    auto base = Open(1);
    ASSERT_TRUE(base);
    EXPECT_EQ(3, base->HighestNumber()) << c.name;
    base->SeekFirst(1);
    std::vector<std::string> read;
    for (; base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      if (base->LoadStatus() != 0) {
        EXPECT_EQ("", base->GetToName());
        base->RewindText();
        EXPECT_EQ("", base->NextLine(78));
        read.push_back("-");
        continue;
      }
      base->RewindText();
      read.push_back(base->GetToName() + ":" + base->NextLine(78));
    }
    std::vector<std::string> expect = {"one:text of one",
                                       c.loads ? "two:" : "-",
                                       "three:text of three"};
    EXPECT_EQ(expect, read) << c.name;
    // A new message goes over the torn record, after the last whole one,
    // its text where no header points.
    Compose(*base, "four", "new");
    if (c.new_text < 0) {
      EXPECT_EQ(kStatusTextFileFull, base->WriteMessage()) << c.name;
      EXPECT_EQ(text, File("area1/msgt001.bbs")) << c.name;
      continue;
    }
    ASSERT_EQ(0, base->WriteMessage()) << c.name;
    EXPECT_EQ(4, base->CurrentNumber());
    EXPECT_EQ(4 * 186u, File("area1/msgh001.bbs").size());
    EXPECT_EQ(c.new_text, Record(File("area1/msgh001.bbs"), 4).TextStart) << c.name;
    base->SeekFirst(2);
    base->LoadHeader();
    EXPECT_EQ(c.loads ? 0 : kStatusMessageDamaged, base->LoadStatus()) << c.name;
  }
  WriteWholeFile(dir_ / "area1/msgh001.bbs", good);
  WriteWholeFile(dir_ / "area1/msgt001.bbs", text);

  // A text without its NUL ends at its length.
  std::string headers = good;
  std::string nonul = text;
  ezy::EzyHeader third = Record(good, 3);
  nonul[third.TextStart + third.TextLength - 1] = 'Z';
  WriteWholeFile(dir_ / "area1/msgt001.bbs", nonul);
  auto base = Open(1);
  ASSERT_TRUE(base);
  base->SeekFirst(3);
  base->LoadHeader();
  EXPECT_EQ(0, base->LoadStatus());
  base->RewindText();
  EXPECT_EQ("text of three", base->NextLine(78));
  EXPECT_EQ("Z", base->NextLine(78));
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(EzyMsgBaseTest, ShortSharedFilesAreGrownNotOverread) {
  WriteWholeFile(dir_ / "msgcount.bbs", std::string(1, '\x05'));
  WriteWholeFile(dir_ / "spoolard.bbs", "");
  WriteWholeFile(dir_ / "msgfast.bbs", "abc");  // torn entry of another program
  auto base = Open(2);
  ASSERT_TRUE(base);
  base->SetMailKind(EchoMail);
  Compose(*base, "All", "x");
  base->SetEchoPending(true);
  ASSERT_EQ(0, base->WriteMessage());
  // Area 2: word 1 and byte 1, past both files' ends.
  EXPECT_EQ(std::string("\x05\0\x01\0", 4), File("msgcount.bbs"));
  EXPECT_EQ(std::string("\0\x01", 2), File("spoolard.bbs"));
  EXPECT_EQ(11u, File("msgfast.bbs").size());
  // Missing shared files are not made by a write.
  std::filesystem::remove(dir_ / "msgcount.bbs");
  std::filesystem::remove(dir_ / "msgfast.bbs");
  Compose(*base, "All", "y");
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_FALSE(FileExists(dir_ / "msgcount.bbs"));
  EXPECT_FALSE(FileExists(dir_ / "msgfast.bbs"));
}

TEST_F(EzyMsgBaseTest, AFailedWriteLeavesTheAreaAsItWas) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  Compose(*base, "first", "stays");
  ASSERT_EQ(0, base->WriteMessage());
  const std::string headers = File("area1/msgh001.bbs");
  const std::string texts = File("area1/msgt001.bbs");
  const std::string counters = File("msgcount.bbs");

  // Files may not grow past 300 bytes: the text fits, the second header
  // (bytes 186 to 372) does not.
  struct rlimit old;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 300;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  Compose(*base, "second", "lost");
  Status s = base->WriteMessage();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_NE(0, s);
  EXPECT_EQ(headers, File("area1/msgh001.bbs"));
  EXPECT_EQ(texts, File("area1/msgt001.bbs"));
  EXPECT_EQ(counters, File("msgcount.bbs"));
  // The text file was closed: another writer gets it at once.
  platform::File other;
  EXPECT_EQ(0, other.Open(dir_ / "area1/msgt001.bbs", platform::kReadWriteDenyWrite));
  other.Close();
  // And the next message is stored as if nothing had happened.
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(2, base->CurrentNumber());
  base->SeekFirst(2);
  base->LoadHeader();
  base->RewindText();
  EXPECT_EQ("lost", base->NextLine(78));
}

TEST_F(EzyMsgBaseTest, LockBaseHoldsTheAreaAndGathersTheWrites) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  auto other = Open(1);
  ASSERT_TRUE(other);
  ASSERT_TRUE(base->LockBase());
  for (int i = 0; i < 1500; ++i) {
    Compose(*base, "Locked " + std::to_string(i), "t");
    ASSERT_EQ(0, base->WriteMessage()) << i;
    ASSERT_EQ(i + 1, base->CurrentNumber());
  }
  // Far less than a batch: all of them wait for UnlockBase.
  EXPECT_EQ(1500, base->GatheredCount());
  EXPECT_EQ("", File("area1/msgh001.bbs"));
  EXPECT_EQ(0, Word(File("msgcount.bbs"), 0));
  EXPECT_EQ(0u, File("msgfast.bbs").size());
  // Another writer of the area waits, and gives up after its attempts.
  uint32_t pause = g_retry_pause_ms;
  g_retry_pause_ms = 1;
  Compose(*other, "Other", "o");
  EXPECT_EQ(kAccessDenied, other->WriteMessage());
  g_retry_pause_ms = pause;
  EXPECT_TRUE(base->UnlockBase());
  EXPECT_EQ(1500, Word(File("msgcount.bbs"), 0));
  EXPECT_EQ(12000u, File("msgfast.bbs").size());
  ASSERT_EQ(0, other->WriteMessage());
  EXPECT_EQ(1501, other->CurrentNumber());
  // A lock taken again after another writer finds the new sizes.
  ASSERT_TRUE(base->LockBase());
  Compose(*base, "Again", "a");
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(1502, base->CurrentNumber());
  EXPECT_EQ(0, base->CloseBase());  // closing makes the gathered updates
  EXPECT_EQ(1502, Word(File("msgcount.bbs"), 0));
  for (int32_t n : {1, 1500, 1501, 1502}) {
    base = Open(1);
    base->SeekFirst(n);
    base->LoadHeader();
    ASSERT_EQ(0, base->LoadStatus()) << n;
    base->RewindText();
    EXPECT_EQ(n == 1501 ? "o" : n == 1502 ? "a" : "t", base->NextLine(78)) << n;
  }
}

TEST_F(EzyMsgBaseTest, ANewTextNeverLandsWhereAnOldHeaderPoints) {
  {
    auto base = Open(1);
    ASSERT_TRUE(base);
    for (const char* to : {"one", "two", "three"}) {
      Compose(*base, to, std::string("text of ") + to);
      ASSERT_EQ(0, base->WriteMessage());
    }
  }
  const std::string headers = File("area1/msgh001.bbs");
  const std::string text = File("area1/msgt001.bbs");
  const ezy::EzyHeader two = Record(headers, 2);
  const ezy::EzyHeader three = Record(headers, 3);
  struct Case {
    const char* name;
    size_t cut;          // bytes of the text file left
    const char* before;  // each message as read: its line, or "-"
  };
  const Case cases[] = {
      {"in the last text", static_cast<size_t>(three.TextStart + 4), "text of one|text of two|-"},
      {"only the last NUL", text.size() - 1, "text of one|text of two|-"},
      {"after the first text", static_cast<size_t>(two.TextStart), "text of one|-|-"},
      {"empty", 0, "-|-|-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(dir_ / "area1/msgh001.bbs", headers);
    WriteWholeFile(dir_ / "area1/msgt001.bbs", text.substr(0, c.cut));
    auto read_all = [&] {
      auto base = Open(1);
      std::string lines;
      for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
        base->LoadHeader();
        base->RewindText();
        if (!lines.empty()) lines += "|";
        lines += base->LoadStatus() == 0 ? base->NextLine(78) : "-";
      }
      return lines;
    };
    EXPECT_EQ(c.before, read_all());

    auto base = Open(1);
    ASSERT_TRUE(base);
    Compose(*base, "four", "new text");
    ASSERT_EQ(0, base->WriteMessage());
    const ezy::EzyHeader four = Record(File("area1/msgh001.bbs"), 4);
    EXPECT_GE(four.TextStart, three.TextStart + three.TextLength);
    // What was there before is still there, and the old messages read as
    // before: the lost ones stay unreadable.
    EXPECT_EQ(text.substr(0, c.cut), File("area1/msgt001.bbs").substr(0, c.cut));
    EXPECT_EQ(std::string(c.before) + "|new text", read_all());
    // And the next text goes after the new one.
    Compose(*base, "five", "newer");
    ASSERT_EQ(0, base->WriteMessage());
    EXPECT_EQ(four.TextStart + four.TextLength,
              Record(File("area1/msgh001.bbs"), 5).TextStart);
  }
}

TEST_F(EzyMsgBaseTest, CountsAStoppedWriterLeftOutAreMadeUpByTheNextWriter) {
  // What a writer stopped after storing messages 2 to 4 but before
  // counting them (or before its gathered batch went out) leaves: headers
  // without their counter and fast-index entries.
  struct Case {
    const char* name;
    bool lock;      // the next writer holds the area (the converter)
    int counted;    // what the counter says
    int listed;     // fast-index entries of the area kept
    int counter_after;
  };
  const Case cases[] = {
      {"nothing counted, by a single write", false, 1, 1, 5},
      {"nothing counted, under the lock", true, 1, 1, 5},
      {"listed but not counted", false, 1, 3, 5},
      {"all counted", true, 4, 3, 5},  // message 4 is received: no entry
      {"counted more than there are", false, 9, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : {"area1/msgh001.bbs", "area1/msgt001.bbs", "area1/msgh002.bbs",
                          "area1/msgt002.bbs", "msgfast.bbs", "msgcount.bbs"})
      std::filesystem::remove(dir_ / f);
    auto base = Open(1);
    ASSERT_TRUE(base);
    auto other = Open(2);
    ASSERT_TRUE(other);
    for (int i = 1; i <= 4; ++i) {
      Compose(*base, "to " + std::to_string(i), "t");
      base->SetReceivedFlag(i == 4);
      ASSERT_EQ(0, base->WriteMessage());
      Compose(*other, "other", "o");  // another area's entries in between
      ASSERT_EQ(0, other->WriteMessage());
    }
    base.reset();
    std::string fast = File("msgfast.bbs");
    std::string kept;
    for (size_t at = 0; at + 8 <= fast.size(); at += 8) {
      const ezy::EzyFastEntry e =
          ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()) + at);
      if (e.Area != 1 || e.MsgNum <= c.listed) kept += fast.substr(at, 8);
    }
    WriteWholeFile(dir_ / "msgfast.bbs", kept);
    std::string counts = File("msgcount.bbs");
    counts[0] = static_cast<char>(c.counted);
    WriteWholeFile(dir_ / "msgcount.bbs", counts);

    // Reading changes nothing.
    base = Open(1);
    for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) base->LoadHeader();
    EXPECT_EQ(kept, File("msgfast.bbs"));
    EXPECT_EQ(c.counted, Word(File("msgcount.bbs"), 0));

    if (c.lock) {
      ASSERT_TRUE(base->LockBase());
    }
    Compose(*base, "to 5", "t");
    base->SetReceivedFlag(false);
    ASSERT_EQ(0, base->WriteMessage());
    if (c.lock) base->UnlockBase();
    EXPECT_EQ(c.counter_after, Word(File("msgcount.bbs"), 0));
    EXPECT_EQ(4, Word(File("msgcount.bbs"), 2));  // the other area's
    // Every message not received has its entry, each once, with the CRC
    // of its recipient.
    fast = File("msgfast.bbs");
    std::vector<int> numbers;
    for (size_t at = 0; at + 8 <= fast.size(); at += 8) {
      const ezy::EzyFastEntry e =
          ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()) + at);
      if (e.Area != 1) continue;
      numbers.push_back(e.MsgNum);
      EXPECT_EQ(ezy::RecipientCrc("to " + std::to_string(e.MsgNum)), e.RecipientCrc);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 5}), numbers);
  }
}

TEST_F(EzyMsgBaseTest, SharedFilesAMakingCutShortLeftOutAreMadeByTheNextWriter) {
  // A making stopped after the area's own files, before the shared ones:
  // the area opens to read (it is there) and reading makes nothing; the
  // next writer's opening finishes the making, and its messages are
  // counted and listed.
  for (bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "under the lock" : "by a single write");
    for (const char* f : {"area1/msgh001.bbs", "area1/msgt001.bbs", "msgfast.bbs",
                          "msgcount.bbs", "spoolard.bbs"})
      std::filesystem::remove(dir_ / f);
    auto base = Open(1);
    ASSERT_TRUE(base);
    base.reset();
    for (const char* f : {"msgfast.bbs", "msgcount.bbs"}) std::filesystem::remove(dir_ / f);

    {
      EzyMsgBase reader;
      reader.SetBasePath("0001" + dir_.path());
      ASSERT_EQ(0, reader.OpenBase());
      for (reader.SeekFirst(1); reader.SeekFound(); reader.SeekNext()) reader.LoadHeader();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "msgcount.bbs"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "msgfast.bbs"));
    base = Open(1);
    ASSERT_TRUE(base);
    if (lock) {
      ASSERT_TRUE(base->LockBase());
    }
    Compose(*base, "to 1", "t");
    ASSERT_EQ(0, base->WriteMessage());
    if (lock) base->UnlockBase();
    EXPECT_EQ(1, Word(File("msgcount.bbs"), 0));
    const std::string fast = File("msgfast.bbs");
    ASSERT_EQ(8u, fast.size());
    const ezy::EzyFastEntry e =
        ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()));
    EXPECT_EQ(1, e.Area);
    EXPECT_EQ(1, e.MsgNum);
  }
}

TEST_F(EzyMsgBaseTest, FindsRecipientsAsTyped) {
  auto base = Open(1);
  ASSERT_TRUE(base);
  for (const char* to : {"John Doe", " John Doe", "", "JOHN DOE"}) {
    Compose(*base, to, "x");
    ASSERT_EQ(0, base->WriteMessage());
  }
  std::vector<int32_t> found;
  for (base->FindFirstTo("john doe", ""); base->FoundTo(); base->FindNextTo())
    found.push_back(base->CurrentNumber());
  EXPECT_EQ((std::vector<int32_t>{1, 3, 4}), found);
}

}  // namespace
}  // namespace msgbase
