// Control lines: subfields handed back as lines around the text, SEEN-BY
// lines taken off the text into subfields, addresses filled from INTL,
// TOPT and FMPT lines.
#include "msgbase/jam/jam_control_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msgbase/jam/jam_test_util.h"

namespace msgbase {
namespace {

using jam::Subfield;
using jamtest::JamAreaTest;
using jamtest::PutU32At;
using jamtest::U32At;

class JamControlLinesTest : public JamAreaTest {
 protected:
  // The subfields of the first message on disk.
  std::vector<Subfield> StoredSubfields() {
    std::string jhr = File(".jhr");
    uint32_t len = U32At(jhr, 1024 + 8);
    if (jhr.size() < 1024 + 76 + static_cast<size_t>(len)) return {};
    return jam::DecodeSubfields(reinterpret_cast<const uint8_t*>(jhr.data()) + 1024 + 76, len);
  }
  // The whole text of the message in hand, character by character.
  static std::string ReadChars(MsgBase& b) {
    std::string text;
    for (uint8_t c = b.NextChar(); !b.AtTextEnd(); c = b.NextChar()) {
      text += static_cast<char>(c);
    }
    return text;
  }
};

TEST_F(JamControlLinesTest, SubfieldsComeBackAsLinesAroundTheText) {
  {
    auto b = Open();
    b->StartNewMessage();
    b->SetToName("All");
    // Stored in this order; read back in the order other programs expect.
    b->PutKludgeLine("\x01Via 2:250/1 tosser");
    b->PutKludgeLine("\x01PID: p 1");
    b->PutKludgeLine("\x01REPLY: 2:250/2 beef");
    b->PutKludgeLine("\x01MSGID: 2:250/1 cafe");
    b->PutKludgeLine("\x01TZUTC: 0100");
    b->PutLine("Hello");
    b->PutText("World");
    b->PutLine("");
    b->PutLine("SEEN-BY: 250/1 2");
    b->PutLine("SEEN-BY: 250/3");
    b->PutKludgeLine("\x01PATH: 250/1");
    ASSERT_EQ(0, b->WriteMessage());
    ASSERT_EQ(0, b->CloseBase());
  }
  std::vector<Subfield> expected_subfields = {
      {jam::kSfKludge, "Via 2:250/1 tosser"}, {jam::kSfPid, "p 1"},
      {jam::kSfReplyId, "2:250/2 beef"},      {jam::kSfMsgId, "2:250/1 cafe"},
      {jam::kSfTzUtc, "0100"},                {jam::kSfSeenBy, "250/1 2"},
      {jam::kSfSeenBy, "250/3"},              {jam::kSfPath, "250/1"},
      {jam::kSfReceiverName, "All"}};
  EXPECT_EQ(expected_subfields, StoredSubfields());
  EXPECT_EQ("Hello\rWorld\r", File(".jdt"));

  const std::string before =
      "\x01MSGID: 2:250/1 cafe\r\x01REPLY: 2:250/2 beef\r\x01PID: p 1\r"
      "\x01Via 2:250/1 tosser\r\x01TZUTC: 0100\r";
  const std::string after = "SEEN-BY: 250/1 2\rSEEN-BY: 250/3\r\x01PATH: 250/1\r";
  auto b = Open();
  b->SeekFirst(1);
  b->LoadHeader();
  EXPECT_EQ("Hello\rWorld\r", ReadChars(*b)) << "off by default";

  b->SetKludgesInText(true);
  b->LoadHeader();
  ASSERT_EQ(0, b->LoadStatus());
  const std::string whole = before + "Hello\rWorld\r" + after;
  EXPECT_EQ(whole, ReadChars(*b));
  EXPECT_EQ(static_cast<int32_t>(whole.size()), b->GetTextPosition());
  b->RewindText();
  std::vector<std::string> lines;
  for (std::string line = b->NextLine(78); !b->AtTextEnd(); line = b->NextLine(78)) {
    lines.push_back(line);
  }
  std::vector<std::string> expected_lines = {
      "\x01MSGID: 2:250/1 cafe", "\x01REPLY: 2:250/2 beef", "\x01PID: p 1",
      "\x01Via 2:250/1 tosser",  "\x01TZUTC: 0100",         "Hello",
      "World",                   "SEEN-BY: 250/1 2",        "SEEN-BY: 250/3",
      "\x01PATH: 250/1"};
  EXPECT_EQ(expected_lines, lines);
  b->RewindText();
  b->SetTextPosition(static_cast<int32_t>(before.size()));
  EXPECT_EQ("Hello", b->NextLine(78));

  // A stored text whose last line has no carriage return (as other
  // programs may leave it): the SEEN-BY lines still start a line.
  b->CloseBase();
  std::string jhr = File(".jhr");
  PutU32At(jhr, 1024 + 64, 11);  // TextLength: "Hello\rWorld"
  Put(".jhr", jhr);
  b = Open();
  b->SetKludgesInText(true);
  b->SeekFirst(1);
  b->LoadHeader();
  EXPECT_EQ(before + "Hello\rWorld\r" + after, ReadChars(*b));
  b->SetKludgesInText(false);
  b->LoadHeader();
  EXPECT_EQ("Hello\rWorld", ReadChars(*b));
}

TEST_F(JamControlLinesTest, AMessageWithoutTextOrWithoutControlLines) {
  auto b = Open();
  b->StartNewMessage();
  b->PutKludgeLine("\x01MSGID: 1:2/3 4");
  b->PutLine("SEEN-BY: 2/3");
  ASSERT_EQ(0, b->WriteMessage());
  Write(*b, "All", "plain", "Just text\r");
  b->SetKludgesInText(true);
  b->SeekFirst(1);
  b->LoadHeader();
  EXPECT_EQ("\x01MSGID: 1:2/3 4\rSEEN-BY: 2/3\r", ReadChars(*b));
  b->SeekNext();
  b->LoadHeader();
  EXPECT_EQ("Just text\r", ReadChars(*b));
}

TEST(JamTakeSeenByTest, OnlyTheRunOfSeenByLinesAtTheEndIsTaken) {
  struct Case {
    std::string text;
    std::string kept;
    std::vector<std::string> data;
  } const cases[] = {
      {"Hi\rSEEN-BY: 1/2 3\rSEEN-BY: 4/5\r", "Hi\r", {"1/2 3", "4/5"}},
      {"Hi\rSEEN-BY: 1/2", "Hi\r", {"1/2"}},              // no final return
      {"Hi\rSEEN-BY: 1/2\r\n", "Hi\r", {"1/2"}},          // line feeds after it
      {"Hi\r\nSEEN-BY: 1/2\r", "Hi\r", {"1/2"}},          // and before it
      {"SEEN-BY: 1/2\rHi\r", "SEEN-BY: 1/2\rHi\r", {}},   // text after it
      {"Hi\rSEEN-BY:1/2  \r", "Hi\r", {"1/2"}},
      {"Hi\rSEEN-BYE 1/2\r", "Hi\rSEEN-BYE 1/2\r", {}},   // not the word
      {"Hi\r seen-by: 1/2\r", "Hi\r seen-by: 1/2\r", {}},
      {"SEEN-BY: 1/2\r", "", {"1/2"}},
      {"", "", {}},
      {"\r\r", "\r\r", {}},
      {"SEEN-BY: 1/2\rSEEN-BY: 3/4", "", {"1/2", "3/4"}},  // every line
      {"\n\nSEEN-BY: 1/2\r", "", {"1/2"}},
      {"Hi\r\n\n", "Hi\r\n\n", {}},                      // line feeds alone
      {"Hi\rSEEN-BY", "Hi\rSEEN-BY", {}},                  // the word alone
  };
  for (const Case& c : cases) {
    std::vector<std::string> data;
    size_t kept = jam::TakeSeenByLines(reinterpret_cast<const uint8_t*>(c.text.data()),
                                       c.text.size(), &data);
    EXPECT_EQ(c.kept, c.text.substr(0, kept)) << c.text;
    EXPECT_EQ(c.data, data) << c.text;
  }
}

TEST_F(JamControlLinesTest, AddressLinesFillWhatTheAddressesLackAndAreKeptAsTheyCame) {
  struct Case {
    const char* name;
    NetAddr orig, dest;
    std::vector<std::string> lines;
    NetAddr want_orig, want_dest;
  } const cases[] = {
      {"zones and points from the lines", {0, 250, 2, 0}, {0, 250, 1, 0},
       {"\x01INTL 2:250/1 2:250/2", "\x01" "FMPT 3", "\x01TOPT 7"},
       {2, 250, 2, 3}, {2, 250, 1, 7}},
      {"what the addresses hold stays", {1, 100, 5, 9}, {1, 100, 6, 4},
       {"\x01INTL 2:250/1 2:250/2", "\x01" "FMPT 3", "\x01TOPT 7"},
       {1, 100, 5, 9}, {1, 100, 6, 4}},
      {"net and node only where both are 0", {0, 0, 0, 0}, {0, 0, 0, 0},
       {"\x01INTL 3:10/20 3:30/40"},
       {3, 30, 40, 0}, {3, 10, 20, 0}},
      {"nonsense changes nothing", {0, 250, 2, 0}, {0, 250, 1, 0},
       {"\x01INTL", "\x01INTL x y", "\x01" "FMPT", "\x01TOPT -1", "\x01TOPT 70000"},
       {0, 250, 2, 0}, {0, 250, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((base() + ".jhr").c_str());
    std::remove((base() + ".jdt").c_str());
    std::remove((base() + ".jdx").c_str());
    auto b = Open();
    b->StartNewMessage();
    b->SetOrigAddr(c.orig);
    b->SetDestAddr(c.dest);
    for (const std::string& line : c.lines) b->PutKludgeLine(line);
    b->PutLine("text");
    NetAddr a;
    b->GetOrigAddr(a);
    EXPECT_EQ(c.want_orig, a);
    b->GetDestAddr(a);
    EXPECT_EQ(c.want_dest, a);
    ASSERT_EQ(0, b->WriteMessage());
    ASSERT_EQ(0, b->CloseBase());
    b = Open();
    b->SetKludgesInText(true);
    b->SeekFirst(1);
    b->LoadHeader();
    std::string lines;
    for (const std::string& line : c.lines) lines += line + "\r";
    EXPECT_EQ(lines + "text\r", ReadChars(*b));
    b->GetOrigAddr(a);
    EXPECT_EQ(c.want_orig, a);
    b->GetDestAddr(a);
    EXPECT_EQ(c.want_dest, a);
  }
}

}  // namespace
}  // namespace msgbase
