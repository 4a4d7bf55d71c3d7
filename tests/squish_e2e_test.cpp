// End-to-end runs of the three programs on Squish areas: conversions both
// ways, posting, exporting, and a conversion killed part way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/fido/fido_msg_base.h"
#include "testsupport/temp_dir.h"
#include "tests/msg_files.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using msgbase::MsgBase;
using msgbase::NetAddr;
using msgfiles::MessageFiles;
using msgfiles::WithLinks;
using msgfiles::WithoutArrival;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

// Everything a reader of an area sees of one message.
struct Seen {
  std::string from, to, subject, date, time, text;
  NetAddr orig, dest;
  int32_t reply_to = 0, next_reply = 0;
  uint32_t flags = 0;
  bool operator==(const Seen& o) const {
    return from == o.from && to == o.to && subject == o.subject && date == o.date &&
           time == o.time && text == o.text && orig == o.orig && dest == o.dest &&
           reply_to == o.reply_to && next_reply == o.next_reply && flags == o.flags;
  }
};

std::vector<Seen> ReadArea(const std::string& id) {
  std::vector<Seen> all;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, id)) {
    ADD_FAILURE() << "cannot open " << id;
    return all;
  }
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    EXPECT_EQ(0, area->LoadStatus());
    Seen s;
    s.from = area->GetFromName();
    s.to = area->GetToName();
    s.subject = area->GetSubject();
    s.date = area->GetDateText();
    s.time = area->GetTimeText();
    area->GetOrigAddr(s.orig);
    area->GetDestAddr(s.dest);
    s.reply_to = area->GetReplyTo();
    s.next_reply = area->GetNextReply();
    bool f[] = {area->IsLocal(),  area->IsCrash(),      area->IsKillSent(),
                area->IsSent(),   area->IsFileAttach(), area->IsReceiptReq(),
                area->IsReceipt(), area->IsFileReq(),   area->IsReceived(),
                area->IsPrivate()};
    for (bool b : f) s.flags = (s.flags << 1) | (b ? 1 : 0);
    area->RewindText();
    for (uint8_t c = area->NextChar(); !area->AtTextEnd(); c = area->NextChar()) {
      s.text.push_back(static_cast<char>(c));
    }
    all.push_back(s);
  }
  msgbase::CloseArea(area);
  return all;
}

class SquishE2eTest : public ::testing::Test {
 protected:
  SquishE2eTest() {
    root_ = fs::canonical(dir_.path()).string();
    fs::create_directory(root_ + "/in");
    fs::create_directory(root_ + "/out");
  }

  ProgramResult Run(const char* bin, const std::vector<std::string>& args) {
    return RunProgram(bin, args, root_);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // A *.MSG area with points, zones, control lines, long lines, an empty
  // text, a text without a final return, and every attribute somewhere.
  void BuildFidoInput() {
    struct Sample {
      NetAddr dest, orig;
      std::string from, to, subject, date, time;
      void (MsgBase::*flag)(bool);
      std::string text;
    };
    const std::string long_line(150, 'L');
    const Sample samples[] = {
        {{2, 250, 12, 3}, {2, 250, 1, 4}, "Alice Sender", "Bob Recipient", "Points",
         "03-05-93", "14:20", &MsgBase::SetPrivateFlag,
         "\x01MSGID: 2:250/1.4 12345678\r\x01PID: test\r\rFirst.\r" + long_line + "\r"},
        {{1, 100, 2, 0}, {3, 200, 5, 0}, "Carol", "Dave", "Zones", "12-31-79", "23:59",
         &MsgBase::SetCrashFlag, "\x01PATH: 1/2 3/4\rAfter a control line\r"},
        {{1, 1, 1, 0}, {1, 1, 1, 0}, "Eve", "Frank", "Empty text", "01-01-80", "00:00",
         &MsgBase::SetLocalFlag, ""},
        {{4, 4, 4, 0}, {4, 4, 4, 9}, "Grace", "Heidi", "No final return", "06-15-05",
         "09:05", &MsgBase::SetReceiptReqFlag, "Line one\rline two has no return"},
        {{1, 2, 3, 0}, {1, 2, 4, 0}, "Ivan", "Judy", "More flags", "02-29-00", "12:00",
         &MsgBase::SetFileAttachFlag, "x\r"},
    };
    msgbase::FidoMsgBase in;
    in.SetBasePath(Path("in"));
    ASSERT_EQ(in.OpenBase(), 0);
    // Netmail: its INTL line keeps the zones in *.MSG.
    in.SetMailKind(msgbase::NetMail);
    int i = 0;
    for (const Sample& s : samples) {
      in.StartNewMessage();
      in.SetDestAddr(s.dest);
      in.SetOrigAddr(s.orig);
      in.SetFromName(s.from);
      in.SetToName(s.to);
      in.SetSubject(s.subject);
      in.SetReplyTo(3 + i);
      in.SetNextReply(40 + i);
      in.SetDateText(s.date);
      in.SetTimeText(s.time);
      (in.*s.flag)(true);
      in.SetKillSentFlag(i % 2 == 0);
      in.SetSentFlag(i == 1);
      in.SetReceivedFlag(i == 2);
      in.SetIsReceiptFlag(i == 3);
      in.SetFileReqFlag(i == 4);
      in.PutText(s.text);
      ASSERT_EQ(in.WriteMessage(), 0);
      ++i;
    }
  }

  TempDir dir_;
  std::string root_;
};

TEST_F(SquishE2eTest, MsgToSquishToMsgKeepsEveryMessage) {
  BuildFidoInput();
  ProgramResult r = Run(FERRIT_BIN, {"Fin", "Ssq/../area"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::exists(Path("area.sqd")));
  EXPECT_TRUE(fs::exists(Path("area.sqi")));
  r = Run(FERRIT_BIN, {"Sarea", "Fout"});
  ASSERT_EQ(r.exit_code, 0) << r.output;

  std::map<int, std::string> in = MessageFiles(Path("in"));
  std::map<int, std::string> out = MessageFiles(Path("out"));
  ASSERT_EQ(5u, in.size());
  ASSERT_EQ(in.size(), out.size());
  // The input (2 to 6) links back to 3 to 7 and on to 40 to 44. The links
  // to messages of the area come back; those to 7 and beyond name no
  // message and become 0.
  ASSERT_EQ(2, in.begin()->first);
  auto o = out.begin();
  for (auto i = in.begin(); i != in.end(); ++i, ++o) {
    SCOPED_TRACE("input message " + std::to_string(i->first));
    const int reply_to = i->first + 1 <= 6 ? i->first + 1 : 0;
    EXPECT_EQ(WithoutArrival(o->second),
              WithLinks(WithoutArrival(i->second), reply_to, 0));
  }
}

TEST_F(SquishE2eTest, SquishToSquishAndBackThroughMsg) {
  BuildFidoInput();
  ASSERT_EQ(Run(FERRIT_BIN, {"Fin", "Sa"}).exit_code, 0);
  ProgramResult r = Run(FERRIT_BIN, {"Sa", "Sb.SQD"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::exists(Path("b.sqd")));
  std::vector<Seen> a = ReadArea("S" + Path("a"));
  std::vector<Seen> b = ReadArea("S" + Path("b"));
  ASSERT_EQ(5u, a.size());
  EXPECT_TRUE(a == b);
  // The same messages as the *.MSG area, field for field (times gain
  // their seconds).
  std::vector<Seen> f = ReadArea("F" + Path("in"));
  ASSERT_EQ(f.size(), a.size());
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].from, a[i].from);
    EXPECT_EQ(f[i].subject, a[i].subject);
    EXPECT_EQ(f[i].time + ":00", a[i].time);
    EXPECT_EQ(f[i].date, a[i].date);
    EXPECT_EQ(f[i].orig, a[i].orig);
    EXPECT_EQ(f[i].dest, a[i].dest);
    EXPECT_EQ(f[i].flags, a[i].flags);
    // A link names the copy of its message (*.MSG 3 to 6 are Squish 2 to
    // 5); the last message's link to 7 names no message and becomes 0.
    EXPECT_EQ(f[i].reply_to <= 6 ? f[i].reply_to - 1 : 0, a[i].reply_to);
    EXPECT_EQ(0, a[i].next_reply);
  }
}

// The control information and the text of every message of a Squish base,
// as stored, in index order (the control information up to its NUL).
std::vector<std::pair<std::string, std::string>> StoredParts(const std::string& base) {
  std::vector<std::pair<std::string, std::string>> parts;
  const std::string sqd = ReadWholeFile(base + ".sqd");
  const std::string sqi = ReadWholeFile(base + ".sqi");
  auto u32 = [&sqd](size_t at) {
    return at + 4 <= sqd.size()
               ? msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(sqd.data()) + at)
               : 0u;
  };
  for (size_t i = 0; i + 12 <= sqi.size(); i += 12) {
    const size_t frame = msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(sqi.data()) + i);
    const uint32_t control_len = u32(frame + 20);
    const uint32_t text_len = u32(frame + 16) - 238 - control_len;
    std::string control = sqd.substr(frame + 28 + 238, control_len);
    control.erase(std::min(control.size(), control.find('\0') + 1));
    parts.emplace_back(control, sqd.substr(frame + 28 + 238 + control_len, text_len));
  }
  return parts;
}

// The control lines of the control information, one per byte 1, sorted.
std::vector<std::string> SortedControlLines(const std::string& control) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = control.find('\x01', at)) != std::string::npos) {
    size_t end = control.find_first_of(std::string("\x01\0", 2), at + 1);
    lines.push_back(control.substr(at, end == std::string::npos ? end : end - at));
    at = at + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A Squish base with control lines: one message stored by the driver
// (control lines of the head, zones filled in by INTL, SEEN-BY and PATH at
// the end of the text) and one laid out by hand the way other programs
// store it, through *.MSG and back. The *.MSG files hold each control line
// once; the control information comes back with the same lines (the *.MSG
// writer puts its own INTL first) and the text byte for byte.
TEST_F(SquishE2eTest, ControlLinesGoThroughMsgAndBack) {
  const std::string peer_control =
      "\x01MSGID: 2:5020/1 0badf00d\x01PID: Peer 1.0\x01TZUTC: 0300" + std::string(2, '\0');
  const std::string peer_text = std::string("Peer body\rSEEN-BY: 5020/1\r\x01PATH: 5020/1\r") +
                                '\0';
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, "S" + Path("sq")));
    area->StartNewMessage();
    area->SetFromName("Alice");
    area->SetToName("Bob");
    area->SetSubject("Netmail");
    area->SetDateText("03-05-93");
    area->SetTimeText("14:20");
    area->SetOrigAddr(NetAddr{0, 250, 1, 0});
    area->SetDestAddr(NetAddr{0, 250, 12, 0});
    area->PutKludgeLine("\x01MSGID: 2:250/1 12345678");
    area->PutKludgeLine("\x01REPLY: 2:250/12 87654321");
    area->PutKludgeLine("\x01PID: Tool 1");
    area->PutKludgeLine("\x01INTL 2:250/12 2:250/1");
    area->PutKludgeLine("\x01" "FLAGS DIR");
    area->PutLine("Body");
    area->PutLine("SEEN-BY: 250/1 12");
    area->PutKludgeLine("\x01PATH: 250/1");
    ASSERT_EQ(0, area->WriteMessage());
    area->StartNewMessage();
    area->SetToName("All");
    area->SetSubject("Peer");
    area->SetDateText("01-02-03");
    area->SetTimeText("04:05");
    area->PutText(peer_control + peer_text.substr(0, peer_text.size() - 1));
    ASSERT_EQ(0, area->WriteMessage());
    msgbase::CloseArea(area);
  }
  // The second frame's first bytes of text become its control information.
  std::string sqd = ReadWholeFile(Path("sq.sqd"));
  const std::string sqi = ReadWholeFile(Path("sq.sqi"));
  ASSERT_EQ(24u, sqi.size());
  const uint32_t second = msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(sqi.data()) + 12);
  msgbase::EncodeU32(reinterpret_cast<uint8_t*>(&sqd[second + 20]),
                     static_cast<uint32_t>(peer_control.size()));
  WriteWholeFile(Path("sq.sqd"), sqd);

  const auto before = StoredParts(Path("sq"));
  ASSERT_EQ(2u, before.size());
  EXPECT_EQ("\x01MSGID: 2:250/1 12345678\x01REPLY: 2:250/12 87654321\x01PID: Tool 1"
            "\x01INTL 2:250/12 2:250/1\x01" "FLAGS DIR" + std::string(1, '\0'),
            before[0].first);
  EXPECT_EQ("Body\rSEEN-BY: 250/1 12\r\x01PATH: 250/1\r" + std::string(1, '\0'),
            before[0].second);
  EXPECT_EQ(peer_text, before[1].second);

  fs::create_directory(Path("msg"));
  ProgramResult r = Run(FERRIT_BIN, {"Ssq", "Fmsg"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::map<int, std::string> files = MessageFiles(Path("msg"));
  ASSERT_EQ(2u, files.size());
  for (const char* line : {"\x01MSGID: ", "\x01REPLY: ", "\x01PID: ", "\x01INTL ",
                           "\x01" "FLAGS ", "SEEN-BY: ", "\x01PATH: "}) {
    const std::string& text = files.begin()->second;
    size_t first = text.find(line);
    EXPECT_NE(std::string::npos, first) << line + 1;
    EXPECT_EQ(std::string::npos, text.find(line, first + 1)) << line + 1 << " twice";
  }
  EXPECT_NE(std::string::npos, files.rbegin()->second.find("\x01TZUTC: 0300\r"));

  r = Run(FERRIT_BIN, {"Fmsg", "Sback"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const auto after = StoredParts(Path("back"));
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1));
    EXPECT_EQ(SortedControlLines(before[i].first), SortedControlLines(after[i].first));
    EXPECT_EQ(before[i].first.size(), after[i].first.size());
    EXPECT_EQ(before[i].second, after[i].second);
  }
  EXPECT_EQ(before[1].first, after[1].first);  // lines of another program: in the same order
  std::vector<Seen> b = ReadArea("S" + Path("back"));
  ASSERT_EQ(2u, b.size());
  EXPECT_EQ((NetAddr{2, 250, 1, 0}), b[0].orig);
  EXPECT_EQ((NetAddr{2, 250, 12, 0}), b[0].dest);
  EXPECT_EQ("Alice", b[0].from);
  EXPECT_EQ("Peer", b[1].subject);
}

// The export's date lines with the posting time left out.
std::string WithoutPostingTime(const std::string& text) {
  static const std::regex date(R"((Date: )\d\d/\d\d/\d\d \d\d:\d\d:\d\d\r\n)");
  return std::regex_replace(text, date, "$1MM/DD/YY HH:MM:SS\r\n");
}

TEST_F(SquishE2eTest, PostelloIntoEmptyAndExistingBasesThenSpoolard) {
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::MakeDriver(area, "S" + Path("board")));
    ASSERT_EQ(0, area->CreateBase(0, 0));
  }
  WriteWholeFile(Path("in/a.txt"), "%FJOHN_DOE\r\n%SHello_world\r\nHello all,\r\n\r\nBye.\r\n");
  WriteWholeFile(Path("in/b.txt"), "%P\n%Tsysop\n%SSecond\nPrivate words.\n");
  ProgramResult r = Run(POSTELLO_BIN, {"in/a.txt", "/ASboard", "/O2:250/12.5", "/D2:250/99"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Message Saved"), std::string::npos) << r.output;
  r = Run(POSTELLO_BIN, {"in/b.txt", "/ASboard"});  // into the base that now exists
  ASSERT_EQ(r.exit_code, 0) << r.output;

  std::vector<Seen> seen = ReadArea("S" + Path("board"));
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ((NetAddr{2, 250, 12, 5}), seen[0].orig);
  EXPECT_EQ((NetAddr{2, 250, 99, 0}), seen[0].dest);

  r = Run(SPOOLARD_BIN, {"export.txt", "Sboard"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string sep(74, '-');
  std::string expected = sep + "\r\nMessage Number: 1\r\n" +
                         "From: John Doe" + std::string(45 - 8, ' ') +
                         "Date: MM/DD/YY HH:MM:SS\r\n" + "To: All\r\nSubj: Hello world\r\n\r\n" +
                         "Hello all,\r\n\r\nBye.\r\n" + sep + "\r\nMessage Number: 2  (Priv)\r\n";
  std::string exported = WithoutPostingTime(ReadWholeFile(Path("export.txt")));
  EXPECT_EQ(expected, exported.substr(0, expected.size()));
  EXPECT_NE(exported.find("To: Sysop\r\nSubj: Second\r\n\r\nPrivate words.\r\n"),
            std::string::npos)
      << exported;
}

// A conversion into a Squish base killed part way: the base opens, walks
// and holds every message its header counts.
TEST_F(SquishE2eTest, AConversionKilledPartWayLeavesAWholeBase) {
  const int kMessages = 40000;
  {
    msgbase::Area in;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(in, "S" + Path("big")));
    ASSERT_TRUE(in->LockBase());
    std::string text(600, 'x');
    text += "\r";
    for (int i = 0; i < kMessages; ++i) {
      in->StartNewMessage();
      in->SetToName("All");
      in->SetSubject("n " + std::to_string(i));
      in->PutText(text);
      ASSERT_EQ(0, in->WriteMessage());
    }
    in->UnlockBase();
    msgbase::CloseArea(in);
  }

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    if (chdir(root_.c_str()) != 0) _exit(127);
    execl(FERRIT_BIN, FERRIT_BIN, "Sbig", "Scopy", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Kill it once it has stored a good part, but not all.
  const std::string copy = Path("copy.sqd");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    struct stat st;
    if (stat(copy.c_str(), &st) == 0 && st.st_size > 2000000) break;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "ferrit ended before the kill";
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  std::string header = ReadWholeFile(copy).substr(0, 256);
  uint32_t counted = msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(header.data()) + 4);
  EXPECT_GT(counted, 0u);
  EXPECT_LT(counted, static_cast<uint32_t>(kMessages));
  msgbase::Area out;
  ASSERT_TRUE(msgbase::OpenArea(out, "S" + Path("copy")));
  uint32_t loaded = 0;
  for (out->SeekFirst(1); out->SeekFound(); out->SeekNext()) {
    out->LoadHeader();
    ASSERT_EQ(0, out->LoadStatus()) << out->CurrentNumber();
    ASSERT_EQ("n " + std::to_string(loaded), out->GetSubject());
    ++loaded;
  }
  // The count is written after the index entries of a batch: a kill
  // between the two leaves whole messages it does not count yet, which are
  // still read, at most one batch of them (each text alone is 601 bytes).
  EXPECT_GE(loaded, counted);
  EXPECT_LE(loaded - counted, msgbase::kBatchBytes / 601 + 1) << counted << " " << loaded;
  // It takes the rest: a second run appends after what was kept, and its
  // count takes in the messages the kill left uncounted.
  msgbase::CloseArea(out);
  ProgramResult r = Run(FERRIT_BIN, {"Sbig", "Scopy"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(msgbase::OpenArea(out, "S" + Path("copy")));
  EXPECT_EQ(static_cast<int32_t>(loaded) + kMessages, out->ActiveCount());
  msgbase::CloseArea(out);
  header = ReadWholeFile(copy).substr(0, 256);
  EXPECT_EQ(loaded + kMessages,
            msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(header.data()) + 4));
}

}  // namespace
