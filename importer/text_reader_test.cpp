/*
 * Tests how TextReader splits lines. Each case writes its bytes to a temporary file, and ReadAll
 * collects every line until ReadLine reports the end. ReadAll also checks that the end stays
 * reached and leaves an empty line.
 */
#include "importer/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace importer {
namespace {

std::vector<std::string> ReadAll(const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::WriteWholeFile(dir / "t.txt", bytes);
  TextReader reader;
  EXPECT_TRUE(reader.Open(dir / "t.txt"));
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ(line, "");
  EXPECT_FALSE(reader.ReadLine(&line));  // stays at the end
  return lines;
}

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(TextReaderTest, LineEndsAndDroppedBytes) {
  const std::string a255(255, 'a');
  // Each case gives the file bytes and the lines expected. "LF CR" counts as two ends because only
  // a CR followed by an LF is joined. For "510 characters", the CR LF after the second cut is
  // consumed with it, so no empty third line appears.
  const ReaderCase cases[] = {
      {"CR", "one\rtwo\r", {"one", "two"}},
      {"LF", "one\ntwo\n", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"mixed", "one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"LF CR is two ends", "one\n\rtwo", {"one", "", "two"}},
      {"empty lines CR LF", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"empty lines LF", "a\n\n\nb\n", {"a", "", "", "b"}},
      {"only a line end", "\r\n", {""}},
      {"last line without end", "a\r\nlast", {"a", "last"}},
      {"empty file", "", {}},
      {"end-of-file mark", "a\r\nb\x1a", {"a", "b"}},
      {"mark alone at the end", "a\r\n\x1a", {"a"}},
      {"mark inside a line", "a\x1a" "b\r\n", {"ab"}},
      {"NUL inside a line", std::string("a\0b\r\n\0", 6), {"ab"}},
      {"high bytes kept", "\xe4\x8d\x01x\r", {"\xe4\x8d\x01x"}},
      {"300 characters", std::string(300, 'x') + "\r\n",
       {std::string(255, 'x'), std::string(45, 'x')}},
      {"exactly 255 then CR LF", a255 + "\r\nb", {a255, "b"}},
      {"exactly 255 then LF", a255 + "\nb", {a255, "b"}},
      {"exactly 255 then two line ends", a255 + "\r\n\r\nb", {a255, "", "b"}},
      {"510 characters", a255 + a255 + "\r\n", {a255, a255}},
      {"255 at the end", a255, {a255}},
  };
  for (const ReaderCase& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << c.name;
  }
}

TEST(TextReaderTest, LineEndsAcrossBufferBoundaries) {
  // Lines of 98 characters and CR LF put one CR LF pair on every possible
  // split around the 1024-byte buffer; LF-only gives the same lines.
  for (size_t prefix = 0; prefix < 8; ++prefix) {
    std::string crlf(prefix, 'p');
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
      std::string line(98, static_cast<char>('a' + i % 26));
      crlf += line + "\r\n";
      expected.push_back(line);
    }
    // The prefix joins the first line, which grows to at most 105 characters, still below the 255
    // cut.
    expected[0] = std::string(prefix, 'p') + expected[0];
    // The LF-only copy drops every CR, so the same lines come with shorter line ends.
    std::string lf;
    for (char c : crlf) {
      if (c != '\r') lf.push_back(c);
    }
    EXPECT_EQ(ReadAll(crlf), expected) << prefix;
    EXPECT_EQ(ReadAll(lf), expected) << prefix;
  }
}

TEST(TextReaderTest, BinaryJunkKeepsEveryOrdinaryByte) {
  std::string junk;
  uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(x >> 24));
  }
  // kept is what the reader should pass on: every byte except NUL, CR, LF and the mark, in order.
  // Joining the lines must give it back, since a cut at 255 loses nothing.
  std::string kept;
  for (char c : junk) {
    if (c != 0 && c != '\r' && c != '\n' && c != 26) kept.push_back(c);
  }
  std::string joined;
  for (const std::string& line : ReadAll(junk)) {
    // Each line stays within the 255-character limit and holds none of the bytes that end a line
    // or are dropped.
    ASSERT_LE(line.size(), kMaxLineLength);
    for (char c : line) {
      ASSERT_TRUE(c != 0 && c != '\r' && c != '\n' && c != 26);
    }
    joined += line;
  }
  EXPECT_EQ(joined, kept);
}

TEST(TextReaderTest, MissingFileDoesNotOpen) {
  testsupport::TempDir dir;
  TextReader reader;
  EXPECT_FALSE(reader.Open(dir / "missing.txt"));
  // The stale value shows that ReadLine clears its output even when no file is open.
  std::string line = "stale";
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_EQ(line, "");
}

}  // namespace
}  // namespace importer
