// Control lines through an Ezy area: the address lines (INTL, FMPT, TOPT)
// fill the addresses and stay in the text as put; a reader that asks for
// the control lines of a netmail gets those the text lacks made from the
// header, and of other mail none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "msgbase/ezy/ezy_msg_base.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using testsupport::ReadWholeFile;

const std::string k1 = "\x01";

class EzyControlLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { mkdir((dir_ / "area1").c_str(), 0777); }

  std::unique_ptr<EzyMsgBase> Open() {
    auto base = std::make_unique<EzyMsgBase>();
    base->SetBasePath("0001" + dir_.path());
    if (!base->BaseExists()) base->CreateBase(0, 10);
    if (base->OpenBase() != 0) return nullptr;
    return base;
  }

  static void Start(MsgBase& base) {
    base.StartNewMessage();
    base.SetFromName("Sysop");
    base.SetToName("All");
    base.SetDateText("12-31-93");
    base.SetTimeText("23:59");
  }

  // The text of message `number` as a reader gets it, whole.
  static std::string ReadText(MsgBase& base, int32_t number) {
    base.SeekFirst(number);
    base.LoadHeader();
    base.RewindText();
    std::string text;
    for (uint8_t c = base.NextChar(); !base.AtTextEnd(); c = base.NextChar())
      text.push_back(static_cast<char>(c));
    return text;
  }

  std::string TextFile() { return ReadWholeFile(dir_ / "area1/msgt001.bbs"); }

  testsupport::TempDir dir_;
};

TEST_F(EzyControlLinesTest, AddressLinesFillWhatTheAddressesLack) {
  auto base = Open();
  ASSERT_TRUE(base);
  struct Case {
    NetAddr dest, orig;  // set before the lines
    std::string lines;
    NetAddr want_dest, want_orig;
  } cases[] = {
      {{0, 250, 1, 0}, {0, 633, 2, 0},
       k1 + "INTL 2:250/1 3:633/2\r" + k1 + "FMPT 8\r" + k1 + "TOPT 7\r",
       {2, 250, 1, 7}, {3, 633, 2, 8}},
      // What the setters gave is kept.
      {{1, 250, 1, 5}, {1, 633, 2, 6},
       k1 + "INTL 2:250/1 3:633/2\r" + k1 + "FMPT 8\r" + k1 + "TOPT 7\r",
       {1, 250, 1, 5}, {1, 633, 2, 6}},
  };
  for (const Case& c : cases) {
    Start(*base);
    base->SetDestAddr(c.dest);
    base->SetOrigAddr(c.orig);
    size_t from = 0;
    while (from < c.lines.size()) {
      size_t cr = c.lines.find('\r', from);
      base->PutKludgeLine(c.lines.substr(from, cr - from));
      from = cr + 1;
    }
    NetAddr dest, orig;
    base->GetDestAddr(dest);
    base->GetOrigAddr(orig);
    EXPECT_EQ(c.want_dest, dest) << FormatNetAddr(dest);
    EXPECT_EQ(c.want_orig, orig) << FormatNetAddr(orig);
    ASSERT_EQ(0, base->WriteMessage());
    base->LoadHeader();
    base->GetDestAddr(dest);
    base->GetOrigAddr(orig);
    EXPECT_EQ(c.want_dest, dest) << "stored " << FormatNetAddr(dest);
    EXPECT_EQ(c.want_orig, orig) << "stored " << FormatNetAddr(orig);
  }
}

TEST_F(EzyControlLinesTest, ControlLinesOfAnyLengthAreStoredWithTheirCarriageReturn) {
  auto base = Open();
  ASSERT_TRUE(base);
  std::string expect;
  int32_t number = 0;
  for (const size_t length : {1, 6, 126, 127, 128, 129, 300}) {
    // A control line cut or padded to the length asked.
    std::string line = k1 + "FMPT 9";
    line.resize(std::max(length, size_t{1}), 'x');
    Start(*base);
    base->PutText("Before\r");
    base->PutKludgeLine(line);
    base->PutText("After");
    ASSERT_EQ(0, base->WriteMessage()) << length;
    ++number;
    const std::string text = "Before\r" + line + "\rAfter";
    expect += text + std::string(1, '\0');
    EXPECT_EQ(text, ReadText(*base, number)) << length;
  }
  EXPECT_EQ(expect, TextFile());
}

TEST_F(EzyControlLinesTest, LinesFillWhatTheAddressesLackWhenTheMessageIsStored) {
  // The addresses set after the lines leave parts 0: the lines of the
  // stored text fill them, however they were put, stored one by one or
  // gathered under the lock.
  using Put = void (*)(MsgBase&);
  struct Case {
    const char* name;
    Put put;
    NetAddr want_dest, want_orig;
  };
  const Case cases[] = {
      {"with PutKludgeLine",
       [](MsgBase& b) {
         b.PutKludgeLine(k1 + "MSGID: 2:250/2 1234abcd");
         b.PutKludgeLine(k1 + "INTL 3:633/1 4:44/2");
         b.PutKludgeLine(k1 + "TOPT 7");
         b.PutLine("Body");
       },
       {3, 633, 1, 7}, {4, 44, 2, 0}},
      {"as plain text",
       [](MsgBase& b) { b.PutText("Body\r" + k1 + "FMPT 8\r" + k1 + "TOPT 7\r"); },
       {0, 0, 0, 7}, {0, 0, 0, 8}},
      {"character by character",
       [](MsgBase& b) {
         for (char c : k1 + "TOPT 7\rBody\r") b.PutChar(static_cast<uint8_t>(c));
       },
       {0, 0, 0, 7}, {}},
      {"both ways, the first line of a kind counting",
       [](MsgBase& b) {
         b.PutKludgeLine(k1 + "TOPT 7");
         const char more[] = "\x01TOPT 9\r";
         b.PutTextBytes(more, sizeof more - 1);
       },
       {0, 0, 0, 7}, {}},
      {"not at the start of a line",
       [](MsgBase& b) {
         b.PutText("Body ");
         b.PutKludgeLine(k1 + "TOPT 7");
       },
       {}, {}},
      {"a line of the text put again over another",
       [](MsgBase& b) {
         b.PutKludgeLine(k1 + "TOPT 7");
         b.SetTextPosition(0);
         b.PutText("Body\r");
       },
       {}, {}},
  };
  for (bool lock : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lock ? ", gathered" : ", one by one"));
      auto base = Open();
      ASSERT_TRUE(base);
      if (lock) {
        ASSERT_TRUE(base->LockBase());
      }
      Start(*base);
      c.put(*base);
      base->SetDestAddr({});
      base->SetOrigAddr({});
      ASSERT_EQ(0, base->WriteMessage());
      const int32_t number = base->CurrentNumber();
      base.reset();  // written and closed
      auto reader = Open();
      ASSERT_TRUE(reader);
      reader->SeekFirst(number);
      reader->LoadHeader();
      ASSERT_EQ(0, reader->LoadStatus());
      NetAddr dest, orig;
      reader->GetDestAddr(dest);
      reader->GetOrigAddr(orig);
      EXPECT_EQ(c.want_dest, dest) << FormatNetAddr(dest);
      EXPECT_EQ(c.want_orig, orig) << FormatNetAddr(orig);
    }
  }
}

TEST_F(EzyControlLinesTest, LinesPutAreStoredAndGivenOnce) {
  auto base = Open();
  ASSERT_TRUE(base);
  base->SetMailKind(NetMail);
  // The header first, as the converter does it, with another program's
  // lines: stored as put, given as stored.
  Start(*base);
  base->SetDestAddr({2, 250, 1, 7});
  base->SetOrigAddr({3, 633, 2, 8});
  const std::string first = k1 + "MSGID: 3:633/2.8 12345678\r" + k1 + "TOPT 7\r" + k1 +
                            "FMPT 8\r" + k1 + "INTL 2:250/1.7 3:633/2.8\rBody\r";
  for (const char* line : {"MSGID: 3:633/2.8 12345678", "TOPT 7", "FMPT 8",
                           "INTL 2:250/1.7 3:633/2.8"}) {
    base->PutKludgeLine(k1 + line);
  }
  base->PutLine("Body");
  ASSERT_EQ(0, base->WriteMessage());
  // The text first and the header after, as postello does it: the line
  // fills the point the setter left 0.
  Start(*base);
  base->PutKludgeLine(k1 + "TOPT 7");
  base->PutLine("Posted");
  base->SetDestAddr({2, 250, 1, 0});
  base->SetOrigAddr({2, 250, 2, 0});
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(first + std::string(1, '\0') + k1 + "TOPT 7\rPosted\r" + std::string(1, '\0'),
            TextFile());

  // A reader asking for the control lines gets the one the text lacks,
  // first, naming the nodes only.
  base->SetKludgesInText(true);
  EXPECT_EQ(first, ReadText(*base, 1));
  EXPECT_EQ(k1 + "INTL 2:250/1 2:250/2\r" + k1 + "TOPT 7\rPosted\r", ReadText(*base, 2));
  // Without asking, the text as stored.
  base->SetKludgesInText(false);
  EXPECT_EQ(k1 + "TOPT 7\rPosted\r", ReadText(*base, 2));
}

// Echomail from a point: no line is made of its addresses unless it is
// netmail, by the area's kind or by the netmail export mark it carries.
TEST_F(EzyControlLinesTest, LinesAreMadeForNetmailOnly) {
  struct Case {
    const char* what;
    MailKind written_as;
    bool pending;
    MailKind read_as;
    std::string given;
  } const cases[] = {
      {"echomail", EchoMail, true, EchoMail, "Body\r"},
      {"local mail", LocalMail, false, LocalMail, "Body\r"},
      {"netmail", NetMail, false, NetMail,
       k1 + "INTL 2:5020/0 2:5020/1024\r" + k1 + "FMPT 5\rBody\r"},
      {"netmail read in another area kind", NetMail, true, LocalMail,
       k1 + "INTL 2:5020/0 2:5020/1024\r" + k1 + "FMPT 5\rBody\r"},
      {"netmail without its mark, read so", NetMail, false, LocalMail, "Body\r"},
  };
  auto base = Open();
  ASSERT_TRUE(base);
  int32_t number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base->SetMailKind(c.written_as);
    Start(*base);
    base->SetEchoPending(c.pending);
    base->SetDestAddr({2, 5020, 0, 0});
    base->SetOrigAddr({2, 5020, 1024, 5});
    base->PutLine("Body");
    ASSERT_EQ(0, base->WriteMessage());
    ++number;
    base->SetMailKind(c.read_as);
    base->SetKludgesInText(true);
    EXPECT_EQ(c.given, ReadText(*base, number));
    base->SetKludgesInText(false);
    EXPECT_EQ("Body\r", ReadText(*base, number));
  }
}

TEST_F(EzyControlLinesTest, LinesThatSayMoreThanTheHeaderStayInTheText) {
  auto base = Open();
  ASSERT_TRUE(base);
  base->SetMailKind(NetMail);
  struct Case {
    const char* what;
    NetAddr dest, orig;
    std::string text;    // put line by line
    std::string given;   // read back with the control lines asked for
  } cases[] = {
      {"another zone than the header's", {1, 250, 1, 0}, {1, 633, 2, 0},
       k1 + "INTL 2:250/1 3:633/2\rx\r", k1 + "INTL 2:250/1 3:633/2\rx\r"},
      {"spelled differently", {2, 250, 1, 0}, {3, 633, 2, 0},
       k1 + "intl 2:250/1 3:633/2\rx\r", k1 + "intl 2:250/1 3:633/2\rx\r"},
      {"twice", {0, 0, 0, 7}, {}, k1 + "TOPT 7\r" + k1 + "TOPT 7\r",
       k1 + "TOPT 7\r" + k1 + "TOPT 7\r"},
      // Kept in the middle of the text; the others are made from the header.
      {"one of three", {2, 250, 1, 7}, {3, 633, 2, 0},
       "a\r" + k1 + "TOPT 9\rb\r",
       k1 + "INTL 2:250/1 3:633/2\ra\r" + k1 + "TOPT 9\rb\r"},
      {"a point the header lacks", {}, {}, k1 + "FMPT x\r",
       k1 + "FMPT x\r"},
      {"not at a line start", {0, 0, 0, 7}, {}, "a " + k1 + "TOPT 7\r",
       k1 + "TOPT 7\ra " + k1 + "TOPT 7\r"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(*base);
    base->SetDestAddr(c.dest);
    base->SetOrigAddr(c.orig);
    // Control lines as the converter puts them, the rest as text.
    size_t from = 0;
    while (from < c.text.size()) {
      size_t cr = c.text.find('\r', from);
      std::string line = c.text.substr(from, cr - from);
      if (!line.empty() && line[0] == '\x01') base->PutKludgeLine(line);
      else base->PutLine(line);
      from = cr + 1;
    }
    ASSERT_EQ(0, base->WriteMessage());
    ++number;
    base->SetKludgesInText(false);
    EXPECT_EQ(c.text, ReadText(*base, number));
    base->SetKludgesInText(true);
    EXPECT_EQ(c.given, ReadText(*base, number));
  }
}

TEST_F(EzyControlLinesTest, LinesAfterTheTextsEndDoNotCount) {
  // The text ends at its NUL: a line stored after it is not read, so the
  // line the header stands for is still given.
  auto base = Open();
  ASSERT_TRUE(base);
  base->SetMailKind(NetMail);
  Start(*base);
  base->SetDestAddr({0, 0, 0, 7});
  base->PutText("a\r" + std::string(1, '\0') + "\r" + k1 + "TOPT 9\r");
  ASSERT_EQ(0, base->WriteMessage());
  base->SetKludgesInText(false);
  EXPECT_EQ("a\r", ReadText(*base, 1));
  base->SetKludgesInText(true);
  EXPECT_EQ(k1 + "TOPT 7\ra\r", ReadText(*base, 1));
  // Given with the lines, the text is held up to its NUL: a position set
  // past it goes to that end.
  base->SetTextPosition(1000);
  EXPECT_EQ(10, base->GetTextPosition());
}

TEST_F(EzyControlLinesTest, ThePositionsAndLinesSeeOneText) {
  auto base = Open();
  ASSERT_TRUE(base);
  base->SetMailKind(NetMail);
  Start(*base);
  base->SetDestAddr({2, 250, 1, 7});
  base->SetOrigAddr({2, 250, 2, 0});
  ASSERT_EQ(0, base->WriteMessage());  // an empty text
  Start(*base);
  base->SetDestAddr({2, 250, 1, 7});
  base->SetOrigAddr({2, 250, 2, 0});
  base->PutText("One\rTwo");
  ASSERT_EQ(0, base->WriteMessage());

  base->SetKludgesInText(true);
  EXPECT_EQ(k1 + "INTL 2:250/1 2:250/2\r" + k1 + "TOPT 7\r", ReadText(*base, 1));

  base->SeekFirst(2);
  base->LoadHeader();
  base->RewindText();
  EXPECT_EQ(k1 + "INTL 2:250/1 2:250/2", base->NextLine(78));
  const int32_t second = base->GetTextPosition();
  EXPECT_EQ(k1 + "TOPT 7", base->NextLine(78));
  EXPECT_EQ("One", base->NextLine(78));
  base->SetTextPosition(second);
  EXPECT_EQ(k1 + "TOPT 7", base->NextLine(78));
  EXPECT_EQ("One", base->NextLine(78));
  EXPECT_EQ("Two", base->NextLine(78));
  EXPECT_EQ("", base->NextLine(78));
  EXPECT_TRUE(base->AtTextEnd());
  // A rewind starts the combined text again.
  base->RewindText();
  EXPECT_EQ(k1 + "INTL 2:250/1 2:250/2", base->NextLine(78));
}

}  // namespace
}  // namespace msgbase
