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

// Each test works in its own area from JamAreaTest. StoredSubfields reads the raw header file, so
// a test can check what was written apart from what the reader gives back.
class JamControlLinesTest : public JamAreaTest {
 protected:
  // The subfields of the first message on disk.
  std::vector<Subfield> StoredSubfields() {
    std::string jhr = File(".jhr");
    // The first message header follows the 1024-byte JAM base header. Its 32-bit subfield length
    // sits 8 bytes in, and its subfields begin 76 bytes in.
    uint32_t len = U32At(jhr, 1024 + 8);
    // A file shorter than the header plus the length it claims gives no subfields, so a bad length
    // never reads past the string.
    if (jhr.size() < 1024 + 76 + static_cast<size_t>(len)) return {};
    return jam::DecodeSubfields(reinterpret_cast<const uint8_t*>(jhr.data()) + 1024 + 76, len);
  }
  // The whole text of the message in hand, character by character.
  static std::string ReadChars(MsgBase& b) {
    std::string text;
    // NextChar is called before AtTextEnd is asked, so the character handed out once the end is
    // reached is not added.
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
    // These two lines end the text, so the writer takes them off as SEEN-BY subfields; the .jdt
    // file keeps only Hello and World.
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
  // With kludges off, LoadHeader hands back only the stored text, and no subfield is turned into a
  // line.
  EXPECT_EQ("Hello\rWorld\r", ReadChars(*b)) << "off by default";

  b->SetKludgesInText(true);
  b->LoadHeader();
  ASSERT_EQ(0, b->LoadStatus());
  const std::string whole = before + "Hello\rWorld\r" + after;
  EXPECT_EQ(whole, ReadChars(*b));
  // The text position counts the control lines as well, so after a full read it equals the whole
  // length and not the stored 12 bytes.
  EXPECT_EQ(static_cast<int32_t>(whole.size()), b->GetTextPosition());
  b->RewindText();
  std::vector<std::string> lines;
  // NextLine gives each line without its carriage return, so the control lines come back as ten
  // separate lines around the two text lines.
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
  // A position of before.size() lands on the first stored byte, which shows that positions run
  // through the added lines.
  b->SetTextPosition(static_cast<int32_t>(before.size()));
  EXPECT_EQ("Hello", b->NextLine(78));

  // A stored text whose last line has no carriage return (as other
  // programs may leave it): the SEEN-BY lines still start a line.
  b->CloseBase();
  std::string jhr = File(".jhr");
  // Cutting the text length from 12 to 11 drops the final carriage return, as some stored texts
  // lack it.
  PutU32At(jhr, 1024 + 64, 11);  // TextLength: "Hello\rWorld"
  Put(".jhr", jhr);
  b = Open();
  b->SetKludgesInText(true);
  b->SeekFirst(1);
  b->LoadHeader();
  // With kludges on, a carriage return is still put before the SEEN-BY lines, so the first of them
  // starts a line of its own.
  EXPECT_EQ(before + "Hello\rWorld\r" + after, ReadChars(*b));
  b->SetKludgesInText(false);
  b->LoadHeader();
  // With kludges off, the stored text comes back as stored, still without its final carriage
  // return.
  EXPECT_EQ("Hello\rWorld", ReadChars(*b));
}

TEST_F(JamControlLinesTest, AMessageWithoutTextOrWithoutControlLines) {
  auto b = Open();
  b->StartNewMessage();
  b->PutKludgeLine("\x01MSGID: 1:2/3 4");
  b->PutLine("SEEN-BY: 2/3");
  ASSERT_EQ(0, b->WriteMessage());
  // The first message has no text line at all, and the second has no control lines; both are read
  // back below.
  Write(*b, "All", "plain", "Just text\r");
  b->SetKludgesInText(true);
  b->SeekFirst(1);
  b->LoadHeader();
  // The MSGID line goes before and the SEEN-BY line after an empty text, so the two lines simply
  // follow each other.
  EXPECT_EQ("\x01MSGID: 1:2/3 4\rSEEN-BY: 2/3\r", ReadChars(*b));
  b->SeekNext();
  b->LoadHeader();
  EXPECT_EQ("Just text\r", ReadChars(*b));
}

// The lines go where they belong whatever order another program stored
// the subfields in, each cut at its first line end; address lines stored
// as subfields and subfields that are no line give nothing.
TEST(JamControlLinesOfTest, LinesInTheirPlacesFromAnyStoredOrder) {
  // The cases check the empty list, subfields that give no line, mixed stored orders, address
  // lines stored as subfield 2000, and data holding line ends.
  struct Case {
    std::vector<Subfield> subfields;
    std::string before, after;
  } const cases[] = {
      {{}, "", ""},
      {{{jam::kSfSenderName, "Bob"}, {jam::kSfSubject, "Hi"}}, "", ""},
      {{{jam::kSfMsgId, "1:2/3 a"}, {jam::kSfPid, "P"}, {jam::kSfSeenBy, "2/3"}},
       "\x01MSGID: 1:2/3 a\r\x01PID: P\r", "SEEN-BY: 2/3\r"},
      // After-lines stored first, groups mixed, equal kinds kept in order.
      {{{jam::kSfPath, "2/3"},
        {jam::kSfSeenBy, "2/4"},
        {jam::kSfFlags, "DIR"},
        {jam::kSfPid, "P"},
        {jam::kSfKludge, "Via x"},
        {jam::kSfMsgId, "m1"},
        {jam::kSfSeenBy, "2/5"},
        {jam::kSfReplyId, "r"},
        {jam::kSfMsgId, "m2"}},
       "\x01MSGID: m1\r\x01MSGID: m2\r\x01REPLY: r\r\x01PID: P\r\x01" "FLAGS DIR\r\x01Via x\r",
       "SEEN-BY: 2/4\rSEEN-BY: 2/5\r\x01PATH: 2/3\r"},
      {{{jam::kSfKludge, "INTL 1:2/3 1:2/4"},
        {jam::kSfKludge, "\x01TOPT 5"},
        {jam::kSfKludge, "FMPTX 1"},
        {jam::kSfTzUtc, "0100"}},
       "\x01" "FMPTX 1\r\x01TZUTC: 0100\r", ""},
      {{{jam::kSfMsgId, "a\rb"}, {jam::kSfPath, "1/2\n3"}, {jam::kSfPid, ""}},
       "\x01MSGID: a\r\x01PID: \r", "\x01PATH: 1/2\r"},
  };
  for (const Case& c : cases) {
    // Starting from "<" and ">" checks that the lines are appended to what the strings already
    // hold.
    jam::ControlLines lines{"<", ">"};  // appended to what is there
    jam::ControlLinesOf(c.subfields, &lines);
    EXPECT_EQ("<" + c.before, lines.before);
    EXPECT_EQ(">" + c.after, lines.after);
  }
}

// In the all-65535 case the INTL line is 34 bytes and FMPT and TOPT are 12 each, so 58 bytes fit
// in kAddressLinesMax. A zero origin zone gives no INTL, and a zero net and node still print as
// 0/0.
TEST(JamAddressLinesOfTest, IntlWithoutPointsThenPointLines) {
  struct Case {
    NetAddr orig, dest;
    bool intl;
    std::string lines;
  } const cases[] = {
      {{2, 250, 1, 0}, {1, 2, 3, 0}, true, "\x01INTL 1:2/3 2:250/1\r"},
      {{2, 250, 1, 0}, {1, 2, 3, 0}, false, ""},
      {{0, 250, 1, 0}, {1, 2, 3, 0}, true, ""},
      {{65535, 65535, 65535, 65535},
       {65535, 0, 0, 65535},
       true,
       "\x01INTL 65535:0/0 65535:65535/65535\r\x01" "FMPT 65535\r\x01TOPT 65535\r"},
      {{2, 250, 1, 7}, {}, false, "\x01" "FMPT 7\r"},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    jam::AddressLinesOf(c.orig, c.dest, c.intl, &out);
    EXPECT_EQ("<" + c.lines, out);
  }
}

// Only a trailing run of lines that begin with SEEN-BY and a colon or blank is taken. The match is
// case-sensitive, the bare word is too short to count, and line feeds after the last carriage
// return are not a line.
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
    // The returned length is checked as the prefix of the text it leaves, so every case shows
    // exactly where the cut falls.
    EXPECT_EQ(c.kept, c.text.substr(0, kept)) << c.text;
    EXPECT_EQ(c.data, data) << c.text;
  }
}

// Each case writes one message and checks three things: the addresses filled in while the lines
// are put, the stored subfields, and the lines the reader rebuilds from the addresses.
TEST_F(JamControlLinesTest, AddressLinesFillWhatTheAddressesLackAndAreMadeFromThem) {
  struct Case {
    const char* name;
    MailKind kind;
    NetAddr orig, dest;
    std::vector<std::string> lines;
    NetAddr want_orig, want_dest;
    std::string read;  // the lines the reader gives back
  } const cases[] = {
      {"zones and points from the lines", NetMail, {0, 250, 2, 0}, {0, 250, 1, 0},
       {"\x01INTL 2:250/1 2:250/2", "\x01" "FMPT 3", "\x01TOPT 7"},
       {2, 250, 2, 3}, {2, 250, 1, 7},
       "\x01INTL 2:250/1 2:250/2\r\x01" "FMPT 3\r\x01TOPT 7\r"},
      {"what the addresses hold stays", NetMail, {1, 100, 5, 9}, {1, 100, 6, 4},
       {"\x01INTL 2:250/1 2:250/2", "\x01" "FMPT 3", "\x01TOPT 7"},
       {1, 100, 5, 9}, {1, 100, 6, 4},
       "\x01INTL 1:100/6 1:100/5\r\x01" "FMPT 9\r\x01TOPT 4\r"},
      {"net and node only where both are 0", NetMail, {0, 0, 0, 0}, {0, 0, 0, 0},
       {"\x01INTL 3:10/20 3:30/40"},
       {3, 30, 40, 0}, {3, 10, 20, 0}, "\x01INTL 3:10/20 3:30/40\r"},
      {"an INTL line with points gives no point", NetMail, {0, 0, 0, 0}, {0, 0, 0, 0},
       {"\x01INTL 3:10/20.1 3:30/40.2"},
       {3, 30, 40, 0}, {3, 10, 20, 0}, "\x01INTL 3:10/20 3:30/40\r"},
      {"no INTL line without both zones", NetMail, {0, 250, 2, 0}, {2, 250, 1, 5},
       {}, {0, 250, 2, 0}, {2, 250, 1, 5}, "\x01TOPT 5\r"},
      {"echomail: points only", EchoMail, {0, 250, 2, 0}, {0, 250, 1, 0},
       {"\x01INTL 2:250/1 2:250/2", "\x01" "FMPT 3", "\x01TOPT 7"},
       {2, 250, 2, 3}, {2, 250, 1, 7}, "\x01" "FMPT 3\r\x01TOPT 7\r"},
      {"local mail: points only", LocalMail, {2, 250, 2, 0}, {2, 250, 1, 0},
       {"\x01INTL 2:250/1 2:250/2"}, {2, 250, 2, 0}, {2, 250, 1, 0}, ""},
      {"nonsense changes nothing", NetMail, {0, 250, 2, 0}, {0, 250, 1, 0},
       {"\x01INTL", "\x01INTL x y", "\x01" "FMPT", "\x01TOPT -1", "\x01TOPT 70000"},
       {0, 250, 2, 0}, {0, 250, 1, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The area files are removed so each case starts empty, and SeekFirst(1) below then finds this
    // case's message.
    std::remove((base() + ".jhr").c_str());
    std::remove((base() + ".jdt").c_str());
    std::remove((base() + ".jdx").c_str());
    auto b = Open();
    b->SetMailKind(c.kind);
    b->StartNewMessage();
    b->SetOrigAddr(c.orig);
    b->SetDestAddr(c.dest);
    // The addresses are filled in here, as each line is put, so the checks below run before
    // anything is written.
    for (const std::string& line : c.lines) b->PutKludgeLine(line);
    b->PutLine("text");
    NetAddr a;
    b->GetOrigAddr(a);
    EXPECT_EQ(c.want_orig, a);
    b->GetDestAddr(a);
    EXPECT_EQ(c.want_dest, a);
    // TOPT -1 and TOPT 70000 fall outside 1..65535 and set no point, and INTL lines with one part
    // or no zone set nothing.
    ASSERT_EQ(0, b->WriteMessage());
    ASSERT_EQ(0, b->CloseBase());
    // Only the addresses hold them.
    for (const Subfield& sf : StoredSubfields()) {
      EXPECT_NE(jam::kSfKludge, sf.id) << sf.data;
    }
    b = Open();
    b->SeekFirst(1);
    b->LoadHeader();
    EXPECT_EQ("text\r", ReadChars(*b));
    b->SetKludgesInText(true);
    b->LoadHeader();
    // The lines read back are made from the addresses. Echomail gets points only and no INTL line,
    // and local mail gets no address lines at all.
    EXPECT_EQ(c.read + "text\r", ReadChars(*b));
    b->GetOrigAddr(a);
    EXPECT_EQ(c.want_orig, a);
    b->GetDestAddr(a);
    EXPECT_EQ(c.want_dest, a);
  }
}

// Other programs (and earlier builds) store INTL, TOPT and FMPT lines as
// subfields 2000: they fill what the address subfields lack, and come
// back once, made from the addresses.
TEST_F(JamControlLinesTest, StoredAddressLinesAreReadIntoTheAddresses) {
  // The raw messages mix address lines stored as kludge subfields with address subfields. They
  // check the filling order and that each line comes back once, built from the addresses.
  struct Case {
    const char* name;
    uint32_t attributes;
    std::vector<Subfield> subfields;
    NetAddr want_orig, want_dest;
    std::string read;
  } const cases[] = {
      {"netmail with its lines stored twice", jam::kAttrTypeNet,
       {{jam::kSfKludge, "INTL 2:250/2 2:250/1"}, {jam::kSfKludge, "FMPT 3"},
        {jam::kSfKludge, "TOPT 4"}, {jam::kSfKludge, "Via x"},
        {jam::kSfOrigAddr, "2:250/1.3"}, {jam::kSfDestAddr, "2:250/2.4"}},
       {2, 250, 1, 3}, {2, 250, 2, 4},
       "\x01INTL 2:250/2 2:250/1\r\x01" "FMPT 3\r\x01TOPT 4\r\x01Via x\r"},
      {"addresses without zones or points", jam::kAttrTypeNet,
       {{jam::kSfOrigAddr, "250/1"}, {jam::kSfDestAddr, "250/2"},
        {jam::kSfKludge, "INTL 2:250/2 2:250/1"}, {jam::kSfKludge, "TOPT 4"}},
       {2, 250, 1, 0}, {2, 250, 2, 4}, "\x01INTL 2:250/2 2:250/1\r\x01TOPT 4\r"},
      {"an INTL line stored without the netmail bit", jam::kAttrTypeLocal,
       {{jam::kSfKludge, "INTL 2:250/2 2:250/1"},
        {jam::kSfOrigAddr, "2:250/1"}, {jam::kSfDestAddr, "2:250/2"}},
       {2, 250, 1, 0}, {2, 250, 2, 0}, "\x01INTL 2:250/2 2:250/1\r"},
      {"netmail whose lines are only in the addresses", jam::kAttrTypeNet,
       {{jam::kSfOrigAddr, "2:250/1.3"}, {jam::kSfDestAddr, "1:1/1"}},
       {2, 250, 1, 3}, {1, 1, 1, 0}, "\x01INTL 1:1/1 2:250/1\r\x01" "FMPT 3\r"},
  };
  // The area is opened and closed once before the raw messages are added to it.
  Open()->CloseBase();
  for (const Case& c : cases) PutRawMessage(c.attributes, c.subfields);
  auto b = Open();
  b->SetKludgesInText(true);
  // The messages are numbered 1 to 4 in the order PutRawMessage wrote them, which is the order of
  // the cases.
  int32_t n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b->SeekFirst(n++);
    b->LoadHeader();
    ASSERT_EQ(0, b->LoadStatus());
    NetAddr a;
    b->GetOrigAddr(a);
    EXPECT_EQ(c.want_orig, a);
    b->GetDestAddr(a);
    EXPECT_EQ(c.want_dest, a);
    EXPECT_EQ(c.read + "text\r", ReadChars(*b));
  }
}

// A large echo's SEEN-BY and PATH lines fill far more than 4000 bytes of
// subfields.
TEST_F(JamControlLinesTest, LongControlLinesGoInAndComeOutWhole) {
  // A hundred SEEN-BY lines of ten addresses each hold about 90 bytes of data apiece, about 9000
  // bytes in all, well past 4000.
  std::string seen_by, path;
  {
    auto b = Open();
    b->SetMailKind(EchoMail);
    b->StartNewMessage();
    b->SetFromName("Anna");
    b->SetToName("All");
    b->SetSubject("A large echo");
    b->PutKludgeLine("\x01MSGID: 2:250/1 beef");
    b->PutLine("Hello");
    for (int i = 0; i < 100; ++i) {
      std::string line = "SEEN-BY:";
      for (int k = 0; k < 10; ++k) {
        line += " " + std::to_string(100 + i) + "/" + std::to_string(1000 + k);
      }
      b->PutLine(line);
      seen_by += line + "\r";
    }
    for (int i = 0; i < 30; ++i) {
      std::string line = "\x01PATH: 250/" + std::to_string(i) + " 5020/" + std::to_string(i);
      b->PutKludgeLine(line);
      path += line + "\r";
    }
    ASSERT_EQ(0, b->WriteMessage());
    ASSERT_EQ(0, b->CloseBase());
  }
  // MSGID, 100 SEEN-BY, 30 PATH, the names and the subject.
  EXPECT_EQ(134u, StoredSubfields().size());
  auto b = Open();
  b->SetKludgesInText(true);
  b->SeekFirst(1);
  b->LoadHeader();
  ASSERT_EQ(0, b->LoadStatus());
  // MSGID comes before the text and the SEEN-BY lines come after it, then the PATH lines, each in
  // the order they were put.
  EXPECT_EQ("\x01MSGID: 2:250/1 beef\rHello\r" + seen_by + path, ReadChars(*b));
  EXPECT_EQ("Anna", b->GetFromName());
  EXPECT_EQ("A large echo", b->GetSubject());
}

TEST_F(JamControlLinesTest, NamesAfterLongSubfieldsOfAnotherProgramAreRead) {
  // SEEN-BY subfields first: past 4000 bytes, and past the 64 KB the
  // driver reads a header file ahead.
  for (size_t total : {4200u, 70000u, 300000u}) {
    SCOPED_TRACE(total);
    for (const char* ext : {".jhr", ".jdt", ".jdx"}) std::remove((base() + ext).c_str());
    Open()->CloseBase();
    std::vector<Subfield> subfields;
    std::string seen_by;
    // Each step adds one subfield: an 8-byte subfield header and 60 data bytes, 68 in all. The
    // total of 4200 gives 62 subfields and 4216 bytes.
    for (size_t n = 0; n < total; n += 8 + 60) {
      const std::string tag = std::to_string(n);
      // The numeric tag, padded with x up to 60 bytes, makes every SEEN-BY data distinct, so the
      // order read back can be checked.
      subfields.push_back({jam::kSfSeenBy, tag + std::string(60 - tag.size(), 'x')});
      seen_by += "SEEN-BY: " + subfields.back().data + "\r";
    }
    subfields.push_back({jam::kSfSenderName, "Anna"});
    subfields.push_back({jam::kSfReceiverName, "Bob"});
    subfields.push_back({jam::kSfSubject, "Read after all of them"});
    subfields.push_back({jam::kSfOrigAddr, "2:250/1"});
    PutRawMessage(jam::kAttrTypeEcho, subfields);
    // The second message checks that reading past the long header still lands on the next header.
    PutRawMessage(jam::kAttrTypeEcho, {{jam::kSfSubject, "next"}});
    auto b = Open();
    b->SeekFirst(1);
    b->LoadHeader();
    ASSERT_EQ(0, b->LoadStatus());
    EXPECT_EQ("Anna", b->GetFromName());
    EXPECT_EQ("Bob", b->GetToName());
    EXPECT_EQ("Read after all of them", b->GetSubject());
    NetAddr a;
    b->GetOrigAddr(a);
    EXPECT_EQ("2:250/1", FormatNetAddr(a));
    b->SetKludgesInText(true);
    b->LoadHeader();
    EXPECT_EQ("text\r" + seen_by, ReadChars(*b));
    // The lowercase bob finds Bob, and the match is message 1, whose receiver name sits after all
    // the long subfields.
    b->FindFirstTo("bob", "");
    EXPECT_TRUE(b->FoundTo());
    EXPECT_EQ(1, b->CurrentNumber());
    b->SeekFirst(2);
    b->LoadHeader();
    EXPECT_EQ("next", b->GetSubject());
  }
}

}  // namespace
}  // namespace msgbase
