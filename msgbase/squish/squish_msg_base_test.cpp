// The Squish driver against the bytes it writes: a new base, frames and
// their chains, the index, reuse of free frames, the maximum number of
// messages, and texts and headers read back whole.
#include "msgbase/squish/squish_msg_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/header_fields.h"
#include "msgbase/squish/squish_hash.h"
#include "msgbase/squish/squish_test_util.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using squish_test::OpenSquish;
using squish_test::PutU32At;
using squish_test::ReadText;
using squish_test::U16At;
using squish_test::U32At;
using squish_test::WalkArea;
using squish_test::WritePlain;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class SquishMsgBaseTest : public ::testing::Test {
 protected:
  std::string base() const { return dir_ / "area"; }
  std::string Sqd() const { return ReadWholeFile(base() + ".sqd"); }
  std::string Sqi() const { return ReadWholeFile(base() + ".sqi"); }

  // Writes messages whose frames need exactly the given lengths
  // (238 + text + final NUL), and returns their frame offsets.
  std::vector<uint32_t> WriteNeeding(SquishMsgBase& area, const std::vector<uint32_t>& needs) {
    std::vector<uint32_t> offsets;
    for (uint32_t need : needs) {
      EXPECT_EQ(0, WritePlain(area, "All", std::string(need - 239, 'x')));
      offsets.push_back(U32At(Sqd(), 108));  // LastFrame
    }
    return offsets;
  }

  void Delete(SquishMsgBase& area, int32_t id) {
    area.SeekFirst(id);
    ASSERT_EQ(id, area.CurrentNumber());
    area.LoadHeader();
    area.DeleteCurrent();
  }

  testsupport::TempDir dir_;
};

TEST_F(SquishMsgBaseTest, ANewBase) {
  SquishMsgBase area;
  area.SetBasePath(base());
  EXPECT_FALSE(area.BaseExists());
  ASSERT_EQ(0, area.CreateBase(200, 10));
  EXPECT_TRUE(area.BaseExists());

  std::string sqd = Sqd();
  ASSERT_EQ(256u, sqd.size());
  EXPECT_EQ(256, U16At(sqd, 0));         // BaseHeaderLength
  EXPECT_EQ(0u, U32At(sqd, 4));          // MessageCount
  EXPECT_EQ(0u, U32At(sqd, 8));          // HighMessage
  EXPECT_EQ(1u, U32At(sqd, 20));         // NextUniqueId
  EXPECT_EQ(base(), std::string(sqd.c_str() + 24));  // BaseName
  EXPECT_EQ(0u, U32At(sqd, 104));        // FirstFrame
  EXPECT_EQ(256u, U32At(sqd, 120));      // EndFrame
  EXPECT_EQ(200u, U32At(sqd, 124));      // MaxMessages
  EXPECT_EQ(10, U16At(sqd, 128));        // KeepDays
  EXPECT_EQ(28, U16At(sqd, 130));        // FrameHeaderLength
  EXPECT_EQ(std::string(124, '\0'), sqd.substr(132));
  // Lower-case extensions, empty index and last-read files.
  struct stat st;
  ASSERT_EQ(0, stat((base() + ".sqi").c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  ASSERT_EQ(0, stat((base() + ".sql").c_str(), &st));
  EXPECT_EQ(0, st.st_size);

  ASSERT_EQ(0, area.OpenBase());
  EXPECT_EQ(176, area.CreateBase(0, 0));  // not while open
  area.SeekFirst(1);
  EXPECT_FALSE(area.SeekFound());
  EXPECT_EQ(0, area.HighestNumber());
}

TEST_F(SquishMsgBaseTest, ALongBaseNameKeepsItsFirst77CharactersInTheHeader) {
  std::string long_dir = dir_ / std::string(90, 'd');
  ASSERT_EQ(0, mkdir(long_dir.c_str(), 0777));
  SquishMsgBase area;
  area.SetBasePath(long_dir + "/area");
  ASSERT_EQ(0, area.CreateBase(0, 0));
  std::string sqd = ReadWholeFile(long_dir + "/area.sqd");
  EXPECT_EQ((long_dir + "/area").substr(0, 77), std::string(sqd.c_str() + 24));
  EXPECT_EQ(0, sqd[24 + 79]);
}

TEST_F(SquishMsgBaseTest, FirstAndSecondFrames) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  area->StartNewMessage();
  area->SetFromName("Sysop");
  area->SetToName("Bob Baker");
  area->SetSubject("Hello");
  area->SetOrigAddr({2, 250, 1, 0});
  area->SetDestAddr({3, 634, 6, 12});
  area->SetDateText("03-05-93");
  area->SetTimeText("13:05");
  area->SetReplyTo(7);
  area->SetNextReply(9);
  area->SetPrivateFlag(true);
  area->PutText("Hi\r");
  ASSERT_EQ(0, area->WriteMessage());

  std::string sqd = Sqd();
  const uint32_t need = 238 + 3 + 1;
  ASSERT_EQ(256u + 28 + need, sqd.size());
  // Base header.
  EXPECT_EQ(1u, U32At(sqd, 4));    // MessageCount
  EXPECT_EQ(1u, U32At(sqd, 8));    // HighMessage equals it
  EXPECT_EQ(2u, U32At(sqd, 20));   // NextUniqueId
  EXPECT_EQ(256u, U32At(sqd, 104));
  EXPECT_EQ(256u, U32At(sqd, 108));
  EXPECT_EQ(256u + 28 + need, U32At(sqd, 120));
  // Frame header at 256.
  EXPECT_EQ(std::string("\x53\x44\xAE\xAF", 4), sqd.substr(256, 4));
  EXPECT_EQ(0u, U32At(sqd, 256 + 4));      // NextFrame
  EXPECT_EQ(0u, U32At(sqd, 256 + 8));      // PrevFrame
  EXPECT_EQ(need, U32At(sqd, 256 + 12));   // FrameLength
  EXPECT_EQ(need, U32At(sqd, 256 + 16));   // MessageLength
  EXPECT_EQ(0u, U32At(sqd, 256 + 20));     // ControlLength
  EXPECT_EQ(0, U16At(sqd, 256 + 24));      // FrameType
  // Message header at 284.
  const size_t m = 256 + 28;
  EXPECT_EQ(0x0001u, U32At(sqd, m));       // private; echo export pending
  EXPECT_EQ("Sysop", std::string(sqd.c_str() + m + 4));
  EXPECT_EQ("Bob Baker", std::string(sqd.c_str() + m + 40));
  EXPECT_EQ("Hello", std::string(sqd.c_str() + m + 76));
  EXPECT_EQ(2, U16At(sqd, m + 148));
  EXPECT_EQ(250, U16At(sqd, m + 150));
  EXPECT_EQ(1, U16At(sqd, m + 152));
  EXPECT_EQ(3, U16At(sqd, m + 156));
  EXPECT_EQ(634, U16At(sqd, m + 158));
  EXPECT_EQ(6, U16At(sqd, m + 160));
  EXPECT_EQ(12, U16At(sqd, m + 162));
  // Written 5 March 1993 13:05:00: date word first, then time word.
  EXPECT_EQ(((1993 - 1980) << 9) | (3 << 5) | 5, U16At(sqd, m + 164));
  EXPECT_EQ((13 << 11) | (5 << 5), U16At(sqd, m + 166));
  EXPECT_NE(0u, U32At(sqd, m + 168));      // ArrivedStamp: now
  EXPECT_EQ(7u, U32At(sqd, m + 174));
  EXPECT_EQ(9u, U32At(sqd, m + 178));
  EXPECT_EQ("05 Mar 93  13:05:00", std::string(sqd.c_str() + m + 218));
  EXPECT_EQ(std::string("Hi\r\0", 4), sqd.substr(m + 238));
  // Index entry.
  std::string sqi = Sqi();
  ASSERT_EQ(12u, sqi.size());
  EXPECT_EQ(256u, U32At(sqi, 0));
  EXPECT_EQ(1u, U32At(sqi, 4));
  EXPECT_EQ(squish::HashName("Bob Baker"), U32At(sqi, 8));

  // A second frame follows, linked both ways.
  ASSERT_EQ(0, WritePlain(*area, "All", ""));
  sqd = Sqd();
  const uint32_t second = 256 + 28 + need;
  EXPECT_EQ(second, U32At(sqd, 256 + 4));
  EXPECT_EQ(256u, U32At(sqd, second + 8));
  EXPECT_EQ(0u, U32At(sqd, second + 4));
  EXPECT_EQ(239u, U32At(sqd, second + 16));  // an empty text keeps its NUL
  EXPECT_EQ(second, U32At(sqd, 108));
  EXPECT_EQ(2u, U32At(sqd, 8));
  sqi = Sqi();
  ASSERT_EQ(24u, sqi.size());
  EXPECT_EQ(second, U32At(sqi, 12));
  EXPECT_EQ(2u, U32At(sqi, 16));

  // Read back: the time with its seconds, the date as written.
  area->SeekFirst(1);
  area->LoadHeader();
  EXPECT_EQ("03-05-93", area->GetDateText());
  EXPECT_EQ("13:05:00", area->GetTimeText());
  EXPECT_EQ(1, area->ShownNumber());
}

// The date and time texts of a stored stamp are those the packed-date
// helpers give, for stamps whose parts are out of range as well.
TEST_F(SquishMsgBaseTest, DateAndTimeTextsOfEveryStamp) {
  const uint32_t stamps[] = {
      0,           0xFFFFFFFFu,
      0x1A65A2A0u,  // 03-05-93 20:21:00, every part in range
      (45u << 25 | 13u << 21 | 0u << 16) | (31u << 11 | 63u << 5 | 31u),  // month 13, day 0
      (99u << 25 | 15u << 21 | 31u << 16) | (24u << 11 | 60u << 5 | 30u),
      (20u << 25 | 1u << 21 | 9u << 16) | (9u << 11 | 5u << 5 | 4u),
  };
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  std::vector<uint32_t> frames;
  for (size_t i = 0; i < sizeof stamps / sizeof stamps[0]; ++i) {
    ASSERT_EQ(0, WritePlain(*area, "All", "text"));
    frames.push_back(U32At(Sqd(), 108));  // LastFrame
  }
  area.reset();
  std::string sqd = Sqd();
  for (size_t i = 0; i < frames.size(); ++i) {
    EncodeDateTimeWords(reinterpret_cast<uint8_t*>(&sqd[frames[i] + 28 + 164]), stamps[i]);
  }
  WriteWholeFile(base() + ".sqd", sqd);

  area = OpenSquish(base());
  ASSERT_TRUE(area);
  area->SeekFirst(1);
  for (uint32_t stamp : stamps) {
    SCOPED_TRACE(stamp);
    ASSERT_TRUE(area->SeekFound());
    area->LoadHeader();
    ASSERT_EQ(0, area->LoadStatus());
    EXPECT_EQ(PackedToDateText(stamp), area->GetDateText());
    EXPECT_EQ(PackedToTimeText(stamp), area->GetTimeText());
    const DateTimeRec want = UnpackDateTime(stamp), got = area->GetDateTime();
    EXPECT_TRUE(want.year == got.year && want.month == got.month && want.day == got.day &&
                want.hour == got.hour && want.minute == got.minute && want.second == got.second);
    area->SeekNext();
  }
}

struct AttributeCase {
  const char* name;
  void (MsgBase::*set)(bool);
  uint32_t bit;
};

TEST_F(SquishMsgBaseTest, EveryAttributeHasItsBit) {
  const AttributeCase cases[] = {
      {"private", &MsgBase::SetPrivateFlag, 0x0001},
      {"crash", &MsgBase::SetCrashFlag, 0x0002},
      {"received", &MsgBase::SetReceivedFlag, 0x0004},
      {"sent", &MsgBase::SetSentFlag, 0x0008},
      {"file attach", &MsgBase::SetFileAttachFlag, 0x0010},
      {"kill sent", &MsgBase::SetKillSentFlag, 0x0080},
      {"local", &MsgBase::SetLocalFlag, 0x0100},
      {"file request", &MsgBase::SetFileReqFlag, 0x0800},
      {"receipt requested", &MsgBase::SetReceiptReqFlag, 0x1000},
      {"is receipt", &MsgBase::SetIsReceiptFlag, 0x2000},
      {"audit requested", &MsgBase::SetAuditReqFlag, 0x4000},
  };
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  for (const AttributeCase& c : cases) {
    area->StartNewMessage();
    (area.get()->*c.set)(true);
    ASSERT_EQ(0, area->WriteMessage());
    uint32_t frame = U32At(Sqd(), 108);
    EXPECT_EQ(c.bit, U32At(Sqd(), frame + 28)) << c.name;
  }
  // Echo export: pending is the bit clear.
  area->StartNewMessage();
  EXPECT_TRUE(area->IsEchoPending());
  area->SetEchoPending(false);
  ASSERT_EQ(0, area->WriteMessage());
  EXPECT_EQ(0x10000u, U32At(Sqd(), U32At(Sqd(), 108) + 28));
  area->SeekFirst(area->HighestNumber());
  area->LoadHeader();
  EXPECT_FALSE(area->IsEchoPending());
  EXPECT_FALSE(area->IsDeleted());
}

TEST_F(SquishMsgBaseTest, BestFitReuseOfFreeFrames) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  // Ids 1-3 need 500, 300 and 400; id 4 stays.
  std::vector<uint32_t> at = WriteNeeding(*area, {500, 300, 400, 260});
  for (int32_t id : {1, 2, 3}) Delete(*area, id);
  std::string sqd = Sqd();
  EXPECT_EQ(at[0], U32At(sqd, 112));     // FirstFreeFrame: oldest deletion
  EXPECT_EQ(at[2], U32At(sqd, 116));     // LastFreeFrame: newest
  EXPECT_EQ(1, U16At(sqd, at[1] + 24));  // FrameType free
  EXPECT_EQ(at[3], U32At(sqd, 104));     // the message chain is id 4 alone
  EXPECT_EQ(0u, U32At(sqd, at[3] + 8));
  const uint32_t end = U32At(sqd, 120);

  // A need of 250 takes the 300 frame, which keeps its length.
  WriteNeeding(*area, {250});
  sqd = Sqd();
  EXPECT_EQ(at[1], U32At(sqd, 108));
  EXPECT_EQ(300u, U32At(sqd, at[1] + 12));
  EXPECT_EQ(250u, U32At(sqd, at[1] + 16));
  EXPECT_EQ(0, U16At(sqd, at[1] + 24));
  EXPECT_EQ(at[3], U32At(sqd, at[1] + 8));  // linked after id 4
  EXPECT_EQ(at[1], U32At(sqd, at[3] + 4));
  EXPECT_EQ(end, U32At(sqd, 120));          // nothing appended
  // The free chain is 500 <-> 400 now.
  EXPECT_EQ(at[0], U32At(sqd, 112));
  EXPECT_EQ(at[2], U32At(sqd, at[0] + 4));
  EXPECT_EQ(at[0], U32At(sqd, at[2] + 8));

  // A frame of exactly the needed size is not taken; one byte larger is.
  WriteNeeding(*area, {500});
  EXPECT_EQ(end, U32At(Sqd(), 108));  // appended
  WriteNeeding(*area, {399});
  EXPECT_EQ(at[2], U32At(Sqd(), 108));

  // Everything left reads back.
  squish_test::Walk w = WalkArea(*area);
  EXPECT_EQ((std::vector<int32_t>{4, 5, 6, 7}), w.loaded);
}

TEST_F(SquishMsgBaseTest, MaxMessagesDeletesTheOldestIntoTheFreeChain) {
  auto area = OpenSquish(base(), 3);
  ASSERT_TRUE(area);
  std::vector<uint32_t> at = WriteNeeding(*area, {300, 300, 300, 300});
  std::string sqd = Sqd();
  EXPECT_EQ(3u, U32At(sqd, 4));
  EXPECT_EQ(3u, U32At(sqd, 8));
  EXPECT_EQ(at[0], U32At(sqd, 116));     // the deleted frame is the last free one
  EXPECT_EQ(1, U16At(sqd, at[0] + 24));
  EXPECT_EQ(at[1], U32At(sqd, 104));     // the chain starts with id 2
  EXPECT_EQ(0u, U32At(sqd, at[1] + 8));
  EXPECT_EQ((std::vector<int32_t>{2, 3, 4}), WalkArea(*area).loaded);
  ASSERT_EQ(36u, Sqi().size());
  EXPECT_EQ(2u, U32At(Sqi(), 4));

  // With the oldest message protected, the next oldest goes.
  area.reset();
  std::string bytes = Sqd();
  PutU32At(bytes, 12, 1);                // ProtectedCount
  WriteWholeFile(base() + ".sqd", bytes);
  area = OpenSquish(base());
  ASSERT_TRUE(area);
  WriteNeeding(*area, {300});
  EXPECT_EQ((std::vector<int32_t>{2, 4, 5}), WalkArea(*area).loaded);

  // MaxMessages not above ProtectedCount: nothing is deleted.
  area.reset();
  bytes = Sqd();
  PutU32At(bytes, 12, 3);
  WriteWholeFile(base() + ".sqd", bytes);
  area = OpenSquish(base());
  ASSERT_TRUE(area);
  WriteNeeding(*area, {300});
  EXPECT_EQ(4u, WalkArea(*area).loaded.size());
}

TEST_F(SquishMsgBaseTest, RoundTripKeepsEveryFieldAndTheTextByteForByte) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  const size_t lengths[] = {0, 1, 33999, 34000, 34001, 200000};
  std::vector<std::string> texts;
  for (size_t len : lengths) {
    std::string text;
    for (size_t i = 0; i < len; ++i) {
      text.push_back(i % 61 == 60 ? '\r' : static_cast<char>(1 + (i * 7) % 250));
    }
    texts.push_back(text);
    area->StartNewMessage();
    area->SetFromName("From " + std::to_string(len));
    area->SetToName(std::string(34, 'T'));
    area->SetSubject(std::string(71, 'S'));
    area->SetOrigAddr({65535, 1, 2, 3});
    area->SetDestAddr({4, 5, 6, 65535});
    area->SetDateText("12-31-79");
    area->SetTimeText("23:59");
    area->SetReplyTo(-2);
    area->SetNextReply(123456789);
    area->SetLocalFlag(true);
    area->SetReceivedFlag(true);
    area->SetPrivateFlag(true);
    area->SetCrashFlag(true);
    area->SetKillSentFlag(true);
    area->SetSentFlag(true);
    area->SetFileAttachFlag(true);
    area->SetReceiptReqFlag(true);
    area->SetAuditReqFlag(true);
    area->SetIsReceiptFlag(true);
    area->SetFileReqFlag(true);
    area->SetEchoPending(false);
    area->PutText(text);
    ASSERT_EQ(0, area->WriteMessage()) << len;
    EXPECT_EQ(238u + len + 1, U32At(Sqd(), U32At(Sqd(), 108) + 16)) << len;
  }
  area = OpenSquish(base());
  ASSERT_TRUE(area);
  area->SeekFirst(1);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(area->SeekFound());
    area->LoadHeader();
    ASSERT_EQ(0, area->LoadStatus());
    EXPECT_EQ("From " + std::to_string(lengths[i]), area->GetFromName());
    EXPECT_EQ(std::string(34, 'T'), area->GetToName());
    EXPECT_EQ(std::string(71, 'S'), area->GetSubject());
    NetAddr a;
    area->GetOrigAddr(a);
    EXPECT_EQ((NetAddr{65535, 1, 2, 3}), a);
    area->GetDestAddr(a);
    EXPECT_EQ((NetAddr{4, 5, 6, 65535}), a);
    EXPECT_EQ("12-31-79", area->GetDateText());
    EXPECT_EQ("23:59:00", area->GetTimeText());
    EXPECT_EQ(-2, area->GetReplyTo());
    EXPECT_EQ(123456789, area->GetNextReply());
    EXPECT_TRUE(area->IsLocal() && area->IsReceived() && area->IsPrivate() &&
                area->IsCrash() && area->IsKillSent() && area->IsSent() &&
                area->IsFileAttach() && area->IsReceiptReq() && area->IsAuditReq() &&
                area->IsReceipt() && area->IsFileReq());
    EXPECT_FALSE(area->IsEchoPending());
    EXPECT_EQ(0, area->GetCost());
    std::string got = ReadText(*area);
    EXPECT_EQ(texts[i].size(), got.size());
    EXPECT_TRUE(got == texts[i]) << "text of " << lengths[i] << " characters differs";
    area->SeekNext();
  }
  EXPECT_FALSE(area->SeekFound());
}

TEST_F(SquishMsgBaseTest, SixThousandMessagesInADottedDirectory) {
  std::string dir = dir_ / "bbs.d";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0777));
  ASSERT_EQ(0, mkdir((dir + "/fido.msgs").c_str(), 0777));
  const std::string path = dir + "/fido.msgs/fido.general";
  {
    auto area = OpenSquish(path);
    ASSERT_TRUE(area);
    ASSERT_TRUE(area->LockBase());
    for (int i = 1; i <= 6000; ++i) {
      ASSERT_EQ(0, WritePlain(*area, "All", "message " + std::to_string(i) + "\r"));
    }
    EXPECT_TRUE(area->UnlockBase());
    EXPECT_EQ(0, area->CloseBase());
  }
  struct stat st;
  ASSERT_EQ(0, stat((path + ".sqd").c_str(), &st));
  auto area = OpenSquish(path + ".SQD");  // the extension given, in capitals
  ASSERT_TRUE(area);
  EXPECT_EQ(6000, area->ActiveCount());
  area->SeekFirst(1);
  int n = 0;
  for (; area->SeekFound(); area->SeekNext()) {
    ++n;
    area->LoadHeader();
    ASSERT_EQ(0, area->LoadStatus()) << n;
    ASSERT_EQ("message " + std::to_string(n) + "\r", ReadText(*area));
  }
  EXPECT_EQ(6000, n);
  // And takes more.
  ASSERT_EQ(0, WritePlain(*area, "All", "6001\r"));
  EXPECT_EQ(6001, area->ActiveCount());
}

TEST_F(SquishMsgBaseTest, FilesAreFoundInAnyLetterCase) {
  {
    auto area = OpenSquish(base());
    ASSERT_TRUE(area);
    ASSERT_EQ(0, WritePlain(*area, "All", "x\r"));
    area->SetLastRead(0, 1);
  }
  for (const char* ext : {".sqd", ".sqi", ".sql"}) {
    std::string upper = std::string(ext);
    for (char& c : upper) c = static_cast<char>(toupper(c));
    ASSERT_EQ(0, rename((base() + ext).c_str(), (dir_ / ("AREA" + upper)).c_str()));
  }
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  EXPECT_EQ((std::vector<int32_t>{1}), WalkArea(*area).loaded);
  EXPECT_EQ(1, area->GetLastRead(0));
}

TEST_F(SquishMsgBaseTest, ControlInformationIsSkipped) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  const std::string control = "\x01MSGID: 1:2/3 abcdef";  // 20 bytes
  ASSERT_EQ(20u, control.size());
  ASSERT_EQ(0, WritePlain(*area, "All", control + "Body\r"));
  std::string sqd = Sqd();
  PutU32At(sqd, 256 + 20, 20);  // ControlLength
  WriteWholeFile(base() + ".sqd", sqd);
  area = OpenSquish(base());
  ASSERT_TRUE(area);
  area->SeekFirst(1);
  area->LoadHeader();
  ASSERT_EQ(0, area->LoadStatus());
  area->RewindText();
  EXPECT_EQ(21, area->GetTextPosition());
  EXPECT_EQ('B', area->NextChar());
  EXPECT_EQ("Body\r", ReadText(*area));
}

// The index keeps a received message's hash with its top bit set, as
// other programs do; a search by recipient passes it by.
TEST_F(SquishMsgBaseTest, AReceivedMessageHasTheTopBitOfItsHashSet) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  const uint32_t hash = squish::HashName("Bob");
  ASSERT_EQ(0, WritePlain(*area, "Bob", "one\r"));
  ASSERT_EQ(0, WritePlain(*area, "Bob", "two\r"));
  area->StartNewMessage();
  area->SetToName("Bob");
  area->SetReceivedFlag(true);
  area->SetDateText("01-02-03");
  area->SetTimeText("04:05");
  area->PutLine("three");
  ASSERT_EQ(0, area->WriteMessage());
  EXPECT_EQ(hash | 0x80000000u, U32At(Sqi(), 32));

  area->SeekFirst(2);
  area->LoadHeader();
  area->SetReceivedFlag(true);
  area->SetSubject("changed");
  area->RewriteHeader();
  std::string sqi = Sqi();
  EXPECT_EQ(hash, U32At(sqi, 8));
  EXPECT_EQ(hash | 0x80000000u, U32At(sqi, 20));
  area->FindFirstTo("bob", "");
  ASSERT_TRUE(area->FoundTo());
  EXPECT_EQ(1, area->CurrentNumber());
  area->FindNextTo();
  EXPECT_FALSE(area->FoundTo());
  area->SeekFirst(2);
  area->LoadHeader();
  EXPECT_EQ("changed", area->GetSubject());
  EXPECT_TRUE(area->IsReceived());
  EXPECT_EQ("two\r", ReadText(*area));

  // Unmarked again, the message is found again.
  area->SeekFirst(3);
  area->LoadHeader();
  area->SetReceivedFlag(false);
  area->RewriteHeader();
  EXPECT_EQ(hash, U32At(Sqi(), 32));
  area->FindFirstTo("bob", "");
  area->FindNextTo();
  ASSERT_TRUE(area->FoundTo());
  EXPECT_EQ(3, area->CurrentNumber());
}

TEST_F(SquishMsgBaseTest, LastReadRecords) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  WriteWholeFile(base() + ".sql", std::string(12, '\x05'));
  EXPECT_EQ(0, area->GetLastRead(3));
  EXPECT_EQ(0x05050505, area->GetLastRead(2));
  area->SetLastRead(3, 77);
  std::string sql = ReadWholeFile(base() + ".sql");
  ASSERT_EQ(16u, sql.size());
  EXPECT_EQ(77u, U32At(sql, 12));
  EXPECT_EQ(0, area->GetLastRead(-1));
}

TEST_F(SquishMsgBaseTest, HeaderLengthsAreTheBasesOwn) {
  // A header that declares 0 for both lengths reads as 256 and 28.
  {
    auto area = OpenSquish(base());
    ASSERT_TRUE(area);
    ASSERT_EQ(0, WritePlain(*area, "All", "zero\r"));
  }
  std::string sqd = Sqd();
  sqd[0] = sqd[1] = 0;
  sqd[130] = sqd[131] = 0;
  WriteWholeFile(base() + ".sqd", sqd);

  // Another base with a longer frame header, open at the same time.
  const std::string other = dir_ / "other";
  {
    auto area = OpenSquish(other);
    ASSERT_TRUE(area);
  }
  std::string odd = ReadWholeFile(other + ".sqd");
  odd[130] = 40;
  WriteWholeFile(other + ".sqd", odd);
  auto wide = OpenSquish(other);
  ASSERT_TRUE(wide);
  ASSERT_EQ(0, WritePlain(*wide, "All", "wide\r"));
  EXPECT_EQ("wide\r", std::string(ReadWholeFile(other + ".sqd").c_str() + 256 + 40 + 238));

  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  EXPECT_EQ((std::vector<int32_t>{1}), WalkArea(*area).loaded);
  area->SeekFirst(1);
  area->LoadHeader();
  EXPECT_EQ("zero\r", ReadText(*area));
  EXPECT_EQ((std::vector<int32_t>{1}), WalkArea(*wide).loaded);
}

// Under the caller's lock new messages are gathered: another reader sees
// none of them until Flush, then all of them, before the unlock.
TEST_F(SquishMsgBaseTest, MessagesGatheredUnderTheLockAreOnDiskAfterFlush) {
  auto writer = OpenSquish(base());
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->LockBase());
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, WritePlain(*writer, "All", "held\r"));
    EXPECT_EQ(i + 1, writer->CurrentNumber());
  }
  EXPECT_EQ(3, writer->GatheredCount());
  auto reader = OpenSquish(base());
  ASSERT_TRUE(reader);
  EXPECT_EQ(0, reader->ActiveCount());
  EXPECT_EQ(0, writer->Flush());
  EXPECT_EQ(0, writer->GatheredCount());
  EXPECT_EQ(3, reader->ActiveCount());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), WalkArea(*reader).loaded);
  // A second writer cannot have the lock meanwhile.
  uint32_t saved = g_retry_pause_ms;
  g_retry_pause_ms = 0;
  EXPECT_EQ(5, WritePlain(*reader, "All", "refused\r"));
  g_retry_pause_ms = saved;
  EXPECT_TRUE(writer->UnlockBase());
  EXPECT_FALSE(writer->UnlockBase());
  EXPECT_EQ(0, WritePlain(*reader, "All", "now\r"));
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), WalkArea(*writer).loaded);
}

// The same changes made with the lock held throughout (the base header
// and index are then written from what this object keeps) and with a lock
// taken for each change leave the same files, but for the arrival stamps;
// a header rewritten, a frame freed and a large message in between are all
// in the files as they should be.
TEST_F(SquishMsgBaseTest, HoldingTheLockWritesTheSameFiles) {
  auto run = [](SquishMsgBase& area, bool hold) {
    if (hold) {
      ASSERT_TRUE(area.LockBase());
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, WritePlain(area, "All", "first " + std::to_string(i) + "\r"));
    // The last one's header rewritten, then more appended after it.
    area.SeekFirst(3);
    area.LoadHeader();
    area.SetSubject("Rewritten");
    area.RewriteHeader();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, WritePlain(area, "Bob", std::string(100 + i, 'b')));
    // The last one deleted: its frame is free, and the next fits in it.
    area.SeekFirst(5);
    area.LoadHeader();
    area.DeleteCurrent();
    ASSERT_EQ(0, WritePlain(area, "Carl", "reuses\r"));
    ASSERT_EQ(0, WritePlain(area, "Dora", "after the reused one\r"));
    // A frame larger than those kept, and small ones after it.
    ASSERT_EQ(0, WritePlain(area, "Eve", std::string(70000, 'e')));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, WritePlain(area, "Fay", "last\r"));
    if (hold) {
      ASSERT_TRUE(area.UnlockBase());
    }
  };
  // The files, every frame's arrival stamp (the time of writing) zeroed.
  auto files = [](const std::string& base) {
    std::string sqd = ReadWholeFile(base + ".sqd");
    const uint32_t end = U32At(sqd, 120);
    for (uint32_t at = 256; at + 28 + 172 <= end;) {
      PutU32At(sqd, at + 28 + 168, 0);
      at += 28 + U32At(sqd, at + 12);
    }
    return sqd + "|" + ReadWholeFile(base + ".sqi");
  };
  const std::string held = dir_ / "held", each = dir_ / "each";
  auto a = OpenSquish(held);
  auto b = OpenSquish(each);
  ASSERT_TRUE(a && b);
  run(*a, true);
  run(*b, false);
  // The base names differ in the header: the rest is compared.
  const std::string x = files(held).substr(104), y = files(each).substr(104);
  const auto diff = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  EXPECT_TRUE(diff.first == x.end() && diff.second == y.end())
      << "sizes " << x.size() << " and " << y.size() << ", first difference at byte "
      << 104 + (diff.first - x.begin());

  // Walked by the chain from the first frame, the frames are the index's.
  const std::string sqd = ReadWholeFile(held + ".sqd");
  const std::string sqi = ReadWholeFile(held + ".sqi");
  std::vector<uint32_t> chain, indexed;
  uint32_t prev = 0;
  for (uint32_t at = U32At(sqd, 104); at != 0 && chain.size() < 20; at = U32At(sqd, at + 4)) {
    EXPECT_EQ(prev, U32At(sqd, at + 8)) << at;
    chain.push_back(at);
    prev = at;
  }
  for (size_t i = 0; i < sqi.size(); i += 12) indexed.push_back(U32At(sqi, i));
  EXPECT_EQ(indexed, chain);
  EXPECT_EQ(prev, U32At(sqd, 108));
  a->SeekFirst(3);
  a->LoadHeader();
  EXPECT_EQ("Rewritten", a->GetSubject());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}), WalkArea(*a).loaded);
}

TEST_F(SquishMsgBaseTest, AFailedFrameWriteStoresNothing) {
  // A data file on which every write fails (and reads give zeros).
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(0, symlink("/dev/full", (base() + ".sqd").c_str()));
  WriteWholeFile(base() + ".sqi", "");
  SquishMsgBase area;
  area.SetBasePath(base());
  ASSERT_EQ(0, area.OpenBase());
  Status s = WritePlain(area, "All", "lost\r");
  EXPECT_NE(0, s);
  EXPECT_EQ(s, area.last_status());
  EXPECT_EQ("", Sqi());  // no index entry for it
  area.SeekFirst(1);
  EXPECT_FALSE(area.SeekFound());
  EXPECT_EQ(0, area.HighestNumber());
}

TEST_F(SquishMsgBaseTest, DeletingKeepsTheWalkOnTheNextMessage) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, WritePlain(*area, "All", "m\r"));
  std::vector<int32_t> seen;
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    seen.push_back(area->CurrentNumber());
    if (area->CurrentNumber() % 2 == 0) area->DeleteCurrent();
  }
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), seen);
  EXPECT_EQ((std::vector<int32_t>{1, 3, 5}), WalkArea(*area).loaded);
  EXPECT_EQ(5, area->HighestNumber());
}

}  // namespace
}  // namespace msgbase
