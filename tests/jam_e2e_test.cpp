// End-to-end runs of the three programs on JAM areas, and with CrashMail, a
// JAM tosser of another author, as a peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/net_addr.h"
#include "testsupport/temp_dir.h"
#include "tests/crashmail_prefs.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using msgbase::MsgBase;
using msgbase::NetAddr;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// What the programs carry of a message: the header fields and the text
// lines, control lines left out (JAM keeps them in subfields).
struct Seen {
  std::string from, to, subject, date, time, orig, dest;
  int cost = 0, reply_to = 0, next_reply = 0;
  std::string flags;
  std::vector<std::string> lines;
  bool operator==(const Seen& o) const {
    return from == o.from && to == o.to && subject == o.subject && date == o.date &&
           time == o.time && orig == o.orig && dest == o.dest && cost == o.cost &&
           reply_to == o.reply_to && next_reply == o.next_reply && flags == o.flags &&
           lines == o.lines;
  }
};

// The messages of an area numbered from `first_in` on, with their reply
// links as copies numbered from `first_out` on carry them: a link to one of
// the `count` messages names its copy, any other link becomes 0.
std::vector<Seen> Relinked(std::vector<Seen> seen, int first_in, int first_out, int count) {
  for (Seen& s : seen) {
    for (int* link : {&s.reply_to, &s.next_reply}) {
      const bool copied = *link >= first_in && *link < first_in + count;
      *link = copied ? *link - first_in + first_out : 0;
    }
  }
  return seen;
}

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << s.from << "|" << s.to << "|" << s.subject << "|" << s.date << "|" << s.time << "|"
     << s.orig << "|" << s.dest << "|" << s.cost << "|" << s.reply_to << "|" << s.next_reply
     << "|" << s.flags;
  for (const std::string& l : s.lines) os << "\n  [" << l << "]";
  return os;
}

// The messages with the zones of their addresses left out: *.MSG keeps
// zones only in the INTL line of a netmail, and ferrit copies local mail.
std::vector<Seen> WithoutZones(std::vector<Seen> seen) {
  for (Seen& s : seen) {
    for (std::string* a : {&s.orig, &s.dest}) a->erase(0, a->find(':') + 1);
  }
  return seen;
}

// The hour as "09", whichever way a format shows it.
std::string NormalTime(std::string t) {
  if (!t.empty() && t[0] == ' ') t[0] = '0';
  return t;
}

// Every live message of an area as the programs read it.
std::vector<Seen> ReadArea(const std::string& id, int32_t* active = nullptr) {
  std::vector<Seen> out;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return out;
  if (active) *active = area->ActiveCount();
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    if (area->IsDeleted()) continue;
    Seen s;
    s.from = area->GetFromName();
    s.to = area->GetToName();
    s.subject = area->GetSubject();
    s.date = area->GetDateText();
    s.time = NormalTime(area->GetTimeText());
    NetAddr a;
    area->GetOrigAddr(a);
    s.orig = msgbase::FormatNetAddr(a);
    area->GetDestAddr(a);
    s.dest = msgbase::FormatNetAddr(a);
    s.cost = area->GetCost();
    s.reply_to = area->GetReplyTo();
    s.next_reply = area->GetNextReply();
    const bool flags[] = {area->IsLocal(),     area->IsPrivate(),    area->IsReceived(),
                          area->IsSent(),      area->IsKillSent(),   area->IsCrash(),
                          area->IsFileReq(),   area->IsFileAttach(), area->IsReceiptReq(),
                          area->IsAuditReq()};
    for (bool f : flags) s.flags += f ? '1' : '0';
    area->RewindText();
    for (;;) {
      std::string line = area->NextLine(78);
      if (area->AtTextEnd()) break;
      if (!line.empty() && line[0] == '\x01') continue;
      s.lines.push_back(line + (area->LastLineWrapped() ? "+" : ""));
    }
    out.push_back(s);
  }
  msgbase::CloseArea(area);
  return out;
}

// The control lines of every live message as the reader hands them out on
// request (lines that begin with byte 1, and SEEN-BY lines), in order.
std::vector<std::vector<std::string>> ControlLines(const std::string& id) {
  std::vector<std::vector<std::string>> out;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) return out;
  area->SetKludgesInText(true);
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    if (area->IsDeleted()) continue;
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c = area->NextChar(); !area->AtTextEnd(); c = area->NextChar()) {
      if (c != '\r') {
        if (c != '\n') line += static_cast<char>(c);
        continue;
      }
      if (line.rfind("\x01", 0) == 0 || line.rfind("SEEN-BY", 0) == 0) lines.push_back(line);
      line.clear();
    }
    if (line.rfind("\x01", 0) == 0 || line.rfind("SEEN-BY", 0) == 0) lines.push_back(line);
    out.push_back(lines);
  }
  msgbase::CloseArea(area);
  return out;
}

// How many of the lines begin with `start`.
size_t CountStarting(const std::vector<std::string>& lines, const std::string& start) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

class JamE2eTest : public ::testing::Test {
 protected:
  JamE2eTest() : root_(fs::canonical(tmp_.path()).string()) {}

  ProgramResult Run(const char* bin, const std::vector<std::string>& args) {
    return RunProgram(bin, args, root_);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // A *.MSG area "msgin" of samples with every field the two formats share.
  void BuildMsgArea(int copies = 1) {
    fs::create_directory(Path("msgin"));
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenArea(area, "F" + Path("msgin")));
    // Netmail: its INTL line keeps the zones in *.MSG.
    area->SetMailKind(msgbase::NetMail);
    const std::string long_line =
        "This line is longer than the converter's line length of seventy-eight "
        "characters, so it travels in pieces and must arrive whole.";
    for (int c = 0; c < copies; ++c) {
      for (int i = 0; i < 4; ++i) {
        area->StartNewMessage();
        area->SetOrigAddr({2, 250, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(i)});
        area->SetDestAddr({static_cast<uint16_t>(1 + i), 100, 2, 0});
        area->SetFromName("Sender " + std::to_string(i));
        area->SetToName(i == 2 ? "Sysop" : "All");
        area->SetSubject("Subject " + std::to_string(c) + "/" + std::to_string(i));
        area->SetDateText(i == 1 ? "12-31-79" : "03-07-94");
        area->SetTimeText(i == 1 ? "23:59" : "09:05");
        area->SetCost(static_cast<uint16_t>(i * 10));
        area->SetReplyTo(i);
        area->SetNextReply(i + 1);
        area->SetPrivateFlag(i == 0);
        area->SetCrashFlag(i == 1);
        area->SetKillSentFlag(true);
        area->SetSentFlag(i == 2);
        area->SetFileAttachFlag(i == 3);
        area->SetReceiptReqFlag(i == 2);
        area->PutKludgeLine("\x01MSGID: 2:250/1 " + std::to_string(1000 + i));
        area->PutKludgeLine("\x01PID: e2e");
        area->PutLine("First line of " + std::to_string(i));
        area->PutLine(long_line);
        area->PutLine("");
        area->PutLine("  Indented");
        area->PutText(std::string(i * 700, 'x'));
        area->PutLine("");
        ASSERT_EQ(0, area->WriteMessage());
      }
    }
    ASSERT_TRUE(msgbase::CloseArea(area));
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

TEST_F(JamE2eTest, MsgToJamToMsgKeepsEveryMessage) {
  BuildMsgArea();
  fs::create_directory(Path("msgout"));
  ProgramResult r = Run(FERRIT_BIN, {"Fmsgin", "Jjam/area"});
  EXPECT_EQ(5, r.exit_code) << "no directory for the output area: " << r.output;
  EXPECT_FALSE(fs::exists(Path("jam")));
  fs::create_directory(Path("jam"));
  r = Run(FERRIT_BIN, {"Fmsgin", "Jjam/Area"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    EXPECT_TRUE(fs::exists(Path("jam/Area") + ext)) << ext;
  }
  r = Run(FERRIT_BIN, {"JJAM/AREA", "Fmsgout"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Run(FERRIT_BIN, {"Jjam/area", "Jjam/copy"});
  ASSERT_EQ(0, r.exit_code) << r.output;

  std::vector<Seen> in = ReadArea("F" + Path("msgin"));
  ASSERT_EQ(4u, in.size());
  // The *.MSG area numbers its messages 2 to 5, the JAM areas 1 to 4; the
  // links to 0 and to 1 (no message) come back as 0.
  const std::vector<Seen> jam = Relinked(in, 2, 1, 4);
  EXPECT_EQ(0, jam[0].next_reply);
  EXPECT_EQ(1, jam[1].next_reply);
  EXPECT_EQ(2, jam[2].next_reply);
  int32_t active = 0;
  EXPECT_EQ(jam, ReadArea("J" + Path("jam/area"), &active));
  EXPECT_EQ(4, active);
  // The copy of the JAM area is netmail, as its input was: it keeps its
  // zones in an INTL line.
  EXPECT_EQ(Relinked(jam, 1, 2, 4), ReadArea("F" + Path("msgout")));
  EXPECT_EQ(jam, ReadArea("J" + Path("jam/copy"), &active));
  EXPECT_EQ(4, active);
}

TEST_F(JamE2eTest, JamToMsgToJamKeepsEveryControlLineOnce) {
  fs::create_directory(Path("jam"));
  fs::create_directory(Path("msg"));
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, "J" + Path("jam/src")));
    area->StartNewMessage();
    area->SetOrigAddr({2, 250, 2, 3});
    area->SetDestAddr({1, 100, 5, 7});
    area->SetFromName("Point Sender");
    area->SetToName("Far Away");
    area->SetSubject("Across zones");
    area->PutKludgeLine("\x01MSGID: 2:250/2.3 0badcafe");
    area->PutKludgeLine("\x01REPLY: 1:100/5.7 12345678");
    area->PutKludgeLine("\x01PID: e2e 1");
    area->PutKludgeLine("\x01" "CHRS: LATIN-1 2");
    area->PutKludgeLine("\x01TZUTC: 0100");
    // As *.MSG makes them from the addresses, which it keeps instead of
    // these.
    area->PutKludgeLine("\x01INTL 1:100/5.7 2:250/2.3");
    area->PutKludgeLine("\x01TOPT 7");
    area->PutKludgeLine("\x01" "FMPT 3");
    area->PutLine("Body text.");
    area->PutLine(" * Origin: here (2:250/2.3)");
    area->PutLine("SEEN-BY: 250/1 2");
    // Longer than the converter's lines: it travels in pieces.
    std::string long_seen_by = "SEEN-BY: 250/3";
    for (int node = 10; node < 40; ++node) long_seen_by += " " + std::to_string(node);
    area->PutLine(long_seen_by);
    area->PutKludgeLine("\x01PATH: 250/2");
    area->PutKludgeLine("\x01PATH: 250/1");
    ASSERT_EQ(0, area->WriteMessage());
    area->StartNewMessage();
    // No zones: *.MSG makes no INTL line of its own.
    area->SetOrigAddr({0, 250, 1, 0});
    area->SetDestAddr({0, 250, 9, 0});
    area->SetFromName("Plain");
    area->SetToName("All");
    area->SetSubject("No control lines");
    area->PutLine("Only text.");
    ASSERT_EQ(0, area->WriteMessage());
    ASSERT_TRUE(msgbase::CloseArea(area));
  }
  ProgramResult r = Run(FERRIT_BIN, {"Jjam/src", "Fmsg"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Run(FERRIT_BIN, {"Fmsg", "Jjam/back"});
  ASSERT_EQ(0, r.exit_code) << r.output;

  std::vector<std::vector<std::string>> src = ControlLines("J" + Path("jam/src"));
  ASSERT_EQ(2u, src.size());
  // The INTL line is not among them: the message is local mail, whose
  // addresses keep the zones.
  ASSERT_EQ(11u, src[0].size());
  // The other control lines come back in the order *.MSG holds them.
  std::vector<std::vector<std::string>> back = ControlLines("J" + Path("jam/back"));
  for (auto* area : {&src, &back}) {
    for (std::vector<std::string>& lines : *area) std::sort(lines.begin(), lines.end());
  }
  EXPECT_EQ(src, back);
  EXPECT_EQ(WithoutZones(ReadArea("J" + Path("jam/src"))),
            WithoutZones(ReadArea("J" + Path("jam/back"))));
  // *.MSG holds each of them once.
  std::vector<std::vector<std::string>> msg = ControlLines("F" + Path("msg"));
  ASSERT_EQ(2u, msg.size());
  for (size_t m = 0; m < 2; ++m) {
    for (const std::string& line : msg[m]) {
      EXPECT_EQ(1u, CountStarting(msg[m], line)) << m << ": " << line;
    }
    for (const std::string& line : src[m]) {
      EXPECT_EQ(1u, CountStarting(msg[m], line)) << m << ": " << line;
    }
  }
  EXPECT_EQ(src[1], msg[1]);
}

TEST_F(JamE2eTest, PostelloIntoEmptyAndExistingAreasAndSpoolardExports) {
  fs::create_directory(Path("jam"));
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, "J" + Path("jam/general")));
    ASSERT_TRUE(msgbase::CloseArea(area));
  }
  WriteWholeFile(Path("a.txt"), "%SFirst_post\r\nHello JAM.\r\n");
  WriteWholeFile(Path("b.txt"), "%Tsysop\n%SSecond_post\nAnother one.\n");
  ProgramResult r = Run(POSTELLO_BIN, {"a.txt", "/AJjam/general", "/O2:250/12.5"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Message Saved")) << r.output;
  r = Run(POSTELLO_BIN, {"b.txt", "/AJjam/general"});
  ASSERT_EQ(0, r.exit_code) << r.output;

  std::vector<Seen> seen = ReadArea("J" + Path("jam/general"));
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("First post", seen[0].subject);
  EXPECT_EQ("2:250/12.5", seen[0].orig);
  EXPECT_EQ(std::vector<std::string>{"Hello JAM."}, seen[0].lines);
  EXPECT_EQ(std::vector<std::string>{"Another one."}, seen[1].lines);

  r = Run(SPOOLARD_BIN, {"out.txt", "Jjam/general"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ("Exporting to out.txt\n2 messages exported\n", r.output);
  std::string exported = ReadWholeFile(Path("out.txt"));
  for (const char* part : {"Hello JAM.\r\n", "Another one.\r\n", "First", "Second"}) {
    EXPECT_NE(std::string::npos, exported.find(part)) << part << "\n" << exported;
  }
}

TEST_F(JamE2eTest, AConversionThatRunsOutOfRoomStopsAndLeavesASoundArea) {
  BuildMsgArea(40);
  fs::create_directory(Path("jam"));
  // The size limit's signal keeps its default action: ferrit itself
  // turns the limit into failed writes.
  std::string cmd = "ulimit -f 64; exec " FERRIT_BIN " Fmsgin Jjam/full";
  ProgramResult r = RunProgram("/bin/bash", {"-c", cmd}, root_);
  EXPECT_EQ(6, r.exit_code) << r.output;
  int32_t active = 0;
  std::vector<Seen> out = ReadArea("J" + Path("jam/full"), &active);
  std::vector<Seen> in = ReadArea("F" + Path("msgin"));
  ASSERT_GT(out.size(), 10u);
  ASSERT_LT(out.size(), in.size());
  EXPECT_EQ(static_cast<int32_t>(out.size()), active);
  // The links name the first messages (*.MSG 2 to 4), all copied (JAM 1 to 3).
  in = Relinked(in, 2, 1, static_cast<int>(in.size()));
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(in[i], out[i]) << i;
  std::string jdx = ReadWholeFile(Path("jam/full.jdx"));
  EXPECT_EQ(out.size() * 8, jdx.size());
}

// --- CrashMail as a peer ---

class CrashmailPeerTest : public JamE2eTest {
 protected:
  void SetUp() override {
    if (!crashmail::Installed()) {
      GTEST_SKIP() << "crashmail is not installed (scripts/peers.sh installs it)";
    }
    for (const char* d : {"in", "out", "tmp", "pkt", "msg"}) fs::create_directory(Path(d));
    WriteWholeFile(Path("crashmail.prefs"),
                   crashmail::Prefs(root_, {"NETMAIL", "JAM", "msg/netmail"},
                                    {{"BAD", "JAM", "msg/bad"},
                                     {"TEST.ECHO", "JAM", "msg/echo"}}));
  }

  // Runs a command line in the test's directory; its exit code.
  int Shell(const std::string& cmd) {
    ProgramResult r = RunProgram("/bin/sh", {"-c", cmd}, root_);
    last_output_ = r.output;
    return r.exit_code;
  }

  // crashwrite makes a packet of `text` (one message) in pkt/.
  void WritePacket(const std::string& args, const std::string& text) {
    WriteWholeFile(Path("text.txt"), text);
    ASSERT_EQ(0, Shell("crashwrite DIR pkt TEXT text.txt " + args)) << last_output_;
  }
  void Toss() {
    ASSERT_EQ(0, Shell("crashmail SETTINGS crashmail.prefs TOSSDIR pkt NOSECURITY"))
        << last_output_;
  }

  std::string last_output_;
};

TEST_F(CrashmailPeerTest, AreasItTossesAreConvertedAndExported) {
  WritePacket("FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME All TOADDR 2:250/1 "
              "SUBJECT \"Echo test\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
              "Hello from the peer.\nSecond line.\n");
  WritePacket("FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME All TOADDR 2:250/1 "
              "SUBJECT \"Echo again\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
              "Another echo message.\n");
  WritePacket("FROMNAME \"Peer Point\" FROMADDR 2:250/2.3 TONAME \"Local Sysop\" "
              "TOADDR 2:250/1 SUBJECT \"Net test\"",
              "A netmail.\n");
  Toss();
  ASSERT_TRUE(fs::exists(Path("msg/echo.jhr"))) << ReadWholeFile(Path("crashmail.log"));

  std::vector<Seen> echo = ReadArea("J" + Path("msg/echo"));
  ASSERT_EQ(2u, echo.size());
  EXPECT_EQ("Peer Sysop", echo[0].from);
  EXPECT_EQ("All", echo[0].to);
  EXPECT_EQ("Echo test", echo[0].subject);
  ASSERT_GE(echo[0].lines.size(), 2u);
  EXPECT_EQ("Hello from the peer.", echo[0].lines[0]);
  EXPECT_EQ("Second line.", echo[0].lines[1]);
  std::vector<Seen> net = ReadArea("J" + Path("msg/netmail"));
  ASSERT_EQ(1u, net.size());
  EXPECT_EQ("2:250/2.3", net[0].orig);
  EXPECT_EQ("2:250/1", net[0].dest);
  EXPECT_EQ("Local Sysop", net[0].to);

  // The search finds the peer's mail by name.
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenArea(area, "J" + Path("msg/netmail")));
    area->FindFirstTo("local sysop", "");
    EXPECT_TRUE(area->FoundTo());
    msgbase::CloseArea(area);
  }

  fs::create_directory(Path("copy"));
  ProgramResult r = Run(FERRIT_BIN, {"Jmsg/echo", "Fcopy"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Run(FERRIT_BIN, {"Jmsg/echo", "Jmsg/ours"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  // *.MSG keeps no zone for echomail without control lines; the rest is
  // the same.
  auto no_addresses = [](std::vector<Seen> v) {
    for (Seen& s : v) s.orig = s.dest = "";
    return v;
  };
  EXPECT_EQ(no_addresses(echo), no_addresses(ReadArea("F" + Path("copy"))));
  EXPECT_EQ(echo, ReadArea("J" + Path("msg/ours")));
  r = Run(SPOOLARD_BIN, {"echo.txt", "Jmsg/echo"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_EQ("Exporting to echo.txt\n2 messages exported\n", r.output);
  std::string exported = ReadWholeFile(Path("echo.txt"));
  EXPECT_NE(std::string::npos, exported.find("Hello from the peer.\r\n")) << exported;

  // The peer tosses into the area our converter wrote, after our messages.
  WritePacket("FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME All TOADDR 2:250/1 "
              "SUBJECT \"Third\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
              "Tossed after ours.\n");
  std::string prefs = ReadWholeFile(Path("crashmail.prefs"));
  WriteWholeFile(Path("crashmail.prefs"),
                 prefs.replace(prefs.find(Path("msg/echo")), Path("msg/echo").size(),
                               Path("msg/ours")));
  Toss();
  int32_t active = 0;
  std::vector<Seen> ours = ReadArea("J" + Path("msg/ours"), &active);
  ASSERT_EQ(3u, ours.size()) << ReadWholeFile(Path("crashmail.log"));
  EXPECT_EQ(3, active);
  EXPECT_EQ("Third", ours[2].subject);
}

TEST_F(CrashmailPeerTest, ControlLinesSurviveSquishAndMsgRoundTrips) {
  // The peer keeps SEEN-BY lines of the echo it tosses and passes it on.
  std::string prefs = ReadWholeFile(Path("crashmail.prefs"));
  const std::string echo_line = "AREA \"TEST.ECHO\"";
  size_t at = prefs.find('\n', prefs.find(echo_line));
  prefs.insert(at + 1, "EXPORT 2:250/2.0\n");
  WriteWholeFile(Path("crashmail.prefs"), prefs + "IMPORTSEENBY\n");
  WritePacket("FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME All TOADDR 2:250/1 "
              "SUBJECT \"Echo test\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
              "\x01REPLY: 2:250/2 12345678\n\x01" "CHRS: LATIN-1 2\nHello from the peer.\n");
  WritePacket("FROMNAME \"Peer Sysop\" FROMADDR 2:250/2 TONAME All TOADDR 2:250/1 "
              "SUBJECT \"Echo again\" AREA TEST.ECHO ORIGIN \"Peer origin\"",
              "Another echo message.\n");
  WritePacket("FROMNAME \"Peer Point\" FROMADDR 2:250/2.3 TONAME \"Local Sysop\" "
              "TOADDR 2:250/1 SUBJECT \"Net test\"",
              "\x01REPLY: 2:250/1 abcdef01\nA netmail.\n");
  Toss();

  std::vector<std::vector<std::string>> echo = ControlLines("J" + Path("msg/echo"));
  ASSERT_EQ(2u, echo.size()) << ReadWholeFile(Path("crashmail.log"));
  for (const char* start : {"\x01MSGID: ", "\x01REPLY: ", "SEEN-BY: ", "\x01PATH: "}) {
    EXPECT_EQ(1u, CountStarting(echo[0], start)) << start;
  }
  std::vector<std::vector<std::string>> net = ControlLines("J" + Path("msg/netmail"));
  ASSERT_EQ(1u, net.size());
  EXPECT_EQ(1u, CountStarting(net[0], "\x01REPLY: "));

  fs::create_directory(Path("sq"));
  fs::create_directory(Path("fecho"));
  fs::create_directory(Path("fnet"));
  // *.MSG keeps no zone of echomail. Each copy keeps its kind: the
  // netmail comes back as netmail with its zones, point and INTL line, the
  // INTL line once.
  const std::string intl = "\x01INTL 2:250/1 2:250/2";
  struct Trip {
    const char* area;  // the JAM area
    std::string via;   // the other format's area
    bool keeps_addresses;
    std::vector<std::string> once;  // lines the area holds once, and its copy too
  } const trips[] = {
      {"echo", "Ssq/echo", true, {}},
      {"netmail", "Ssq/net", true, {intl}},
      {"echo", "Ffecho", false, {}},
      {"netmail", "Ffnet", true, {intl}},
  };
  int n = 0;
  for (const Trip& t : trips) {
    SCOPED_TRACE(std::string(t.area) + " through " + t.via);
    const std::string back = "Jmsg/back" + std::to_string(++n);
    ProgramResult r = Run(FERRIT_BIN, {std::string("Jmsg/") + t.area, t.via});
    ASSERT_EQ(0, r.exit_code) << r.output;
    r = Run(FERRIT_BIN, {t.via, back});
    ASSERT_EQ(0, r.exit_code) << r.output;
    const std::string jam = "J" + Path(std::string("msg/") + t.area);
    // In the same order, each once.
    std::vector<std::vector<std::string>> want = ControlLines(jam);
    std::vector<std::vector<std::string>> got = ControlLines("J" + Path(back.substr(1)));
    for (const std::vector<std::string>& lines : want) {
      for (const std::string& line : t.once) EXPECT_EQ(1u, CountStarting(lines, line)) << line;
    }
    EXPECT_EQ(want, got);
    std::vector<Seen> in = ReadArea(jam), out = ReadArea("J" + Path(back.substr(1)));
    if (!t.keeps_addresses) {
      for (Seen& s : in) s.orig = s.dest = "";
      for (Seen& s : out) s.orig = s.dest = "";
    }
    EXPECT_EQ(in, out);
  }
}

}  // namespace
