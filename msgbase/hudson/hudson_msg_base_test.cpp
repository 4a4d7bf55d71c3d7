/*
 * Tests that drive HudsonMsgBase against real files in a temporary directory and then read those
 * files back byte by byte. They cover the records and counters a store writes, export lists,
 * address control lines, dates, numbering and size limits, rollback of failed stores and batches,
 * batches gathered under the caller's lock, damaged bases, and two processes writing at once. The
 * fixture opens boards the way a writer does, making a missing base first, and posts through the
 * general MsgBase calls. SetUp and TearDown set and restore the globals that tests change, so a
 * test may change them freely and leave the restoring to TearDown.
 */
#include "msgbase/hudson/hudson_msg_base.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/core/net_addr.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/hudson/hudson_records.h"
#include "msgbase/hudson/hudson_settings.h"
#include "platform/dos_path.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Views a string's characters as unsigned bytes for the decoders; the pointer is only good while
// the string lives and is unchanged.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class HudsonMsgBaseTest : public ::testing::Test {
 protected:
  // Lock retries pause 1 ms, so a test that meets a held lock does not stall.
  void SetUp() override { g_retry_pause_ms = 1; }
  // Puts back every global a test may change, so the next test starts from the defaults; a test
  // that changes another global needs it reset here too.
  void TearDown() override {
    g_retry_pause_ms = 100;
    g_hudson_commit_writes = true;
    g_hudson_export_dir.clear();
    g_hudson_last_read_dir.clear();
  }

  // A path inside this test's temporary directory, spelled exactly as given, which matters to the
  // letter-case tests.
  std::string File(const std::string& name) const { return dir_ / name; }
  std::string Read(const std::string& name) const { return ReadWholeFile(File(name)); }

  // The identifier is the board as three digits followed by the directory: board 5 gives "005"
  // followed by the path, which is the form SetBasePath parses. num holds three digits and the
  // terminator.
  std::unique_ptr<HudsonMsgBase> Open(int board, Status expect = 0) {
    auto base = std::make_unique<HudsonMsgBase>();
    char num[4];
    snprintf(num, sizeof num, "%03d", board);
    base->SetBasePath(num + dir_.path());
    // Opened as a writer does: a missing base is made first.
    if (!base->BaseExists()) base->CreateBase(0, 10);
    // CreateBase's status is not checked; the expected OpenBase status is the test of a base that
    // could not be made or is damaged.
    EXPECT_EQ(expect, base->OpenBase());
    return base;
  }

  // The whole text of the loaded message, character by character.
  static std::string TextOf(MsgBase& base) {
    // AtTextEnd is asked after each NextChar, so a character is kept only when the read that gave
    // it did not reach the end; the texts below come back whole this way.
    std::string text;
    base.RewindText();
    for (uint8_t c = base.NextChar(); !base.AtTextEnd(); c = base.NextChar()) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }

  // Every posted message gets the same names, subject, date and time; the kind and the pending
  // flag together choose the export list, if any.
  static Status Post(MsgBase& base, const std::string& to, const std::string& text,
                     MailKind kind = LocalMail, bool pending = false) {
    base.StartNewMessage();
    base.SetMailKind(kind);
    base.SetEchoPending(pending);
    base.SetFromName("Sysop");
    base.SetToName(to);
    base.SetSubject("Subject");
    base.SetDateText("12-31-93");
    base.SetTimeText("09:05");
    base.PutText(text);
    return base.WriteMessage();
  }

  // Reads the counters straight from the file, bypassing the object under test. A file that is not
  // 406 bytes fails the expectation and yields default counters, so no decode reads past the
  // string.
  hudson::HudsonInfo Info() const {
    std::string b = Read("msginfo.bbs");
    EXPECT_EQ(hudson::kInfoSize, b.size());
    if (b.size() < hudson::kInfoSize) return hudson::HudsonInfo();
    return hudson::DecodeInfo(Bytes(b));
  }

  // Decodes header record `pos` from the file; a file too short for it fails the expectation and
  // gives a default header.
  hudson::HudsonHeader Header(size_t pos) const {
    std::string b = Read("msghdr.bbs");
    EXPECT_GE(b.size(), (pos + 1) * hudson::kHeaderSize);
    if (b.size() < (pos + 1) * hudson::kHeaderSize) return hudson::HudsonHeader();
    return hudson::DecodeHeader(Bytes(b) + pos * hudson::kHeaderSize);
  }

  testsupport::TempDir dir_;
};

// A base made by Open: four empty files and a counter file of exactly 406 bytes.
TEST_F(HudsonMsgBaseTest, ANewBaseHasEmptyFilesAndFreshCounters) {
  auto base = Open(42);
  for (const char* name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
    EXPECT_EQ("", Read(name)) << name;
  }
  std::string info = Read("msginfo.bbs");
  ASSERT_EQ(406u, info.size());
  // Fresh counters: the first 16-bit field holds 1 and every other byte is zero.
  EXPECT_EQ(1, DecodeU16(Bytes(info)));
  EXPECT_EQ(std::string(404, '\0'), info.substr(2));
  EXPECT_EQ(0, base->HighestNumber());
  EXPECT_EQ(0, base->ActiveCount());
}

// The second message sets every header field, so each one can be checked on file.
TEST_F(HudsonMsgBaseTest, AStoredMessagesRecordsAndCounters) {
  auto base = Open(42);
  Post(*base, "Other", "first\r");  // index position 0
  base->StartNewMessage();
  base->SetFromName("Alice");
  base->SetToName("Bob Baker");
  // 80 characters are cut to the 72 that the header keeps.
  base->SetSubject(std::string(80, 's'));
  // A slash-separated date and an hour without its leading zero are stored as "12-31-93" and
  // "09:05".
  base->SetDateText("12/31/93");
  base->SetTimeText("9:05");
  base->SetOrigAddr({2, 250, 1, 4});
  // Zone 258 cannot fit the header's 8 bits and is stored as 0; point 0 adds no TOPT line.
  base->SetDestAddr({258, 251, 2, 0});
  base->SetCost(9);
  // Only the low 16 bits of the reply link are kept: 70001 - 65536 = 4465.
  base->SetReplyTo(70001);
  base->SetPrivateFlag(true);
  base->SetCrashFlag(true);
  base->SetFileReqFlag(true);
  base->PutText("Hello");
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(1, base->GetPosition());
  EXPECT_EQ(2, base->CurrentNumber());

  hudson::HudsonHeader h = Header(1);
  EXPECT_EQ(2, h.number);
  EXPECT_EQ(70001 & 0xFFFF, h.reply_to);
  // The first message's "first\r" fits in block 0, so this text starts at block 1.
  EXPECT_EQ(1, h.first_block);  // after the first message's one block
  EXPECT_EQ(1, h.block_count);
  EXPECT_EQ(0, h.dest_zone);  // 258 does not fit: not its low 8 bits
  EXPECT_EQ(251, h.dest_net);
  EXPECT_EQ(2, h.dest_node);
  EXPECT_EQ(2, h.orig_zone);
  EXPECT_EQ(250, h.orig_net);
  EXPECT_EQ(9, h.cost);
  EXPECT_EQ(hudson::kMsgPrivate, h.msg_attr);
  EXPECT_EQ(hudson::kNetCrash | hudson::kNetFileReq, h.net_attr);
  EXPECT_EQ(42, h.board);
  EXPECT_EQ("09:05", h.time);
  EXPECT_EQ("12-31-93", h.date);
  EXPECT_EQ("Bob Baker", h.to);
  EXPECT_EQ("Alice", h.from);
  EXPECT_EQ(std::string(72, 's'), h.subject);

  std::string to = Read("msgtoidx.bbs");
  ASSERT_EQ(72u, to.size());
  // The second 36-byte entry: the length byte 9, the nine characters of the name, then 26 zero
  // bytes.
  EXPECT_EQ(std::string("\x09" "Bob Baker") + std::string(26, '\0'), to.substr(36));
  std::string idx = Read("msgidx.bbs");
  // Two 3-byte index entries: numbers 1 and 2 as 16-bit values, each followed by board 42 (0x2a).
  EXPECT_EQ(std::string("\x01\x00\x2a\x02\x00\x2a", 6), idx);
  std::string txt = Read("msgtxt.bbs");
  ASSERT_EQ(512u, txt.size());
  // The origin point as a control line, then the text as it was put.
  std::string stored = std::string("\x01" "FMPT 4\rHello");
  // Block 1 starts at byte 256 with a length byte that counts the characters of the block.
  EXPECT_EQ(stored.size(), static_cast<uint8_t>(txt[256]));
  EXPECT_EQ(stored, txt.substr(257, stored.size()));

  hudson::HudsonInfo info = Info();
  EXPECT_EQ(1, info.low_number);
  EXPECT_EQ(2, info.high_number);
  EXPECT_EQ(2, info.active);
  // board_active is indexed by board - 1, so board 42 is entry 41.
  EXPECT_EQ(2, info.board_active[41]);
  EXPECT_EQ(0, info.board_active[40]);
}

// Even an empty text takes a block of its own.
TEST_F(HudsonMsgBaseTest, EmptyTextIsOneEmptyBlock) {
  auto base = Open(1);
  ASSERT_EQ(0, Post(*base, "All", ""));
  hudson::HudsonHeader h = Header(0);
  EXPECT_EQ(1, h.number);
  EXPECT_EQ(0, h.first_block);
  EXPECT_EQ(1, h.block_count);
  std::string txt = Read("msgtxt.bbs");
  ASSERT_EQ(256u, txt.size());
  // The block's length byte is 0: no characters.
  EXPECT_EQ(0, txt[0]);
  EXPECT_EQ(0, base->GetPosition());
}

// A list entry is written only for pending echomail or pending netmail; pending local mail gets
// neither a bit nor an entry.
TEST_F(HudsonMsgBaseTest, ExportListsAndPendingBitsByMailKind) {
  struct Case {
    MailKind kind;
    bool pending;
    uint8_t attr;
    const char* list;  // nullptr: no list entry
  } cases[] = {
      {LocalMail, true, 0, nullptr},
      {EchoMail, false, 0, nullptr},
      {EchoMail, true, hudson::kMsgEchoPending, "echomail.bbs"},
      {NetMail, false, hudson::kMsgNetMail, nullptr},
      {NetMail, true, hudson::kMsgNetMail | hudson::kMsgNetPending, "netmail.bbs"},
  };
  auto base = Open(3);
  std::string echo, net;
  // Message i lands at index position i, since this board is the only one posting to this base.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(0, Post(*base, "All", "x\r", c.kind, c.pending)) << i;
    EXPECT_EQ(c.attr, Header(i).msg_attr) << i;
    // An entry is the message's index position as a 16-bit value, low byte first; positions here
    // stay below 256.
    std::string entry;
    entry.push_back(static_cast<char>(i));
    entry.push_back('\0');
    if (c.list && std::string(c.list) == "echomail.bbs") echo += entry;
    if (c.list && std::string(c.list) == "netmail.bbs") net += entry;
    EXPECT_EQ(echo, Read("echomail.bbs")) << i;
    EXPECT_EQ(net, Read("netmail.bbs")) << i;
  }
  // The export directory setting moves the lists.
  testsupport::TempDir exports;
  g_hudson_export_dir = exports.path();
  ASSERT_EQ(0, Post(*base, "All", "x\r", EchoMail, true));
  // The sixth message, at index position 5, goes into the list in the export directory; the list
  // beside the base is unchanged.
  EXPECT_EQ(std::string("\x05\x00", 2), ReadWholeFile(exports / "echomail.bbs"));
  EXPECT_EQ(echo, Read("echomail.bbs"));
}

// Deleting message 2 of board 5: the index, the to-entry, the header attribute and the counters
// all change.
TEST_F(HudsonMsgBaseTest, DeletionMarksTheRecordsAndLowersTheCounters) {
  auto base = Open(5);
  Post(*base, "A", "one\r");
  Post(*base, "B", "two\r");
  base->SeekFirst(2);
  ASSERT_TRUE(base->SeekFound());
  base->LoadHeader();
  base->DeleteCurrent();
  EXPECT_TRUE(base->IsDeleted());
  // The second entry's number becomes 0xFFFF while its board byte 5 stays.
  EXPECT_EQ(std::string("\x01\x00\x05\xff\xff\x05", 6), Read("msgidx.bbs"));
  // The to-entry becomes the 11 characters "* Deleted *" with zero padding to 36 bytes.
  EXPECT_EQ(std::string("\x0b* Deleted *") + std::string(24, '\0'),
            Read("msgtoidx.bbs").substr(36));
  EXPECT_EQ(hudson::kMsgDeleted, Header(1).msg_attr & hudson::kMsgDeleted);
  EXPECT_EQ(2, Header(1).number);  // the header keeps its number
  hudson::HudsonInfo info = Info();
  EXPECT_EQ(1, info.active);
  EXPECT_EQ(1, info.board_active[4]);
  EXPECT_EQ(2, info.high_number);
  // A second deletion lowers nothing.
  base->DeleteCurrent();
  // Deleting a message that is already deleted does not lower the counters a second time.
  EXPECT_EQ(1, Info().active);
  // The caller's lock survives a deletion.
  ASSERT_TRUE(base->LockBase());
  // SeekFirst without LoadHeader: DeleteCurrent acts on the current position.
  base->SeekFirst(1);
  base->DeleteCurrent();
  EXPECT_EQ(0, Info().active);
  FileRec info_file;
  BindFile(info_file, File("msginfo.bbs"));
  ASSERT_TRUE(OpenRetry(info_file, 1));
  // A second handle on the counter file cannot take the lock byte while the object holds it, and
  // can take it after UnlockBase.
  EXPECT_EQ(kLockViolation, LockRange(info_file, hudson::kLockOffset, 1));
  EXPECT_TRUE(base->UnlockBase());
  EXPECT_EQ(0, LockRange(info_file, hudson::kLockOffset, 1));
}

// Marked received, the to-entry reads "* Received *" in place of the name, while the header keeps
// the real name.
TEST_F(HudsonMsgBaseTest, RewriteMarksReceivedInTheToEntry) {
  auto base = Open(5);
  Post(*base, "John Doe", "x\r");
  base->SeekFirst(1);
  base->LoadHeader();
  base->SetReceivedFlag(true);
  base->SetSubject("changed");
  base->RewriteHeader();
  // The to-entry starts with the length byte 12, then the 12 characters of the mark.
  EXPECT_EQ(std::string("\x0c* Received *"), Read("msgtoidx.bbs").substr(0, 13));
  hudson::HudsonHeader h = Header(0);
  EXPECT_EQ("changed", h.subject);
  EXPECT_EQ("John Doe", h.to);
  EXPECT_EQ(1, h.block_count);
  // The search is given the name in lower case and still no longer matches: the to-entry no longer
  // holds the name.
  base->FindFirstTo("john doe", "nobody");
  EXPECT_FALSE(base->FoundTo());
}

// Stored with the received flag, a message is out of the recipient index
// at once; unmarked by a rewrite, it is back under its name.
TEST_F(HudsonMsgBaseTest, AMessageStoredReceivedHasTheReceivedMarkInTheToEntry) {
  // StoreLocked writes the to-entry from the received flag it has at storing time, not only at a
  // rewrite.
  auto base = Open(5);
  base->StartNewMessage();
  base->SetToName("John Doe");
  base->SetReceivedFlag(true);
  base->PutLine("x");
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(std::string("\x0c* Received *"), Read("msgtoidx.bbs").substr(0, 13));
  EXPECT_EQ("John Doe", Header(0).to);
  base->FindFirstTo("john doe", "nobody");
  EXPECT_FALSE(base->FoundTo());

  base->SeekFirst(1);
  base->LoadHeader();
  base->SetReceivedFlag(false);
  base->RewriteHeader();
  // Cleared by a rewrite, the to-entry holds the name again, length byte 8.
  EXPECT_EQ(std::string("\x08John Doe"), Read("msgtoidx.bbs").substr(0, 9));
  base->FindFirstTo("john doe", "nobody");
  EXPECT_TRUE(base->FoundTo());
}

TEST_F(HudsonMsgBaseTest, TextsRoundTripWholeAtEverySize) {
  auto base = Open(9);
  // A block holds a length byte and 255 characters, so 255 and 256 fall on either side of one
  // block boundary; 40000 takes well over a hundred blocks.
  const size_t sizes[] = {0, 1, 255, 256, 16320, 40000};
  std::vector<std::string> texts;
  for (size_t n : sizes) {
    std::string t;
    // Characters 1 to 250 with a CR every 251st, so no NUL appears, and the last character is
    // always a CR.
    for (size_t i = 0; i < n; ++i) t.push_back(static_cast<char>(i % 251 == 250 ? '\r' : 1 + i % 250));
    if (n > 0) t.back() = '\r';
    texts.push_back(t);
    base->StartNewMessage();
    base->SetOrigAddr({1, 2, 3, 11});
    base->SetDestAddr({4, 5, 6, 22});
    // The TOPT line is already in the text, made by SetDestAddr for point 22, so this second one
    // is not stored.
    base->PutKludgeLine("\x01TOPT 22");  // already written by the setter
    base->PutText(t);
    ASSERT_EQ(0, base->WriteMessage()) << n;
  }
  base->SeekFirst(1);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(base->SeekFound());
    base->LoadHeader();
    ASSERT_EQ(0, base->LoadStatus());
    const std::string all = TextOf(*base);
    // The setter lines come first, in the order the setters ran: FMPT from SetOrigAddr, then TOPT
    // from SetDestAddr.
    EXPECT_EQ("\x01" "FMPT 11\r\x01TOPT 22\r" + texts[i], all) << sizes[i];
    NetAddr a;
    base->GetOrigAddr(a);
    EXPECT_EQ(11, a.Point);
    base->GetDestAddr(a);
    EXPECT_EQ(22, a.Point);
    // Zone 4 fits the header's 8 bits and comes back from the header.
    EXPECT_EQ(4, a.Zone);
    base->SeekNext();
  }
  EXPECT_FALSE(base->SeekFound());
}

// What a converter hands over: the addresses, then the input's own control
// lines. Each line is stored once; the getters give back zones above 255
// (kept in the INTL line) and points (in TOPT and FMPT).
TEST_F(HudsonMsgBaseTest, AddressLinesAreStoredOnceAndReadBack) {
  struct Case {
    const char* what;
    NetAddr set_orig, set_dest;
    std::vector<std::string> lines;
    std::string stored;  // the text as stored
    NetAddr orig, dest;  // from the getters
    uint8_t hdr_orig_zone, hdr_dest_zone;
  } cases[] = {
      {"zones above 255 and points",
       {300, 250, 1, 4}, {300, 251, 2, 8},
       {"\x01INTL 300:251/2.8 300:250/1.4", "\x01TOPT 8", "\x01" "FMPT 4",
        "\x01MSGID: 300:250/1.4 1"},
       "\x01" "FMPT 4\r\x01TOPT 8\r\x01INTL 300:251/2.8 300:250/1.4\r"
       "\x01MSGID: 300:250/1.4 1\rBody\r",
       {300, 250, 1, 4}, {300, 251, 2, 8}, 0, 0},
      // The header's 8 bits hold no part of such a zone: without an INTL
      // line it is unknown, never another zone.
      {"a zone above 255 without an INTL line",
       {300, 250, 1, 0}, {511, 251, 2, 0},
       {},
       "Body\r",
       {0, 250, 1, 0}, {0, 251, 2, 0}, 0, 0},
      {"an INTL line fills in empty addresses",
       {0, 0, 0, 0}, {0, 0, 0, 0},
       {"\x01INTL 2:251/2 3:250/1"},
       "\x01INTL 2:251/2 3:250/1\rBody\r",
       {3, 250, 1, 0}, {2, 251, 2, 0}, 3, 2},
      {"point lines without points in the addresses are kept",
       {1, 2, 3, 0}, {1, 2, 4, 0},
       {"\x01TOPT 6"},
       "\x01TOPT 6\rBody\r",
       {1, 2, 3, 0}, {1, 2, 4, 6}, 1, 1},
  };
  // Every case is written by one object and read by a freshly opened one, so the getters' values
  // come from the stored text and header, not from the writer's memory.
  auto base = Open(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base->StartNewMessage();
    base->SetOrigAddr(c.set_orig);
    base->SetDestAddr(c.set_dest);
    for (const std::string& line : c.lines) base->PutKludgeLine(line);
    base->PutLine("Body");
    ASSERT_EQ(0, base->WriteMessage());
    const int64_t pos = base->GetPosition();

    // Open runs CreateBase only when BaseExists is false, so a second object on the same made base
    // only opens it.
    auto reader = Open(1);
    reader->SetPosition(static_cast<int32_t>(pos));
    reader->LoadHeader();
    ASSERT_EQ(0, reader->LoadStatus());
    EXPECT_EQ(c.stored, TextOf(*reader));
    NetAddr a;
    reader->GetOrigAddr(a);
    EXPECT_EQ(FormatNetAddr(c.orig), FormatNetAddr(a));
    reader->GetDestAddr(a);
    EXPECT_EQ(FormatNetAddr(c.dest), FormatNetAddr(a));
    hudson::HudsonHeader h = Header(static_cast<size_t>(pos));
    EXPECT_EQ(c.hdr_orig_zone, h.orig_zone);
    EXPECT_EQ(c.hdr_dest_zone, h.dest_zone);
  }
}

// The header cannot hold a zone above 255: a netmail's INTL line carries
// it, made by the setters when no INTL line comes with the text. Other
// mail gets no INTL line, and zones that fit need none.
TEST_F(HudsonMsgBaseTest, NetmailWithAZoneAbove255GetsAnIntlLine) {
  // The mail kind belongs to the area and is set before each StartNewMessage.
  struct Case {
    const char* what;
    MailKind kind;
    NetAddr orig, dest;
    std::vector<std::string> lines;  // put after the addresses
    std::string stored;
    NetAddr read_orig;
  } const cases[] = {
      {"netmail", NetMail, {300, 250, 1, 4}, {2, 251, 2, 0}, {},
       "\x01" "FMPT 4\r\x01INTL 2:251/2 300:250/1\rBody\r", {300, 250, 1, 4}},
      {"netmail with its own INTL line", NetMail, {300, 250, 1, 0}, {2, 251, 2, 0},
       {"\x01INTL 2:251/2 300:250/1"}, "\x01INTL 2:251/2 300:250/1\rBody\r",
       {300, 250, 1, 0}},
      {"netmail in zones that fit", NetMail, {3, 250, 1, 0}, {2, 251, 2, 0}, {}, "Body\r",
       {3, 250, 1, 0}},
      {"echomail", EchoMail, {300, 250, 1, 0}, {2, 251, 2, 0}, {}, "Body\r",
       {0, 250, 1, 0}},
      {"local mail", LocalMail, {300, 250, 1, 0}, {2, 251, 2, 0}, {}, "Body\r",
       {0, 250, 1, 0}},
  };
  auto base = Open(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before StartNewMessage, the kind survives it and still decides whether the setters add
    // an INTL line.
    base->SetMailKind(c.kind);
    base->StartNewMessage();
    base->SetOrigAddr(c.orig);
    base->SetDestAddr(c.dest);
    for (const std::string& line : c.lines) base->PutKludgeLine(line);
    base->PutLine("Body");
    ASSERT_EQ(0, base->WriteMessage());
    const int64_t pos = base->GetPosition();
    // The header holds the origin zone only when it fits 8 bits: 300 is stored as 0.
    EXPECT_EQ(c.orig.Zone > 255 ? 0 : c.orig.Zone, Header(static_cast<size_t>(pos)).orig_zone);

    // Echomail and local mail with zone 300 read back as zone 0, since no INTL line carries the
    // zone.
    auto reader = Open(1);
    reader->SetPosition(static_cast<int32_t>(pos));
    reader->LoadHeader();
    EXPECT_EQ(c.stored, TextOf(*reader));
    NetAddr a;
    reader->GetOrigAddr(a);
    EXPECT_EQ(FormatNetAddr(c.read_orig), FormatNetAddr(a));
  }
}

// A text that carries its own address lines and addresses set after it
// (as a text file is posted): each line is stored once, the first of its
// kind, and the message reads back with the addresses whole.
TEST_F(HudsonMsgBaseTest, AddressLinesPutBeforeTheSettersAreStoredOnce) {
  // Lines put before the setters run; a setter adds its line only when none of that kind was put,
  // and appends it after the text already put.
  struct Case {
    std::vector<std::string> lines;
    std::string stored;
  } const cases[] = {
      {{"\x01INTL 2:251/2 300:250/1", "\x01" "FMPT 4", "\x01TOPT 8"},
       "\x01INTL 2:251/2 300:250/1\r\x01" "FMPT 4\r\x01TOPT 8\rBody\r"},
      // Only some of them: the setters add the missing ones after the text.
      {{"\x01TOPT 8"}, "\x01TOPT 8\rBody\r\x01" "FMPT 4\r\x01INTL 2:251/2 300:250/1\r"},
      {{"\x01INTL 2:251/2 300:250/1"},
       "\x01INTL 2:251/2 300:250/1\rBody\r\x01" "FMPT 4\r\x01TOPT 8\r"},
  };
  auto base = Open(1);
  base->SetMailKind(NetMail);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    base->StartNewMessage();
    // The first case's three lines leave nothing for the setters to add.
    for (const std::string& line : c.lines) base->PutKludgeLine(line);
    base->PutLine("Body");
    base->SetOrigAddr({300, 250, 1, 4});
    base->SetDestAddr({2, 251, 2, 8});
    ASSERT_EQ(0, base->WriteMessage());
    const int64_t pos = base->GetPosition();

    auto reader = Open(1);
    reader->SetPosition(static_cast<int32_t>(pos));
    reader->LoadHeader();
    EXPECT_EQ(c.stored, TextOf(*reader));
    NetAddr a;
    reader->GetOrigAddr(a);
    EXPECT_EQ("300:250/1.4", FormatNetAddr(a));
    reader->GetDestAddr(a);
    EXPECT_EQ("2:251/2.8", FormatNetAddr(a));
  }
}

// Compares the six fields that DateTimeOfTexts fills; this lets EXPECT_TRUE compare records below.
bool operator==(const DateTimeRec& a, const DateTimeRec& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

// The date and time read and written in place are what the texts give
// and take the general way, for the texts the driver writes and for any
// others a header on file may hold.
TEST_F(HudsonMsgBaseTest, DateAndTimeAsTheTextsGiveAndTakeThem) {
  // Out-of-range values are included (month 0, 13 or 65535, hour 999, year 12345); only agreement
  // with the general text conversion is checked, whatever that makes of them.
  const DateTimeRec written[] = {
      {1993, 12, 31, 9, 5, 0},  {2079, 1, 2, 23, 59, 59}, {1980, 6, 7, 0, 0, 0},
      {2000, 0, 0, 0, 0, 0},    {1999, 13, 32, 24, 60, 0}, {2024, 100, 5, 3, 4, 0},
      {12345, 65535, 7, 999, 1, 0},
  };
  // Neither object is opened: the setters and getters work on the header in memory.
  HudsonMsgBase base, general;
  for (const DateTimeRec& when : written) {
    base.StartNewMessage();
    base.SetDateTime(when);
    general.StartNewMessage();
    general.SetDateText(DateTextOf(when));
    general.SetTimeText(TimeTextOf(when));
    EXPECT_EQ(general.GetDateText(), base.GetDateText()) << when.month;
    EXPECT_EQ(general.GetTimeText(), base.GetTimeText()) << when.hour;
    // The in-place date and time must equal what the general parser makes of the stored texts.
    EXPECT_TRUE(DateTimeOfTexts(base.GetDateText(), base.GetTimeText()) == base.GetDateTime());
  }
  // Texts as they may lie in a header record, put there over a stored one.
  const std::pair<std::string, std::string> on_file[] = {
      {"12-31-93", "09:05"}, {"01-02-79", "23:59"}, {"01-02-80", "00:00"},
      {"1-2-93", "9:05"},    {"12 31 93", "09 05"}, {"ab-cd-ef", "gh:ij"},
      {" 1- 2-93", " 9: 5"}, {"12-31-93x", "09:05:30"}, {"", ""},
      {"12-31-9", "09:0"},   {"-1-01-93", "+9:05"}, {"12-31-9/", "09:05"},
      {"12-31-93", "09:0:"}, {"/2-31-93", "0:-05"},
  };
  // One stored message, closed, gives a header file whose date and time texts are overwritten
  // below.
  auto area = Open(3);
  ASSERT_EQ(0, Post(*area, "All", "x\r"));
  ASSERT_EQ(0, area->CloseBase());
  // The untouched header file, restored before each case's texts are written in.
  const std::string good = Read("msghdr.bbs");
  for (const auto& texts : on_file) {
    SCOPED_TRACE(texts.first + " " + texts.second);
    std::string hdr = good;
    // The texts go in as length-prefixed strings of at most kDateLimit and kTimeLimit characters,
    // so malformed and over-long texts reach the reader as they are.
    EncodeLengthText(reinterpret_cast<uint8_t*>(&hdr[hudson::kHdrDateOffset]),
                     hudson::kDateLimit, texts.first);
    EncodeLengthText(reinterpret_cast<uint8_t*>(&hdr[hudson::kHdrTimeOffset]),
                     hudson::kTimeLimit, texts.second);
    WriteWholeFile(File("msghdr.bbs"), hdr);
    // A fresh reader for every case, so no header read before can answer.
    auto reader = Open(3);
    reader->SeekFirst(1);
    reader->LoadHeader();
    ASSERT_EQ(0, reader->LoadStatus());
    EXPECT_TRUE(DateTimeOfTexts(reader->GetDateText(), reader->GetTimeText()) ==
                reader->GetDateTime());
    // Written over texts of any length.
    reader->SetDateTime({1993, 12, 31, 9, 5, 0});
    EXPECT_EQ("12-31-93", reader->GetDateText());
    EXPECT_EQ("09:05", reader->GetTimeText());
  }
}

// None of these paths yields a board from 1 to 200: "42" followed by a path starting with '/' has
// no third digit and gives board 0, as does the bare path.
TEST_F(HudsonMsgBaseTest, BoardsOutsideOneTo200DoNotOpen) {
  // OpenBase checks the board before it looks at any file, so none is made.
  for (const char* path : {"000", "201", "999", "42", "4a2", ""}) {
    HudsonMsgBase base;
    base.SetBasePath(std::string(path) + dir_.path());
    EXPECT_EQ(kStatusAreaOutOfRange, base.OpenBase()) << path;
  }
  // Nothing was created.
  EXPECT_FALSE(FileExists(File("msginfo.bbs")));
  // Board 200, the highest, is accepted; CreateBase ignores both arguments.
  HudsonMsgBase base;
  base.SetBasePath("200" + dir_.path());
  EXPECT_EQ(0, base.CreateBase(0, 0));
  EXPECT_EQ(0, base.OpenBase());
}

// Numbers may reach 65534; the next number, 65535, would be the deleted mark.
TEST_F(HudsonMsgBaseTest, NumbersStopAt65534) {
  auto base = Open(1);
  ASSERT_EQ(0, base->CloseBase());
  // Only the highest number is set; every other counter is left at its default.
  hudson::HudsonInfo info;
  info.high_number = 65533;
  uint8_t bytes[hudson::kInfoSize];
  hudson::EncodeInfo(info, bytes);
  WriteWholeFile(File("msginfo.bbs"), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  base = Open(1);
  // 65533 + 1 = 65534 is accepted.
  ASSERT_EQ(0, Post(*base, "All", "x\r"));
  EXPECT_EQ(65534, base->CurrentNumber());
  // 65534 + 1 = 65535 is refused before anything is written.
  EXPECT_EQ(kStatusNumbersExhausted, Post(*base, "All", "y\r"));
  // The header file still holds one 187-byte record.
  EXPECT_EQ(std::string(187, 'x').size(), Read("msghdr.bbs").size());
  EXPECT_EQ(65534, Info().high_number);
  EXPECT_EQ(1, Info().active);
}

// The text file may hold 65280 blocks; the test fills it to within one block of that.
TEST_F(HudsonMsgBaseTest, AFullTextFileRefusesTheMessageAndStoresNothing) {
  auto base = Open(1);
  ASSERT_EQ(0, Post(*base, "All", "x\r"));
  // Cut, here actually extended with zeros, to 65280 * 256 - 256 bytes, that is 65279 blocks.
  ASSERT_EQ(0, truncate(File("msgtxt.bbs").c_str(), 65280LL * 256 - 256));
  // One block is left: a one-block message fits, a two-block one does not.
  EXPECT_EQ(kStatusTextFileFull, Post(*base, "All", std::string(300, 'a')));
  // The refused message left no header behind: only the first one's 187 bytes remain.
  EXPECT_EQ(187u, Read("msghdr.bbs").size());
  EXPECT_EQ(1, Info().active);
  // "fits\r" needs one block, the last one free.
  ASSERT_EQ(0, Post(*base, "All", "fits\r"));
  // The new text goes at block 65279, past the end of the grown file.
  EXPECT_EQ(65279, Header(1).first_block);
  // An empty text still needs a block, and 65280 blocks are in use.
  EXPECT_EQ(kStatusTextFileFull, Post(*base, "All", ""));
  // The lock was released: another object stores at once.
  EXPECT_TRUE(base->LockBase());
  EXPECT_TRUE(base->UnlockBase());
}

// The failure comes after the text, header, to-entry and index entry have been written; all of
// them must be undone.
TEST_F(HudsonMsgBaseTest, AFailedStoreIsRolledBack) {
  auto base = Open(1);
  ASSERT_EQ(0, Post(*base, "All", "one\r"));
  // A directory where the export list should be makes the last step fail.
  ASSERT_EQ(0, mkdir(File("echomail.bbs").c_str(), 0777));
  // The files are listed in FileId order: index, to-index, headers, text, counters.
  const std::string before[] = {Read("msgidx.bbs"), Read("msgtoidx.bbs"), Read("msghdr.bbs"),
                                Read("msgtxt.bbs"), Read("msginfo.bbs")};
  // Pending echomail needs an entry in echomail.bbs, which is now a directory.
  EXPECT_NE(0, Post(*base, "All", "two\r", EchoMail, true));
  const std::string after[] = {Read("msgidx.bbs"), Read("msgtoidx.bbs"), Read("msghdr.bbs"),
                               Read("msgtxt.bbs"), Read("msginfo.bbs")};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(before[i], after[i]) << i;
  // The counters in hand were restored too: the failed message's number is not kept.
  EXPECT_EQ(1, base->HighestNumber());
  // The lock is free again and the next message takes number 2.
  ASSERT_EQ(0, Post(*base, "All", "two\r"));
  // Local mail needs no export list, so it stores despite the directory, and takes number 2.
  EXPECT_EQ(2, base->CurrentNumber());
  EXPECT_EQ(2, Info().high_number);
}

// Under a lock held by the caller, messages are gathered: numbers advance at once, while the
// counter file changes only when a batch is written.
TEST_F(HudsonMsgBaseTest, UnderTheCallersLockTheCountersAreWrittenWithEveryBatch) {
  g_hudson_commit_writes = true;
  auto base = Open(1);
  ASSERT_TRUE(base->LockBase());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(0, Post(*base, "All", "x\r"));
    EXPECT_EQ(i, base->CurrentNumber());
    // Each gathered message counts; nothing is on file yet.
    EXPECT_EQ(i, base->GatheredCount());
    EXPECT_EQ(0, Info().high_number);
  }
  // Flush writes the three messages and the counters together.
  ASSERT_EQ(0, base->Flush());
  EXPECT_EQ(0, base->GatheredCount());
  EXPECT_EQ(3, Info().high_number);
  EXPECT_EQ(3, Info().active);
  // The fourth message starts a new batch and is not counted on file yet.
  ASSERT_EQ(0, Post(*base, "All", "x\r"));
  EXPECT_EQ(3, Info().high_number);
  // UnlockBase writes the remaining batch and the counters before releasing the lock.
  EXPECT_TRUE(base->UnlockBase());
  EXPECT_EQ(0, base->GatheredCount());
  EXPECT_EQ(4, Info().high_number);
  EXPECT_EQ(4, Info().board_active[0]);
}

// --- writes gathered under the caller's lock ---

// The message `i` of a varied run: every mail kind, points and a zone the
// header cannot hold, the received flag, texts from empty to several
// blocks.
Status PostVaried(MsgBase& base, int i) {
  // PostVaried mixes every choice a store makes, driven by i so both runs post exactly the same
  // messages.
  base.StartNewMessage();
  // Kinds repeat every five messages: echomail, netmail, local, netmail, local.
  const MailKind kinds[] = {EchoMail, NetMail, LocalMail, NetMail, LocalMail};
  const MailKind kind = kinds[i % 5];
  base.SetMailKind(kind);
  // One message in three is not pending, so some netmail and echomail get no list entry.
  base.SetEchoPending(i % 3 != 0);
  base.SetFromName("From " + std::to_string(i));
  base.SetToName(i % 7 == 0 ? "Sysop" : "To " + std::to_string(i));
  base.SetSubject("Subject " + std::to_string(i));
  base.SetDateText("01-02-94");
  base.SetTimeText("10:11");
  if (kind == NetMail) {
    base.SetOrigAddr({2, 250, static_cast<uint16_t>(i), static_cast<uint16_t>(i % 4)});
    // Odd i gets zone 300, which the header cannot hold: the setters add an INTL line to these
    // netmails.
    base.SetDestAddr({i % 2 ? uint16_t{300} : uint16_t{1}, 100, 7, 0});
  }
  // One message in eleven is stored received, so its to-entry holds the mark.
  base.SetReceivedFlag(i % 11 == 0);
  // Text lengths i * 37 % 1700: i = 50 gives 1850 - 1700 = 150 characters, i = 0 an empty text.
  base.PutText(std::string(static_cast<size_t>(i * 37 % 1700), static_cast<char>('a' + i % 26)));
  // Three messages in four end in a line naming them, which the read-back below checks.
  if (i % 4 != 0) base.PutText("\rend " + std::to_string(i) + "\r");
  return base.WriteMessage();
}

// The same messages, one run stored one by one and one gathered under the
// caller's lock across several batches, with a rewrite and a deletion
// among them: the files are the same byte for byte, and the gathered
// messages read back.
TEST_F(HudsonMsgBaseTest, GatheredMessagesMakeTheFilesOfMessagesStoredOneByOne) {
  // 2600 messages in each run; writes are not forced to disk, to keep the test quick.
  g_hudson_commit_writes = false;
  testsupport::TempDir single_dir;
  const int kMessages = 2600;  // about 3 MB: three batches
  // One run stores every message at once, the other gathers them under the lock; both use the same
  // steps otherwise, so their files must match byte for byte.
  auto run = [&](const std::string& dir, bool gathered) {
    auto base = std::make_unique<HudsonMsgBase>();
    base->SetBasePath("007" + dir);
    ASSERT_EQ(0, base->CreateBase(0, 0));
    ASSERT_EQ(0, base->OpenBase());
    // Three messages stored before any lock, so both runs start from the same stored base.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, PostVaried(*base, i));
    if (gathered) {
      ASSERT_TRUE(base->LockBase());
    }
    for (int i = 3; i < kMessages; ++i) {
      ASSERT_EQ(0, PostVaried(*base, i)) << i;
      ASSERT_EQ(i + 1, base->CurrentNumber());
      // In the gathered run this message is still in the batch when it is rewritten.
      if (i == 1000) {
        // On the message just gathered: written first, then rewritten.
        base->SetReceivedFlag(true);
        base->SetSubject("rewritten");
        base->RewriteHeader();
      }
      // Deletes position 1500 (message 1501) while the later messages are still being posted; the
      // next post still goes to the end.
      if (i == 1700) {
        // Leaves the current position on 1500 until the next store moves it.
        base->SetPosition(1500);
        base->DeleteCurrent();
      }
    }
    if (gathered) {
      EXPECT_GT(base->GatheredCount(), 0);
      // The header file holds fewer than all 2600 records, so some messages are still gathered
      // when Flush is called.
      EXPECT_LT(Read("msghdr.bbs").size(), static_cast<size_t>(kMessages) * 187);
      ASSERT_EQ(0, base->Flush());
      EXPECT_EQ(0, base->GatheredCount());
      // Read back while the lock is still held.
      int count = 0;
      for (base->SeekFirst(1); base->SeekFound(); base->SeekNext(), ++count) {
        base->LoadHeader();
        ASSERT_EQ(0, base->LoadStatus()) << count;
      }
      // One message was deleted, so the walk finds 2599.
      EXPECT_EQ(kMessages - 1, count);
      // Message 2600 is the last one stored; its subject and closing line are those of i = 2599.
      base->SeekFirst(kMessages);
      base->LoadHeader();
      EXPECT_EQ(kMessages, base->CurrentNumber());
      EXPECT_EQ("Subject " + std::to_string(kMessages - 1), base->GetSubject());
      const std::string text = TextOf(*base);
      const std::string end = "\rend " + std::to_string(kMessages - 1) + "\r";
      ASSERT_GT(text.size(), end.size());
      EXPECT_EQ(end, text.substr(text.size() - end.size()));
      EXPECT_TRUE(base->UnlockBase());
    }
    EXPECT_EQ(0, base->CloseBase());
  };
  // The run with stores one by one writes into its own directory; the gathered run writes into the
  // fixture's.
  run(single_dir.path(), false);
  run(dir_.path(), true);
  // Both export lists are compared too: gathering must write the same entries in the same order.
  for (const char* name : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                           "msgtxt.bbs", "echomail.bbs", "netmail.bbs"}) {
    const std::string single = ReadWholeFile(single_dir / name);
    EXPECT_FALSE(single.empty()) << name;
    EXPECT_TRUE(single == Read(name)) << name << " differs";
  }
  // Header position 1000 is the message from i = 1000, rewritten while it was gathered.
  EXPECT_EQ("rewritten", Header(1000).subject);
  // Index entries are 3 bytes, so entry 1500 starts at byte 4500.
  EXPECT_EQ(hudson::kDeletedNumber, DecodeU16(Bytes(Read("msgidx.bbs")) + 1500 * 3));
}

// A batch that cannot be written is cut back whole: every file is as it
// was before the batch, and the next message takes the first dropped
// number.
TEST_F(HudsonMsgBaseTest, ABatchThatFailsLeavesTheFilesAsBefore) {
  // Each case makes a failed batch and checks that every file is as before the lock.
  g_hudson_commit_writes = false;
  struct Case {
    const char* name;
    // A file size limit makes the text writes fail; a directory named netmail.bbs makes the last
    // export list fail after echomail.bbs has been appended.
    bool size_limit;  // else netmail.bbs is a directory: the last list fails
    bool at_close;    // written by CloseBase rather than Flush
  } const cases[] = {
      {"the text file cannot grow", true, false},
      {"an export list cannot open", false, false},
      {"the text file cannot grow when the area is closed", true, true},
  };
  const char* const kNames[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                                "msgtxt.bbs", "echomail.bbs"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's files, so each case starts from a new base.
    for (const char* name : kNames) unlink(File(name).c_str());
    // A directory left by an earlier case would stop netmail.bbs from being written.
    rmdir(File("netmail.bbs").c_str());
    auto base = Open(6);
    // The first message is pending echomail, so echomail.bbs exists before the batch and must keep
    // exactly its one entry.
    ASSERT_EQ(0, Post(*base, "All", "one\r", EchoMail, true));
    ASSERT_EQ(0, Post(*base, "All", "two\r"));
    std::vector<std::string> before;
    for (const char* name : kNames) before.push_back(Read(name));

    ASSERT_TRUE(base->LockBase());
    // Three gathered messages: pending echomail, then 601 characters of pending netmail, which
    // takes three blocks, then local mail.
    ASSERT_EQ(0, Post(*base, "All", "three\r", EchoMail, true));
    ASSERT_EQ(0, Post(*base, "Sysop", std::string(600, 'n'), NetMail, true));
    ASSERT_EQ(0, Post(*base, "All", "five\r"));
    // Numbers 3, 4 and 5 are taken while nothing is on file.
    EXPECT_EQ(3, base->GatheredCount());
    EXPECT_EQ(5, base->CurrentNumber());
    Status s = 0;
    if (c.size_limit) {
      // Room for one more block of text only.
      struct rlimit old;
      ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
      // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
      // process.
      void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = old;
      // Room for one more 256-byte block, while the batch needs 1 + 3 + 1 = 5.
      small.rlim_cur = before[4].size() + 256;
      ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
      // The limit is restored before any check runs.
      s = c.at_close ? base->CloseBase() : base->Flush();
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, old_handler);
    } else {
      // The echomail entry is written before netmail.bbs fails, so the cut-back must shorten
      // echomail.bbs again.
      ASSERT_EQ(0, mkdir(File("netmail.bbs").c_str(), 0777));
      s = base->Flush();
      ASSERT_EQ(0, rmdir(File("netmail.bbs").c_str()));
    }
    EXPECT_NE(0, s);
    // A dropped batch is forgotten, not kept for a retry.
    EXPECT_EQ(0, base->GatheredCount());
    for (size_t f = 0; f < before.size(); ++f) {
      EXPECT_TRUE(before[f] == Read(kNames[f])) << kNames[f] << " differs";
    }
    // CloseBase has closed the object, so a new one is opened and locked to go on from the
    // restored files.
    if (c.at_close) {
      base = Open(6);
      ASSERT_TRUE(base->LockBase());
    }
    // The counters in hand are those from before the batch, so the dropped numbers come free.
    EXPECT_EQ(2, base->HighestNumber());
    ASSERT_EQ(0, Post(*base, "All", "again\r"));
    // Number 3, the first number dropped, is used again.
    EXPECT_EQ(3, base->CurrentNumber());
    EXPECT_TRUE(base->UnlockBase());
    std::vector<std::string> texts;
    for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      ASSERT_EQ(0, base->LoadStatus());
      base->RewindText();
      // Reads each message's first line, without its CR.
      texts.push_back(base->NextLine(78));
    }
    EXPECT_EQ((std::vector<std::string>{"one", "two", "again"}), texts);
    EXPECT_EQ(3, Info().high_number);
    EXPECT_EQ(3, Info().active);
    // The dropped echomail entry is gone and the older one remains.
    EXPECT_EQ(before[5], Read("echomail.bbs"));
  }
}

// What a reader in another object finds while a batch is written, at each
// step of the writing.
std::map<BatchStep, std::vector<int32_t>>* g_seen_at_step = nullptr;
// Plain globals, because the step hook takes a function pointer and so carries no context of its
// own.
std::string g_reader_path;

// A new reader opened at the moment of the call, so it sees only what is on file.
std::vector<int32_t> ReadNumbers(const std::string& path) {
  // A reader opened now: the files must form a base at every step.
  HudsonMsgBase reader;
  reader.SetBasePath(path);
  std::vector<int32_t> numbers;
  // -1 marks a base that does not open, which the comparison below would show.
  if (reader.OpenBase() != 0) return {-1};
  for (reader.SeekFirst(1); reader.SeekFound(); reader.SeekNext()) {
    reader.LoadHeader();
    // -2 marks a message that is listed by the index but does not load.
    numbers.push_back(reader.LoadStatus() == 0 ? reader.CurrentNumber() : -2);
  }
  return numbers;
}

// Runs at each BatchStep that Flush reports, recording what a new reader finds at that step.
void NoteReaderAtStep(BatchStep step) {
  (*g_seen_at_step)[step] = ReadNumbers(g_reader_path);
}

// A message becomes visible only with its index entry, so a reader sees the batch all at once.
TEST_F(HudsonMsgBaseTest, AReaderNeverSeesPartOfABatch) {
  g_hudson_commit_writes = false;
  auto writer = Open(5);
  ASSERT_EQ(0, Post(*writer, "All", "one\r"));
  ASSERT_EQ(0, Post(*writer, "All", "two\r"));
  auto reader = Open(5);
  const std::vector<int32_t> old_ones = {1, 2};
  const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6};

  ASSERT_TRUE(writer->LockBase());
  // Four gathered messages of 400 characters, two blocks each, numbered 3 to 6.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, Post(*writer, "All", std::string(400, 'z')));
  g_reader_path = "005" + dir_.path();
  // Gathered messages are not on file, so a reader sees only the two stored ones.
  EXPECT_EQ(old_ones, ReadNumbers(g_reader_path));
  std::map<BatchStep, std::vector<int32_t>> seen;
  g_seen_at_step = &seen;
  // Installed only around Flush, so the readers opened outside the batch do not record anything.
  SetBatchStepHook(NoteReaderAtStep);
  Status s = writer->Flush();
  SetBatchStepHook(nullptr);
  ASSERT_EQ(0, s);
  // The hook must report exactly these three steps: any other step adds a key and fails the
  // comparison.
  const std::map<BatchStep, std::vector<int32_t>> want = {
      {BatchStep::kTextsWritten, old_ones},
      {BatchStep::kHeadersWritten, old_ones},
      {BatchStep::kIndexWritten, all},
  };
  EXPECT_EQ(want, seen);
  // The reader opened before the batch walks the whole of it now.
  std::vector<int32_t> numbers;
  // The reader opened before the batch walks all six messages now, its view of the index read
  // afresh.
  for (reader->SeekFirst(1); reader->SeekFound(); reader->SeekNext()) {
    reader->LoadHeader();
    ASSERT_EQ(0, reader->LoadStatus());
    numbers.push_back(reader->CurrentNumber());
  }
  EXPECT_EQ(all, numbers);
  EXPECT_TRUE(writer->UnlockBase());
}

// An upper-case text file with nothing beside it is neither a missing base nor an unfinished one.
TEST_F(HudsonMsgBaseTest, CreatingNeverEmptiesAFile) {
  // A base of which only the text file exists is damaged: it is neither
  // started anew nor completed, and the text file keeps its content.
  WriteWholeFile(File("MSGTXT.BBS"), std::string(256, 'q'));
  // Open tries CreateBase and then OpenBase; both must leave the file alone.
  Open(1, kStatusBaseInconsistent);
  EXPECT_EQ(std::string(256, 'q'), Read("MSGTXT.BBS"));
  HudsonMsgBase base;
  base.SetBasePath("001" + dir_.path());
  // Not missing and not unfinished, so BaseExists is true and CreateBase does not treat it as its
  // own to make.
  EXPECT_TRUE(base.BaseExists());
  EXPECT_EQ(kStatusBaseInconsistent, base.CreateBase(0, 0));
  EXPECT_EQ(std::string(256, 'q'), Read("MSGTXT.BBS"));
  // No lower-case file is created next to the upper-case one.
  EXPECT_FALSE(platform::ExactNameExists(File("msgtxt.bbs")));  // no twin
  EXPECT_FALSE(FileExists(File("msginfo.bbs")));
}

// Files renamed to upper case are still found, and a store appends to them.
TEST_F(HudsonMsgBaseTest, FilesAreFoundInAnyLetterCase) {
  {
    auto base = Open(1);
    Post(*base, "All", "x\r");
  }
  for (const char* name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs", "msginfo.bbs"}) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    // All five base files are renamed; the export and last-read files are not involved here.
    ASSERT_EQ(0, rename(File(name).c_str(), File(upper).c_str()));
  }
  // Found in any case, so Open does not try to make a second base.
  auto base = Open(1);
  base->SeekFirst(1);
  EXPECT_TRUE(base->SeekFound());
  // The header goes into the existing MSGHDR.BBS, with no lower-case twin created.
  ASSERT_EQ(0, Post(*base, "All", "y\r"));
  EXPECT_FALSE(platform::ExactNameExists(File("msghdr.bbs")));  // no twin
  // Two 187-byte records: the old message and the new one.
  EXPECT_EQ(2u * 187, Read("MSGHDR.BBS").size());
}

// 600 index entries span more than one 250-entry window, in both directions.
TEST_F(HudsonMsgBaseTest, WalksCrossIndexWindowsAndSkipOtherBoards) {
  g_hudson_commit_writes = false;  // 600 messages, no need to force them to disk
  auto five = Open(5);
  auto six = Open(6);
  std::vector<int32_t> mine;
  // One message in three goes to board 5 and the rest to board 6; numbers are shared across the
  // base, so board 5 gets 1, 4, 7, ... up to 598.
  for (int i = 0; i < 600; ++i) {
    // Both objects write one base; each store re-reads the counters under the lock, so numbers run
    // on without gaps.
    MsgBase& b = (i % 3 == 0) ? static_cast<MsgBase&>(*five) : static_cast<MsgBase&>(*six);
    ASSERT_EQ(0, Post(b, "All", "x\r"));
    if (i % 3 == 0) mine.push_back(b.CurrentNumber());
  }
  auto reader = Open(5);
  std::vector<int32_t> seen;
  for (reader->SeekFirst(1); reader->SeekFound(); reader->SeekNext()) {
    seen.push_back(reader->CurrentNumber());
  }
  EXPECT_EQ(mine, seen);
  std::vector<int32_t> back;
  // Starting at board 5's last number and walking back gives board 5's numbers in reverse.
  for (reader->SeekFirst(mine.back()); reader->SeekFound(); reader->SeekPrior()) {
    back.push_back(reader->CurrentNumber());
  }
  EXPECT_EQ(std::vector<int32_t>(mine.rbegin(), mine.rend()), back);
  // The active count is of the whole base, both boards together.
  EXPECT_EQ(600, reader->ActiveCount());
  // Number 5 belongs to board 6, so seeking it lands on the next board-5 number, 7.
  reader->SeekFirst(mine[1] + 1);
  EXPECT_EQ(mine[2], reader->CurrentNumber());
  uint16_t highs[hudson::kBoardCount];
  reader->ScanBoardHighs(highs);
  // highs is indexed by board - 1: entry 4 is board 5, whose highest number is 598.
  EXPECT_EQ(mine.back(), highs[4]);
  // Message 600 (i = 599) went to board 6.
  EXPECT_EQ(600, highs[5]);
}

// Last-read values are kept per user in 400-byte records, the size that user 0's file below has.
TEST_F(HudsonMsgBaseTest, LastReadRecords) {
  auto base = Open(3);
  // An odd-length file, with no whole record for user 3.
  WriteWholeFile(File("lastread.bbs"), std::string(801, '\0'));  // odd length
  EXPECT_EQ(0, base->GetLastRead(3));
  base->SetLastRead(3, 120);
  std::string lr = Read("lastread.bbs");
  // Grown to four whole records, users 0 to 3.
  ASSERT_EQ(1600u, lr.size());
  // User 3's record begins at 1200 and board 3's value lies 4 bytes into it.
  EXPECT_EQ(120, DecodeU16(Bytes(lr) + 1200 + 4));
  EXPECT_EQ(std::string(1200, '\0'), lr.substr(0, 1200));
  EXPECT_EQ(120, base->GetLastRead(3));
  // A negative user number reads as 0.
  EXPECT_EQ(0, base->GetLastRead(-1));
  testsupport::TempDir other;
  // The last-read directory setting moves the file to another directory.
  g_hudson_last_read_dir = other.path();
  base->SetLastRead(0, 7);
  // A new file holds only as many records as are needed: user 0's one record.
  EXPECT_EQ(400u, ReadWholeFile(other / "lastread.bbs").size());
  EXPECT_EQ(7, base->GetLastRead(0));
}

// --- damaged bases ---

TEST_F(HudsonMsgBaseTest, DamagedBasesAreReadWhereIntactAndNeverWritten) {
  {
    // Three messages of board 1, then one of board 2, all written while the base is whole.
    auto base = Open(1);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(0, Post(*base, "To " + std::to_string(i), "text " + std::to_string(i) + "\r"));
    }
    // The board-2 object lives only until the end of this statement.
    ASSERT_EQ(0, Post(*Open(2), "Elsewhere", "other board\r"));
  }
  const char* const kFiles[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                                "msgtxt.bbs"};
  // The whole files, written back before each case, so each case damages exactly one file.
  std::map<std::string, std::string> good;
  for (const char* f : kFiles) good[f] = Read(f);
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    // Messages joined by "|", each its first line or "-" when it does not load.
    const char* read;  // board 1 as read: each message's text, "-" unreadable
  } cases[] = {
      {"short counters", "msginfo.bbs", good["msginfo.bbs"].substr(0, 405), "text 1|text 2|text 3"},
      {"long counters", "msginfo.bbs", good["msginfo.bbs"] + "x", "text 1|text 2|text 3"},
      {"index twice", "msgidx.bbs", good["msgidx.bbs"] + good["msgidx.bbs"],
       "text 1|text 2|text 3"},
      {"empty recipient index", "msgtoidx.bbs", "", "text 1|text 2|text 3"},
      {"headers cut within the third", "msghdr.bbs", good["msghdr.bbs"].substr(0, 2 * 187 + 90),
       "text 1|text 2|-"},
      {"headers cut within the second", "msghdr.bbs", good["msghdr.bbs"].substr(0, 187 + 20),
       "text 1|-|-"},
  };
  // Every case opens damaged; only the cut header files make messages unreadable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* f : kFiles) WriteWholeFile(File(f), good[f]);
    // Counters of 405 or 407 bytes, an index holding twice as many entries, or an empty to-index
    // all disagree with the other files.
    WriteWholeFile(File(c.file), c.content);
    auto base = Open(1);
    // A damaged base refuses every change, whichever file disagrees.
    EXPECT_TRUE(base->RefusesWrites());
    std::string read;
    for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      // A message that does not load is not reported as deleted.
      EXPECT_FALSE(base->IsDeleted());
      base->RewindText();
      if (!read.empty()) read += "|";
      read += base->LoadStatus() == 0 ? base->NextLine(78) : "-";
    }
    EXPECT_EQ(c.read, read);
    // Counters read wrong, or not at all, are made up from the headers: at least the three numbers
    // of board 1.
    EXPECT_GE(base->HighestNumber(), 3);
    // Nothing is stored, nothing changes, nor under the lock.
    EXPECT_EQ(kStatusBaseInconsistent, Post(*base, "All", "new\r"));
    // The lock is not even taken on a damaged base.
    EXPECT_FALSE(base->LockBase());
    base->DeleteCurrent();
    EXPECT_EQ(0, base->CloseBase());
    // The damage belongs to the base, so board 2 refuses writes too.
    auto other = Open(2);
    EXPECT_TRUE(other->RefusesWrites());
    EXPECT_EQ(kStatusBaseInconsistent, Post(*other, "All", "new\r"));
    // Both objects are destroyed first, so every file is closed before it is read.
    other.reset();
    base.reset();
    // Only the damaged file differs from the good ones, and only by the damage written in.
    for (const char* f : kFiles) {
      EXPECT_EQ(std::string(f) == c.file ? c.content : good[f], Read(f)) << f;
    }
  }
  // A base with a file missing holds messages that cannot be found.
  for (const char* f : kFiles) WriteWholeFile(File(f), good[f]);
  // With messages on file, a missing to-index is damage; it is not recreated.
  unlink(File("msgtoidx.bbs").c_str());
  Open(1, kStatusBaseInconsistent);
  EXPECT_FALSE(FileExists(File("msgtoidx.bbs")));
}

// Old texts take six blocks: message 1 block 0, message 2's 601 characters blocks 1 to 3, message
// 3 block 4, board 2's message block 5.
TEST_F(HudsonMsgBaseTest, ANewTextNeverLandsWhereAnOldHeaderPoints) {
  // Three messages of board 1 (the second one three blocks long) and one
  // of board 2 after them.
  {
    auto base = Open(1);
    ASSERT_EQ(0, Post(*base, "One", "text 1\r"));
    ASSERT_EQ(0, Post(*base, "Two", std::string(600, 'x') + "\r"));
    ASSERT_EQ(0, Post(*base, "Three", "text 3\r"));
    ASSERT_EQ(0, Post(*Open(2), "Four", "text 4\r"));
  }
  std::map<std::string, std::string> good;
  // The text file is left out, since each case writes its own cut copy.
  for (const char* f : {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs"}) good[f] = Read(f);
  const std::string text = Read("msgtxt.bbs");
  // Six blocks of 256 bytes each.
  ASSERT_EQ(6u * 256, text.size());
  struct Case {
    const char* name;
    // Cut at 4 * 256 + 5, block 4 keeps its length byte and 4 of the 7 characters of "text 3\r".
    size_t cut;          // bytes of the text file left
    const char* before;  // boards 1 / 2 as read: lines cut to 6, "-" unreadable
  };
  // Cut at 5 * 256 only board 2's message loses its text; at 2 * 256 message 2 loses its last two
  // blocks and message 3 its only one.
  const Case cases[] = {
      {"the last block", 5 * 256, "text 1|xxxxxx|text 3/-"},
      {"within the second text", 2 * 256, "text 1|-|-/-"},
      {"within a block", 2 * 256 + 100, "text 1|-|-/-"},
      {"within the last text's characters", 4 * 256 + 5, "text 1|xxxxxx|-/-"},
      {"empty", 0, "-|-|-/-"},
  };
  // Opens each board afresh, so cached state from a previous read plays no part.
  auto read_all = [&] {
    std::string out;
    for (int board : {1, 2}) {
      auto base = Open(board);
      if (board == 2) out += "/";
      bool first = true;
      for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
        base->LoadHeader();
        base->RewindText();
        if (!first) out += "|";
        first = false;
        out += base->LoadStatus() == 0 ? base->NextLine(78).substr(0, 6) : "-";
      }
    }
    return out;
  };
  // Stored one by one, and gathered under the caller's lock.
  for (const Case& c : cases) for (bool gathered : {false, true}) {
    // Every case runs twice, stored one by one and gathered.
    SCOPED_TRACE(std::string(c.name) + (gathered ? ", gathered" : ""));
    for (const auto& f : good) WriteWholeFile(File(f.first), f.second);
    // Only the text file is cut; the headers still point into the lost part.
    WriteWholeFile(File("msgtxt.bbs"), text.substr(0, c.cut));
    // Before storing: the old messages as they read over the cut file.
    EXPECT_EQ(c.before, read_all());

    // Flush with nothing gathered, as in the run without the lock, must succeed.
    auto base = Open(1);
    if (gathered) {
      ASSERT_TRUE(base->LockBase());
    }
    // In the gathered run this message is written by the Flush below.
    ASSERT_EQ(0, Post(*base, "Five", "new text\r"));
    ASSERT_EQ(0, base->Flush());
    // Block 6, past every text a header points at, even though the file itself is shorter.
    EXPECT_EQ(6, Header(4).first_block);
    // What was left is still there, and the old messages read as before:
    // the lost ones stay unreadable.
    EXPECT_EQ(text.substr(0, c.cut), Read("msgtxt.bbs").substr(0, c.cut));
    // The new message joins board 1's list; every old message reads as before the store, the lost
    // ones still "-".
    std::string after = c.before;
    // The new message's first six characters go at the end of board 1's part, before the "/" of
    // board 2.
    after.insert(after.find('/'), "|new te");
    EXPECT_EQ(after, read_all());
    ASSERT_EQ(0, Post(*base, "Six", "newer\r"));
    ASSERT_EQ(0, base->Flush());
    // The next text follows the new one directly at block 7.
    EXPECT_EQ(7, Header(5).first_block);
  }
}

// Damaged single messages in a whole base give status 202, with number 0, and do not stop the
// walk.
TEST_F(HudsonMsgBaseTest, DamagedMessagesAreUnloadableAndTheRestReads) {
  auto base = Open(2);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, Post(*base, "All", "text " + std::to_string(i) + "\r"));
  ASSERT_EQ(0, base->CloseBase());
  // Message 2 points past the text file, message 3 has a huge block count;
  // the index holds an entry of board 250 and a block of message 4 says 0
  // characters.
  std::string hdr = Read("msghdr.bbs");
  // Message 2's first block becomes 60000, far past the four blocks on file.
  EncodeU16(reinterpret_cast<uint8_t*>(&hdr[187 + 8]), 60000);
  // Message 3's block count becomes 65535.
  EncodeU16(reinterpret_cast<uint8_t*>(&hdr[2 * 187 + 10]), 65535);
  WriteWholeFile(File("msghdr.bbs"), hdr);
  std::string txt = Read("msgtxt.bbs");
  // Message 4 sits at block 3; its length byte 0 makes an empty text, which still loads.
  txt[3 * 256] = 0;
  WriteWholeFile(File("msgtxt.bbs"), txt);
  std::string idx = Read("msgidx.bbs");
  // Message 1's index entry now names board 250, so the walk of board 2 skips it.
  idx[2] = static_cast<char>(250);
  WriteWholeFile(File("msgidx.bbs"), idx);

  base = Open(2);
  std::vector<std::pair<int32_t, Status>> seen;
  for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
    base->LoadHeader();
    seen.push_back({base->CurrentNumber(), base->LoadStatus()});
    if (base->LoadStatus() == 0) {
      base->RewindText();
      base->NextLine(78);
    }
  }
  // Message 1 is skipped; 2 and 3 do not load; message 4 loads.
  std::vector<std::pair<int32_t, Status>> want = {
      {0, kStatusMessageDamaged}, {0, kStatusMessageDamaged}, {4, 0}};
  EXPECT_EQ(want, seen);
  // Position 99 holds no message: status 200.
  base->SetPosition(99);
  base->LoadHeader();
  EXPECT_EQ(kStatusMessageMissing, base->LoadStatus());
}

// Bases with bytes changed at random, a few hundred of them: every
// operation of a reader runs to its end on each, within its buffers (the
// sanitizer build checks that), and whatever opens can still take a
// message.
TEST_F(HudsonMsgBaseTest, RandomlyDamagedBasesNeverCrashAReader) {
  // Twelve messages give every file something to damage; eight go to board 4 and four to board 8.
  g_hudson_commit_writes = false;
  {
    auto base = Open(4);
    auto other = Open(8);
    for (int i = 0; i < 12; ++i) {
      // Texts from 1 to 1068 characters, so messages of one to several blocks.
      ASSERT_EQ(0, Post(i % 3 ? *base : *other, i % 2 ? "Bob" : "All",
                        std::string(static_cast<size_t>(i * 97), 'x') + "\r"));
    }
  }
  const char* names[] = {"msginfo.bbs", "msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                         "msgtxt.bbs", "lastread.bbs"};
  // A last-read file is damaged along with the others.
  WriteWholeFile(File("lastread.bbs"), std::string(1000, '\x05'));
  std::vector<std::string> pristine;
  for (const char* n : names) pristine.push_back(Read(n));
  // A fixed seed, so every run damages the files in the same way.
  uint32_t seed = 12345;
  // Each call steps a linear congruential generator and gives 15 of its bits, 0 to 32767.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int opened = 0;
  for (int round = 0; round < 150; ++round) {
    for (size_t f = 0; f < pristine.size(); ++f) {
      std::string bytes = pristine[f];
      // Up to five bytes of each file change.
      int changes = static_cast<int>(next() % 6);
      for (int c = 0; c < changes && !bytes.empty(); ++c) {
        bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
      }
      // One time in ten the file is also cut to a length from 0 to its full size.
      if (next() % 10 == 0) bytes.resize(next() % (bytes.size() + 1));
      WriteWholeFile(File(names[f]), bytes);
    }
    HudsonMsgBase base;
    base.SetBasePath("004" + dir_.path());
    // A base that does not open is skipped; all the later calls need an open base.
    if (base.OpenBase() != 0) continue;
    ++opened;
    // guard is not reset between the two walks, which together stop after 200 steps even if a
    // damaged index keeps finding messages.
    int guard = 0;
    for (base.SeekFirst(1); base.SeekFound() && guard < 100; base.SeekNext(), ++guard) {
      base.LoadHeader();
      base.RewindText();
      for (int l = 0; l < 200 && !base.AtTextEnd(); ++l) base.NextLine(78);
    }
    // Seeking 65535 starts the backward walk at the highest possible number.
    for (base.SeekFirst(65535); base.SeekFound() && guard < 200; base.SeekPrior(), ++guard) {
      base.LoadHeader();
    }
    base.FindFirstTo("bob", "all");
    for (int i = 0; i < 20 && base.FoundTo(); ++i) base.FindNextTo();
    base.GetLastRead(2);
    base.SetLastRead(1, 3);
    // A random position, mostly past the end of the index.
    base.SetPosition(static_cast<int32_t>(next()));
    base.LoadHeader();
    base.RewriteHeader();
    base.DeleteCurrent();
    // A post either succeeds or is refused with one of the three statuses a damaged or full base
    // gives.
    Status s = Post(base, "All", "after\r");
    EXPECT_TRUE(s == 0 || s == kStatusBaseInconsistent || s == kStatusNumbersExhausted ||
                s == kStatusTextFileFull)
        << s;
    // CloseBase succeeds even after every failed operation before it.
    EXPECT_EQ(0, base.CloseBase());
  }
  // Over 30 of 150 damaged bases must open, so the operations above run on many of them.
  EXPECT_GT(opened, 30);  // the damage left many bases that open
}

// --- two writers ---

TEST_F(HudsonMsgBaseTest, TwoProcessesWritingIntoTwoBoards) {
  { Open(1); }  // the base exists before both start
  // Set before fork, so both children inherit it; TearDown in the parent restores it.
  g_hudson_commit_writes = false;
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    // Each child writes 500 messages into its own board of the same base while the other child is
    // writing.
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      // The other writer may be descheduled while it holds the lock on a
      // busy machine: 150 attempts 20 ms apart.
      g_retry_pause_ms = 20;
      // The children call only OpenBase, which finds the base the parent made before forking.
      HudsonMsgBase base;
      base.SetBasePath((p == 0 ? "010" : "020") + dir_.path());
      // _exit leaves without running the test framework's exit handlers in the child; codes 1, 2
      // and 3 tell opening, posting and closing failures apart.
      if (base.OpenBase() != 0) _exit(1);
      for (int i = 0; i < 500; ++i) {
        if (Post(base, "All", "message " + std::to_string(i) + "\r") != 0) _exit(2);
      }
      _exit(base.CloseBase() == 0 ? 0 : 3);
    }
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // Both children must have stored all their messages and closed cleanly.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  hudson::HudsonInfo info = Info();
  // Every store counted once: 1000 numbers in all.
  EXPECT_EQ(1000, info.high_number);
  EXPECT_EQ(1000, info.active);
  EXPECT_EQ(500, info.board_active[9]);
  EXPECT_EQ(500, info.board_active[19]);
  // Exact sizes show that no record was lost or written twice under the lock: 187, 3 and 36 bytes
  // per message.
  EXPECT_EQ(1000u * 187, Read("msghdr.bbs").size());
  EXPECT_EQ(1000u * 3, Read("msgidx.bbs").size());
  EXPECT_EQ(1000u * 36, Read("msgtoidx.bbs").size());
  // Numbers of both boards together; 1000 distinct numbers show that no two stores took the same
  // one.
  std::set<int32_t> numbers;
  for (int board : {10, 20}) {
    auto base = Open(board);
    int count = 0;
    for (base->SeekFirst(1); base->SeekFound(); base->SeekNext()) {
      base->LoadHeader();
      ASSERT_EQ(0, base->LoadStatus());
      numbers.insert(base->CurrentNumber());
      ++count;
    }
    EXPECT_EQ(500, count);
  }
  EXPECT_EQ(1000u, numbers.size());
}

}  // namespace
}  // namespace msgbase
