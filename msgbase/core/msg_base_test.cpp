#include "msgbase/core/msg_base.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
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
    LastWrapped = false;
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

struct Line {
  std::string text;
  bool wrapped;
  bool at_end;
};

bool operator==(const Line& a, const Line& b) {
  return a.text == b.text && a.wrapped == b.wrapped && a.at_end == b.at_end;
}

std::ostream& operator<<(std::ostream& os, const Line& l) {
  os << '"';
  for (char c : l.text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127) {
      os << "\\x" << std::hex << int{u} << std::dec;
    } else {
      os << c;
    }
  }
  return os << '"' << (l.wrapped ? " wrapped" : "") << (l.at_end ? " END" : "");
}

// Calls NextLine until AtTextEnd, recording what each call gave.
std::vector<Line> ReadAll(MsgBase& base, uint16_t max_len) {
  std::vector<Line> lines;
  for (int guard = 0; guard < 1000; ++guard) {
    std::string text = base.NextLine(max_len);
    lines.push_back({text, base.LastLineWrapped(), base.AtTextEnd()});
    if (base.AtTextEnd()) break;
  }
  return lines;
}

constexpr bool W = true;   // LastLineWrapped
constexpr bool E = true;   // AtTextEnd

TEST(NextLineTest, Cases) {
  const struct {
    const char* name;
    std::string text;
    uint16_t max_len;
    std::vector<Line> lines;
  } cases[] = {
      {"cut after the last blank", "one two three\r", 10,
       {{"one two ", W, !E}, {"three", !W, !E}, {"", W, E}}},
      {"no blank: the blank that did not fit is dropped",
       "abcdefghij klm\r", 10,
       {{"abcdefghij", W, !E}, {"klm", !W, !E}, {"", W, E}}},
      {"exactly max_len before CR, with a blank", "aaaa bbbbb\r", 10,
       {{"aaaa ", W, !E}, {"bbbbb", !W, !E}, {"", W, E}}},
      {"exactly max_len before CR, no blank", "abcdefghij\r", 10,
       {{"abcdefghij", W, !E}, {"", !W, !E}, {"", W, E}}},
      {"blank as the last character that fits", "abcdefghi jk\r", 10,
       {{"abcdefghi ", W, !E}, {"jk", !W, !E}, {"", W, E}}},
      {"a long word after a blank", "abc defghijklmn\r", 10,
       {{"abc ", W, !E}, {"defghijklm", W, !E}, {"n", !W, !E}, {"", W, E}}},
      {"LF, soft CR and NUL are dropped",
       std::string("ab\ncd\x8D" "e\0f\r", 10), 10,
       {{"abcdef", !W, !E}, {"", W, E}}},
      {"dropped characters do not count toward the limit",
       "\n\n\n\nabcd\n\n\n\n\n\nefgh\r", 8, {{"abcdefgh", W, !E},
                                           {"", !W, !E}, {"", W, E}}},
      {"CR LF line ends", "a\r\nb\r\n", 10,
       {{"a", !W, !E}, {"b", !W, !E}, {"", W, E}}},
      {"leading blank after a CR is kept", "x\r  lead\r", 10,
       {{"x", !W, !E}, {"  lead", !W, !E}, {"", W, E}}},
      {"leading blank of the first line is kept", " lead\r", 10,
       {{" lead", !W, !E}, {"", W, E}}},
      {"only the first blank of a continued line is dropped",
       "abcdefghij  x\r", 10,
       {{"abcdefghij", W, !E}, {" x", !W, !E}, {"", W, E}}},
      {"a cut after the first of two blanks drops the second",
       "abcdefghi  x\r", 10,
       {{"abcdefghi ", W, !E}, {"x", !W, !E}, {"", W, E}}},
      {"blank after a dropped LF still counts as leading",
       "abcdefghij\n x\r", 10,
       {{"abcdefghij", W, !E}, {"x", !W, !E}, {"", W, E}}},
      {"last line without CR comes with the end", "one\rtwo", 10,
       {{"one", !W, !E}, {"two", W, E}}},
      {"long last line without CR", "one two three", 10,
       {{"one two ", W, !E}, {"three", W, E}}},
      {"empty text", "", 10, {{"", W, E}}},
      {"empty lines", "\r\r", 10,
       {{"", !W, !E}, {"", !W, !E}, {"", W, E}}},
      {"control line", "\x01MSGID: 2:1/2 1\rBody\r", 78,
       {{"\x01MSGID: 2:1/2 1", !W, !E}, {"Body", !W, !E}, {"", W, E}}},
      {"high characters pass", "\xE4\xF6\xFC \xDF\r", 3,
       {{"\xE4\xF6\xFC", W, !E}, {"\xDF", !W, !E}, {"", W, E}}},
      {"max_len 1", "ab c\r", 1,
       {{"a", W, !E}, {"b", W, !E}, {"c", W, !E}, {"", !W, !E}, {"", W, E}}},
      {"max_len 255", std::string(300, 'x') + "\r", 255,
       {{std::string(255, 'x'), W, !E}, {std::string(45, 'x'), !W, !E},
        {"", W, E}}},
  };
  for (const auto& c : cases) {
    TextMsgBase base(c.text);
    base.RewindText();
    EXPECT_EQ(c.lines, ReadAll(base, c.max_len)) << c.name;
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
