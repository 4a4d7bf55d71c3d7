#include "msgbase/core/text_buffer.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/line_reader.h"
#include "msgbase/core/testing/line_reader_cases.h"

namespace msgbase {
namespace {

using linetest::Line;

TextBuffer Loaded(const std::string& text, TextBuffer::End end) {
  TextBuffer t;
  t.Load(reinterpret_cast<const uint8_t*>(text.data()), text.size(), end);
  return t;
}

std::vector<Line> ReadAll(TextBuffer& t, uint16_t max_len, LineReaderRules rules) {
  std::vector<Line> lines;
  bool wrapped = false;
  for (int guard = 0; guard < 1000; ++guard) {
    std::string text = t.NextLine(max_len, wrapped, rules);
    lines.push_back({text, wrapped, t.AtEnd()});
    if (t.AtEnd()) break;
  }
  return lines;
}

// The table of the default body, read from memory, under both ends of text
// and both rules for a call after the end.
TEST(TextBufferTest, LineReaderCases) {
  for (TextBuffer::End end : {TextBuffer::End::kAtLength, TextBuffer::End::kAtNul}) {
    for (bool wrapped_at_end : {false, true}) {
      for (const linetest::LineCase& c : linetest::LineReaderCases()) {
        // A NUL ends the text under kAtNul: those cases are read up to it.
        if (end == TextBuffer::End::kAtNul && c.text.find('\0') != std::string::npos) continue;
        TextBuffer t = Loaded(c.text, end);
        EXPECT_EQ(c.lines, ReadAll(t, c.max_len, LineReaderRules{wrapped_at_end}))
            << c.name;
      }
    }
  }
}

// The reader through the four basic operations only: one character at a
// time, with no runs.
class CharByCharSource {
 public:
  explicit CharByCharSource(TextBuffer& text) : text_(text) {}
  bool AtEnd() { return text_.AtEnd(); }
  uint8_t Next() { return text_.Next(); }
  int64_t Tell() { return static_cast<int64_t>(text_.position()); }
  void Seek(int64_t pos) { text_.SetPosition(static_cast<size_t>(pos)); }
  bool CrBefore(int64_t pos) { return pos > 0 && text_.data()[pos - 1] == kCr; }

 private:
  TextBuffer& text_;
};

// The run scanners test sixteen and eight bytes at a time: every stop byte at every
// place among neighbours one off from the stop bytes (and high bytes),
// with runs that end mid-word, at a word's edge and not at all.
TEST(TextBufferTest, PlainRunLengthStopsAtTheFirstStopByte) {
  const uint8_t kFillers[] = {0x01, 0x09, 0x0B, 0x0C, 0x0E, 0x80, 0x8C, 0x8D, 0x8E, 0xFF, ' ', 'x'};
  const uint8_t kStops[] = {0, kLf, kCr};
  for (size_t size = 0; size <= 40; ++size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = kFillers[(i * 7 + size) % sizeof kFillers];
    EXPECT_EQ(size, PlainRunLength(bytes.data(), size)) << "no stop in " << size;
    EXPECT_EQ(size, PlainRunLengthByWords(bytes.data(), size)) << "no stop in " << size;
    for (uint8_t stop : kStops) {
      for (size_t at = 0; at < size; ++at) {
        std::vector<uint8_t> with = bytes;
        with[at] = stop;
        if (at + 3 < size) with[at + 3] = kStops[(at + stop) % 3];  // a later stop too
        EXPECT_EQ(at, PlainRunLength(with.data(), size))
            << "stop " << int{stop} << " at " << at << " of " << size;
        EXPECT_EQ(at, PlainRunLengthByWords(with.data(), size))
            << "stop " << int{stop} << " at " << at << " of " << size << ", by words";
      }
    }
  }
}

// Texts of blanks, letters, line ends, soft returns and NULs at random,
// read at random widths: the buffer's reader, which takes runs of plain
// characters in one piece, cuts every line where the character-by-
// character reader does, and leaves the cursor in the same place.
TEST(TextBufferTest, RunsReadAsCharacterByCharacter) {
  std::mt19937 random(20261213);
  const char kAlphabet[] = {'a', 'b', ' ', ' ', 'c', '\r', '\n', '\x8d', '\0', 'd'};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t length = random() % 300;
    for (size_t i = 0; i < length; ++i) {
      // Mostly letters, so that long runs and long lines occur.
      text.push_back(random() % 4 != 0 ? 'x' : kAlphabet[random() % sizeof kAlphabet]);
    }
    const TextBuffer::End end =
        round % 2 == 0 ? TextBuffer::End::kAtNul : TextBuffer::End::kAtLength;
    const LineReaderRules rules{round % 3 == 0};
    TextBuffer runs = Loaded(text, end);
    TextBuffer chars = Loaded(text, end);
    CharByCharSource source(chars);
    bool wrapped_runs = random() % 2 == 0;
    bool wrapped_chars = wrapped_runs;
    for (int call = 0; call < 400; ++call) {
      const uint16_t width = static_cast<uint16_t>(1 + random() % 90);
      SCOPED_TRACE("round " + std::to_string(round) + ", call " + std::to_string(call) +
                   ", width " + std::to_string(width));
      const std::string a = runs.NextLine(width, wrapped_runs, rules);
      const std::string b = ReadWrappedLine(source, width, wrapped_chars, rules);
      ASSERT_EQ(a, b);
      ASSERT_EQ(wrapped_runs, wrapped_chars);
      ASSERT_EQ(runs.position(), chars.position());
      ASSERT_EQ(runs.AtEnd(), chars.AtEnd());
      if (runs.AtEnd()) break;
    }
  }
}

TEST(TextBufferTest, ACallAfterTheEndFollowsTheRule) {
  for (bool wrapped_at_end : {false, true}) {
    TextBuffer t = Loaded("ab", TextBuffer::End::kAtLength);
    while (!t.AtEnd()) t.Next();
    bool wrapped = false;
    EXPECT_EQ("", t.NextLine(10, wrapped, LineReaderRules{wrapped_at_end}));
    EXPECT_EQ(wrapped_at_end, wrapped);
  }
}

TEST(TextBufferTest, TheEndOfTextRule) {
  const std::string text("ab\0cd", 5);
  TextBuffer at_nul = Loaded(text, TextBuffer::End::kAtNul);
  EXPECT_EQ(2u, at_nul.readable_size());
  EXPECT_EQ('a', at_nul.Next());
  EXPECT_EQ('b', at_nul.Next());
  EXPECT_FALSE(at_nul.AtEnd());
  EXPECT_EQ(0, at_nul.Next());
  EXPECT_TRUE(at_nul.AtEnd());

  TextBuffer at_length = Loaded(text, TextBuffer::End::kAtLength);
  bool wrapped = false;
  EXPECT_EQ("abcd", at_length.NextLine(10, wrapped));  // the NUL is dropped
  EXPECT_TRUE(at_length.AtEnd());
}

TEST(TextBufferTest, PutWritesOverThenAppends) {
  TextBuffer t;
  t.Put("hello world");
  EXPECT_EQ(11u, t.position());
  t.SetPosition(6);
  t.Put("there, friend");
  EXPECT_EQ("hello there, friend", std::string(reinterpret_cast<const char*>(t.data()), t.size()));
  EXPECT_EQ(19u, t.position());
  EXPECT_EQ('d', t.Last());
  t.SetPosition(1000);
  EXPECT_EQ(t.size(), t.position());
  t.Clear();
  EXPECT_EQ(0u, t.size());
  EXPECT_EQ(0, t.Last());
}

TEST(TextBufferTest, ReserveAndLoadedReadInPlace) {
  TextBuffer t;
  uint8_t* room = t.Reserve(8);
  ASSERT_NE(nullptr, room);
  room[0] = 'x';
  room[1] = '\r';
  t.Loaded(2, TextBuffer::End::kAtLength);  // only two bytes arrived
  EXPECT_EQ(2u, t.size());
  bool wrapped = false;
  EXPECT_EQ("x", t.NextLine(10, wrapped));
  EXPECT_FALSE(wrapped);
  t.Rewind();
  EXPECT_EQ('x', t.Next());
}

TEST(TextBufferTest, ReservingNothingIsNoFailure) {
  TextBuffer t;
  ASSERT_NE(nullptr, t.Reserve(0));
  t.Loaded(0, TextBuffer::End::kAtNul);
  EXPECT_EQ(0, t.Next());
  EXPECT_TRUE(t.AtEnd());
}

TEST(TextBufferTest, ALargeTextIsReadWhole) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r";
  TextBuffer t = Loaded(text, TextBuffer::End::kAtNul);
  std::string back;
  bool wrapped = false;
  for (;;) {
    std::string line = t.NextLine(78, wrapped);
    if (t.AtEnd()) break;
    back += line + "\r";
  }
  EXPECT_EQ(text, back);
}

}  // namespace
}  // namespace msgbase
