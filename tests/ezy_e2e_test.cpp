// End-to-end runs of the three programs on Ezy areas: conversions to and
// from *.MSG and between two areas of one base, control lines through
// those conversions, posting, exporting, and the open failures of areas
// that cannot be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/net_addr.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using msgbase::MsgBase;
using msgbase::NetAddr;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Message files of a *.MSG directory in number order, without their
// arrival time (offsets 180-183), which records when a copy was made.
std::vector<std::string> MessageFiles(const std::string& dir) {
  std::map<int, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    size_t dot = name.find('.');
    if (dot == std::string::npos || name.substr(dot) != ".msg") continue;
    std::string file = ReadWholeFile(e.path().string());
    if (file.size() >= 184) file.replace(180, 4, 4, '\0');
    files[std::stoi(name.substr(0, dot))] = file;
  }
  std::vector<std::string> list;
  for (auto& f : files) list.push_back(f.second);
  return list;
}

struct Sample {
  NetAddr dest, orig;
  std::string from, to, subject, date, time;
  void (MsgBase::*flag)(bool);
  std::string text;
};

// A message as the tests write and read it; `text` is its lines, each
// ended by a carriage return.
struct Posted {
  NetAddr dest, orig;
  std::string subject;
  std::string text;
};

// Writes the messages into `id` as the converter does: the header first,
// then control lines through PutKludgeLine and the others through PutLine.
// They are netmail waiting for export, which both formats tell by their
// address lines (*.MSG's INTL line, Ezy's netmail mark).
void Post(const std::string& id, const std::vector<Posted>& messages) {
  msgbase::Area area;
  ASSERT_TRUE(msgbase::OpenOrCreateArea(area, id));
  area->SetMailKind(msgbase::NetMail);
  for (const Posted& m : messages) {
    area->StartNewMessage();
    area->SetEchoPending(true);
    area->SetDestAddr(m.dest);
    area->SetOrigAddr(m.orig);
    area->SetFromName("Sender");
    area->SetToName("Recipient");
    area->SetSubject(m.subject);
    area->SetDateText("07-04-96");
    area->SetTimeText("10:30");
    for (size_t from = 0; from < m.text.size();) {
      size_t cr = m.text.find('\r', from);
      std::string line = m.text.substr(from, cr - from);
      if (!line.empty() && line[0] == '\x01') {
        area->PutKludgeLine(line);
      } else {
        area->PutLine(line);
      }
      from = cr + 1;
    }
    ASSERT_EQ(0, area->WriteMessage());
  }
  ASSERT_TRUE(msgbase::CloseArea(area));
}

struct Read {
  NetAddr dest, orig;
  std::string subject, date, time;
  std::string text;           // as stored
  std::string control_lines;  // every line the reader gives, control lines asked for
};

// Every message of `id`, its text whole, with the control lines asked
// for or not.
std::vector<Read> ReadAll(const std::string& id, bool control_lines) {
  std::vector<Read> all;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return all;
  area->SetKludgesInText(control_lines);
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    Read r;
    area->GetDestAddr(r.dest);
    area->GetOrigAddr(r.orig);
    r.subject = area->GetSubject();
    r.date = area->GetDateText();
    r.time = area->GetTimeText();
    area->RewindText();
    for (uint8_t c = area->NextChar(); !area->AtTextEnd(); c = area->NextChar())
      r.text.push_back(static_cast<char>(c));
    all.push_back(r);
  }
  msgbase::CloseArea(area);
  return all;
}

bool IsAddressLine(const std::string& line) {
  return line.rfind("\x01INTL ", 0) == 0 || line.rfind("\x01TOPT ", 0) == 0 ||
         line.rfind("\x01" "FMPT ", 0) == 0;
}

// A text without its address lines.
std::string WithoutAddressLines(const std::string& text) {
  std::string kept;
  for (size_t from = 0; from < text.size();) {
    size_t cr = text.find('\r', from);
    if (cr == std::string::npos) cr = text.size() - 1;
    const std::string line = text.substr(from, cr + 1 - from);
    if (!IsAddressLine(line)) kept += line;
    from = cr + 1;
  }
  return kept;
}

// How often each control line (byte 1 first, or SEEN-BY) stands in a text.
std::map<std::string, int> ControlLines(const std::string& text) {
  std::map<std::string, int> lines;
  for (size_t from = 0; from < text.size();) {
    size_t cr = text.find('\r', from);
    if (cr == std::string::npos) cr = text.size();
    std::string line = text.substr(from, cr - from);
    if (!line.empty() && (line[0] == '\x01' || line.rfind("SEEN-BY", 0) == 0))
      ++lines[line];
    from = cr + 1;
  }
  return lines;
}

std::string Addr(const NetAddr& a) { return msgbase::FormatNetAddr(a); }

// Messages with points, zones and the control lines an echo or a netmail
// carries; addresses both formats can hold.
const std::vector<Posted>& ControlSamples() {
  static const std::vector<Posted> samples = {
      {{2, 250, 12, 3}, {2, 250, 1, 4}, "Points on both sides",
       "\x01MSGID: 2:250/1.4 12345678\r\x01PID: Test 1\rHello\r\r"
       "SEEN-BY: 250/1 12\r\x01PATH: 250/1\r"},
      {{1, 100, 2, 0}, {3, 200, 5, 0}, "Zones only",
       "\x01MSGID: 3:200/5 0badf00d\r\x01REPLY: 1:100/2 12345678\rAcross zones\r"},
      {{2, 250, 12, 0}, {2, 250, 1, 9}, "Origin point",
       "Text first\r\x01" "FLAGS DIR\r"},
      // *.MSG has no zone 0: a message without INTL is in its default zone.
      {{1, 1, 1, 0}, {1, 1, 2, 0}, "One zone", "No control lines\r"},
  };
  return samples;
}

class EzyE2eTest : public ::testing::Test {
 protected:
  EzyE2eTest() {
    root_ = fs::canonical(tmp_.path()).string();
    fs::create_directory(root_ + "/msgs");
    fs::create_directory(root_ + "/back");
    fs::create_directory(root_ + "/ezy");
    fs::create_directory(root_ + "/ezy/area1");
    fs::create_directory(root_ + "/in");
  }

  ProgramResult Ferrit(const std::string& in, const std::string& out) {
    return RunProgram(FERRIT_BIN, {in, out}, root_);
  }
  ProgramResult Postello(const std::vector<std::string>& args) {
    return RunProgram(POSTELLO_BIN, args, root_);
  }
  ProgramResult Spoolard(const std::vector<std::string>& args) {
    return RunProgram(SPOOLARD_BIN, args, root_);
  }
  std::string Ezy(int area) {
    char id[8];
    snprintf(id, sizeof id, "E%04d", area);
    return id + root_ + "/ezy";
  }

  // Writes samples with every flag the two formats share into `id`.
  void Fill(const std::string& id) {
    const Sample samples[] = {
        {{2, 250, 12, 3}, {2, 250, 1, 4}, "Alice Sender", "Bob Recipient",
         "Points on both sides", "03-05-93", "14:20", &MsgBase::SetPrivateFlag,
         "\x01MSGID: 2:250/1.4 12345678\r\rFirst paragraph.\r" +
             std::string(120, 'w') + "\r  Indented\r"},
        {{1, 100, 2, 0}, {3, 200, 5, 0}, "Carol", "Dave", "Zones only", "12-31-79",
         "23:59", &MsgBase::SetCrashFlag, "After the zones\r"},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, "Eve", "Frank", "Empty text", "01-01-80", "00:00",
         &MsgBase::SetLocalFlag, ""},
        {{4, 4, 4, 0}, {4, 4, 4, 9}, "Grace", "Heidi", "Flags", "06-15-05", "09:05",
         &MsgBase::SetReceiptReqFlag, "Line one\rline two\r"},
        {{5, 5, 5, 5}, {6, 6, 6, 6}, "Ivan", "Judy", "More flags", "02-29-00", "12:00",
         &MsgBase::SetFileAttachFlag, "x\r"},
        {{5, 5, 5, 5}, {6, 6, 6, 6}, "Ivan", "Judy", "Still more", "02-29-00", "12:01",
         &MsgBase::SetIsReceiptFlag, "y\r"},
        {{5, 5, 5, 5}, {6, 6, 6, 6}, "Ivan", "Judy", "And more", "02-29-00", "12:02",
         &MsgBase::SetFileReqFlag, "z\r"},
        {{5, 5, 5, 5}, {6, 6, 6, 6}, "Ivan", "Judy", "Last", "02-29-00", "12:03",
         &MsgBase::SetReceivedFlag, std::string(20000, 'L') + "\r"},
    };
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, id));
    for (const Sample& s : samples) {
      area->StartNewMessage();
      area->SetDestAddr(s.dest);
      area->SetOrigAddr(s.orig);
      area->SetFromName(s.from);
      area->SetToName(s.to);
      area->SetSubject(s.subject);
      area->SetCost(7);
      area->SetReplyTo(3);
      area->SetNextReply(4);
      area->SetDateText(s.date);
      area->SetTimeText(s.time);
      (area.get()->*s.flag)(true);
      area->SetKillSentFlag(true);
      area->SetSentFlag(s.flag == &MsgBase::SetLocalFlag);
      area->PutText(s.text);
      ASSERT_EQ(0, area->WriteMessage());
    }
    ASSERT_TRUE(msgbase::CloseArea(area));
  }

  std::vector<std::string> Subjects(const std::string& id) {
    std::vector<std::string> subjects;
    msgbase::Area area;
    if (!msgbase::OpenArea(area, id)) return subjects;
    for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
      area->LoadHeader();
      subjects.push_back(area->GetSubject());
    }
    msgbase::CloseArea(area);
    return subjects;
  }

  uint16_t Counter(int area) {
    std::string c = ReadWholeFile(root_ + "/ezy/msgcount.bbs");
    if (c.size() < 2u * area) return 0xFFFF;
    return msgbase::DecodeU16(reinterpret_cast<const uint8_t*>(c.data()) + 2 * (area - 1));
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

TEST_F(EzyE2eTest, MsgToEzyAndBackKeepsEveryMessage) {
  Fill("F" + root_ + "/msgs");
  ProgramResult r = Ferrit("F" + root_ + "/msgs", Ezy(1));
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(8, static_cast<int>(fs::file_size(root_ + "/ezy/area1/msgh001.bbs") / 186));
  r = Ferrit(Ezy(1), "F" + root_ + "/back");
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::vector<std::string> in = MessageFiles(root_ + "/msgs");
  std::vector<std::string> back = MessageFiles(root_ + "/back");
  ASSERT_EQ(8u, in.size());
  EXPECT_EQ(in, back);
}

TEST_F(EzyE2eTest, EzyThroughMsgAndBackKeepsControlLinesTextAndAddresses) {
  Post(Ezy(1), ControlSamples());
  ProgramResult r = Ferrit(Ezy(1), "F" + root_ + "/msgs");
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Ferrit("F" + root_ + "/msgs", Ezy(2));
  ASSERT_EQ(0, r.exit_code) << r.output;

  const std::vector<Read> before = ReadAll(Ezy(1), false);
  const std::vector<Read> after = ReadAll(Ezy(2), false);
  const std::vector<Read> given = ReadAll(Ezy(2), true);
  const std::vector<Read> on_the_way = ReadAll("F" + root_ + "/msgs", false);
  ASSERT_EQ(ControlSamples().size(), before.size());
  ASSERT_EQ(before.size(), after.size());
  ASSERT_EQ(before.size(), given.size());
  ASSERT_EQ(before.size(), on_the_way.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].subject);
    const Posted& sample = ControlSamples()[i];
    // The address lines are made from the header of a netmail; the copy
    // back keeps in its text those that came with it.
    EXPECT_EQ(sample.text, before[i].text);
    EXPECT_EQ(before[i].text, WithoutAddressLines(after[i].text));
    EXPECT_EQ(Addr(sample.dest), Addr(after[i].dest));
    EXPECT_EQ(Addr(sample.orig), Addr(after[i].orig));
    EXPECT_EQ(before[i].subject, after[i].subject);
    EXPECT_EQ(before[i].date, after[i].date);
    EXPECT_EQ(before[i].time, after[i].time);
    // Each control line once, on the way and back, the address lines
    // among them.
    for (const Read* read : {&on_the_way[i], &given[i]}) {
      std::map<std::string, int> lines = ControlLines(read->text);
      for (const auto& line : lines) EXPECT_EQ(1, line.second) << line.first;
      for (const auto& line : ControlLines(sample.text)) EXPECT_EQ(1, lines[line.first]);
      EXPECT_EQ(sample.dest.Point != 0, lines.count("\x01TOPT " + std::to_string(sample.dest.Point)) == 1);
      EXPECT_EQ(sample.orig.Point != 0, lines.count("\x01" "FMPT " + std::to_string(sample.orig.Point)) == 1);
      // The nodes only: the points are in TOPT and FMPT.
      const NetAddr dest{sample.dest.Zone, sample.dest.Net, sample.dest.Node, 0};
      const NetAddr orig{sample.orig.Zone, sample.orig.Net, sample.orig.Node, 0};
      EXPECT_EQ(sample.dest.Zone != 0,
                lines.count("\x01INTL " + Addr(dest) + " " + Addr(orig)) == 1);
    }
  }
}

TEST_F(EzyE2eTest, MsgThroughEzyAndBackKeepsControlLinesTextAndAddresses) {
  Post("F" + root_ + "/msgs", ControlSamples());
  ProgramResult r = Ferrit("F" + root_ + "/msgs", Ezy(1));
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Ferrit(Ezy(1), "F" + root_ + "/back");
  ASSERT_EQ(0, r.exit_code) << r.output;

  // The same message files, the address lines the *.MSG writer made
  // included.
  std::vector<std::string> in = MessageFiles(root_ + "/msgs");
  ASSERT_EQ(ControlSamples().size(), in.size());
  EXPECT_EQ(in, MessageFiles(root_ + "/back"));

  // In the Ezy area: the full addresses in the header, the control lines
  // in the text as they came, each once, also on request.
  const std::vector<Read> msgs = ReadAll("F" + root_ + "/msgs", false);
  const std::vector<Read> ezy = ReadAll(Ezy(1), false);
  const std::vector<Read> given = ReadAll(Ezy(1), true);
  ASSERT_EQ(msgs.size(), ezy.size());
  ASSERT_EQ(msgs.size(), given.size());
  for (size_t i = 0; i < msgs.size(); ++i) {
    SCOPED_TRACE(msgs[i].subject);
    const Posted& sample = ControlSamples()[i];
    EXPECT_EQ(Addr(sample.dest), Addr(ezy[i].dest));
    EXPECT_EQ(Addr(sample.orig), Addr(ezy[i].orig));
    EXPECT_EQ(msgs[i].text, ezy[i].text);  // the address lines as they came
    EXPECT_EQ(sample.text, WithoutAddressLines(ezy[i].text));
    EXPECT_EQ(ControlLines(msgs[i].text), ControlLines(given[i].text));
    for (const auto& line : ControlLines(given[i].text)) EXPECT_EQ(1, line.second) << line.first;
  }
}

TEST_F(EzyE2eTest, TwoAreasOfOneBaseConvertIntoEachOther) {
  Fill(Ezy(1));
  ProgramResult r = Ferrit(Ezy(1), Ezy(2));
  ASSERT_EQ(0, r.exit_code) << r.output;
  // Same messages in the same order: the files are equal byte for byte.
  EXPECT_EQ(ReadWholeFile(root_ + "/ezy/area1/msgh001.bbs"),
            ReadWholeFile(root_ + "/ezy/area1/msgh002.bbs"));
  EXPECT_EQ(ReadWholeFile(root_ + "/ezy/area1/msgt001.bbs"),
            ReadWholeFile(root_ + "/ezy/area1/msgt002.bbs"));
  r = Ferrit(Ezy(2), Ezy(1));
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::vector<std::string> one = Subjects(Ezy(1));
  std::vector<std::string> two = Subjects(Ezy(2));
  ASSERT_EQ(8u, two.size());
  ASSERT_EQ(16u, one.size());
  EXPECT_EQ(two, std::vector<std::string>(one.begin(), one.begin() + 8));
  EXPECT_EQ(two, std::vector<std::string>(one.begin() + 8, one.end()));
  EXPECT_EQ(16, Counter(1));
  EXPECT_EQ(8, Counter(2));
  // Into another area group: its folder is made in the base directory,
  // spelled in lower case.
  r = Ferrit(Ezy(1), Ezy(150));
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(one, Subjects(Ezy(150)));
  EXPECT_TRUE(fs::exists(root_ + "/ezy/area2/msgh150.bbs"));
}

TEST_F(EzyE2eTest, PostelloPostsIntoANewAndAnExistingArea) {
  WriteWholeFile(root_ + "/in/a.txt", "%FJOHN_DOE\r\n%SFirst_post\r\nHello\r\n");
  WriteWholeFile(root_ + "/in/b.txt", "%SSecond_post\r\nAgain\r\n");
  ProgramResult r = Postello({"in/a.txt", "/A" + Ezy(3)});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Message Saved")) << r.output;
  r = Postello({"in/b.txt", "/A" + Ezy(3)});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ((std::vector<std::string>{"First post", "Second post"}), Subjects(Ezy(3)));
  EXPECT_EQ(2, Counter(3));
  msgbase::Area area;
  ASSERT_TRUE(msgbase::OpenArea(area, Ezy(3)));
  area->SeekFirst(1);
  area->LoadHeader();
  EXPECT_EQ("John Doe", area->GetFromName());
  area->RewindText();
  EXPECT_EQ("Hello", area->NextLine(78));
  msgbase::CloseArea(area);
}

TEST_F(EzyE2eTest, SpoolardSkipsDeletedMessages) {
  Fill(Ezy(1));
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenArea(area, Ezy(1)));
    area->SeekFirst(2);
    area->LoadHeader();
    area->DeleteCurrent();
    msgbase::CloseArea(area);
  }
  ProgramResult r = Spoolard({"out.txt", Ezy(1)});
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::string out = ReadWholeFile(root_ + "/out.txt");
  EXPECT_NE(std::string::npos, out.find("Points on both sides"));
  EXPECT_EQ(std::string::npos, out.find("Zones only"));
  EXPECT_NE(std::string::npos, out.find("Empty text"));
  EXPECT_NE(std::string::npos, out.find(std::string(20000, 'L').substr(0, 70)));
  // And ferrit does not bring it back either.
  r = Ferrit(Ezy(1), "F" + root_ + "/back");
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ(7u, MessageFiles(root_ + "/back").size());
}

TEST_F(EzyE2eTest, AreasOutsideOneToAThousandDoNotOpen) {
  WriteWholeFile(root_ + "/in/a.txt", "Hello\r\n");
  for (const char* number : {"1001", "0000"}) {
    SCOPED_TRACE(number);
    const std::string id = std::string("E") + number + root_ + "/ezy";
    ProgramResult r = Ferrit(id, "F" + root_ + "/back");
    EXPECT_EQ(4, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("Unable to open input message base"))
        << r.output;
    r = Ferrit("F" + root_ + "/msgs", id);
    EXPECT_EQ(5, r.exit_code);
    EXPECT_NE(std::string::npos,
              r.output.find("Unable to open/create output message base"))
        << r.output;
    r = Spoolard({"out.txt", id});
    EXPECT_NE(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("Unable to open message base")) << r.output;
    r = Postello({"in/a.txt", "/A" + id});
    EXPECT_NE(std::string::npos, r.output.find("Unable to open msg base: ")) << r.output;
  }
  // Nothing was made for them.
  EXPECT_FALSE(fs::exists(root_ + "/ezy/area11"));
  EXPECT_FALSE(fs::exists(root_ + "/ezy/msgcount.bbs"));
  EXPECT_TRUE(fs::is_empty(root_ + "/ezy/area1"));
}

}  // namespace
