// End-to-end runs of the three programs on Hudson boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/msg_base.h"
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

// Everything a message shows through the interface, numbers aside. The
// address control lines are left out of the text: each format writes them
// where its address setters put them.
std::string Describe(MsgBase& m) {
  // Each field is joined with "|", so a difference anywhere, down to one flag, makes two messages
  // describe differently.
  NetAddr orig, dest;
  m.GetOrigAddr(orig);
  m.GetDestAddr(dest);
  // Cost and reply link end up next to each other as "|cost|replyto|". The round-trip test relies
  // on this when it rewrites "|3|7|" to "|3|0|".
  std::string d = m.GetFromName() + "|" + m.GetToName() + "|" + m.GetSubject() + "|" +
                  m.GetDateText() + "|" + m.GetTimeText() + "|" +
                  msgbase::FormatNetAddr(orig) + "|" + msgbase::FormatNetAddr(dest) + "|" +
                  std::to_string(m.GetCost()) + "|" + std::to_string(m.GetReplyTo()) + "|";
  // The ten flags become ten '0'/'1' characters in this fixed order. A flag lost in a copy changes
  // exactly one position.
  const bool flags[] = {m.IsLocal(),    m.IsPrivate(),    m.IsReceived(), m.IsCrash(),
                        m.IsKillSent(), m.IsSent(),       m.IsFileAttach(),
                        m.IsReceiptReq(), m.IsReceipt(),  m.IsFileReq()};
  for (bool f : flags) d += f ? '1' : '0';
  d += "|";
  m.RewindText();
  // Reads up to 255 characters at a time until the text ends. A last line with no return is still
  // appended before the break below.
  for (;;) {
    std::string line = m.NextLine(255);
    // An empty read at the end of the text adds nothing. Without this, every text would gain a
    // trailing "\r".
    if (m.AtTextEnd() && line.empty()) break;
    // "\x01" "FMPT" is written as two literals because "\x01FMPT" would read as the single hex
    // escape \x01F followed by "MPT".
    bool address = line.rfind("\x01INTL", 0) == 0 || line.rfind("\x01TOPT", 0) == 0 ||
                   line.rfind("\x01" "FMPT", 0) == 0;
    // A piece the reader cut at the 255 limit gets no "\r". The pieces of one long line therefore
    // join back into that line.
    if (!address) d += line + (m.LastLineWrapped() ? "" : "\r");
    if (m.AtTextEnd()) break;
  }
  return d;
}

// The messages of an area in order, and their numbers.
std::vector<std::string> Snapshot(const std::string& id, std::vector<int32_t>* numbers = nullptr) {
  std::vector<std::string> all;
  msgbase::Area area;
  // A failed open is recorded as a test failure, but the function goes on and returns an empty
  // list. The caller's comparison then fails instead of dereferencing an empty area.
  EXPECT_TRUE(msgbase::OpenArea(area, id)) << id;
  if (!area) return all;
  // Visits each message the area finds from number 1 onward, in the area's own order.
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    EXPECT_EQ(0, area->LoadStatus());
    all.push_back(Describe(*area));
    // Numbers are collected only when the caller asks for them. This lets a test check that a
    // board's message numbers did not move.
    if (numbers) numbers->push_back(area->CurrentNumber());
  }
  msgbase::CloseArea(area);
  return all;
}

// The control lines of every message of an area (byte 1 first, and
// SEEN-BY lines), sorted; a line found twice in one message is reported.
std::vector<std::vector<std::string>> ControlLines(const std::string& id) {
  std::vector<std::vector<std::string>> all;
  msgbase::Area area;
  EXPECT_TRUE(msgbase::OpenArea(area, id)) << id;
  if (!area) return all;
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    std::vector<std::string> lines;
    area->RewindText();
    for (;;) {
      std::string line = area->NextLine(255);
      if (area->AtTextEnd() && line.empty()) break;
      // Only lines starting with byte 1, or with "SEEN-BY:", are kept. Plain text is compared by
      // Describe instead.
      if (line.rfind("\x01", 0) == 0 || line.rfind("SEEN-BY:", 0) == 0) lines.push_back(line);
      if (area->AtTextEnd()) break;
    }
    // Sorting makes the comparison ignore where each format places its control lines. It also puts
    // any repeated line next to its twin, so the loop below sees it.
    std::sort(lines.begin(), lines.end());
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_NE(lines[i - 1], lines[i]) << id << ": a control line twice in message "
                                        << area->CurrentNumber();
    }
    all.push_back(lines);
  }
  msgbase::CloseArea(area);
  return all;
}

// Messages whose control lines travel between formats: points, zones
// above 255, neither; MSGID, REPLY, PID, SEEN-BY and PATH. (Zone 0 is left
// out: a *.MSG area reads it back as zone 1.)
struct ControlMessage {
  NetAddr orig, dest;
  // Strings beginning with byte 1 are stored as control lines and the rest as text lines. The
  // empty string is a blank text line.
  std::vector<std::string> lines;  // control lines and text, in order
};

const std::vector<ControlMessage>& ControlMessages() {
  // Built once and shared, so the writer and the count check in ExpectSameMessages see the same
  // three messages.
  static const std::vector<ControlMessage> messages = {
      {{2, 250, 1, 4},
       {2, 250, 12, 3},
       {"\x01MSGID: 2:250/1.4 5e1a2b3c", "\x01REPLY: 2:250/12.3 11223344", "\x01PID: test 1",
        "Points on both sides.", "", "SEEN-BY: 250/1 12", "\x01PATH: 250/1"}},
      {{300, 1, 2, 5},
       {1000, 3, 4, 0},
       {"\x01MSGID: 300:1/2.5 00000001", "Zones the header cannot hold.",
        "SEEN-BY: 1/2 3/4", "SEEN-BY: 5/6", "\x01PATH: 1/2", "\x01PATH: 3/4"}},
      {{1, 5, 6, 0}, {1, 5, 7, 0}, {"\x01MSGID: 1:5/6 1", "No points."}},
  };
  return messages;
}

class HudsonE2eTest : public ::testing::Test {
 protected:
  HudsonE2eTest() {
    // The programs run with root_ as their working directory. So "Fin" on a command line and "F" +
    // P("in") name the same folder.
    root_ = fs::canonical(tmp_.path()).string();
    // Area ids are a format letter and a path. Hudson ones carry a three-digit board number:
    // "H007base" is board 7 of the base in folder base.
    for (const char* d : {"in", "out", "base", "other", "txt"}) fs::create_directory(root_ + "/" + d);
  }

  ProgramResult Run(const char* bin, const std::vector<std::string>& args) {
    return RunProgram(bin, args, root_);
  }
  std::string P(const std::string& name) const { return root_ + "/" + name; }

  // A *.MSG area with messages that use every field both formats hold.
  void BuildFidoInput(const std::string& dir) {
    msgbase::Area area;
    // Creates the *.MSG area if the folder holds none.
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, "F" + dir));
    // Netmail: its INTL line keeps the zones in *.MSG.
    area->SetMailKind(msgbase::NetMail);
    std::string big;
    // Grows the text until it first reaches 40000 bytes. Each line such as "Line number 0 of a
    // long text.\r" is 30 bytes.
    for (int i = 0; big.size() < 40000; ++i) big += "Line number " + std::to_string(i) + " of a long text.\r";
    struct M {
      NetAddr orig, dest;
      const char *from, *to, *subject, *date, *time;
      void (MsgBase::*flag)(bool);
      std::string text;
    } msgs[] = {
        {{2, 250, 1, 4}, {2, 250, 12, 3}, "Alice", "Bob", "Points", "03-05-93", "14:20",
         &MsgBase::SetPrivateFlag, "\x01MSGID: 2:250/1.4 1\rFirst.\r\rThird line.\r"},
        {{1, 2, 3, 0}, {1, 2, 4, 0}, "Carol", "All", "Plain", "12-31-99", "23:59",
         &MsgBase::SetCrashFlag, "One line\r"},
        {{3, 634, 5, 0}, {3, 634, 6, 0}, "Dave", "Erin", "Long", "01-01-24", "00:00",
         &MsgBase::SetFileAttachFlag, big},
        {{1, 1, 1, 0}, {1, 1, 2, 0}, "Frank", "Grace", "Empty", "06-15-80", "12:00",
         &MsgBase::SetLocalFlag, ""},
    };
    for (const M& m : msgs) {
      area->StartNewMessage();
      area->SetOrigAddr(m.orig);
      area->SetDestAddr(m.dest);
      area->SetFromName(m.from);
      area->SetToName(m.to);
      area->SetSubject(m.subject);
      area->SetDateText(m.date);
      area->SetTimeText(m.time);
      // Every message gets cost 3 and reply link 7. The round-trip test finds these as "|3|7|" in
      // each description.
      area->SetCost(3);
      area->SetReplyTo(7);
      (area.get()->*m.flag)(true);
      area->SetSentFlag(true);
      area->PutText(m.text);
      ASSERT_EQ(0, area->WriteMessage());
    }
    msgbase::CloseArea(area);
  }

  // The control messages stored through the library as netmail: the
  // addresses, then the lines, control lines through PutKludgeLine. With
  // `intl`, an INTL line as the *.MSG writer makes it goes in first where
  // there are zones (a Hudson base keeps zones above 255 nowhere else).
  void BuildControlInput(const std::string& id, bool intl) {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, id));
    // With intl the INTL line is written by hand instead. Otherwise the netmail kind lets the
    // library keep the zones itself.
    if (!intl) area->SetMailKind(msgbase::NetMail);
    int n = 0;
    for (const ControlMessage& m : ControlMessages()) {
      area->StartNewMessage();
      area->SetOrigAddr(m.orig);
      area->SetDestAddr(m.dest);
      area->SetFromName("Sender");
      area->SetToName("Receiver");
      area->SetSubject("Control " + std::to_string(++n));
      area->SetDateText("03-05-93");
      area->SetTimeText("14:20");
      if (intl && m.orig.Zone != 0) {
        // The INTL line names nodes only, so the points are set to 0 here. For the first message
        // it reads "INTL 2:250/12 2:250/1".
        const NetAddr dest{m.dest.Zone, m.dest.Net, m.dest.Node, 0};
        const NetAddr orig{m.orig.Zone, m.orig.Net, m.orig.Node, 0};
        area->PutKludgeLine("\x01INTL " + msgbase::FormatNetAddr(dest) + " " +
                            msgbase::FormatNetAddr(orig));
      }
      for (const std::string& line : m.lines) {
        // Lines starting with byte 1 go through PutKludgeLine. Text, the blank line and SEEN-BY go
        // through PutLine.
        if (line.rfind("\x01", 0) == 0) {
          area->PutKludgeLine(line);
        } else {
          area->PutLine(line);
        }
      }
      ASSERT_EQ(0, area->WriteMessage());
    }
    msgbase::CloseArea(area);
  }

  // Every form of the same messages shows the same header, addresses
  // (zones and points from the getters), text and control lines.
  void ExpectSameMessages(const std::vector<std::string>& ids) {
    // The first id is the reference form. Every later form must match it both in Describe output
    // and in sorted control lines.
    std::vector<std::string> first = Snapshot(ids[0]);
    std::vector<std::vector<std::string>> lines = ControlLines(ids[0]);
    ASSERT_EQ(ControlMessages().size(), first.size());
    for (size_t i = 1; i < ids.size(); ++i) {
      EXPECT_EQ(first, Snapshot(ids[i])) << ids[i];
      EXPECT_EQ(lines, ControlLines(ids[i])) << ids[i];
    }
  }

  // Writes n messages with subjects "subject 0" to "subject n-1" and no addresses, opening the
  // area and creating it if needed.
  void Post(const std::string& id, const std::string& subject, int n) {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, id));
    for (int i = 0; i < n; ++i) {
      area->StartNewMessage();
      area->SetFromName("Poster");
      area->SetToName("All");
      area->SetSubject(subject + " " + std::to_string(i));
      area->SetDateText("02-03-04");
      area->SetTimeText("05:06");
      area->PutText("Body of " + subject + " " + std::to_string(i) + "\r");
      ASSERT_EQ(0, area->WriteMessage());
    }
    msgbase::CloseArea(area);
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

TEST_F(HudsonE2eTest, MsgToHudsonToMsgKeepsEveryMessage) {
  BuildFidoInput(P("in"));
  ProgramResult r = Run(FERRIT_BIN, {"Fin", "H001base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Run(FERRIT_BIN, {"H001base", "Fout"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::vector<std::string> in = Snapshot("F" + P("in"));
  ASSERT_EQ(4u, in.size());
  // Each input message links back to 7, a message the area does not hold:
  // the copies link to none.
  std::vector<std::string> copied = in;
  for (std::string& d : copied) {
    // Finds cost and reply link together. Replacing the 5 bytes "|3|7|" with "|3|0|" gives what
    // each copy should show.
    const size_t link = d.find("|3|7|");
    ASSERT_NE(std::string::npos, link) << d.substr(0, 80);
    d.replace(link, 5, "|3|0|");
  }
  EXPECT_EQ(copied, Snapshot("H001" + P("base")));
  EXPECT_EQ(copied, Snapshot("F" + P("out")));
}

TEST_F(HudsonE2eTest, ControlLinesSurviveMsgToHudsonToMsg) {
  BuildControlInput("F" + P("in"), false);
  ProgramResult r = Run(FERRIT_BIN, {"Fin", "H001base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Run(FERRIT_BIN, {"H001base", "Fout"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  ExpectSameMessages({"F" + P("in"), "H001" + P("base"), "F" + P("out")});
  // The zones above 255 were kept in the INTL line only.
  msgbase::Area area;
  ASSERT_TRUE(msgbase::OpenArea(area, "H001" + P("base")));
  // Steps to the second message, the one addressed 300:1/2.5 and 1000:3/4.
  area->SeekFirst(1);
  area->SeekNext();
  area->LoadHeader();
  NetAddr orig, dest;
  area->GetOrigAddr(orig);
  area->GetDestAddr(dest);
  EXPECT_EQ("300:1/2.5", msgbase::FormatNetAddr(orig));
  EXPECT_EQ("1000:3/4", msgbase::FormatNetAddr(dest));
  msgbase::CloseArea(area);
  std::string hdr = ReadWholeFile(P("base/msghdr.bbs"));
  // One 187-byte header record per control message, three in all. The second record starts at byte
  // 187.
  ASSERT_EQ(3u * 187, hdr.size());
  // The header's 8 bits hold neither: 0, not their low bits.
  EXPECT_EQ(0, static_cast<uint8_t>(hdr[187 + 20]));
  EXPECT_EQ(0, static_cast<uint8_t>(hdr[187 + 21]));
}

TEST_F(HudsonE2eTest, ControlLinesSurviveHudsonToMsgToHudson) {
  BuildControlInput("H001" + P("base"), true);
  ProgramResult r = Run(FERRIT_BIN, {"H001base", "Fout"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  r = Run(FERRIT_BIN, {"Fout", "H002base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  ExpectSameMessages({"H001" + P("base"), "F" + P("out"), "H002" + P("base")});
}

TEST_F(HudsonE2eTest, TwoBoardsOfOneBaseIntoEachOther) {
  BuildFidoInput(P("in"));
  ASSERT_EQ(0, Run(FERRIT_BIN, {"Fin", "H001base"}).exit_code);
  // Copies board 1 into board 2 of the same base files.
  ProgramResult r = Run(FERRIT_BIN, {"H001base", "H002base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::vector<std::string> one = Snapshot("H001" + P("base"));
  EXPECT_EQ(one, Snapshot("H002" + P("base")));
  // Back again: board 1 holds its messages twice, board 2 is untouched.
  r = Run(FERRIT_BIN, {"H002base", "H001base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::vector<std::string> twice = one;
  // Board 1 should hold its four messages followed by the same four again, in that order.
  twice.insert(twice.end(), one.begin(), one.end());
  EXPECT_EQ(twice, Snapshot("H001" + P("base")));
  EXPECT_EQ(one, Snapshot("H002" + P("base")));
}

TEST_F(HudsonE2eTest, ConvertingIntoAnExistingBaseLeavesOtherBoardsAlone) {
  Post("H005" + P("base"), "five", 3);
  Post("H009" + P("base"), "nine", 2);
  std::vector<int32_t> five_numbers;
  std::vector<std::string> five = Snapshot("H005" + P("base"), &five_numbers);
  // The raw files are saved before the conversion so the bytes written earlier can be compared
  // afterwards.
  const std::string hdr = ReadWholeFile(P("base/msghdr.bbs"));
  const std::string txt = ReadWholeFile(P("base/msgtxt.bbs"));
  const std::string info = ReadWholeFile(P("base/msginfo.bbs"));

  BuildFidoInput(P("in"));
  ProgramResult r = Run(FERRIT_BIN, {"Fin", "H007base"});
  ASSERT_EQ(0, r.exit_code) << r.output;

  std::vector<int32_t> after_numbers;
  EXPECT_EQ(five, Snapshot("H005" + P("base"), &after_numbers));
  EXPECT_EQ(five_numbers, after_numbers);
  EXPECT_EQ(2u, Snapshot("H009" + P("base")).size());
  EXPECT_EQ(4u, Snapshot("H007" + P("base")).size());
  // The old records are unchanged bytes; only the counters of board 7 and
  // of the whole base moved.
  EXPECT_EQ(hdr, ReadWholeFile(P("base/msghdr.bbs")).substr(0, hdr.size()));
  EXPECT_EQ(txt, ReadWholeFile(P("base/msgtxt.bbs")).substr(0, txt.size()));
  std::string info_after = ReadWholeFile(P("base/msginfo.bbs"));
  // 406 bytes is 6 bytes followed by 200 two-byte board counters, one per board 1 to 200. That is
  // why boards 000 and 201 are refused.
  ASSERT_EQ(406u, info_after.size());
  // Board b's counter sits at 6 + 2 * (b - 1). Board 7 is at 18 and is the only one skipped.
  for (size_t i = 6; i < 406; i += 2) {
    if (i == 6 + 2 * 6) continue;  // board 7
    EXPECT_EQ(info.substr(i, 2), info_after.substr(i, 2)) << "board " << (i - 6) / 2 + 1;
  }
  // The low byte of board 7's counter holds the four messages converted into it.
  EXPECT_EQ(4, static_cast<uint8_t>(info_after[6 + 12]));
  // 3 messages on board 5, 2 on board 9 and 4 on board 7 give 9.
  EXPECT_EQ(9, static_cast<uint8_t>(info_after[4]));  // active count
}

TEST_F(HudsonE2eTest, PostelloIntoANewAndAnExistingBase) {
  // %T gives the recipient and %S the subject. The underscore in "First_post" is stored as a
  // space, as checked below.
  WriteWholeFile(P("txt/a.txt"), "%Tsysop\r\n%SFirst_post\r\nHello board.\r\n");
  ProgramResult r = Run(POSTELLO_BIN, {"txt/a.txt", "/AH003base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Message Saved"));
  WriteWholeFile(P("txt/a.txt"), "%SSecond_post\r\nAgain.\r\n");
  // The second run finds the base made by the first and adds a second message to board 3.
  r = Run(POSTELLO_BIN, {"txt/a.txt", "/AH003base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::vector<std::string> msgs = Snapshot("H003" + P("base"));
  ASSERT_EQ(2u, msgs.size());
  EXPECT_NE(std::string::npos, msgs[0].find("|First post|"));
  EXPECT_NE(std::string::npos, msgs[0].find("Hello board.\r"));
  EXPECT_NE(std::string::npos, msgs[1].find("|Second post|"));
}

TEST_F(HudsonE2eTest, SpoolardExportsOnlyItsBoardInOrder) {
  for (int i = 0; i < 3; ++i) {
    // Each Post call writes one message, so every subject ends in " 0", as in "mine0 0".
    Post("H001" + P("base"), "mine" + std::to_string(i), 1);
    Post("H002" + P("base"), "theirs" + std::to_string(i), 1);
  }
  ProgramResult r = Run(SPOOLARD_BIN, {"out.txt", "H001base"});
  ASSERT_EQ(0, r.exit_code) << r.output;
  std::string out = ReadWholeFile(P("out.txt"));
  size_t a = out.find("mine0 0"), b = out.find("mine1 0"), c = out.find("mine2 0");
  ASSERT_NE(std::string::npos, a);
  ASSERT_NE(std::string::npos, b);
  ASSERT_NE(std::string::npos, c);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(std::string::npos, out.find("theirs"));
}

TEST_F(HudsonE2eTest, ABoardOutOfRangeIsReported) {
  // Board 201 is past the last counter in the info file.
  ProgramResult r = Run(SPOOLARD_BIN, {"out.txt", "H201base"});
  EXPECT_NE(0, r.exit_code);
  r = Run(FERRIT_BIN, {"H000base", "Fout"});
  EXPECT_NE(0, r.exit_code);
  // Neither refused run creates the base's info file in the folder.
  EXPECT_FALSE(fs::exists(P("base/msginfo.bbs")));
}

}  // namespace
