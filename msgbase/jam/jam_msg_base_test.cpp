/*
 * Tests JamMsgBase on real files in a temporary area made by the JamAreaTest fixture. They check
 * raw bytes at fixed offsets of the base header, message headers, index and last-read file, and
 * they check what the driver reads back after storing, deleting, rewriting numbers by hand or
 * locking. MakeArea(n) gives messages whose subjects are m1 to mn, as the assertions rely on.
 * JamLockTest holds byte 0 of the .jhr through a second handle to see which lock requests fail.
 */
#include "msgbase/jam/jam_msg_base.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_subfields.h"
#include "msgbase/jam/jam_test_util.h"
#include "platform/dos_file.h"

namespace msgbase {
namespace {

using jamtest::PutU32At;
using jamtest::U32At;

class JamMsgBaseTest : public jamtest::JamAreaTest {};

TEST_F(JamMsgBaseTest, ANewAreaIsFourFilesAndAnEmptyBaseHeader) {
  // Taken before Open so the CreatedTime stamped by the create can be bounded from below, allowing
  // 2 seconds of slack.
  int64_t before = PackedToUnix(NowPacked());
  auto b = Open();
  EXPECT_EQ(0, b->HighestNumber());
  EXPECT_EQ(0, b->ActiveCount());
  std::string jhr = File(".jhr");
  ASSERT_EQ(1024u, jhr.size());
  EXPECT_EQ(std::string("JAM", 4), jhr.substr(0, 4));
  EXPECT_GE(U32At(jhr, 4), static_cast<uint32_t>(before) - 2);  // CreatedTime
  // Offsets 8 and 12 are ModCounter and ActiveMsgs, and offset 20 is BaseMsgNum, as the later
  // tests name them.
  EXPECT_EQ(0u, U32At(jhr, 8));
  EXPECT_EQ(0u, U32At(jhr, 12));
  EXPECT_EQ(0xFFFFFFFFu, U32At(jhr, 16));
  EXPECT_EQ(1u, U32At(jhr, 20));
  EXPECT_EQ(std::string(1000, '\0'), jhr.substr(24));
  // The extensions are spelled in lower case, the base name as given.
  for (const char* ext : {".jdt", ".jdx", ".jlr"}) {
    struct stat st;
    // Looked up by the exact lower-case extension, so the check fails if the driver spells it
    // otherwise on a case-sensitive file system.
    ASSERT_EQ(0, stat((base() + ext).c_str(), &st)) << ext;
    EXPECT_EQ(0, st.st_size) << ext;
  }
}

TEST_F(JamMsgBaseTest, AStoredMessageOnDisk) {
  auto b = Open();
  b->StartNewMessage();
  b->SetMailKind(EchoMail);
  b->SetFromName("Alice Able");
  b->SetToName("Bob Baker");
  b->SetSubject("Lunch");
  b->SetOrigAddr({2, 250, 1, 0});
  b->SetDestAddr({2, 250, 2, 7});
  b->SetDateText("03-07-94");
  b->SetTimeText("09:05");
  b->SetCost(300);
  b->SetReplyTo(70000);
  b->SetNextReply(9);
  b->SetPrivateFlag(true);
  b->SetLocalFlag(true);
  b->PutKludgeLine("\x01MSGID: 2:250/1 12345678");
  b->PutKludgeLine("\x01INTL 2:250/2 2:250/1");
  b->PutKludgeLine("\x01PID: Ferrit");
  b->PutLine("Hello");
  // Put after a text line, yet still stored as a subfield in the order put, not in the text.
  b->PutKludgeLine("\x01TZUTC: 0100");
  b->PutText("Bye");
  ASSERT_EQ(0, b->WriteMessage());
  EXPECT_EQ(1, b->CurrentNumber());
  ASSERT_EQ(0, b->CloseBase());

  std::string jhr = File(".jhr");
  // One store bumps ModCounter once, and ActiveMsgs reaches 1 when the lock is released.
  EXPECT_EQ(1u, U32At(jhr, 8));   // ModCounter
  EXPECT_EQ(1u, U32At(jhr, 12));  // ActiveMsgs
  ASSERT_GE(jhr.size(), 1024u + 76);
  const size_t h = 1024;
  EXPECT_EQ(std::string("JAM", 4), jhr.substr(h, 4));
  EXPECT_EQ(1u, U32At(jhr, h + 4) & 0xFFFF);  // Revision
  uint32_t subfield_len = U32At(jhr, h + 8);
  // The only message header follows the 1024-byte base header, and its 76 fixed bytes plus
  // SubfieldLen end the file.
  EXPECT_EQ(jhr.size(), h + 76 + subfield_len);
  EXPECT_EQ(jam::JamNameCrc("2:250/1 12345678"), U32At(jhr, h + 16));
  EXPECT_EQ(0xFFFFFFFFu, U32At(jhr, h + 20));
  EXPECT_EQ(70000u, U32At(jhr, h + 24));
  EXPECT_EQ(9u, U32At(jhr, h + 28));
  EXPECT_EQ(763031100u, U32At(jhr, h + 36));  // WrittenTime
  EXPECT_EQ(1u, U32At(jhr, h + 48));          // MsgNum
  EXPECT_EQ(jam::kAttrLocal | jam::kAttrPrivate | jam::kAttrTypeEcho, U32At(jhr, h + 52));
  // The .jdt was empty, so the first text starts at 0.
  EXPECT_EQ(0u, U32At(jhr, h + 60));                            // TextOffset
  // "Hello" put as a line ends in CR, then "Bye" is added as is: 9 bytes.
  EXPECT_EQ(std::string("Hello\rBye").size(), U32At(jhr, h + 64));  // TextLength
  EXPECT_EQ(0xFFFFFFFFu, U32At(jhr, h + 68));
  EXPECT_EQ(300u, U32At(jhr, h + 72));

  // Control lines first, as they came, then names, subject, addresses;
  // the INTL line only in the addresses.
  std::vector<jam::Subfield> expected = {
      {jam::kSfMsgId, "2:250/1 12345678"},
      {jam::kSfPid, "Ferrit"},
      {jam::kSfTzUtc, "0100"},             {jam::kSfReceiverName, "Bob Baker"},
      {jam::kSfSenderName, "Alice Able"},  {jam::kSfSubject, "Lunch"},
      {jam::kSfDestAddr, "2:250/2.7"},     {jam::kSfOrigAddr, "2:250/1"}};
  EXPECT_EQ(expected, jam::DecodeSubfields(
                          reinterpret_cast<const uint8_t*>(jhr.data()) + h + 76, subfield_len));

  std::string jdx = File(".jdx");
  ASSERT_EQ(8u, jdx.size());
  // The index entry holds the CRC of the recipient name in lower case, then the header's offset
  // right after the base header.
  EXPECT_EQ(jam::JamNameCrc("bob baker"), U32At(jdx, 0));
  EXPECT_EQ(1024u, U32At(jdx, 4));
  EXPECT_EQ("Hello\rBye", File(".jdt"));
}

TEST_F(JamMsgBaseTest, DeletingMarksAndKeepsEveryNumber) {
  MakeArea(5);
  auto b = Open();
  std::string jdx_before = File(".jdx");
  b->SeekFirst(3);
  b->LoadHeader();
  ASSERT_EQ("m3", b->GetSubject());
  b->DeleteCurrent();
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_EQ(4, b->ActiveCount());
  b->SeekFirst(1);
  b->LoadHeader();
  b->DeleteCurrent();
  ASSERT_EQ(0, b->CloseBase());

  std::string jhr = File(".jhr");
  // ModCounter counts every store and every delete.
  EXPECT_EQ(7u, U32At(jhr, 8));   // ModCounter: 5 stored, 2 deleted
  EXPECT_EQ(3u, U32At(jhr, 12));  // ActiveMsgs
  EXPECT_EQ(1u, U32At(jhr, 20));  // BaseMsgNum unchanged
  std::string jdx = File(".jdx");
  // Five entries of 8 bytes stay: deleting never shrinks the index.
  ASSERT_EQ(40u, jdx.size());
  for (size_t k : {0u, 2u}) {
    // Entries 0 and 2 are messages 1 and 3.
    EXPECT_EQ(0xFFFFFFFFu, U32At(jdx, k * 8));
    EXPECT_EQ(0xFFFFFFFFu, U32At(jdx, k * 8 + 4));
  }
  EXPECT_EQ(jdx_before.substr(8, 8), jdx.substr(8, 8));
  EXPECT_EQ(jdx_before.substr(24), jdx.substr(24));
  // The deleted header carries the mark.
  uint32_t third = U32At(jdx_before, 2 * 8 + 4);
  EXPECT_EQ(jam::kAttrDeleted, U32At(jhr, third + 52) & jam::kAttrDeleted);

  auto again = Open();
  EXPECT_EQ(5, again->HighestNumber());
  std::vector<std::string> live;
  for (again->SeekFirst(1); again->SeekFound(); again->SeekNext()) {
    again->LoadHeader();
    if (again->IsDeleted()) {
      EXPECT_EQ(kStatusMessageMissing, again->LoadStatus());
      continue;
    }
    live.push_back(std::to_string(again->CurrentNumber()) + again->GetSubject());
  }
  EXPECT_EQ((std::vector<std::string>{"2m2", "4m4", "5m5"}), live);
  // Numbers are not reused, so the next message is 6, after the deleted and live ones.
  Write(*again, "All", "m6");
  EXPECT_EQ(6, again->CurrentNumber());
}

TEST_F(JamMsgBaseTest, EveryControlLineIsStoredBesideNamesAndSubject) {
  auto b = Open();
  b->StartNewMessage();
  // Fifty lines of about 99 bytes each, all of which must fit in one header.
  for (int i = 0; i < 50; ++i) b->PutKludgeLine("\x01X-LINE: " + std::string(90, 'a' + i % 26));
  b->SetFromName(std::string(65, 'f'));
  b->SetToName(std::string(65, 't'));
  b->SetSubject(std::string(100, 's'));
  b->SetOrigAddr({2, 250, 1, 0});
  b->SetDestAddr({2, 250, 2, 0});
  ASSERT_EQ(0, b->WriteMessage());
  std::string jhr = File(".jhr");
  uint32_t len = U32At(jhr, 1024 + 8);
  EXPECT_EQ(jhr.size(), 1024 + 76 + len);
  std::vector<jam::Subfield> stored =
      jam::DecodeSubfields(reinterpret_cast<const uint8_t*>(jhr.data()) + 1024 + 76, len);
  // 50 kludge subfields plus receiver, sender, subject and both addresses.
  ASSERT_EQ(55u, stored.size());
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(jam::Subfield({jam::kSfKludge, "X-LINE: " + std::string(90, 'a' + i % 26)}),
              stored[i]);
  }
  b->SeekFirst(1);
  b->LoadHeader();
  EXPECT_EQ(0, b->LoadStatus());
  EXPECT_EQ(std::string(65, 'f'), b->GetFromName());
  EXPECT_EQ(std::string(65, 't'), b->GetToName());
  EXPECT_EQ(std::string(100, 's'), b->GetSubject());
  NetAddr a;
  b->GetDestAddr(a);
  EXPECT_EQ("2:250/2", FormatNetAddr(a));
}

// Files attached or requested: the subject subfield when there is one,
// else every file's subfield, in order.
TEST_F(JamMsgBaseTest, TheSubjectOfAnAttachOrARequestKeepsEveryFile) {
  using jam::Subfield;
  struct Case {
    const char* name;
    uint32_t attributes;
    std::vector<Subfield> subfields;
    std::string subject;
  } const cases[] = {
      {"one file a subfield", jam::kAttrFileAttach,
       {{jam::kSfEnclosedFile, "f1.zip"}, {jam::kSfEnclosedFile, "f2.zip"},
        {jam::kSfEnclosedFile, "Flags"}, {jam::kSfEnclosedFile, "kept?"}},
       "f1.zip f2.zip Flags kept?"},
      {"subject beside the files", jam::kAttrFileAttach,
       {{jam::kSfEnclosedFile, "f1.zip"}, {jam::kSfSubject, "f1.zip f2.zip Flags kept?"},
        {jam::kSfEnclosedFile, "f2.zip"}},
       "f1.zip f2.zip Flags kept?"},
      {"requests", jam::kAttrFileRequest,
       {{jam::kSfFileRequest, "NODELIST"}, {jam::kSfFileRequest, "FILES !pw"}},
       "NODELIST FILES !pw"},
      {"files without the attach bit", 0,
       {{jam::kSfEnclosedFile, "f1.zip"}, {jam::kSfFileRequest, "f2.zip"}}, ""},
      {"attach and request", jam::kAttrFileAttach | jam::kAttrFileRequest,
       {{jam::kSfFileRequest, "a"}, {jam::kSfEnclosedFile, "b"}}, "a b"},
      {"cut to the subject's width", jam::kAttrFileAttach,
       {{jam::kSfEnclosedFile, std::string(60, 'x')},
        {jam::kSfEnclosedFile, std::string(60, 'y')}},
       std::string(60, 'x') + " " + std::string(39, 'y')},
  };
  // Opening and closing once makes the empty area before raw messages are appended.
  Open()->CloseBase();
  // Stored in order, so case k is message k, which the loop below walks.
  for (const Case& c : cases) PutRawMessage(c.attributes, c.subfields);
  auto b = Open();
  int32_t n = 1;
  for (const Case& c : cases) {
    b->SeekFirst(n++);
    b->LoadHeader();
    ASSERT_EQ(0, b->LoadStatus()) << c.name;
    EXPECT_EQ(c.subject, b->GetSubject()) << c.name;
  }
  // Written: the subject subfield, which every reader knows, and for a
  // request the request subfield too.
  b->StartNewMessage();
  b->SetSubject("f1.zip f2.zip Flags kept?");
  b->SetFileAttachFlag(true);
  ASSERT_EQ(0, b->WriteMessage());
  b->StartNewMessage();
  b->SetSubject("NODELIST FILES");
  b->SetFileReqFlag(true);
  ASSERT_EQ(0, b->WriteMessage());
  ASSERT_EQ(0, b->CloseBase());
  std::string jhr = File(".jhr"), jdx = File(".jdx");
  // Finds message number's header through its index entry and decodes the subfields after the 76
  // fixed bytes.
  auto stored = [&](int32_t number) {
    uint32_t at = U32At(jdx, (number - 1) * 8 + 4);
    return jam::DecodeSubfields(reinterpret_cast<const uint8_t*>(jhr.data()) + at + 76,
                                U32At(jhr, at + 8));
  };
  // After the loop n is one past the raw cases, so n and n + 1 are the two messages just written.
  EXPECT_EQ(std::vector<Subfield>({{jam::kSfSubject, "f1.zip f2.zip Flags kept?"}}), stored(n));
  EXPECT_EQ(std::vector<Subfield>({{jam::kSfSubject, "NODELIST FILES"},
                                   {jam::kSfFileRequest, "NODELIST FILES"}}),
            stored(n + 1));
}

struct FlagCase {
  const char* name;
  // Member pointers to set and query one flag, with the attribute bit that flag should leave in
  // the header.
  void (MsgBase::*set)(bool);
  bool (MsgBase::*is)();
  uint32_t bit;
};

TEST_F(JamMsgBaseTest, EveryFlagOfTheTableTravelsAlone) {
  const FlagCase cases[] = {
      {"local", &MsgBase::SetLocalFlag, &MsgBase::IsLocal, 0x1},
      {"private", &MsgBase::SetPrivateFlag, &MsgBase::IsPrivate, 0x4},
      {"received", &MsgBase::SetReceivedFlag, &MsgBase::IsReceived, 0x8},
      {"sent", &MsgBase::SetSentFlag, &MsgBase::IsSent, 0x10},
      {"killsent", &MsgBase::SetKillSentFlag, &MsgBase::IsKillSent, 0x20},
      {"crash", &MsgBase::SetCrashFlag, &MsgBase::IsCrash, 0x100},
      {"filereq", &MsgBase::SetFileReqFlag, &MsgBase::IsFileReq, 0x1000},
      {"attach", &MsgBase::SetFileAttachFlag, &MsgBase::IsFileAttach, 0x2000},
      {"receiptreq", &MsgBase::SetReceiptReqFlag, &MsgBase::IsReceiptReq, 0x10000},
      {"auditreq", &MsgBase::SetAuditReqFlag, &MsgBase::IsAuditReq, 0x20000},
      {"isreceipt", &MsgBase::SetIsReceiptFlag, &MsgBase::IsReceipt, 0},
  };
  auto b = Open();
  // Without a kind bit the attribute word holds only the flag under test.
  b->SetMailKind(static_cast<MailKind>(3));  // no kind bit
  for (const FlagCase& c : cases) {
    b->StartNewMessage();
    b->SetSubject(c.name);
    ((*b).*c.set)(true);
    ASSERT_EQ(0, b->WriteMessage());
  }
  std::string jhr = File(".jhr");
  std::string jdx = File(".jdx");
  int32_t n = 1;
  for (const FlagCase& c : cases) {
    // The attribute word sits at offset 52 of the header that the message's index entry points at.
    EXPECT_EQ(c.bit, U32At(jhr, U32At(jdx, (n - 1) * 8 + 4) + 52)) << c.name;
    b->SeekFirst(n++);
    b->LoadHeader();
    EXPECT_EQ(c.bit != 0, ((*b).*c.is)()) << c.name;
    EXPECT_EQ(c.name, b->GetSubject());
  }
}

TEST_F(JamMsgBaseTest, RoundTripKeepsFieldsAndTextsByteForByte) {
  auto b = Open();
  // Lengths from empty to well past 4000 bytes, since texts of any length are stored whole.
  const size_t lengths[] = {0, 1, 3999, 4000, 4001, 100000};
  std::vector<std::string> texts;
  for (size_t len : lengths) {
    std::string t;
    // Bytes cycle through 1 to 255 and never hit 0, and every non-empty text ends in CR.
    for (size_t i = 0; i + 1 < len; ++i) t += static_cast<char>(1 + (i * 7) % 255);
    if (len > 0) t += '\r';
    texts.push_back(t);
    b->StartNewMessage();
    b->SetFromName("From " + std::to_string(len));
    b->SetToName("To");
    b->SetSubject("len " + std::to_string(len));
    // Every part of the origin at its 16-bit maximum.
    b->SetOrigAddr({65535, 65534, 65533, 65532});
    b->SetDestAddr({1, 2, 3, 0});
    b->SetDateText("12-31-79");  // 2079: past the signed 32-bit seconds
    b->SetTimeText("23:59");
    b->SetCost(65535);
    // -1 must come back as -1 through the stored reply field.
    b->SetReplyTo(-1);
    b->SetNextReply(2147483647);
    b->PutText(t);
    ASSERT_EQ(0, b->WriteMessage());
  }
  ASSERT_EQ(0, b->CloseBase());
  auto again = Open();
  again->SeekFirst(1);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(again->SeekFound());
    again->LoadHeader();
    ASSERT_EQ(0, again->LoadStatus());
    EXPECT_EQ("From " + std::to_string(lengths[i]), again->GetFromName());
    EXPECT_EQ("len " + std::to_string(lengths[i]), again->GetSubject());
    EXPECT_EQ("12-31-79", again->GetDateText());
    EXPECT_EQ("23:59", again->GetTimeText());
    EXPECT_EQ(65535, again->GetCost());
    EXPECT_EQ(-1, again->GetReplyTo());
    EXPECT_EQ(2147483647, again->GetNextReply());
    NetAddr a;
    again->GetOrigAddr(a);
    EXPECT_EQ("65535:65534/65533.65532", FormatNetAddr(a));
    again->GetDestAddr(a);
    EXPECT_EQ("1:2/3", FormatNetAddr(a));
    again->RewindText();
    std::string back;
    for (;;) {
      // NextChar runs before AtTextEnd is checked, so the call that reaches the end adds nothing.
      uint8_t c = again->NextChar();
      if (again->AtTextEnd()) break;
      back += static_cast<char>(c);
    }
    EXPECT_EQ(texts[i], back) << lengths[i];
    again->SeekNext();
  }
}

TEST_F(JamMsgBaseTest, ATextIsStoredAsItWasPut) {
  auto b = Open();
  Write(*b, "All", "a", "abc");
  Write(*b, "All", "b", "abc\r");
  Write(*b, "All", "c", "");
  Write(*b, "All", "d", std::string("n\0l\n\x8D\r\n", 7));
  // The texts lie end to end in the .jdt with nothing added: 3 + 4 + 0 + 7 = 14 bytes, the NUL and
  // high byte kept.
  EXPECT_EQ(std::string("abcabc\rn\0l\n\x8D\r\n", 14), File(".jdt"));
}

TEST_F(JamMsgBaseTest, SeeksFromABaseNumberAboveOne) {
  MakeArea(3);
  std::string jhr = File(".jhr");
  // BaseMsgNum 5 with three entries makes the numbers 5 to 7.
  PutU32At(jhr, 20, 5);
  Put(".jhr", jhr);
  auto b = Open();
  EXPECT_EQ(7, b->HighestNumber());
  // Asking for 1, below the base, lands on the first number there is.
  b->SeekFirst(1);
  ASSERT_TRUE(b->SeekFound());
  EXPECT_EQ(5, b->CurrentNumber());
  b->LoadHeader();
  EXPECT_EQ("m1", b->GetSubject());
  // Nothing lies before 5.
  b->SeekPrior();
  EXPECT_FALSE(b->SeekFound());
  b->SeekFirst(7);
  b->SeekNext();
  EXPECT_FALSE(b->SeekFound());
  b->SeekNext();
  // The cursor stays one past the highest number however often SeekNext is called, and the new
  // message takes that number.
  EXPECT_EQ(8, b->CurrentNumber());
  Write(*b, "All", "m4");
  EXPECT_EQ(8, b->CurrentNumber());
}

TEST_F(JamMsgBaseTest, TimesAreUnsignedAndShowABlankPaddedHour) {
  MakeArea(2);
  std::string jhr = File(".jhr");
  std::string jdx = File(".jdx");
  // Offset 36 is WrittenTime in the header that message 1's entry points at.
  PutU32At(jhr, U32At(jdx, 4) + 36, 763031102);
  // Near the top of the unsigned range, which a signed reading would turn negative.
  PutU32At(jhr, U32At(jdx, 12) + 36, 0xF0000000);  // 2097
  Put(".jhr", jhr);
  auto b = Open();
  b->SeekFirst(1);
  b->LoadHeader();
  EXPECT_EQ("03-07-94", b->GetDateText());
  EXPECT_EQ(" 9:05", b->GetTimeText());
  b->SeekNext();
  b->LoadHeader();
  // Only the two-digit year is checked.
  EXPECT_EQ("97", b->GetDateText().substr(6));
}

TEST_F(JamMsgBaseTest, LoadingStartsFromEmptyFields) {
  auto b = Open();
  b->StartNewMessage();
  b->SetSubject("with");
  b->SetOrigAddr({2, 250, 1, 0});
  b->SetDestAddr({2, 250, 2, 0});
  b->SetPrivateFlag(true);
  ASSERT_EQ(0, b->WriteMessage());
  b->StartNewMessage();
  // The second message sets nothing, so every field loaded for it must not keep the first
  // message's values.
  ASSERT_EQ(0, b->WriteMessage());
  b->SeekFirst(1);
  b->LoadHeader();
  b->SeekNext();
  b->LoadHeader();
  NetAddr a;
  b->GetOrigAddr(a);
  EXPECT_EQ(NetAddr(), a);
  b->GetDestAddr(a);
  EXPECT_EQ(NetAddr(), a);
  EXPECT_EQ("", b->GetSubject());
  EXPECT_FALSE(b->IsPrivate());
}

TEST_F(JamMsgBaseTest, FilesAreFoundInAnyCaseAndPathsAreNeverCut) {
  MakeArea(1);
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    // Each file is renamed to its upper-case extension, while the base path used to open stays as
    // before.
    ASSERT_EQ(0, rename((base() + ext).c_str(), (dir_ / "ECHO") .append(upper).c_str()));
  }
  auto b = std::make_unique<JamMsgBase>();
  b->SetBasePath(base());
  EXPECT_TRUE(b->BaseExists());
  ASSERT_EQ(0, b->OpenBase());
  Write(*b, "All", "second");
  EXPECT_EQ(2, b->HighestNumber());
  EXPECT_EQ(0, b->CloseBase());

  std::string deep = dir_.path();
  // Nests directories until the path reaches 200 characters, so the full path is used and not cut.
  for (int i = 0; deep.size() < 200; ++i) {
    deep += "/Directory" + std::to_string(i);
    ASSERT_EQ(0, mkdir(deep.c_str(), 0777));
  }
  auto d = std::make_unique<JamMsgBase>();
  d->SetBasePath(deep + "/LongName");
  ASSERT_EQ(0, d->CreateBase(0, 0));
  ASSERT_EQ(0, d->OpenBase());
  Write(*d, "All", "deep");
  EXPECT_EQ(0, d->CloseBase());
  struct stat st;
  EXPECT_EQ(0, stat((deep + "/LongName.jhr").c_str(), &st));
}

TEST_F(JamMsgBaseTest, CreatingOverAnAreaKeepsItsMessages) {
  MakeArea(2);
  std::string jhr = File(".jhr");
  auto b = std::make_unique<JamMsgBase>();
  b->SetBasePath(base());
  EXPECT_EQ(0, b->CreateBase(0, 0));
  // The .jhr stays byte for byte, since an area holding messages is never touched.
  EXPECT_EQ(jhr, File(".jhr"));
}

TEST_F(JamMsgBaseTest, LastReadRecords) {
  MakeArea(1);
  auto b = Open();
  EXPECT_EQ(0, b->GetLastRead(7));
  b->SetLastRead(7, 3);
  std::string jlr = File(".jlr");
  ASSERT_EQ(16u, jlr.size());
  EXPECT_EQ(0u, U32At(jlr, 0));
  // The user number is at offset 4, FirstLastRead at 8 and LastRead at 12, and a new record sets
  // both read values.
  EXPECT_EQ(7u, U32At(jlr, 4));
  EXPECT_EQ(3u, U32At(jlr, 8));
  EXPECT_EQ(3u, U32At(jlr, 12));
  b->SetLastRead(7, 9);
  jlr = File(".jlr");
  ASSERT_EQ(16u, jlr.size());
  EXPECT_EQ(3u, U32At(jlr, 8));  // FirstLastRead stays
  EXPECT_EQ(9u, U32At(jlr, 12));
  // A cut record at the end is not a record; a new one replaces it.
  Put(".jlr", jlr + "abc");
  EXPECT_EQ(0, b->GetLastRead(2));
  b->SetLastRead(2, 4);
  jlr = File(".jlr");
  ASSERT_EQ(32u, jlr.size());
  EXPECT_EQ(4, b->GetLastRead(2));
  EXPECT_EQ(9, b->GetLastRead(7));
  // Without a .jlr nothing is made.
  ASSERT_EQ(0, remove((base() + ".jlr").c_str()));
  b->SetLastRead(1, 1);
  EXPECT_EQ(0, b->GetLastRead(1));
  // SetLastRead needs an existing .jlr, so it leaves a non-zero status and makes no file.
  EXPECT_NE(0, b->status());
  struct stat st;
  EXPECT_NE(0, stat((base() + ".jlr").c_str(), &st));
}

class JamLockTest : public jamtest::JamAreaTest {
 protected:
  // A short retry pause makes the failing lock attempts end quickly, and TearDown restores it.
  void SetUp() override { g_retry_pause_ms = 1; }
  void TearDown() override { g_retry_pause_ms = 100; }
};

TEST_F(JamLockTest, ANestedLockTakesWhatTheOuterOneCouldNot) {
  auto b = Open();
  platform::File other;
  ASSERT_EQ(0, other.Open(base() + ".jhr", platform::kReadWriteDenyNone));
  ASSERT_EQ(0, other.Lock(0, 1));
  // Fails while the other handle holds byte 0, yet the depth still counts this call.
  EXPECT_FALSE(b->LockBase());
  // Writing while another holds the lock fails and stores nothing.
  b->StartNewMessage();
  // Without the lock nothing is appended, as the empty .jdx shows.
  EXPECT_EQ(kAccessDenied, b->WriteMessage());
  EXPECT_EQ(0u, File(".jdx").size());
  ASSERT_EQ(0, other.Unlock(0, 1));
  // Inside the failed outer lock, the write takes the lock itself, and
  // keeps it until the outer UnlockBase.
  Write(*b, "All", "one");
  // A non-zero result: b still holds byte 0, so the other handle cannot take it.
  EXPECT_EQ(33, other.Lock(0, 1));
  EXPECT_EQ(0u, U32At(File(".jhr"), 12));  // counters go back at the end
  // This UnlockBase matches the failed LockBase, brings the depth to 0 and releases the lock.
  EXPECT_TRUE(b->UnlockBase());
  EXPECT_EQ(1u, U32At(File(".jhr"), 12));
  EXPECT_EQ(0, other.Lock(0, 1));
  ASSERT_EQ(0, other.Unlock(0, 1));

  // Nested locks: the base header is read at the outer one; the inner
  // UnlockBase writes the gathered message and the counters with it, and
  // the lock is kept until the last UnlockBase.
  EXPECT_TRUE(b->LockBase());
  EXPECT_TRUE(b->LockBase());
  Write(*b, "All", "two");
  EXPECT_EQ(1u, U32At(File(".jhr"), 12));  // gathered, not yet written
  EXPECT_TRUE(b->UnlockBase());
  EXPECT_EQ(2u, U32At(File(".jhr"), 12));
  // The inner UnlockBase wrote the batch but kept byte 0.
  EXPECT_EQ(33, other.Lock(0, 1));
  EXPECT_TRUE(b->UnlockBase());
  EXPECT_EQ(2u, U32At(File(".jhr"), 12));
  EXPECT_EQ(0, other.Lock(0, 1));
  // An UnlockBase too many releases nothing it does not hold.
  EXPECT_TRUE(b->UnlockBase());
  EXPECT_EQ(0, other.Lock(0, 1));
}

}  // namespace
}  // namespace msgbase
