#include "msgbase/fido/fido_msg_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/core/write_batch.h"
#include "platform/directory.h"
#include "platform/dos_path.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

// A message file made by hand, as another program would write it.
struct RawMessage {
  std::string bytes = std::string(190, '\0');

  RawMessage& Text(size_t offset, const std::string& s) {
    bytes.replace(offset, s.size(), s);
    return *this;
  }
  RawMessage& Word(size_t offset, uint16_t v) {
    uint8_t b[2];
    EncodeU16(b, v);
    bytes[offset] = static_cast<char>(b[0]);
    bytes[offset + 1] = static_cast<char>(b[1]);
    return *this;
  }
  std::string With(const std::string& text) const { return bytes + text; }
};

uint16_t WordAt(const std::string& file, size_t offset) {
  return DecodeU16(reinterpret_cast<const uint8_t*>(file.data() + offset));
}

// A date-time stamp of the header: date word, then time word.
uint32_t StampAt(const std::string& file, size_t offset) {
  return DecodeDateTimeWords(reinterpret_cast<const uint8_t*>(file.data() + offset));
}

// Every line of the current message as the programs read it.
std::vector<std::string> ReadLines(MsgBase& base, uint16_t limit = 78) {
  std::vector<std::string> lines;
  base.RewindText();
  for (;;) {
    std::string line = base.NextLine(limit);
    if (base.AtTextEnd()) break;
    lines.push_back(line);
  }
  return lines;
}

std::vector<int32_t> Walk(MsgBase& base) {
  std::vector<int32_t> numbers;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    numbers.push_back(base.CurrentNumber());
  }
  return numbers;
}

class FidoMsgBaseTest : public ::testing::Test {
 protected:
  FidoMsgBaseTest() { Reopen(); }

  void Reopen() {
    base_.reset(new FidoMsgBase());
    base_->SetBasePath(dir_.path());
    ASSERT_EQ(base_->OpenBase(), 0);
  }

  // Writes a message with the given recipient and text; returns its number.
  int32_t Write(const std::string& to, const std::string& text,
                bool received = false) {
    base_->StartNewMessage();
    base_->SetToName(to);
    base_->SetDateText("01-02-03");
    base_->SetTimeText("04:05");
    base_->SetReceivedFlag(received);
    base_->PutText(text);
    EXPECT_EQ(base_->WriteMessage(), 0);
    return base_->CurrentNumber();
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  std::unique_ptr<FidoMsgBase> base_;
};

// --- round trip and layout ---

TEST_F(FidoMsgBaseTest, RoundTripKeepsHeaderAddressesAndText) {
  const std::string body = std::string("Hello there\r\x01PID: test 1\r") +
                           "\r  indented line with \xe4 and \x8f\r" +
                           "last line without return";
  base_->SetMailKind(NetMail);
  base_->StartNewMessage();
  base_->SetDestAddr({2, 250, 12, 3});
  base_->SetOrigAddr({21, 5020, 1, 7});
  base_->SetFromName("Sender Name");
  base_->SetToName("Recipient Name");
  base_->SetSubject("A subject");
  base_->SetCost(77);
  base_->SetReplyTo(65541);  // low 16 bits: 5
  base_->SetNextReply(9);
  base_->SetDateText("03-05-93");
  base_->SetTimeText("14:20");
  base_->PutText(body);
  ASSERT_EQ(base_->WriteMessage(), 0);
  EXPECT_EQ(base_->CurrentNumber(), 2);

  FidoMsgBase reader;
  reader.SetBasePath(dir_.path());
  ASSERT_EQ(reader.OpenBase(), 0);
  reader.SeekFirst(1);
  ASSERT_TRUE(reader.SeekFound());
  ASSERT_EQ(reader.CurrentNumber(), 2);
  reader.LoadHeader();
  EXPECT_EQ(reader.LoadStatus(), 0);
  EXPECT_FALSE(reader.IsDeleted());
  EXPECT_EQ(reader.GetFromName(), "Sender Name");
  EXPECT_EQ(reader.GetToName(), "Recipient Name");
  EXPECT_EQ(reader.GetSubject(), "A subject");
  EXPECT_EQ(reader.GetCost(), 77);
  EXPECT_EQ(reader.GetReplyTo(), 5);
  EXPECT_EQ(reader.GetNextReply(), 9);
  EXPECT_EQ(reader.GetDateText(), "03-05-93");
  EXPECT_EQ(reader.GetTimeText(), "14:20");
  EXPECT_TRUE(reader.IsEchoPending());
  NetAddr dest, orig;
  reader.GetDestAddr(dest);
  reader.GetOrigAddr(orig);
  EXPECT_EQ(dest, (NetAddr{2, 250, 12, 3}));
  EXPECT_EQ(orig, (NetAddr{21, 5020, 1, 7}));

  // The control lines lead the text, then the text byte for byte.
  std::string text;
  reader.RewindText();
  for (uint8_t c = reader.NextChar(); !reader.AtTextEnd(); c = reader.NextChar()) {
    text.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(text, std::string("\x01TOPT 3\r\x01" "FMPT 7\r") +
                      "\x01INTL 2:250/12 21:5020/1\r" + body);
}

TEST_F(FidoMsgBaseTest, EveryAttributeHasItsOwnBit) {
  struct Flag {
    const char* name;
    void (MsgBase::*set)(bool);
    bool (MsgBase::*is)();
    uint16_t bit;
  };
  const Flag flags[] = {
      {"private", &MsgBase::SetPrivateFlag, &MsgBase::IsPrivate, 0x0001},
      {"crash", &MsgBase::SetCrashFlag, &MsgBase::IsCrash, 0x0002},
      {"received", &MsgBase::SetReceivedFlag, &MsgBase::IsReceived, 0x0004},
      {"sent", &MsgBase::SetSentFlag, &MsgBase::IsSent, 0x0008},
      {"file attach", &MsgBase::SetFileAttachFlag, &MsgBase::IsFileAttach, 0x0010},
      {"kill sent", &MsgBase::SetKillSentFlag, &MsgBase::IsKillSent, 0x0080},
      {"local", &MsgBase::SetLocalFlag, &MsgBase::IsLocal, 0x0100},
      {"file request", &MsgBase::SetFileReqFlag, &MsgBase::IsFileReq, 0x0800},
      {"receipt req", &MsgBase::SetReceiptReqFlag, &MsgBase::IsReceiptReq, 0x1000},
      {"is receipt", &MsgBase::SetIsReceiptFlag, &MsgBase::IsReceipt, 0x2000},
      {"audit req", &MsgBase::SetAuditReqFlag, &MsgBase::IsAuditReq, 0x4000},
  };
  MsgBase& base = *base_;
  for (const Flag& f : flags) {
    base.StartNewMessage();
    (base.*f.set)(true);
    ASSERT_EQ(base.WriteMessage(), 0);
  }
  // All set, then one cleared again, leaves exactly the others.
  base.StartNewMessage();
  for (const Flag& f : flags) (base.*f.set)(true);
  base.SetSentFlag(false);
  ASSERT_EQ(base.WriteMessage(), 0);

  int32_t number = 2;
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    std::string file = ReadWholeFile(dir_ / (std::to_string(number) + ".msg"));
    EXPECT_EQ(WordAt(file, 186), f.bit);
    base.SeekFirst(number);
    base.LoadHeader();
    for (const Flag& g : flags) {
      EXPECT_EQ((base.*g.is)(), &g == &f) << g.name;
    }
    ++number;
  }
  std::string file = ReadWholeFile(dir_ / (std::to_string(number) + ".msg"));
  EXPECT_EQ(WordAt(file, 186), 0x7800 | 0x0197);
}

TEST_F(FidoMsgBaseTest, WritesTheHeaderLayout) {
  uint32_t before = NowPacked();
  base_->SetMailKind(NetMail);
  base_->StartNewMessage();
  base_->SetDestAddr({1, 250, 12, 0});
  base_->SetOrigAddr({1, 5020, 34, 0});
  base_->SetFromName(std::string(40, 'F'));  // cut to 35
  base_->SetToName("To");
  base_->SetSubject(std::string(80, 'S'));   // cut to 71
  base_->SetCost(0x1234);
  base_->SetReplyTo(0x0102);
  base_->SetNextReply(0x0304);
  base_->SetDateText("03-05-93");
  base_->SetTimeText(" 9:05");  // a blank hour is stored with a zero
  base_->SetPrivateFlag(true);
  base_->SetLocalFlag(true);
  base_->PutLine("Body");
  ASSERT_EQ(base_->WriteMessage(), 0);
  uint32_t after = NowPacked();
  EXPECT_EQ(base_->GetTimeText(), "09:05");

  ASSERT_EQ(Files(), std::vector<std::string>{"2.msg"});
  std::string f = ReadWholeFile(dir_ / "2.msg");
  const std::string text = "\x01INTL 1:250/12 1:5020/34\rBody\r";
  ASSERT_EQ(f.size(), 190 + text.size() + 1);
  EXPECT_EQ(f.substr(0, 36), std::string(35, 'F') + '\0');
  EXPECT_EQ(f.substr(36, 3), std::string("To") + '\0');
  EXPECT_EQ(f.substr(72, 72), std::string(71, 'S') + '\0');
  EXPECT_EQ(f.substr(144, 20), std::string("05 Mar 93  09:05:00") + '\0');
  EXPECT_EQ(WordAt(f, 164), 0);  // TimesRead
  EXPECT_EQ(WordAt(f, 166), 12);
  EXPECT_EQ(WordAt(f, 168), 34);
  EXPECT_EQ(WordAt(f, 170), 0x1234);
  EXPECT_EQ(WordAt(f, 172), 5020);
  EXPECT_EQ(WordAt(f, 174), 250);
  // DateWritten, the DOS date word and then the time word, each low byte
  // first: 1993-03-05 (0x1a65) 09:05:00 (0x48a0).
  EXPECT_EQ(f.substr(176, 4), std::string("\x65\x1a\xa0\x48", 4));
  uint32_t arrived = StampAt(f, 180);
  EXPECT_GE(arrived, before);
  EXPECT_LE(arrived, after);
  EXPECT_EQ(WordAt(f, 184), 0x0102);
  EXPECT_EQ(WordAt(f, 186), 0x0101);
  EXPECT_EQ(WordAt(f, 188), 0x0304);
  EXPECT_EQ(f.substr(190), text + '\0');
}

TEST_F(FidoMsgBaseTest, ReadsAFileAsAnotherToolWritesIt) {
  // Lower-case name, "\r\n" line ends, no INTL line, no closing zero byte.
  WriteWholeFile(dir_ / "5.msg",
                 RawMessage()
                     .Text(0, "Alice")
                     .Text(36, "Bob")
                     .Text(72, "Hi")
                     .Text(144, "Fri  5 Mar 93 14:20")
                     .Word(166, 12).Word(168, 34).Word(172, 5020).Word(174, 250)
                     .Word(186, 0x0001)
                     .With("First line\r\n\x01TOPT 4\r\nSecond line\r\nTail"));
  base_->SeekFirst(1);
  ASSERT_EQ(base_->CurrentNumber(), 5);
  base_->LoadHeader();
  EXPECT_EQ(base_->GetFromName(), "Alice");
  EXPECT_EQ(base_->GetToName(), "Bob");
  EXPECT_TRUE(base_->IsPrivate());
  EXPECT_EQ(base_->GetDateText(), "03-05-93");
  EXPECT_EQ(base_->GetTimeText(), "14:20");
  NetAddr dest, orig;
  base_->GetDestAddr(dest);
  base_->GetOrigAddr(orig);
  EXPECT_EQ(dest, (NetAddr{1, 250, 12, 4}));
  EXPECT_EQ(orig, (NetAddr{1, 5020, 34, 0}));
  EXPECT_EQ(ReadLines(*base_),
            (std::vector<std::string>{"First line", "\x01TOPT 4", "Second line"}));
  // The last line comes with the end of the text, marked as cut.
  base_->RewindText();
  std::string line;
  while (!base_->AtTextEnd()) line = base_->NextLine(78);
  EXPECT_EQ(line, "Tail");
  EXPECT_TRUE(base_->LastLineWrapped());
  // Past the end: the empty line, still marked as cut.
  EXPECT_EQ(base_->NextLine(78), "");
  EXPECT_TRUE(base_->LastLineWrapped());
}

// A reader that takes the control lines itself sees the zones the message
// carries: zone 0 without an INTL line, the INTL line's zones with one.
// A blank date text leaves the date to the binary stamp at 176: date word
// then time word, or, where that is no date, the byte order of an earlier
// build. A date text that is there wins over the stamp.
TEST_F(FidoMsgBaseTest, BlankDateTextIsReadFromTheStamp) {
  // 2026-02-08 20:40 is date 0x5c48, time 0xa500; 1999-12-31 23:59 is
  // 0x279f, 0xbf60.
  struct Case {
    const char* what;
    std::string date_field;
    std::string stamp;  // bytes 176-179
    const char* date;
    const char* time;
  } const cases[] = {
      {"empty text", "", std::string("\x48\x5c\x00\xa5", 4), "02-08-26", "20:40"},
      {"blanks", std::string(19, ' '), std::string("\x48\x5c\x00\xa5", 4), "02-08-26",
       "20:40"},
      {"earlier build's order", "", std::string("\x27\x9f\xbf\x60", 4), "12-31-99",
       "23:59"},
      {"no date in either order", "", std::string(4, '\0'), "09-06-89", "19:76"},
      {"the text wins", "05 Mar 93  14:20:00", std::string("\x48\x5c\x00\xa5", 4),
       "03-05-93", "14:20"},
      {"text no form: no stamp", "garbage", std::string("\x48\x5c\x00\xa5", 4),
       "09-06-89", "19:76"},
  };
  int32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(dir_ / (std::to_string(number) + ".msg"),
                   RawMessage().Text(144, c.date_field).Text(176, c.stamp).With("Body\r"));
    base_->SeekFirst(number++);
    base_->LoadHeader();
    EXPECT_EQ(base_->GetDateText(), c.date);
    EXPECT_EQ(base_->GetTimeText(), c.time);
  }
}

// Both zones come from the INTL line, else from the MSGID address, else
// are the default zone, whether or not the control lines are asked for.
TEST_F(FidoMsgBaseTest, ZonesComeFromIntlElseMsgidElseTheDefault) {
  auto message = [](const std::string& text) {
    return RawMessage().Text(0, "Alice").Text(144, "05 Mar 93  14:20:00")
        .Word(166, 12).Word(168, 34).Word(172, 5020).Word(174, 250).With(text);
  };
  WriteWholeFile(dir_ / "1.msg", message("No address line\r"));
  WriteWholeFile(dir_ / "2.msg", message("\x01INTL 3:250/12 4:5020/34\rBody\r"));
  WriteWholeFile(dir_ / "3.msg", message("\x01MSGID: 2:5020/34 12345678\rBody\r"));
  struct Case {
    bool kludges_in_text;
    int32_t number;
    NetAddr dest, orig;
  };
  const Case cases[] = {
      {false, 1, {1, 250, 12, 0}, {1, 5020, 34, 0}},
      {true, 1, {1, 250, 12, 0}, {1, 5020, 34, 0}},
      {true, 3, {2, 250, 12, 0}, {2, 5020, 34, 0}},
      {false, 3, {2, 250, 12, 0}, {2, 5020, 34, 0}},
      {true, 2, {3, 250, 12, 0}, {4, 5020, 34, 0}},
      {false, 2, {3, 250, 12, 0}, {4, 5020, 34, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message " + std::to_string(c.number) +
                 (c.kludges_in_text ? ", control lines asked for" : ""));
    base_->SetKludgesInText(c.kludges_in_text);
    base_->SeekFirst(c.number);
    ASSERT_EQ(base_->CurrentNumber(), c.number);
    base_->LoadHeader();
    NetAddr dest, orig;
    base_->GetDestAddr(dest);
    base_->GetOrigAddr(orig);
    EXPECT_EQ(dest, c.dest);
    EXPECT_EQ(orig, c.orig);
  }
}

TEST_F(FidoMsgBaseTest, UnrecognisedDateFallsBackAndShortHeaderIsUnloadable) {
  // 60 bytes: the names are there, everything from offset 60 on is missing.
  WriteWholeFile(dir_ / "2.msg",
                 RawMessage().Text(0, "Short").Text(36, "Header").bytes.substr(0, 60));
  // A date field of garbage and a zero byte ending the text early.
  WriteWholeFile(dir_ / "3.msg", RawMessage()
                                     .Text(144, "garbage!garbage!gar")
                                     .With(std::string("Kept\r\0Hidden\r", 13)));
  // A file shorter than the header is no message: it loads as nothing,
  // is not taken for deleted, and the walk goes on.
  base_->SeekFirst(2);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), kStatusMessageDamaged);
  EXPECT_FALSE(base_->IsDeleted());
  EXPECT_EQ(base_->GetFromName(), "");
  EXPECT_EQ(base_->GetToName(), "");
  EXPECT_EQ(base_->GetReplyTo(), 0);
  EXPECT_TRUE(ReadLines(*base_).empty());

  base_->SeekNext();
  EXPECT_EQ(base_->CurrentNumber(), 3);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), 0);
  EXPECT_EQ(base_->GetDateText(), "09-06-89");
  EXPECT_EQ(base_->GetTimeText(), "19:76");
  EXPECT_EQ(ReadLines(*base_), std::vector<std::string>{"Kept"});
}

TEST_F(FidoMsgBaseTest, MissingMessageLoadsEmptyAndKeepsDate) {
  Write("x", "text\r");
  base_->SeekFirst(2);
  base_->LoadHeader();
  EXPECT_EQ(base_->GetDateText(), "01-02-03");
  base_->SetPosition(9);
  EXPECT_TRUE(base_->IsDeleted());
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), kStatusMessageMissing);
  EXPECT_EQ(base_->GetToName(), "");
  EXPECT_EQ(base_->GetDateText(), "01-02-03");
  EXPECT_EQ(base_->NextChar(), 0);
  EXPECT_TRUE(base_->AtTextEnd());
  NetAddr dest;
  base_->GetDestAddr(dest);
  EXPECT_EQ(dest, (NetAddr{1, 0, 0, 0}));
}

TEST_F(FidoMsgBaseTest, LongTextsAreKeptWhole) {
  std::string text;
  for (int i = 0; text.size() < 40000; ++i) {
    text += "Line " + std::to_string(i) + " " + std::string(70, 'a' + i % 26) + "\r";
  }
  Write("x", text);
  EXPECT_EQ(fs::file_size(dir_ / "2.msg"), 190 + text.size() + 1);
  base_->SeekFirst(1);
  base_->LoadHeader();
  std::string back;
  for (const std::string& line : ReadLines(*base_, 255)) back += line + "\r";
  EXPECT_EQ(back, text);
}

// --- control lines ---

TEST_F(FidoMsgBaseTest, AddressLinesAreWrittenOnce) {
  base_->SetMailKind(NetMail);
  base_->StartNewMessage();
  base_->SetDestAddr({2, 250, 12, 3});
  base_->SetOrigAddr({2, 250, 1, 4});
  // The text of a copied message carries its own address lines.
  base_->PutKludgeLine("\x01INTL 2:250/12 2:250/1");
  base_->PutKludgeLine("\x01TOPT 3");
  base_->PutLine("\x01" "FMPT 4");
  base_->PutKludgeLine("\x01MSGID: 2:250/1.4 abcd");
  base_->PutLine("INTL in the visible text stays");
  ASSERT_EQ(base_->WriteMessage(), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "2.msg").substr(190),
            std::string("\x01TOPT 3\r\x01" "FMPT 4\r\x01INTL 2:250/12 2:250/1\r"
                        "\x01MSGID: 2:250/1.4 abcd\rINTL in the visible text stays\r") +
                '\0');

  // Without points and zones the setters write nothing, so the copied
  // lines are kept.
  base_->StartNewMessage();
  base_->SetDestAddr({0, 250, 12, 0});
  base_->SetOrigAddr({0, 250, 1, 0});
  base_->PutKludgeLine("\x01INTL 2:250/12 2:250/1");
  base_->PutKludgeLine("\x01TOPT 3");
  ASSERT_EQ(base_->WriteMessage(), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "3.msg").substr(190),
            std::string("\x01INTL 2:250/12 2:250/1\r\x01TOPT 3\r") + '\0');
}

// Points always travel in TOPT and FMPT; an INTL line, which names the two
// nodes, is made for netmail only.
TEST_F(FidoMsgBaseTest, AnIntlLineIsMadeForNetmailOnly) {
  struct Case {
    MailKind kind;
    std::string text;
  } const cases[] = {
      {LocalMail, "\x01TOPT 3\r\x01" "FMPT 4\rBody\r"},
      {EchoMail, "\x01TOPT 3\r\x01" "FMPT 4\rBody\r"},
      {NetMail, "\x01TOPT 3\r\x01" "FMPT 4\r\x01INTL 3:250/12 2:5020/1\rBody\r"},
  };
  int32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE("mail kind " + std::to_string(c.kind));
    base_->SetMailKind(c.kind);
    base_->StartNewMessage();
    base_->SetDestAddr({3, 250, 12, 3});
    base_->SetOrigAddr({2, 5020, 1, 4});
    base_->PutLine("Body");
    ASSERT_EQ(base_->WriteMessage(), 0);
    EXPECT_EQ(ReadWholeFile(dir_ / (std::to_string(number++) + ".msg")).substr(190),
              c.text + '\0');
  }
}

// The INTL line the setters write is IntlLine's, on a line of its own,
// whatever the numbers and whatever text came before it.
TEST_F(FidoMsgBaseTest, TheSettersWriteIntlLinesAsIntlLineMakesThem) {
  struct Case {
    NetAddr dest, orig;
    std::string before;  // put first, as it stands
  } const cases[] = {
      {{2, 250, 12, 0}, {2, 5020, 1, 0}, ""},
      {{65535, 65535, 65535, 0}, {65535, 65535, 65535, 0}, "Body\r"},
      {{1, 0, 0, 0}, {10, 100, 1000, 0}, "Body without its line end"},
      {{7, 1, 2, 0}, {9, 3, 4, 0}, "\r"},
  };
  int32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(IntlLine(c.dest, c.orig));
    base_->SetMailKind(NetMail);
    base_->StartNewMessage();
    base_->PutText(c.before);
    base_->SetDestAddr(c.dest);
    base_->SetOrigAddr(c.orig);
    ASSERT_EQ(base_->WriteMessage(), 0);
    const bool line_end = c.before.empty() || c.before.back() == '\r';
    EXPECT_EQ(ReadWholeFile(dir_ / (std::to_string(number++) + ".msg")).substr(190),
              c.before + (line_end ? "" : "\r") + IntlLine(c.dest, c.orig) + "\r" + '\0');
  }
}

// A text that carries its own address lines and addresses set after it
// (as a text file is posted): each line is stored once, the first of its
// kind, and the message reads back with the addresses whole.
TEST_F(FidoMsgBaseTest, AddressLinesPutBeforeTheSettersAreStoredOnce) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  } const cases[] = {
      {{"\x01INTL 2:250/12 2:250/1", "\x01" "FMPT 4", "\x01TOPT 3"},
       "\x01INTL 2:250/12 2:250/1\r\x01" "FMPT 4\r\x01TOPT 3\rBody\r"},
      // Only some of them: the setters add the missing ones after the text.
      {{"\x01TOPT 3"}, "\x01TOPT 3\rBody\r\x01" "FMPT 4\r\x01INTL 2:250/12 2:250/1\r"},
      {{"\x01INTL 2:250/12 2:250/1"},
       "\x01INTL 2:250/12 2:250/1\rBody\r\x01" "FMPT 4\r\x01TOPT 3\r"},
  };
  int32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    base_->StartNewMessage();
    for (const std::string& line : c.lines) base_->PutKludgeLine(line);
    base_->PutLine("Body");
    base_->SetOrigAddr({2, 250, 1, 4});
    base_->SetDestAddr({2, 250, 12, 3});
    ASSERT_EQ(base_->WriteMessage(), 0);
    EXPECT_EQ(ReadWholeFile(dir_ / (std::to_string(number) + ".msg")).substr(190),
              c.text + '\0');
    base_->SeekFirst(number++);
    base_->LoadHeader();
    NetAddr dest, orig;
    base_->GetDestAddr(dest);
    base_->GetOrigAddr(orig);
    EXPECT_EQ(dest, (NetAddr{2, 250, 12, 3}));
    EXPECT_EQ(orig, (NetAddr{2, 250, 1, 4}));
  }
}

// Until told otherwise an area holds netmail: the zones travel in an INTL
// line, once both are known. Told echomail or local mail, it makes none.
TEST_F(FidoMsgBaseTest, MailIsNetmailUntilTheKindIsSet) {
  struct Case {
    bool set;
    MailKind kind;
    uint16_t dest_zone;
    std::string text;
  } const cases[] = {
      {false, LocalMail, 3, "\x01INTL 3:250/12 2:5020/1\rBody\r"},
      {false, LocalMail, 0, "Body\r"},
      {true, EchoMail, 3, "Body\r"},
      {true, LocalMail, 3, "Body\r"},
      {true, NetMail, 3, "\x01INTL 3:250/12 2:5020/1\rBody\r"},
  };
  int32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.set ? "mail kind " + std::to_string(c.kind) : "no mail kind") +
                 ", destination zone " + std::to_string(c.dest_zone));
    FidoMsgBase base;
    base.SetBasePath(dir_.path());
    ASSERT_EQ(base.OpenBase(), 0);
    if (c.set) base.SetMailKind(c.kind);
    base.StartNewMessage();
    base.SetOrigAddr({2, 5020, 1, 0});
    base.SetDestAddr({c.dest_zone, 250, 12, 0});
    base.PutLine("Body");
    ASSERT_EQ(base.WriteMessage(), 0);
    EXPECT_EQ(ReadWholeFile(dir_ / (std::to_string(number++) + ".msg")).substr(190),
              c.text + '\0');
  }
}

TEST_F(FidoMsgBaseTest, AddressSetAfterTextStartsItsOwnLine) {
  base_->StartNewMessage();
  base_->PutText("open line");
  base_->SetDestAddr({2, 1, 1, 5});
  ASSERT_EQ(base_->WriteMessage(), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "2.msg").substr(190),
            std::string("open line\r\x01TOPT 5\r") + '\0');
}

TEST_F(FidoMsgBaseTest, LoadScansEveryLineForAddresses) {
  // An INTL line longer than the scan limit, then lines in any case.
  std::string intl = "\x01INTL 3:1/1 4:1/1 " + std::string(200, 'x') + "\r";
  WriteWholeFile(dir_ / "2.msg",
                 RawMessage().With(intl + "\x01topt 6\rtext\r\x01" "fmpt 7\r"));
  base_->SeekFirst(1);
  base_->LoadHeader();
  NetAddr dest, orig;
  base_->GetDestAddr(dest);
  base_->GetOrigAddr(orig);
  EXPECT_EQ(dest.Zone, 3);
  EXPECT_EQ(orig.Zone, 4);
  EXPECT_EQ(dest.Point, 6);
  EXPECT_EQ(orig.Point, 7);
  // The lines stay in the text for the readers.
  std::vector<std::string> lines = ReadLines(*base_, 255);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0] + "\r", intl);
  EXPECT_EQ(lines[1], "\x01topt 6");
}

TEST_F(FidoMsgBaseTest, LoadedTextGivesZonesPointsAndKind) {
  // Zones and points from the address lines (any case, with or without the
  // mark, at the start of a line however the line before ended), else the
  // zone of the first MSGID line that has one; the kind as MailKindOfText
  // finds it. The default zone is 1.
  struct Case {
    const char* what;
    std::string text;
    NetAddr dest, orig;
    MailKind kind;
  };
  const std::string long_text(120, 'x');
  const Case cases[] = {
      {"all three lines", "\x01INTL 3:1/2 4:5/6\r\x01TOPT 7\r\x01" "FMPT 8\rtext\r",
       {3, 0, 0, 7}, {4, 0, 0, 8}, NetMail},
      {"lower case: zones, but no netmail line", "\x01intl 3:1/2 4:5/6\rtext",
       {3, 0, 0, 0}, {4, 0, 0, 0}, LocalMail},
      {"line feeds and both", "text\n\x01TOPT 5\r\nSEEN-BY: 1/2\r\n",
       {1, 0, 0, 5}, {1, 0, 0, 0}, EchoMail},
      {"origin line first", " * Origin: here (7:2/3)\r", {1, 0, 0, 0}, {1, 0, 0, 0}, EchoMail},
      {"MSGID zone", "\x01MSGID: 7:2/3 abcd\rtext\r", {7, 0, 0, 0}, {7, 0, 0, 0}, LocalMail},
      {"first MSGID with a zone", "\x01MSGID: 2/3 ab\r\x01MSGID: 9:2/3 cd\r\x01MSGID: 5:1/1 x\r",
       {9, 0, 0, 0}, {9, 0, 0, 0}, LocalMail},
      {"INTL before MSGID", "\x01MSGID: 9:2/3 cd\r\x01INTL 3:1/2 4:5/6\r",
       {3, 0, 0, 0}, {4, 0, 0, 0}, NetMail},
      {"a text line that reads as TOPT", "TOPT 5\r", {1, 0, 0, 5}, {1, 0, 0, 0}, NetMail},
      {"no keyword inside a line", "text \x01TOPT 5 SEEN-BY: 1/1\r", {1, 0, 0, 0}, {1, 0, 0, 0},
       LocalMail},
      {"continuation of a long line", long_text + " TOPT 6 " + std::string(100, 'y') + "\r",
       {1, 0, 0, 0}, {1, 0, 0, 0}, LocalMail},
      {"long INTL line", "\x01INTL 3:1/2 4:5/6 " + std::string(150, 'z') + "\r\x01" "FMPT 2",
       {3, 0, 0, 0}, {4, 0, 0, 2}, NetMail},
      {"keyword alone", "\x01INTL\r", {0, 0, 0, 0}, {0, 0, 0, 0}, LocalMail},
      {"text ends in a keyword", "text\r\x01TOP", {1, 0, 0, 0}, {1, 0, 0, 0}, LocalMail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(dir_ / "2.msg", RawMessage().With(c.text));
    Reopen();
    base_->SeekFirst(1);
    base_->LoadHeader();
    ASSERT_EQ(base_->LoadStatus(), 0);
    NetAddr dest, orig;
    base_->GetDestAddr(dest);
    base_->GetOrigAddr(orig);
    EXPECT_EQ(dest, c.dest);
    EXPECT_EQ(orig, c.orig);
    EXPECT_EQ(base_->GetMailKind(), c.kind);
    EXPECT_EQ(MailKindOfText(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), orig,
                             dest),
              c.kind);
  }
  // Once the text in hand changes, the kind is that of the new text.
  base_->SetTextPosition(190);
  base_->PutText("SEEN-BY: 1/1\r");
  EXPECT_EQ(base_->GetMailKind(), EchoMail);
}

TEST_F(FidoMsgBaseTest, DateTimeGoesThroughTheDateField) {
  struct Case {
    DateTimeRec when;
    const char* field;  // as stored
    const char* date;   // as read back
    const char* time;
    DateTimeRec back;
  };
  const Case cases[] = {
      {{1993, 3, 5, 14, 20, 7}, "05 Mar 93  14:20:07", "03-05-93", "14:20", {1993, 3, 5, 14, 20, 7}},
      {{2005, 12, 31, 23, 59, 58}, "31 Dec 05  23:59:58", "12-31-05", "23:59",
       {2005, 12, 31, 23, 59, 58}},
      // The year keeps two digits.
      {{2093, 1, 2, 3, 4, 5}, "02 Jan 93  03:04:05", "01-02-93", "03:04", {1993, 1, 2, 3, 4, 5}},
      // A part that two digits cannot hold goes as DateTextOf makes it.
      {{1999, 100, 7, 1, 2, 3}, "07 Oct 99  01:02:03", "10-07-99", "01:02", {1999, 10, 7, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    base_->StartNewMessage();
    base_->SetDateTime(c.when);
    ASSERT_EQ(base_->WriteMessage(), 0);
    const std::string file = ReadWholeFile(dir_ / (std::to_string(base_->CurrentNumber()) + ".msg"));
    EXPECT_EQ(file.substr(144, 20), std::string(c.field) + '\0');
    base_->SeekFirst(base_->CurrentNumber());
    base_->LoadHeader();
    EXPECT_EQ(base_->GetDateText(), c.date);
    EXPECT_EQ(base_->GetTimeText(), c.time);
    const DateTimeRec back = base_->GetDateTime();
    EXPECT_EQ(std::vector<int>({back.year, back.month, back.day, back.hour, back.minute, back.second}),
              std::vector<int>({c.back.year, c.back.month, c.back.day, c.back.hour, c.back.minute,
                                c.back.second}));
  }
  // A field no form matches reads as the fallback texts, whose value is
  // what DateTimeOfTexts makes of them.
  WriteWholeFile(dir_ / "100.msg", RawMessage().Text(144, "garbage").With("x"));
  base_->SeekFirst(100);
  base_->LoadHeader();
  EXPECT_EQ(base_->GetDateText(), "09-06-89");
  EXPECT_EQ(base_->GetTimeText(), "19:76");
  const DateTimeRec fallback = base_->GetDateTime();
  EXPECT_EQ(fallback.minute, 76);
  EXPECT_EQ(fallback.year, 1989);
}

TEST_F(FidoMsgBaseTest, NextLineCutsAfterTheLastBlank) {
  Write("x", "one two three four\rabcdefghijkl\r");
  base_->SeekFirst(1);
  base_->LoadHeader();
  base_->RewindText();
  const struct {
    const char* line;
    bool wrapped;
  } expected[] = {
      {"one two ", true}, {"three ", true}, {"four", false},
      {"abcdefghij", true}, {"kl", false},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(base_->NextLine(10), e.line);
    EXPECT_EQ(base_->LastLineWrapped(), e.wrapped) << e.line;
    EXPECT_FALSE(base_->AtTextEnd());
  }
  EXPECT_EQ(base_->NextLine(10), "");
  EXPECT_TRUE(base_->AtTextEnd());
  // Positions taken mid-text return there.
  base_->RewindText();
  base_->NextLine(10);
  int32_t pos = base_->GetTextPosition();
  EXPECT_EQ(base_->NextLine(10), "three ");
  base_->SetTextPosition(pos);
  EXPECT_EQ(base_->NextLine(10), "three ");
}

// --- numbers and navigation ---

TEST_F(FidoMsgBaseTest, EmptyAreaStartsAtTwo) {
  EXPECT_EQ(base_->HighestNumber(), 1);
  EXPECT_EQ(base_->ActiveCount(), 0);
  base_->SeekFirst(1);
  EXPECT_FALSE(base_->SeekFound());
  EXPECT_EQ(Write("x", ""), 2);
  EXPECT_EQ(Write("x", ""), 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{"2.msg", "3.msg"}));
}

TEST_F(FidoMsgBaseTest, NumbersFollowTheHighestMessageFile) {
  for (const char* name : {"1.MSG", "7.MSG", "README.MSG"}) {
    WriteWholeFile(dir_ / name, RawMessage().bytes);
  }
  EXPECT_EQ(base_->ActiveCount(), 2);
  EXPECT_EQ(base_->HighestNumber(), 7);
  EXPECT_EQ(Write("x", ""), 8);
  EXPECT_TRUE(fs::exists(dir_ / "8.msg"));
}

TEST_F(FidoMsgBaseTest, WalksInNumberOrder) {
  for (const char* name : {"3.MSG", "10.msg", "2.Msg", "notes.msg", ".4.msg"}) {
    WriteWholeFile(dir_ / name, RawMessage().bytes);
  }
  EXPECT_EQ(Walk(*base_), (std::vector<int32_t>{2, 3, 10}));
  EXPECT_EQ(base_->CurrentNumber(), 0);

  base_->SeekFirst(10);
  base_->SeekPrior();
  EXPECT_EQ(base_->CurrentNumber(), 3);
  base_->SeekPrior();
  base_->SeekPrior();
  EXPECT_FALSE(base_->SeekFound());
  base_->SeekFirst(4);
  EXPECT_EQ(base_->CurrentNumber(), 10);
  base_->SeekFirst(11);
  EXPECT_FALSE(base_->SeekFound());
  base_->SeekFirst(INT32_MIN);
  EXPECT_EQ(base_->CurrentNumber(), 2);
  base_->SetPosition(INT32_MAX);
  base_->SeekNext();
  EXPECT_FALSE(base_->SeekFound());

  // Each spelling is one message, found and loaded whatever its case.
  base_->SeekFirst(2);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), 0);
  EXPECT_FALSE(base_->IsDeleted());
}

TEST_F(FidoMsgBaseTest, WalkSeesItsOwnWritesAndDeletes) {
  Write("a", "");
  Write("b", "");
  Write("c", "");
  base_->SeekFirst(3);
  base_->DeleteCurrent();
  EXPECT_FALSE(fs::exists(dir_ / "3.msg"));
  EXPECT_TRUE(base_->IsDeleted());
  base_->SeekNext();
  EXPECT_EQ(base_->CurrentNumber(), 4);
  Write("d", "");
  base_->SetPosition(2);
  base_->SeekNext();
  EXPECT_EQ(base_->CurrentNumber(), 4);
  base_->SeekNext();
  EXPECT_EQ(base_->CurrentNumber(), 5);
  EXPECT_EQ(base_->ActiveCount(), 3);
}

TEST_F(FidoMsgBaseTest, NeverOverwritesAMessageOfAnotherProgram) {
  Write("mine", "");  // 2.msg; the listing now says 2 is the highest
  const std::string theirs = RawMessage().Text(36, "theirs").bytes;
  WriteWholeFile(dir_ / "3.MSG", theirs);
  // The other program wrote a clock tick later than our last write.
  fs::last_write_time(dir_.path(),
                      fs::last_write_time(dir_.path()) + std::chrono::seconds(1));
  EXPECT_EQ(Write("mine", ""), 4);
  EXPECT_EQ(ReadWholeFile(dir_ / "3.MSG"), theirs);
  EXPECT_EQ(Files(), (std::vector<std::string>{"2.msg", "3.MSG", "4.msg"}));
}

TEST_F(FidoMsgBaseTest, TwinInAnotherCaseIsSeenWithinOneClockTick) {
  Write("mine", "");  // 2.msg
  const auto stamp = fs::last_write_time(dir_.path());
  WriteWholeFile(dir_ / "3.MSG", "theirs");
  // The other program wrote within the same tick of the file system's
  // clock: the directory looks unchanged to the kept listing.
  fs::last_write_time(dir_.path(), stamp);
  EXPECT_EQ(Write("mine", ""), 4);
  EXPECT_EQ(ReadWholeFile(dir_ / "3.MSG"), "theirs");
  EXPECT_EQ(Files(), (std::vector<std::string>{"2.msg", "3.MSG", "4.msg"}));
}

// Where the system gives no watch (its limit is reached), the change
// stamp, fresh listings for walks and a look at the other spellings of a
// new name stand in for it.
TEST(FidoMsgBaseWithoutWatchTest, OtherProgramsChangesAreStillSeen) {
  struct NoWatches {
    NoWatches() { platform::SetWatchesAvailable(false); }
    ~NoWatches() { platform::SetWatchesAvailable(true); }
  } no_watches;
  TempDir dir;
  FidoMsgBase base;
  base.SetBasePath(dir.path());
  ASSERT_EQ(base.OpenBase(), 0);
  auto write = [&base]() {
    base.StartNewMessage();
    base.PutText("mine\r");
    EXPECT_EQ(base.WriteMessage(), 0);
    return base.CurrentNumber();
  };
  EXPECT_EQ(write(), 2);
  const auto stamp = fs::last_write_time(dir.path());
  WriteWholeFile(dir / "3.MSG", "theirs");
  fs::last_write_time(dir.path(), stamp);  // within one clock tick
  EXPECT_EQ(write(), 4);
  EXPECT_EQ(ReadWholeFile(dir / "3.MSG"), "theirs");
  WriteWholeFile(dir / "5.msg", RawMessage().bytes);
  fs::last_write_time(dir.path(), fs::last_write_time(dir.path()));
  EXPECT_EQ(Walk(base), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(base.ActiveCount(), 4);
  EXPECT_EQ(write(), 6);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2.msg", "3.MSG", "4.msg", "5.msg", "6.msg"}));
}

TEST_F(FidoMsgBaseTest, ExclusiveCreateSkipsATakenName) {
  Write("mine", "");
  WriteWholeFile(dir_ / "3.msg", "theirs");
  // Even when the directory looks unchanged, the exact name is never
  // replaced.
  EXPECT_EQ(Write("mine", ""), 4);
  EXPECT_EQ(ReadWholeFile(dir_ / "3.msg"), "theirs");
}

TEST_F(FidoMsgBaseTest, NumbersEndAt65535) {
  WriteWholeFile(dir_ / "65534.msg", RawMessage().bytes);
  Reopen();
  EXPECT_EQ(Write("x", ""), 65535);
  base_->StartNewMessage();
  EXPECT_EQ(base_->WriteMessage(), kStatusNumbersExhausted);
  EXPECT_EQ(base_->CurrentNumber(), 65535);
  EXPECT_EQ(Files(), (std::vector<std::string>{"65534.msg", "65535.msg"}));
}

TEST_F(FidoMsgBaseTest, FindsMessagesToEitherName) {
  Write("John Doe", "");             // 2
  Write("Someone Else", "");         // 3
  Write("JOHN DOE", "", true);       // 4, received: never found
  Write("john doe", "");             // 5
  Write("John Doe Junior", "");      // 6
  base_->FindFirstTo("jOHN dOE", "");
  EXPECT_TRUE(base_->FoundTo());
  EXPECT_EQ(base_->CurrentNumber(), 2);
  base_->FindNextTo();
  EXPECT_EQ(base_->CurrentNumber(), 5);
  base_->FindNextTo();
  EXPECT_FALSE(base_->FoundTo());

  base_->FindFirstTo("nobody", "someone else");
  EXPECT_EQ(base_->CurrentNumber(), 3);
  EXPECT_EQ(base_->GetToName(), "Someone Else");
}

// --- changing stored messages ---

TEST_F(FidoMsgBaseTest, RewriteHeaderKeepsTheText) {
  Write("Old", "Text that stays\r");
  const std::string before = ReadWholeFile(dir_ / "2.msg");
  base_->SeekFirst(1);
  base_->LoadHeader();
  base_->SetToName("New");
  base_->SetPrivateFlag(true);
  base_->RewriteHeader();
  const std::string after = ReadWholeFile(dir_ / "2.msg");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(190), before.substr(190));
  base_->LoadHeader();
  EXPECT_EQ(base_->GetToName(), "New");
  EXPECT_TRUE(base_->IsPrivate());
  EXPECT_EQ(base_->GetDateText(), "01-02-03");

  // A deleted message is not brought back.
  base_->DeleteCurrent();
  base_->RewriteHeader();
  EXPECT_TRUE(Files().empty());
}

// --- last read ---

TEST_F(FidoMsgBaseTest, LastReadEntries) {
  EXPECT_EQ(base_->GetLastRead(0), 0);  // no file
  base_->SetLastRead(1, 42);
  EXPECT_EQ(Files(), std::vector<std::string>{"lastread"});
  EXPECT_EQ(ReadWholeFile(dir_ / "lastread"), std::string("\0\0\x2a\0", 4));

  EXPECT_EQ(base_->GetLastRead(5), 0);  // beyond the end
  base_->SetLastRead(5, 70000);
  std::string f = ReadWholeFile(dir_ / "lastread");
  ASSERT_EQ(f.size(), 12u);
  EXPECT_EQ(WordAt(f, 10), 70000 & 0xFFFF);
  EXPECT_EQ(base_->GetLastRead(5), 4464);
  EXPECT_EQ(base_->GetLastRead(1), 42);
  EXPECT_EQ(base_->GetLastRead(-1), 0);
}

TEST_F(FidoMsgBaseTest, LastReadOfOddLengthAndOtherSpelling) {
  WriteWholeFile(dir_ / "LastRead", std::string("\x01\x00\x02\x00\x03", 5));
  EXPECT_EQ(base_->GetLastRead(1), 2);
  EXPECT_EQ(base_->GetLastRead(2), 0);  // one byte is no entry
  base_->SetLastRead(2, 9);
  EXPECT_EQ(Files(), std::vector<std::string>{"LastRead"});
  EXPECT_EQ(ReadWholeFile(dir_ / "LastRead"), std::string("\x01\x00\x02\x00\x09\x00", 6));
}

// --- failures ---

TEST_F(FidoMsgBaseTest, NumbersOutsideTheFormatAreNoMessagesForAnyOperation) {
  for (const char* name : {"70000.msg", "2147483647.msg", "0.msg", "5.msg"}) {
    WriteWholeFile(dir_ / name, RawMessage().Text(36, name).bytes);
  }
  Reopen();
  // The walk, the highest number and the count agree on one message.
  EXPECT_EQ(Walk(*base_), std::vector<int32_t>{5});
  EXPECT_EQ(base_->HighestNumber(), 5);
  EXPECT_EQ(base_->ActiveCount(), 1);
  base_->SetPosition(70000);
  EXPECT_TRUE(base_->IsDeleted());
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), kStatusMessageMissing);
  EXPECT_EQ(Write("x", ""), 6);
}

TEST_F(FidoMsgBaseTest, UnreadableMessageIsSkippedByTheWalk) {
  Write("first", "");   // 2
  Write("second", "");  // 3
  Write("third", "");   // 4
  // An ordinary file that opens but cannot be read, even by root.
  fs::remove(dir_ / "3.msg");
  fs::create_symlink("/proc/self/mem", dir_ / "3.msg");
  Reopen();
  std::vector<std::string> loaded;
  std::vector<Status> statuses;
  for (base_->SeekFirst(1); base_->SeekFound(); base_->SeekNext()) {
    base_->LoadHeader();
    statuses.push_back(base_->LoadStatus());
    loaded.push_back(base_->GetToName());
  }
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], 0);
  EXPECT_NE(statuses[1], 0);
  EXPECT_EQ(statuses[2], 0);
  EXPECT_EQ(loaded, (std::vector<std::string>{"first", "", "third"}));
}

TEST_F(FidoMsgBaseTest, WhatIsNoOrdinaryFileIsAnUnreadableMessage) {
  // Whatever stands under message 4's name, the walk stops on it, and it
  // is neither deleted nor readable; the messages around it are read.
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> cases = {
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"symlink loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {"broken symlink", [](const fs::path& p) { fs::create_symlink("nowhere.msg", p); }},
      {"empty file", [](const fs::path& p) { WriteWholeFile(p, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    WriteWholeFile(dir_ / "3.msg", RawMessage().bytes);
    c.second(dir_ / "4.msg");
    WriteWholeFile(dir_ / "5.msg", RawMessage().bytes);
    Reopen();
    std::vector<int32_t> numbers;
    std::vector<Status> statuses;
    for (base_->SeekFirst(1); base_->SeekFound(); base_->SeekNext()) {
      base_->LoadHeader();
      numbers.push_back(base_->CurrentNumber());
      statuses.push_back(base_->LoadStatus());
      EXPECT_FALSE(base_->IsDeleted()) << base_->CurrentNumber();
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{3, 4, 5}));
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], 0);
    EXPECT_NE(statuses[1], 0);
    EXPECT_EQ(statuses[2], 0);
    EXPECT_EQ(base_->ActiveCount(), 3);
    // A new message is not given the number that is taken.
    EXPECT_EQ(Write("new", ""), 6);
  }
}

TEST_F(FidoMsgBaseTest, VanishedMessageIsMissingAndNotLoaded) {
  Write("first", "");
  Write("second", "");
  base_->SeekFirst(1);
  fs::remove(dir_ / "2.msg");  // another program deletes it meanwhile
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), kStatusMessageMissing);
  EXPECT_TRUE(base_->IsDeleted());
  base_->SeekNext();
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), 0);
  EXPECT_FALSE(base_->IsDeleted());
  EXPECT_EQ(base_->GetToName(), "second");
}

// Peak resident memory of this process in KB since the last reset, or -1
// when the system cannot tell.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

bool ResetPeak() {
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5";
  reset.flush();
  return static_cast<bool>(reset);
}

TEST_F(FidoMsgBaseTest, HugeSparseFileIsReadOnlyToItsTextsEnd) {
  // 1 GB on paper, 14 bytes of text and its zero byte in fact.
  WriteWholeFile(dir_ / "2.msg",
                 RawMessage().Text(36, "Sparse").With(std::string("Short text\rOk\r\0", 15)));
  ASSERT_EQ(truncate((dir_ / "2.msg").c_str(), 1L << 30), 0);
  Reopen();
  if (!ResetPeak() || PeakKb() < 0) GTEST_SKIP() << "no peak memory figures here";
  const long before = PeakKb();
  base_->SeekFirst(1);
  base_->LoadHeader();
  const long grown = PeakKb() - before;
  EXPECT_EQ(base_->LoadStatus(), 0);
  EXPECT_EQ(base_->GetToName(), "Sparse");
  EXPECT_EQ(ReadLines(*base_), (std::vector<std::string>{"Short text", "Ok"}));
  EXPECT_LT(grown, 16 * 1024) << "KB of memory for a text of 14 bytes";
}

TEST_F(FidoMsgBaseTest, TextWithoutZeroByteIsReadToTheFilesEnd) {
  // Longer than any one read, and no zero byte anywhere.
  std::string text;
  while (text.size() < 200000) text += "Line " + std::to_string(text.size()) + "\r";
  WriteWholeFile(dir_ / "2.msg", RawMessage().With(text));
  base_->SeekFirst(1);
  base_->LoadHeader();
  EXPECT_EQ(base_->LoadStatus(), 0);
  std::string back;
  for (const std::string& line : ReadLines(*base_, 255)) back += line + "\r";
  EXPECT_EQ(back, text);
}

// True when every *.msg file of `dir` is a whole message as Write makes
// it: the header, `text` and the closing zero byte.
::testing::AssertionResult AllMessagesWhole(const std::string& dir,
                                            const std::string& text) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const std::string bytes = ReadWholeFile(e.path().string());
    if (bytes.size() != 190 + text.size() + 1 || bytes.back() != '\0') {
      return ::testing::AssertionFailure()
             << name << " holds " << bytes.size() << " bytes, not "
             << 190 + text.size() + 1;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(FidoMsgBaseTest, KilledWriterLeavesNoPartialMessage) {
  // A writer killed at any moment leaves whole messages or none: never an
  // empty or a cut one, and nothing a reader takes for a message.
  const std::string text(1 << 20, 'x');
  for (int trial = 0; trial < 20; ++trial) {
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Composed once and stored again and again, so that most of the
      // child's time goes into storing.
      FidoMsgBase writer;
      writer.SetBasePath(dir_.path());
      writer.OpenBase();
      writer.StartNewMessage();
      writer.PutText(text);
      for (;;) writer.WriteMessage();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + trial));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(AllMessagesWhole(dir_.path(), text)) << "trial " << trial;
  }
  Reopen();
  for (base_->SeekFirst(1); base_->SeekFound(); base_->SeekNext()) {
    base_->LoadHeader();
    EXPECT_EQ(base_->LoadStatus(), 0);
  }
}

// False where the system's limit on directory watches is reached (the
// driver then lists more often, see FidoMsgBaseWithoutWatchTest).
bool WatchesWork(const std::string& dir) {
  platform::Directory d;
  return d.Open(dir) == 0 && d.Watch() == 0;
}

TEST_F(FidoMsgBaseTest, OnlyOtherProgramsMessagesCostAListing) {
  if (!WatchesWork(dir_.path())) GTEST_SKIP() << "no directory watches to be had";
  Write("x", "");
  base_->SetLastRead(1, 2);                 // its own file beside
  WriteWholeFile(dir_ / "notes.txt", "x");  // another program's file
  const uint64_t before = platform::GetDirCounters().listings;
  EXPECT_EQ(Write("x", ""), 3);
  EXPECT_EQ(base_->HighestNumber(), 3);
  EXPECT_EQ(platform::GetDirCounters().listings, before);
  WriteWholeFile(dir_ / "9.MSG", RawMessage().bytes);  // another's message
  EXPECT_EQ(base_->HighestNumber(), 9);
  EXPECT_EQ(platform::GetDirCounters().listings, before + 1);
}

TEST_F(FidoMsgBaseTest, ACopyCostsOneListingPerAreaAndNoPathPerMessage) {
  for (int i = 0; i < 5; ++i) Write("x", "text\r");
  // The converter's use of both areas: open, highest number, walk, load,
  // deleted test, text, write.
  auto copy = [&](int* copied) {
    TempDir out_dir;
    FidoMsgBase in, out;
    in.SetBasePath(dir_.path());
    out.SetBasePath(out_dir.path());
    ASSERT_EQ(in.OpenBase(), 0);
    ASSERT_EQ(out.OpenBase(), 0);
    const int32_t last = in.HighestNumber();
    for (in.SeekFirst(1); in.SeekFound() && in.CurrentNumber() <= last; in.SeekNext()) {
      in.LoadHeader();
      if (in.IsDeleted()) continue;
      out.StartNewMessage();
      out.SetToName(in.GetToName());
      out.PutText(ReadLines(in)[0]);
      ASSERT_EQ(out.WriteMessage(), 0);
      ++*copied;
    }
    EXPECT_EQ(out.ActiveCount(), *copied);
  };
  auto cost = [&](int* copied) {
    const platform::DirCounters before = platform::GetDirCounters();
    copy(copied);
    platform::DirCounters after = platform::GetDirCounters();
    after.listings -= before.listings;
    after.resolutions -= before.resolutions;
    return after;
  };
  int small = 0;
  const platform::DirCounters few = cost(&small);
  for (int i = 0; i < 45; ++i) Write("x", "text\r");
  int large = 0;
  const platform::DirCounters many = cost(&large);
  ASSERT_EQ(small, 5);
  ASSERT_EQ(large, 50);
  // Each area's name resolved once, whatever the number of messages.
  EXPECT_LE(many.resolutions, 2u);
  EXPECT_EQ(many.resolutions, few.resolutions);
  EXPECT_EQ(many.listings, few.listings);
  // One listing of each area, where the watch keeps the listings current
  // (without one, each walk lists afresh: still not per message).
  if (WatchesWork(dir_.path())) {
    EXPECT_LE(many.listings, 2u);
  }
}

// --- writes gathered under the caller's lock ---

// Composes and writes test message `i`: addresses with points, a MSGID
// line, and a text of `size` bytes that ends in a line naming it.
Status WriteNumbered(FidoMsgBase& base, int i, size_t size = 300) {
  base.StartNewMessage();
  base.SetDestAddr({2, 250, static_cast<uint16_t>(i), 4});
  base.SetOrigAddr({2, 250, 1, 0});
  base.SetFromName("Gathering Sender");
  base.SetToName("Recipient " + std::to_string(i));
  base.SetSubject("Message " + std::to_string(i));
  base.SetDateText("03-05-93");
  base.SetTimeText("14:20");
  base.PutKludgeLine("\x01MSGID: 2:250/1 " + std::to_string(1000 + i));
  std::string text(size, 'x');
  text += "\rend of " + std::to_string(i) + "\r";
  base.PutText(text);
  return base.WriteMessage();
}

// Every entry of a directory with its bytes, in name order.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : fs::directory_iterator(dir)) {
    entries.emplace_back(e.path().filename().string(), ReadWholeFile(e.path().string()));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The file without its arrival stamp, which the clock writes.
std::string WithoutArrival(std::string file) {
  if (file.size() >= 184) file.replace(180, 4, 4, '\0');
  return file;
}

std::vector<BatchStep> reached_steps;
void NoteStep(BatchStep step) { reached_steps.push_back(step); }

TEST_F(FidoMsgBaseTest, GatheredMessagesAreStoredAsWithoutTheLock) {
  TempDir plain_dir;
  FidoMsgBase plain;
  plain.SetBasePath(plain_dir.path());
  ASSERT_EQ(plain.OpenBase(), 0);
  Write("already there", "text\r");

  reached_steps.clear();
  SetBatchStepHook(NoteStep);
  base_->LockBase();
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(WriteNumbered(plain, i), 0);
    ASSERT_EQ(WriteNumbered(*base_, i), 0);
    EXPECT_EQ(base_->CurrentNumber(), 3 + i);
    EXPECT_EQ(base_->GatheredCount(), i + 1);
  }
  // The header in hand reads back as composed.
  EXPECT_EQ(base_->GetSubject(), "Message 5");
  EXPECT_TRUE(reached_steps.empty());
  EXPECT_EQ(base_->Flush(), 0);
  EXPECT_EQ(base_->GatheredCount(), 0);
  EXPECT_EQ(reached_steps, (std::vector<BatchStep>{BatchStep::kTextsWritten,
                                                   BatchStep::kHeadersWritten,
                                                   BatchStep::kIndexWritten}));
  // Nothing gathered, nothing to flush: no step.
  EXPECT_EQ(base_->Flush(), 0);
  EXPECT_EQ(reached_steps.size(), 3u);
  ASSERT_EQ(WriteNumbered(*base_, 6), 0);
  ASSERT_EQ(WriteNumbered(plain, 6), 0);
  EXPECT_EQ(base_->GatheredCount(), 1);
  base_->UnlockBase();
  SetBatchStepHook(nullptr);
  EXPECT_EQ(base_->GatheredCount(), 0);
  EXPECT_EQ(reached_steps.size(), 6u);

  // Byte for byte what the writes without the lock made, numbered after
  // the message that was there.
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(WithoutArrival(ReadWholeFile(dir_ / (std::to_string(3 + i) + ".msg"))),
              WithoutArrival(ReadWholeFile(plain_dir / (std::to_string(2 + i) + ".msg"))));
  }
  FidoMsgBase reader;
  reader.SetBasePath(dir_.path());
  ASSERT_EQ(reader.OpenBase(), 0);
  EXPECT_EQ(Walk(reader), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  reader.SeekFirst(9);
  reader.LoadHeader();
  EXPECT_EQ(reader.GetSubject(), "Message 6");
  NetAddr dest;
  reader.GetDestAddr(dest);
  EXPECT_EQ(dest, (NetAddr{2, 250, 6, 4}));
}

TEST_F(FidoMsgBaseTest, ABatchEndsAtItsSizeAndBeforeAnyRead) {
  base_->LockBase();
  // Files of about 100 KB: the batch ends with the file that brings it to
  // 1 MB.
  size_t bytes = 0;
  size_t last = 0;
  int written = 0;
  while (base_->GatheredCount() == written) {
    ASSERT_EQ(WriteNumbered(*base_, written, 100 * 1024), 0);
    last = fs::file_size(dir_ / (std::to_string(base_->CurrentNumber()) + ".msg"));
    bytes += last;
    ++written;
    ASSERT_LT(written, 20);
  }
  EXPECT_EQ(base_->GatheredCount(), 0);
  EXPECT_GE(bytes, kBatchBytes);
  EXPECT_LT(bytes - last, kBatchBytes);

  // An operation that reads messages ends the batch first.
  ASSERT_EQ(WriteNumbered(*base_, written), 0);
  EXPECT_EQ(base_->GatheredCount(), 1);
  EXPECT_EQ(base_->ActiveCount(), written + 1);
  EXPECT_EQ(base_->GatheredCount(), 0);
  ASSERT_EQ(WriteNumbered(*base_, written + 1), 0);
  base_->SeekFirst(1);
  EXPECT_EQ(base_->GatheredCount(), 0);
  base_->UnlockBase();
}

TEST_F(FidoMsgBaseTest, AFailedBatchLeavesTheAreaAsItWas) {
  // With the directory watched, and without (as where the system's limit
  // on watches is reached).
  struct WatchesBack {
    ~WatchesBack() { platform::SetWatchesAvailable(true); }
  } watches_back;
  for (bool watches : {true, false}) {
    SCOPED_TRACE(watches ? "watched" : "not watched");
    platform::SetWatchesAvailable(watches);
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    // Another program's files, and messages of a batch already ended:
    // none of them may be touched.
    WriteWholeFile(dir_ / "5.MSG", RawMessage().Text(36, "Other").With("foreign\r"));
    WriteWholeFile(dir_ / "notes.txt", "not a message");
    Reopen();
    base_->LockBase();
    ASSERT_EQ(WriteNumbered(*base_, 0), 0);
    ASSERT_EQ(WriteNumbered(*base_, 1), 0);
    EXPECT_EQ(base_->Flush(), 0);
    const auto before = Snapshot(dir_.path());

    for (int i = 2; i < 5; ++i) ASSERT_EQ(WriteNumbered(*base_, i), 0);
    EXPECT_EQ(base_->CurrentNumber(), 10);
    EXPECT_EQ(base_->GatheredCount(), 3);
    // Files may not grow past 2000 bytes: the next, longer message fails.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status s = WriteNumbered(*base_, 5, 5000);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_NE(s, 0);
    EXPECT_EQ(base_->GatheredCount(), 0);
    EXPECT_EQ(Snapshot(dir_.path()), before);
    // The dropped numbers are given again.
    ASSERT_EQ(WriteNumbered(*base_, 6), 0);
    EXPECT_EQ(base_->CurrentNumber(), 8);
    base_->UnlockBase();
    EXPECT_EQ(Walk(*base_), (std::vector<int32_t>{5, 6, 7, 8}));
  }
}

TEST_F(FidoMsgBaseTest, AFailureThatWritesNothingKeepsTheBatch) {
  // Two numbers left: the third message finds none and the first two stay.
  WriteWholeFile(dir_ / "65533.msg", RawMessage().With("last but two\r"));
  Reopen();
  base_->LockBase();
  ASSERT_EQ(WriteNumbered(*base_, 0), 0);
  ASSERT_EQ(WriteNumbered(*base_, 1), 0);
  EXPECT_EQ(WriteNumbered(*base_, 2), kStatusNumbersExhausted);
  EXPECT_EQ(base_->GatheredCount(), 2);
  EXPECT_EQ(base_->Flush(), 0);
  base_->UnlockBase();
  EXPECT_EQ(Walk(*base_), (std::vector<int32_t>{65533, 65534, 65535}));
}

// The numbers of the *.msg files of `dir`, each checked to be whole as
// WriteNumbered makes it.
::testing::AssertionResult WholeNumberedMessages(const std::string& dir,
                                                 std::vector<int32_t>* numbers) {
  numbers->clear();
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    int32_t n = 0;
    if (!fido::IsMessageName(name, &n)) continue;
    const std::string bytes = ReadWholeFile(e.path().string());
    const std::string end = "\rend of " + std::to_string(n - 2) + "\r";
    if (bytes.size() < 190 + end.size() + 1 ||
        bytes.compare(bytes.size() - end.size() - 1, end.size() + 1, end + '\0') != 0) {
      return ::testing::AssertionFailure() << name << " is not whole";
    }
    numbers->push_back(n);
  }
  std::sort(numbers->begin(), numbers->end());
  return ::testing::AssertionSuccess();
}

void KillAtSecondBatch(BatchStep step) {
  static int batches = 0;
  if (step == BatchStep::kTextsWritten && ++batches == 2) raise(SIGKILL);
}

TEST_F(FidoMsgBaseTest, AKillInABatchLeavesTheMessagesUpToSomeNumber) {
  const size_t size = 50 * 1024;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetBatchStepHook(KillAtSecondBatch);
    FidoMsgBase writer;
    writer.SetBasePath(dir_.path());
    writer.OpenBase();
    writer.LockBase();
    for (int i = 0; i < 1000; ++i) WriteNumbered(writer, i, size);
    _exit(3);  // no second batch came
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "no second batch was reached";
  std::vector<int32_t> numbers;
  ASSERT_TRUE(WholeNumberedMessages(dir_.path(), &numbers));
  // The files of a batch are in place when it reaches its steps: two
  // whole batches, numbered from 2 without a gap.
  const size_t file = 190 + size + 10 + 1;
  const size_t per_batch = (kBatchBytes + file - 1) / file;
  ASSERT_EQ(numbers.size(), 2 * per_batch);
  EXPECT_EQ(numbers.front(), 2);
  EXPECT_EQ(numbers.back(), static_cast<int32_t>(2 * per_batch + 1));
}

TEST_F(FidoMsgBaseTest, AReaderNeverSeesAPartOfAGatheredMessage) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FidoMsgBase writer;
    writer.SetBasePath(dir_.path());
    writer.OpenBase();
    writer.LockBase();
    for (int i = 0; i < 300; ++i) {
      if (WriteNumbered(writer, i, 64 * 1024) != 0) _exit(1);
    }
    writer.UnlockBase();
    _exit(0);
  }
  // Reads while the writer writes, until it is done.
  int status = 0;
  int loaded = 0;
  for (bool done = false; !done;) {
    done = waitpid(child, &status, WNOHANG) == child;
    FidoMsgBase reader;
    reader.SetBasePath(dir_.path());
    ASSERT_EQ(reader.OpenBase(), 0);
    for (reader.SeekFirst(1); reader.SeekFound(); reader.SeekNext()) {
      reader.LoadHeader();
      ASSERT_EQ(reader.LoadStatus(), 0);
      const int i = reader.CurrentNumber() - 2;
      ASSERT_EQ(reader.GetSubject(), "Message " + std::to_string(i));
      std::string text;
      reader.ReadWholeText(text);
      const std::string end = "\rend of " + std::to_string(i) + "\r";
      ASSERT_GE(text.size(), end.size());
      ASSERT_EQ(text.substr(text.size() - end.size()), end);
      ++loaded;
    }
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(loaded, 0);
}

TEST(FidoMsgBaseFailureTest, MissingDirectoryIsAFailure) {
  TempDir dir;
  WriteWholeFile(dir / "file", "x");
  for (const std::string& path : {dir / "missing", dir / "file"}) {
    SCOPED_TRACE(path);
    FidoMsgBase base;
    base.SetBasePath(path);
    EXPECT_EQ(base.OpenBase(), 3);
    EXPECT_EQ(base.CreateBase(0, 10), 0);
    EXPECT_EQ(base.HighestNumber(), 1);
    base.SeekFirst(1);
    EXPECT_FALSE(base.SeekFound());
    base.StartNewMessage();
    base.PutLine("text");
    EXPECT_NE(base.WriteMessage(), 0);
    base.SetLastRead(1, 5);
    EXPECT_EQ(base.GetLastRead(1), 0);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(FidoMsgBaseTest, FailedWriteLeavesNoFile) {
  Write("x", "first\r");
  // Files may not grow past 1000 bytes: the write of a longer message fails.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  base_->StartNewMessage();
  base_->PutText(std::string(5000, 'x'));
  Status s = base_->WriteMessage();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_NE(s, 0);
  EXPECT_EQ(base_->CurrentNumber(), 2);
  EXPECT_EQ(Files(), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(Write("x", "next\r"), 3);
}

}  // namespace
}  // namespace msgbase
