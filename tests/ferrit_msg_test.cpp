// End-to-end runs of ferrit copying *.MSG areas: the copy must equal the
// original message for message, numbers and arrival times aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "testsupport/temp_dir.h"
#include "tests/msg_files.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using msgbase::FidoMsgBase;
using msgbase::NetAddr;
using msgfiles::MessageFiles;
using msgfiles::WithLinks;
using msgfiles::WithoutArrival;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

int CountLines(const std::string& file, const std::string& prefix) {
  int count = 0;
  size_t pos = 190;
  while (pos < file.size()) {
    size_t end = file.find('\r', pos);
    if (end == std::string::npos) end = file.size();
    if (file.compare(pos, prefix.size(), prefix) == 0) ++count;
    pos = end + 1;
  }
  return count;
}

struct Sample {
  NetAddr dest, orig;
  std::string from, to, subject, date, time;
  void (msgbase::MsgBase::*flag)(bool);
  std::string text;
};

class FerritMsgTest : public ::testing::Test {
 protected:
  FerritMsgTest() {
    fs::create_directory(dir_ / "in");
    fs::create_directory(dir_ / "out");
  }

  void BuildInput() {
    const std::string long_line =
        "This line is longer than the converter's line length of seventy-eight "
        "characters, so it travels in pieces and must arrive whole.";
    const std::string long_control =
        "\x01PATH: " + std::string(60, '1') + " " + std::string(60, '2');
    const Sample samples[] = {
        {{2, 250, 12, 3}, {2, 250, 1, 4}, "Alice Sender", "Bob Recipient",
         "Points on both sides", "03-05-93", "14:20", &msgbase::MsgBase::SetPrivateFlag,
         "\x01MSGID: 2:250/1.4 12345678\r\x01PID: test\r\rFirst paragraph.\r" +
             long_line + "\r  Indented\r"},
        {{1, 100, 2, 0}, {3, 200, 5, 0}, "Carol", "Dave", "Zones only", "12-31-79",
         "23:59", &msgbase::MsgBase::SetCrashFlag,
         long_control + "\rAfter a long control line\r"},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, "Eve", "Frank", "Empty text", "01-01-80",
         "00:00", &msgbase::MsgBase::SetLocalFlag, ""},
        {{4, 4, 4, 0}, {4, 4, 4, 9}, "Grace", "Heidi", "No final return",
         "06-15-05", "09:05", &msgbase::MsgBase::SetReceiptReqFlag,
         "Line one\rline two has no return"},
    };
    FidoMsgBase in;
    in.SetBasePath(dir_ / "in");
    ASSERT_EQ(in.OpenBase(), 0);
    for (const Sample& s : samples) {
      in.StartNewMessage();
      in.SetDestAddr(s.dest);
      in.SetOrigAddr(s.orig);
      in.SetFromName(s.from);
      in.SetToName(s.to);
      in.SetSubject(s.subject);
      in.SetCost(7);
      in.SetReplyTo(3);
      in.SetNextReply(4);
      in.SetDateText(s.date);
      in.SetTimeText(s.time);
      (in.*s.flag)(true);
      in.SetKillSentFlag(true);
      in.PutText(s.text);
      ASSERT_EQ(in.WriteMessage(), 0);
    }
    // A gap in the numbers: the copy numbers its messages afresh.
    in.SeekFirst(3);
    in.DeleteCurrent();
    in.StartNewMessage();
    in.SetDestAddr({1, 2, 3, 0});
    in.SetOrigAddr({1, 2, 4, 0});
    in.SetToName("After the gap");
    in.SetDateText("02-29-00");
    in.SetTimeText("12:00");
    in.PutLine("Last message");
    ASSERT_EQ(in.WriteMessage(), 0);
  }

  ProgramResult Ferrit(const std::string& input, const std::string& output) {
    return RunProgram(FERRIT_BIN, {input, output}, dir_.path());
  }

  TempDir dir_;
};

TEST_F(FerritMsgTest, CopiesAnAreaMessageForMessage) {
  BuildInput();
  ProgramResult r = Ferrit("Fin", "Fout");
  ASSERT_EQ(r.exit_code, 0) << r.output;

  std::map<int, std::string> in = MessageFiles(dir_ / "in");
  std::map<int, std::string> out = MessageFiles(dir_ / "out");
  ASSERT_EQ(in.size(), 4u);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_EQ(out.begin()->first, 2);
  // The input holds 2, 4, 5 and 6; its first three messages link back to 3
  // (deleted, so the copies' link is 0) and on to 4 (copied as 3); the
  // last has no links.
  const int copied_links[][2] = {{0, 3}, {0, 3}, {0, 3}, {0, 0}};
  auto o = out.begin();
  const int(*links)[2] = copied_links;
  for (auto i = in.begin(); i != in.end(); ++i, ++o, ++links) {
    SCOPED_TRACE("input message " + std::to_string(i->first));
    EXPECT_EQ(WithoutArrival(o->second),
              WithLinks(WithoutArrival(i->second), (*links)[0], (*links)[1]));
    for (const char* kind : {"\x01INTL", "\x01TOPT", "\x01" "FMPT"}) {
      EXPECT_LE(CountLines(o->second, kind), 1) << kind + 1;
    }
  }
}

TEST_F(FerritMsgTest, AForeignMessageGainsNoIntlLine) {
  // As another program writes it: lower-case name, no control lines. The
  // copy reads the zones the message carries (none), so it states none.
  std::string header(190, '\0');
  header.replace(36, 3, "Bob");
  header.replace(144, 19, "05 Mar 93  14:20:00");
  header[166] = 12;  // DestNode
  header[172] = 1;   // OrigNet
  WriteWholeFile(dir_ / "in/2.msg", header + "Hello\r\n" + '\0');

  ProgramResult r = Ferrit("Fin", "Fout");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::map<int, std::string> out = MessageFiles(dir_ / "out");
  ASSERT_EQ(out.size(), 1u);
  // The text goes across byte for byte, its line feed too.
  EXPECT_EQ(out[2].substr(190), std::string("Hello\r\n") + '\0');
  // The header is kept; DateWritten (176-179) is stated from the date text.
  EXPECT_EQ(out[2].substr(0, 176), header.substr(0, 176));
  EXPECT_EQ(out[2].substr(184, 6), header.substr(184, 6));
}

TEST_F(FerritMsgTest, AreaCopiedIntoItselfDoublesOnce) {
  BuildInput();
  ProgramResult r = Ferrit("Fin", "FIN/../in");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::map<int, std::string> files = MessageFiles(dir_ / "in");
  ASSERT_EQ(files.size(), 8u);
  std::vector<std::string> first, second;
  for (const auto& f : files) {
    (first.size() < 4 ? first : second).push_back(WithoutArrival(f.second));
  }
  // The originals (2, 4, 5, 6) link back to the deleted 3 and on to 4; in
  // the copies (7 to 10) those links become 0 and 8, the copy of 4.
  ASSERT_EQ(files.begin()->first, 2);
  ASSERT_EQ(files.rbegin()->first, 10);
  for (size_t k = 0; k < first.size(); ++k) {
    SCOPED_TRACE("message " + std::to_string(k));
    bool linked = k + 1 < first.size();
    EXPECT_EQ(first[k], WithLinks(first[k], linked ? 3 : 0, linked ? 4 : 0));
    EXPECT_EQ(second[k], WithLinks(first[k], 0, linked ? 8 : 0));
  }
}

TEST_F(FerritMsgTest, ConverterAndExporterTakeTheSameMessages) {
  // Files numbered beyond the format's 16 bits are no messages, for the
  // copy as for the export.
  BuildInput();
  for (const char* name : {"70000.msg", "2147483647.msg", "0.msg"}) {
    fs::copy_file(dir_ / "in/2.msg", dir_ / (std::string("in/") + name));
  }
  ProgramResult r = Ferrit("Fin", "Fout");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(MessageFiles(dir_ / "out").size(), 4u);
  r = RunProgram(SPOOLARD_BIN, {"export.txt", "Fin"}, dir_.path());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string exported = ReadWholeFile(dir_ / "export.txt");
  size_t messages = 0;
  for (size_t pos = exported.find("Alice Sender"); pos != std::string::npos;
       pos = exported.find("Alice Sender", pos + 1)) {
    ++messages;
  }
  EXPECT_EQ(messages, 1u) << exported;
}

TEST_F(FerritMsgTest, MissingAreasEndWithTheirExitCodes) {
  BuildInput();
  ProgramResult r = Ferrit("Fin", "Fmissing");
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.output.find("Unable to open/create output message base"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  r = Ferrit("Fmissing", "Fout");
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.output.find("Unable to open input message base"), std::string::npos)
      << r.output;
  EXPECT_TRUE(MessageFiles(dir_ / "out").empty());

  // A letter alone names no area, not the current directory.
  EXPECT_EQ(Ferrit("F", "Fout").exit_code, 4);
  EXPECT_EQ(Ferrit("Fin", "f").exit_code, 5);
  EXPECT_TRUE(MessageFiles(dir_ / "out").empty());
}

}  // namespace
