#include "msgbase/core/msg_base.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/testing/line_reader_cases.h"
#include "msgbase/core/testing/stub_msg_base.h"

namespace msgbase {
namespace {

// One message's text in memory, read through NextChar, and the bytes put
// through PutChar. Text positions are encoded (not plain offsets) so that
// the line reader can only work with them through Get/SetTextPosition.
class TextMsgBase : public StubMsgBase {
 public:
  explicit TextMsgBase(std::string text = "") : text_(std::move(text)) {}

  uint8_t NextChar() override {
    if (pos_ >= text_.size()) {
      at_end_ = true;
      return 0;
    }
    return static_cast<uint8_t>(text_[pos_++]);
  }
  bool AtTextEnd() override { return at_end_; }
  void RewindText() override {
    pos_ = 0;
    at_end_ = false;
    last_wrapped_ = false;
  }
  int32_t GetTextPosition() override {
    return static_cast<int32_t>(pos_) * 7 + 1000;
  }
  void SetTextPosition(int32_t position) override {
    pos_ = static_cast<size_t>((position - 1000) / 7);
  }
  void PutChar(uint8_t c) override { put_.push_back(static_cast<char>(c)); }
  int32_t CurrentNumber() override { return 42; }

  const std::string& put() const { return put_; }

 private:
  std::string text_;
  size_t pos_ = 0;
  bool at_end_ = false;
  std::string put_;
};

using linetest::Line;
using linetest::ReadAll;

TEST(NextLineTest, Cases) {
  for (const linetest::LineCase& c : linetest::LineReaderCases()) {
    TextMsgBase base(c.text);
    base.RewindText();
    EXPECT_EQ(c.lines, ReadAll(base, c.max_len)) << c.name;
    base.RewindText();
    EXPECT_EQ(c.lines, linetest::ReadAllInto(base, c.max_len)) << c.name << ", into";
  }
}

TEST(NextLineTest, ZeroLengthConsumesNothing) {
  TextMsgBase base("abc\r");
  base.RewindText();
  int32_t before = base.GetTextPosition();
  EXPECT_EQ("", base.NextLine(0));
  EXPECT_TRUE(base.LastLineWrapped());
  EXPECT_FALSE(base.AtTextEnd());
  EXPECT_EQ(before, base.GetTextPosition());
  EXPECT_EQ('a', base.NextChar());
}

TEST(NextLineTest, AtTheEndLeavesTheFlagAlone) {
  TextMsgBase base("ab");
  base.RewindText();
  while (!base.AtTextEnd()) base.NextChar();
  EXPECT_FALSE(base.LastLineWrapped());
  EXPECT_EQ("", base.NextLine(10));
  EXPECT_FALSE(base.LastLineWrapped());
}

TEST(NextLineTest, RewindStartsOver) {
  TextMsgBase base("one two three\r");
  base.RewindText();
  std::vector<Line> first = ReadAll(base, 10);
  ASSERT_TRUE(base.AtTextEnd());
  base.RewindText();
  EXPECT_FALSE(base.AtTextEnd());
  EXPECT_FALSE(base.LastLineWrapped());
  EXPECT_EQ(first, ReadAll(base, 10));
  base.RewindText();
  EXPECT_EQ('o', base.NextChar());
}

// Copying text the way the programs do (a cut line goes on with PutText, an
// ended line with PutLine) gives the text back unchanged when blanks are
// single and no word as long as the limit is followed by a blank: only such
// a blank, which would start a continued line, is dropped.
TEST(NextLineTest, CopyingCutLinesRebuildsTheText) {
  const std::string text =
      "The quick brown fox jumps over the lazy dog, then it runs off into "
      "the woods.\r\rShort line.\r" + std::string(40, '=') + "\rend\r";
  for (uint16_t max_len = 10; max_len <= 80; ++max_len) {
    TextMsgBase in(text);
    TextMsgBase out;
    in.RewindText();
    for (;;) {
      std::string line = in.NextLine(max_len);
      if (in.AtTextEnd()) break;
      ASSERT_LE(line.size(), max_len);
      if (in.LastLineWrapped()) {
        out.PutText(line);
      } else {
        out.PutLine(line);
      }
    }
    EXPECT_EQ(text, out.put()) << "max_len " << max_len;
  }
}

TEST(PutTest, TextLineAndControlLine) {
  TextMsgBase base;
  base.PutText("ab\xE4");
  base.PutLine("");
  base.PutLine("cd");
  base.PutKludgeLine("\x01PID: x 1");
  base.PutText("");
  EXPECT_EQ("ab\xE4\r" "cd\r" "\x01PID: x 1\r", base.put());
}

TEST(MailKindOfTextTest, Cases) {
  struct Case {
    const char* text;
    NetAddr orig;
    NetAddr dest;
    MailKind kind;
  };
  const Case cases[] = {
      {"Just text\r", {}, {}, LocalMail},
      {"", {}, {}, LocalMail},
      {"\x01INTL 2:250/1 2:250/2\rText\r", {}, {}, NetMail},
      {"\x01TOPT 5\rText\r", {}, {}, NetMail},
      {"Text\r\x01" "FMPT 7\r", {}, {}, NetMail},
      {"Text\r", {2, 250, 1, 5}, {}, NetMail},
      {"Text\r", {}, {2, 250, 1, 5}, NetMail},
      {"Text\rSEEN-BY: 250/1\r", {}, {}, EchoMail},
      {"Text\r * Origin: A place (2:250/1)\r", {}, {}, EchoMail},
      // Echomail carries address lines a format made from its header.
      {"\x01INTL 2:250/1 2:250/2\rText\rSEEN-BY: 250/1\r", {2, 250, 1, 5}, {}, EchoMail},
      // Only at the start of a line, and only control lines.
      {"Text SEEN-BY: 250/1\rINTL 2:250/1 2:250/2\r\x01INTLX\r", {}, {}, LocalMail},
      {"Text\n * Origin: x\n", {}, {}, EchoMail},
      // Both line ends, mixed.
      {"Text\r\nMore\n\rX\n\x01" "FMPT 7\r", {}, {}, NetMail},
      {"Text\nMore\r\n * Origin: x\r\n", {}, {}, EchoMail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    EXPECT_EQ(MailKindOfText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), c.orig,
                             c.dest),
              c.kind);
  }
}

// The lines are found wherever their ends fall: a mark right after a line
// end of either kind counts, the same mark after any other byte (a NUL
// among them) does not, nor a mark cut short by the end of the text.
TEST(MailKindOfTextTest, LinesFoundAtEveryOffset) {
  auto kind = [](const std::string& t) {
    return MailKindOfText(reinterpret_cast<const uint8_t*>(t.data()), t.size(), NetAddr(),
                          NetAddr());
  };
  const std::string kEnds[] = {"\r", "\n", "\r\n"};
  for (size_t before = 0; before <= 40; ++before) {
    const std::string lead(before, 'x');
    for (const std::string& end : kEnds) {
      SCOPED_TRACE(std::to_string(before) + " bytes, end " + std::to_string(end.size()));
      EXPECT_EQ(EchoMail, kind(lead + end + "SEEN-BY: 250/1" + end));
      EXPECT_EQ(EchoMail, kind(lead + end + " * Origin: "));
      EXPECT_EQ(NetMail, kind(lead + end + "\x01" "FMPT 7"));
      EXPECT_EQ(LocalMail, kind(lead + '\0' + "SEEN-BY: 250/1" + end + lead + " \x01" "FMPT 7"));
      EXPECT_EQ(LocalMail, kind(lead + end + "SEEN-BY:" + end + " * Origin:" + end + "\x01TOPT"));
    }
  }
}

// The default reads the whole text and leaves the text position where it
// was.
TEST(DefaultsTest, MailKindFromTheTextKeepsThePosition) {
  TextMsgBase base("Line one\rSEEN-BY: 1/2\r");
  EXPECT_EQ(base.NextLine(79), "Line one");
  EXPECT_EQ(base.GetMailKind(), EchoMail);
  EXPECT_EQ(base.NextLine(79), "SEEN-BY: 1/2");
}

TEST(DefaultsTest, NineBodies) {
  TextMsgBase base;
  EXPECT_TRUE(base.BaseExists());
  EXPECT_FALSE(base.LockBase());
  EXPECT_FALSE(base.UnlockBase());
  base.SetCost(7);
  EXPECT_EQ(0, base.GetCost());
  base.SetEchoPending(true);
  EXPECT_EQ(42, base.ShownNumber());
}

}  // namespace
}  // namespace msgbase
