// Control lines in a Squish area: the writer keeps those of a message's
// head in the frame's control information and fills in address parts from
// INTL, TOPT and FMPT; the reader hands them back as lines ahead of the
// text when asked, for areas of this driver and of other programs alike.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/coding.h"
#include "msgbase/squish/squish_msg_base.h"
#include "msgbase/squish/squish_test_util.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using squish_test::OpenSquish;
using squish_test::PutU32At;
using squish_test::ReadText;
using squish_test::U16At;
using squish_test::U32At;
using squish_test::WritePlain;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Offsets into the data file of a base whose first frame is at 256.
constexpr size_t kFrame = 256;
constexpr size_t kMessageLength = kFrame + 16;
constexpr size_t kControlLength = kFrame + 20;
constexpr size_t kOrig = kFrame + 28 + 148;
constexpr size_t kDest = kFrame + 28 + 156;
constexpr size_t kTextArea = kFrame + 28 + 238;

// One call of composing: a control line or a text line.
struct Put {
  bool kludge;
  std::string line;
};

class SquishKludgeTest : public ::testing::Test {
 protected:
  std::string base(const std::string& name = "area") const { return dir_ / name; }
  std::string Sqd(const std::string& name = "area") const {
    return ReadWholeFile(base(name) + ".sqd");
  }

  static void Compose(MsgBase& area, const std::vector<Put>& puts) {
    for (const Put& p : puts) {
      if (p.kludge) {
        area.PutKludgeLine(p.line);
      } else {
        area.PutLine(p.line);
      }
    }
  }

  // The first message's control information and text as stored.
  static void StoredParts(const std::string& sqd, std::string* control, std::string* text) {
    uint32_t control_len = U32At(sqd, kControlLength);
    uint32_t text_len = U32At(sqd, kMessageLength) - 238 - control_len;
    *control = sqd.substr(kTextArea, control_len);
    *text = sqd.substr(kTextArea + control_len, text_len);
  }

  // Reads every message of `from` with the control lines in the text and
  // writes it into `to` the way ferrit does: header first, then the text
  // line by line, control lines through PutKludgeLine.
  static void CopyArea(SquishMsgBase& from, SquishMsgBase& to) {
    from.SetKludgesInText(true);
    for (from.SeekFirst(1); from.SeekFound(); from.SeekNext()) {
      from.LoadHeader();
      ASSERT_EQ(0, from.LoadStatus());
      to.StartNewMessage();
      NetAddr a;
      from.GetOrigAddr(a);
      to.SetOrigAddr(a);
      from.GetDestAddr(a);
      to.SetDestAddr(a);
      to.SetFromName(from.GetFromName());
      to.SetToName(from.GetToName());
      to.SetSubject(from.GetSubject());
      from.RewindText();
      for (;;) {
        std::string line = from.NextLine(255);
        if (from.AtTextEnd() && line.empty()) break;
        if (!line.empty() && line[0] == '\x01') {
          to.PutKludgeLine(line);
        } else {
          to.PutLine(line);
        }
        if (from.AtTextEnd()) break;
      }
      ASSERT_EQ(0, to.WriteMessage());
    }
  }

  testsupport::TempDir dir_;
};

TEST_F(SquishKludgeTest, TheHeadsControlLinesGoToTheControlInformation) {
  struct Case {
    const char* what;
    std::vector<Put> puts;
    std::string control;  // as stored, with its NUL
    std::string text;     // as stored, with its NUL
  };
  const std::string nul(1, '\0');
  const std::vector<Case> cases = {
      {"head lines, body, SEEN-BY and PATH",
       {{true, "\x01MSGID: 2:250/1 1234abcd"},
        {true, "\x01PID: Tool 1"},
        {true, "\x01TZUTC: 0100"},
        {false, "Body"},
        {false, "SEEN-BY: 250/1 2"},
        {true, "\x01PATH: 250/1"}},
       "\x01MSGID: 2:250/1 1234abcd\x01PID: Tool 1\x01TZUTC: 0100" + nul,
       "Body\rSEEN-BY: 250/1 2\r\x01PATH: 250/1\r" + nul},
      {"a line given with its return", {{true, "\x01" "FLAGS DIR\r"}, {false, "x"}},
       "\x01" "FLAGS DIR" + nul, "x\r" + nul},
      {"no control line: no control information", {{false, "Only text"}}, "",
       "Only text\r" + nul},
      {"a control line after the text began keeps its place",
       {{true, "\x01MSGID: 1:1/1 1"}, {false, "Hi"}, {true, "\x01Via 1:1/1"}},
       "\x01MSGID: 1:1/1 1" + nul, "Hi\r\x01Via 1:1/1\r" + nul},
      {"a PATH line at the head starts the text",
       {{true, "\x01PATH: 1/1"}, {true, "\x01MSGID: 1:1/1 1"}}, "",
       "\x01PATH: 1/1\r\x01MSGID: 1:1/1 1\r" + nul},
      {"a line the control information cannot hold whole goes to the text",
       {{true, "\x01" "A\x01" "B"}, {true, "\x01" "C"}}, "",
       "\x01" "A\x01" "B\r\x01" "C\r" + nul},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "a" + std::to_string(++n);
    auto area = OpenSquish(base(name));
    ASSERT_TRUE(area);
    area->StartNewMessage();
    area->SetToName("All");
    Compose(*area, c.puts);
    ASSERT_EQ(0, area->WriteMessage());
    std::string control, text;
    StoredParts(Sqd(name), &control, &text);
    EXPECT_EQ(c.control, control);
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(238 + control.size() + text.size(), U32At(Sqd(name), kMessageLength));
  }
}

TEST_F(SquishKludgeTest, TheReaderHandsTheControlLinesOutOnRequest) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  area->StartNewMessage();
  Compose(*area, {{true, "\x01MSGID: 2:250/1 1234abcd"},
                  {true, "\x01REPLY: 2:250/2 99"},
                  {true, "\x01PID: Tool 1"},
                  {false, "Body"},
                  {false, "SEEN-BY: 250/1"},
                  {true, "\x01PATH: 250/1"}});
  ASSERT_EQ(0, area->WriteMessage());
  const std::string head = "\x01MSGID: 2:250/1 1234abcd\r\x01REPLY: 2:250/2 99\r\x01PID: Tool 1\r";
  const std::string tail = "Body\rSEEN-BY: 250/1\r\x01PATH: 250/1\r";

  // By default the text alone; its positions count the control bytes.
  area->SeekFirst(1);
  area->LoadHeader();
  ASSERT_EQ(0, area->LoadStatus());
  EXPECT_EQ(tail, ReadText(*area));
  area->RewindText();
  const int32_t control_len = static_cast<int32_t>(U32At(Sqd(), kControlLength));
  EXPECT_EQ(1 + control_len, area->GetTextPosition());

  // Asked for, the lines come first, at the next load; positions count the
  // one combined text.
  area->SetKludgesInText(true);
  EXPECT_EQ(tail, ReadText(*area));
  area->LoadHeader();
  EXPECT_EQ(head + tail, ReadText(*area));
  area->RewindText();
  EXPECT_EQ(1, area->GetTextPosition());
  EXPECT_EQ("\x01MSGID: 2:250/1 1234abcd", area->NextLine(78));
  area->SetTextPosition(static_cast<int32_t>(head.size()) + 1);
  EXPECT_EQ("Body", area->NextLine(78));
  EXPECT_EQ(static_cast<int32_t>(head.size()) + 6, area->GetTextPosition());

  area->SetKludgesInText(false);
  area->LoadHeader();
  EXPECT_EQ(tail, ReadText(*area));
}

TEST_F(SquishKludgeTest, AddressLinesFillTheHeaderAndAreKeptOnce) {
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  area->StartNewMessage();
  area->SetOrigAddr(NetAddr{0, 250, 1, 0});
  area->SetDestAddr(NetAddr{0, 100, 12, 0});
  Compose(*area, {{true, "\x01INTL 1:100/12 2:250/1"},
                  {true, "\x01" "FMPT 4"},
                  {true, "\x01TOPT 3"},
                  {false, "Netmail"}});
  ASSERT_EQ(0, area->WriteMessage());

  const std::string sqd = Sqd();
  EXPECT_EQ((std::vector<uint16_t>{2, 250, 1, 4}),
            (std::vector<uint16_t>{U16At(sqd, kOrig), U16At(sqd, kOrig + 2),
                                   U16At(sqd, kOrig + 4), U16At(sqd, kOrig + 6)}));
  EXPECT_EQ((std::vector<uint16_t>{1, 100, 12, 3}),
            (std::vector<uint16_t>{U16At(sqd, kDest), U16At(sqd, kDest + 2),
                                   U16At(sqd, kDest + 4), U16At(sqd, kDest + 6)}));
  std::string control, text;
  StoredParts(sqd, &control, &text);
  EXPECT_EQ(std::string("\x01INTL 1:100/12 2:250/1\x01" "FMPT 4\x01TOPT 3\0", 37), control);
  EXPECT_EQ(std::string("Netmail\r\0", 9), text);

  area->SetKludgesInText(true);
  area->SeekFirst(1);
  area->LoadHeader();
  EXPECT_EQ("\x01INTL 1:100/12 2:250/1\r\x01" "FMPT 4\r\x01TOPT 3\rNetmail\r", ReadText(*area));
  NetAddr orig, dest;
  area->GetOrigAddr(orig);
  area->GetDestAddr(dest);
  EXPECT_EQ("2:250/1.4", FormatNetAddr(orig));
  EXPECT_EQ("1:100/12.3", FormatNetAddr(dest));
}

// A message the way other programs store it: the control lines in the
// control information, padded past its NUL, SEEN-BY and PATH at the end of
// the text. Read with the lines and written again, it comes back the same,
// control information and text; so does a message of this driver.
TEST_F(SquishKludgeTest, ACopyKeepsTheControlInformationAndTheText) {
  const std::string control =
      std::string("\x01MSGID: 2:5020/1 0badf00d\x01REPLY: 2:5020/2 12345678"
                  "\x01PID: Peer 1.0\x01" "FLAGS DIR\x01TZUTC: 0300\0\0\0", 89);
  const std::string body = "Hello\rSEEN-BY: 5020/1 2\r\x01PATH: 5020/1\r";
  {
    auto area = OpenSquish(base("peer"));
    ASSERT_TRUE(area);
    ASSERT_EQ(0, WritePlain(*area, "All", control + body));
    area->StartNewMessage();
    Compose(*area, {{true, "\x01MSGID: 1:1/1 1"}, {false, "Ours"}});
    ASSERT_EQ(0, area->WriteMessage());
  }
  std::string sqd = Sqd("peer");
  PutU32At(sqd, kControlLength, static_cast<uint32_t>(control.size()));
  WriteWholeFile(base("peer") + ".sqd", sqd);

  auto from = OpenSquish(base("peer"));
  auto to = OpenSquish(base("copy"));
  ASSERT_TRUE(from && to);
  from->SetKludgesInText(true);
  from->SeekFirst(1);
  from->LoadHeader();
  EXPECT_EQ("\x01MSGID: 2:5020/1 0badf00d\r\x01REPLY: 2:5020/2 12345678\r"
            "\x01PID: Peer 1.0\r\x01" "FLAGS DIR\r\x01TZUTC: 0300\r" + body,
            ReadText(*from));
  ASSERT_NO_FATAL_FAILURE(CopyArea(*from, *to));

  std::string peer_control, peer_text, copy_control, copy_text;
  StoredParts(sqd, &peer_control, &peer_text);
  StoredParts(Sqd("copy"), &copy_control, &copy_text);
  EXPECT_EQ(control.substr(0, control.find('\0') + 1), copy_control);  // without the padding
  EXPECT_EQ(peer_text, copy_text);

  // Both messages through a second copy read the same as the first copy.
  auto again = OpenSquish(base("again"));
  ASSERT_TRUE(again);
  ASSERT_NO_FATAL_FAILURE(CopyArea(*to, *again));
  to->SetKludgesInText(true);
  again->SetKludgesInText(true);
  for (int32_t id : {1, 2}) {
    to->SeekFirst(id);
    to->LoadHeader();
    again->SeekFirst(id);
    again->LoadHeader();
    EXPECT_EQ(ReadText(*to), ReadText(*again)) << id;
  }
  std::string again_control, again_text;
  StoredParts(Sqd("again"), &again_control, &again_text);
  EXPECT_EQ(copy_control, again_control);
  EXPECT_EQ(copy_text, again_text);
}

}  // namespace
}  // namespace msgbase
