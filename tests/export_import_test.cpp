// End-to-end runs of postello and spoolard (and ferrit between them) on
// *.MSG areas in a temporary directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/net_addr.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"

namespace {

using e2e::ProgramResult;
using e2e::kPostelloBanner;
using e2e::RunProgram;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Spoolard's usage text, compared whole with its console output when it gets no arguments or only
// the output file name.
const char kSpoolardUsage[] =
    "Proper syntax is:\n"
    "Spoolard OutPut.Txt MsgAreaId\n"
    "\n"
    "   Squish MsgAreaId Example = SC:\\Max\\Msg\\Muffin\n"
    "   Hudson MsgAreaId Example = H042C:\\TW\\MsgBase\n"
    "   *.Msg  MsgAreaId Example = FC:\\Mail\n"
    "   Ezy    MsgAreaId Example = E0001C:\\Ezy\\MsgBase\n"
    "   Jam    MsgAreaId Example = JC:\\Msg\\General\n"
    "\n";

// A posted message carries the time it was posted: the one header field
// that is replaced before exports are compared.
std::string WithoutPostingTime(const std::string& export_text) {
  // The group keeps "From: " plus exactly 45 further characters, the width the From field is
  // padded to (see the 45 spaces built in DirectiveWithoutValueAndBadAddress), and the pattern
  // ends at the line's CRLF; static, so it is compiled once for all calls.
  static const std::regex date(
      R"((From: [^\r\n]{45}Date: )\d\d/\d\d/\d\d \d\d:\d\d\r\n)");
  // regex_replace changes every match, so each message's date and time become the fixed text that
  // the expected file also holds, while $1 puts back the From part unchanged.
  return std::regex_replace(export_text, date, "$1MM/DD/YY HH:MM\r\n");
}

// The text of message `number` of an area, read through the library.
struct StoredMessage {
  // Stays false, with every other field left empty, when the area does not open or no message has
  // the asked number.
  bool found = false;
  std::string from, to, subject, text;
  msgbase::NetAddr orig, dest;
};

// The first message posted into a fresh area is read as number 2 throughout these tests, the next
// as 3.
StoredMessage ReadStored(const std::string& area_id, int32_t number) {
  StoredMessage m;
  msgbase::Area area;
  if (!msgbase::OpenArea(area, area_id)) return m;
  area->SeekFirst(number);
  // A seek that lands on a different number, such as a later message, leaves found false instead
  // of reading the wrong message.
  if (area->SeekFound() && area->CurrentNumber() == number) {
    m.found = true;
    area->LoadHeader();
    m.from = area->GetFromName();
    m.to = area->GetToName();
    m.subject = area->GetSubject();
    area->GetOrigAddr(m.orig);
    area->GetDestAddr(m.dest);
    area->RewindText();
    // The byte read by the call that makes AtTextEnd true is never stored; lines come back as
    // stored, each ended by a lone '\r' (see EraseAfterStoring).
    for (uint8_t c = area->NextChar(); !area->AtTextEnd(); c = area->NextChar()) {
      m.text.push_back(static_cast<char>(c));
    }
  }
  // Reached whenever the open succeeded; a failed open returns early without closing.
  msgbase::CloseArea(area);
  return m;
}

bool IsAddressLine(const std::string& line) {
  // rfind(prefix, 0) == 0 is a prefix test: byte 1 followed by the kind.
  for (const char* kind : {"FMPT", "TOPT", "INTL"}) {
    if (line.rfind(std::string(1, '\x01') + kind, 0) == 0) return true;
  }
  return false;
}

// The export with each message's FMPT, TOPT and INTL lines moved to the
// start of its text, in their order.
std::string AddressLinesFirst(const std::string& export_text) {
  // Splitting on CRLF: a final piece without CRLF is still taken, and a trailing CRLF adds no
  // empty line, because at then equals the size and the loop ends; each line gets its CRLF back
  // below.
  std::vector<std::string> lines;
  for (size_t at = 0; at < export_text.size();) {
    size_t end = export_text.find("\r\n", at);
    if (end == std::string::npos) end = export_text.size();
    lines.push_back(export_text.substr(at, end - at));
    at = end + 2;
  }
  // The 74-dash line that starts each exported message.
  const std::string separator(74, '-');
  std::string result;
  for (size_t i = 0; i < lines.size();) {
    // A message: its separator, five header lines, then its text.
    size_t text_start = std::min(i + 6, lines.size());
    // next stops at the following separator or the end, so lines text_start..next-1 are this
    // message's text.
    size_t next = text_start;
    while (next < lines.size() && lines[next] != separator) ++next;
    // The header lines are copied unchanged.
    std::vector<std::string> ordered(lines.begin() + i, lines.begin() + text_start);
    // Two passes form a stable partition. Example: text "Hi", "\x01INTL a b", "\x01FMPT 4" becomes
    // "\x01INTL a b", "\x01FMPT 4", "Hi".
    for (size_t k = text_start; k < next; ++k) {
      if (IsAddressLine(lines[k])) ordered.push_back(lines[k]);
    }
    for (size_t k = text_start; k < next; ++k) {
      if (!IsAddressLine(lines[k])) ordered.push_back(lines[k]);
    }
    for (const std::string& line : ordered) result += line + "\r\n";
    // Always moves forward: text_start is at least i+1 while i is in range, so the loop ends.
    i = next;
  }
  return result;
}

// Each test gets a fresh temporary directory with empty area and in subdirectories.
class ExportImportTest : public ::testing::Test {
 protected:
  ExportImportTest() {
    // Resolved with canonical so that the absolute paths Path builds equal those the programs
    // print, as in the erase and locked-file messages.
    root_ = std::filesystem::canonical(tmp_.path()).string();
    std::filesystem::create_directory(root_ + "/area");
    std::filesystem::create_directory(root_ + "/in");
  }

  ProgramResult Postello(const std::vector<std::string>& args) {
    // root_ is the working directory, so relative arguments such as "in/a.txt" and "Farea" resolve
    // inside the temporary directory.
    return RunProgram(POSTELLO_BIN, args, root_);
  }
  ProgramResult Spoolard(const std::vector<std::string>& args) {
    return RunProgram(SPOOLARD_BIN, args, root_);
  }
  ProgramResult Ferrit(const std::vector<std::string>& args) {
    return RunProgram(FERRIT_BIN, args, root_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile(root_ + "/" + name, bytes);
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  // Posts one file into the area and returns postello's console.
  std::string PostOne(const std::string& bytes, std::vector<std::string> switches = {}) {
    Write("in/one.txt", bytes);
    // The text file comes first and /AFarea last, with the caller's switches between them.
    switches.insert(switches.begin(), "in/one.txt");
    switches.push_back("/AFarea");
    ProgramResult r = Postello(switches);
    // EXPECT rather than ASSERT, so a failed post still returns the console for the caller to
    // compare.
    EXPECT_EQ(r.exit_code, 0);
    return r.output;
  }

  testsupport::TempDir tmp_;
  // Set once in the constructor; every file the tests use lives under it.
  std::string root_;
};

TEST_F(ExportImportTest, PostExportAndCopy) {
  Write("in/a.txt",
        "%FJOHN_DOE\r\n"
        "%SHello_world\r\n"
        "Hello all,\r\n"
        "Soft returns are letters: \x8D\x85\x92 \x8D\xAE\xA2\xAE\xE1\xE2\xA8\r\n"
        "\r\n"
        "This line holds exactly one hundred characters, so the exporter wraps "
        "it after its last blank: done.\r\n"
        "%x stays in the text\r\n"
        "\x01PID: Postello demo\r\n"
        "last line without a line end");
  // Unix line ends, to show that they are read like CRLF; %P and %T come before the subject.
  Write("in/b.txt",
        "%P\n"
        "%Tsysop\n"
        "%SSecond_note\n"
        "Private words.\n"
        "\n"
        "The empty line above came from a file with Unix line ends.\n");
  Write("in/notes.doc", "not posted\r\n");

  // postello matches the pattern itself; the address switches apply to both files.
  ProgramResult post =
      Postello({"in/*.txt", "/AFarea", "/O2:250/12.5", "/D2:250/99"});
  EXPECT_EQ(post.exit_code, 0);
  EXPECT_EQ(post.output,
            std::string(kPostelloBanner) + "Message Saved\nMessage Saved\n");

  // The output file is created and shown as typed.
  ProgramResult out = Spoolard({"export.txt", "Farea"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.output, "Exporting to export.txt\n2 messages exported\n");
  std::string exported = ReadWholeFile(Path("export.txt"));
  EXPECT_EQ(WithoutPostingTime(exported),
            ReadWholeFile(TESTDATA_DIR "/export_import_expected.txt"));

  // The converter sets the addresses before it copies the text, so in the
  // copy the address lines its setters make lead the text instead of ending
  // it. The posted messages are netmail (they carry INTL and FMPT lines) and
  // are copied as netmail, so the INTL line too is made by the setters and
  // leads the text, once. Apart from that the export is the same.
  std::filesystem::create_directory(Path("copy"));
  // Fcopy must already exist as a directory, hence the create_directory just above.
  ProgramResult copy = Ferrit({"Farea", "Fcopy"});
  EXPECT_EQ(copy.exit_code, 0) << copy.output;
  ProgramResult out2 = Spoolard({"copy.txt", "Fcopy"});
  EXPECT_EQ(out2.exit_code, 0);
  std::string copied = ReadWholeFile(Path("copy.txt"));
  // The copy's export carries no posting-time mask because it keeps the stored dates of the
  // original.
  EXPECT_EQ(copied, AddressLinesFirst(exported));
}

TEST_F(ExportImportTest, SpoolardFailures) {
  ProgramResult r = Spoolard({});
  // Fewer than two arguments: exit 1 and the usage, and no output file is made.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, kSpoolardUsage);
  r = Spoolard({"out.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, kSpoolardUsage);
  EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));

  r = Spoolard({"missing/out.txt", "Farea"});
  // Exit 3 when the output file cannot be created, after the "Exporting to" line is shown.
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output,
            "Exporting to missing/out.txt\nUnable to create output file\n"
            "missing/out.txt: no such directory\n");

  // A regular file, used as an area path to get "not a directory".
  Write("plain.file", "x");
  const struct {
    const char* id;
    const char* reason;
  } unopened[] = {{"Xarea", "unknown format letter"},
                  {"F", "no path after the format letter"},
                  {"Fno_such_dir", "no such directory"},
                  {"Fplain.file", "not a directory"}};
  for (const auto& c : unopened) {
    r = Spoolard({"out.txt", c.id});
    // Exit 4 for every area that cannot be opened, with the reason after the identifier.
    EXPECT_EQ(r.exit_code, 4) << c.id;
    EXPECT_EQ(r.output, std::string("Exporting to out.txt\nUnable to open message base\n") +
                            c.id + ": " + c.reason + "\n")
        << c.id;
    // The area is tried before the output file is touched.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt"))) << c.id;
  }

  // An empty area gives an empty file.
  r = Spoolard({"out.txt", "Farea"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Exporting to out.txt\n0 messages exported\n");
  // Zero messages give an empty file, not a missing one.
  EXPECT_EQ(ReadWholeFile(Path("out.txt")), "");

  // Every write to /dev/full fails.
  PostOne("some text\r\n");
  // One message was just posted, so spoolard has something to write and the write error shows as
  // exit 3.
  r = Spoolard({"/dev/full", "Farea"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output,
            "Exporting to /dev/full\nError in output file\n/dev/full: disk full\n");
}

TEST_F(ExportImportTest, PostelloUsage) {
  ProgramResult r = Postello({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output,
            "Postello - Imports text into a message base\n"
            "\n"
            "Postello TextFileName {optional paramaters}\n"
            "    /FFrom_Name        /TTo_Name            /SSubject_Line\n"
            "    /OOrigAddr         /DDestAddr           /AMsgAreaId\n"
            "    /P = Private       /E = Erase File\n");
}

TEST_F(ExportImportTest, InvalidSwitchShowsTheUsageAndPostsNothing) {
  Write("postello.txt", "default file\r\n");
  ProgramResult r = Postello({"/X", "/AFarea"});
  EXPECT_EQ(r.exit_code, 1);
  // The invalid switch line is followed by the whole usage, taken from a second run with no
  // arguments.
  EXPECT_EQ(r.output, "Invalid cmd line param: /X\n" + Postello({}).output);
  EXPECT_FALSE(ReadStored("F" + Path("area"), 2).found);
  // The file left in the working directory is neither posted nor erased.
  EXPECT_TRUE(std::filesystem::exists(Path("postello.txt")));
}

TEST_F(ExportImportTest, EraseAfterStoring) {
  std::string out = PostOne("to be erased\r\n", {"/E"});
  EXPECT_EQ(out, std::string(kPostelloBanner) + "Message Saved\n" +
                     Path("in/one.txt") + " erased\n");
  EXPECT_FALSE(std::filesystem::exists(Path("in/one.txt")));
  // The CRLF of the text file is stored as a single '\r'.
  EXPECT_EQ(ReadStored("F" + Path("area"), 2).text, "to be erased\r");
}

TEST_F(ExportImportTest, AreaThatCannotBeOpened) {
  Write("in/one.txt", "text\r\n");
  const struct {
    std::string id;
    std::string reason;
  } cases[] = {{"Fno_such_dir", "Fno_such_dir: no such directory"},
               {"Xarea", "Xarea: unknown format letter"},
               {"", "(empty identifier): unknown format letter"},
               {"F", "F: no path after the format letter"}};
  for (const auto& [id, reason] : cases) {
    // /E is given, yet the file must survive because nothing was stored.
    ProgramResult r = Postello({"in/one.txt", "/E", "/A" + id});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, std::string(kPostelloBanner) + "Unable to open msg base: " + id +
                            "\n" + reason + "\n");
    EXPECT_TRUE(std::filesystem::exists(Path("in/one.txt"))) << "not stored, not erased";
  }
}

TEST_F(ExportImportTest, PatternsThatMatchNoFile) {
  std::filesystem::create_directory(Path("in/folder.txt"));
  const std::vector<std::string> patterns = {
      "in/*.none", "in/folder.txt", "in/*.txt", "nowhere/*.txt", Path("in/*.txt")};
  for (const std::string& pattern : patterns) {
    ProgramResult r = Postello({pattern, "/AFarea"});
    // Exit 4 for each pattern, relative or absolute, that matches no file.
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.output, std::string(kPostelloBanner) + "No files match " + pattern + "\n")
        << pattern;
  }
}

TEST_F(ExportImportTest, TextFileThatCannotBeOpened) {
  Write("in/locked.txt", "secret\r\n");
  // Mode 0 makes the file unreadable to anyone but root.
  ASSERT_EQ(chmod(Path("in/locked.txt").c_str(), 0), 0);
  std::vector<std::string> args = {Path("in/*.txt"), "/AFarea"};
  ProgramResult r;
  if (geteuid() != 0) {
    r = Postello(args);
  } else {
    // Root reads any file: run postello as an ordinary user instead.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                               POSTELLO_BIN});
    // Run from "/", so the arguments use the absolute Path form.
    r = RunProgram("/usr/bin/setpriv", args, "/");
    // Without the banner postello never started under setpriv, so the test is skipped rather than
    // failed.
    if (r.output.rfind(kPostelloBanner, 0) != 0) {
      GTEST_SKIP() << "cannot run postello as an ordinary user here: " << r.output;
    }
  }
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.output, std::string(kPostelloBanner) +
                          "Unable to open msg text file: " + Path("in/locked.txt") + "\n");
}

TEST_F(ExportImportTest, DirectiveWithoutValueAndBadAddress) {
  // "%F" and "%S" with nothing after them, and an origin address whose net, node and point are not
  // numbers.
  std::string out = PostOne("%F\r\n%S\r\nbody\r\n", {"/O2:x/y.z"});
  EXPECT_EQ(out, std::string(kPostelloBanner) + "Message Saved\n");
  StoredMessage m = ReadStored("F" + Path("area"), 2);
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.from, "");
  EXPECT_EQ(m.subject, "");
  EXPECT_EQ(m.to, "All");
  // "2:x/y.z" keeps what could be read: the zone. *.MSG keeps zones only
  // in an INTL line, which needs both zones: without a destination zone
  // there is none, and both read as the area's default zone.
  EXPECT_EQ(msgbase::FormatNetAddr(m.orig), "1:0/0");
  EXPECT_EQ(msgbase::FormatNetAddr(m.dest), "1:0/0");

  ProgramResult r = Spoolard({"out.txt", "Farea"});
  EXPECT_EQ(r.exit_code, 0);
  // Export layout: separator, number, From padded to 45 columns then Date, To, Subj, a blank line,
  // then the text.
  EXPECT_EQ(WithoutPostingTime(ReadWholeFile(Path("out.txt"))),
            std::string(74, '-') + "\r\nMessage Number: 2\r\nFrom: " +
                std::string(45, ' ') + "Date: MM/DD/YY HH:MM\r\nTo: All\r\nSubj: \r\n\r\n" +
                "body\r\n");
}

TEST_F(ExportImportTest, HugeSingleLineIsSplit) {
  std::string line;
  // 100000 letters with no line end at all.
  for (int i = 0; i < 100000; ++i) line.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(PostOne(line), std::string(kPostelloBanner) + "Message Saved\n");
  std::string expected;
  // Pieces of 255 bytes each ended by '\r': 100000 = 392*255 + 40, so 393 pieces, the last of 40
  // bytes, giving 100393 bytes.
  for (size_t at = 0; at < line.size(); at += 255) {
    expected += line.substr(at, 255) + "\r";
  }
  StoredMessage m = ReadStored("F" + Path("area"), 2);
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.text.size(), expected.size());
  // EXPECT_TRUE avoids printing both 100000-byte strings on failure; the size check above gives
  // the short message.
  EXPECT_TRUE(m.text == expected);
  ProgramResult r = Spoolard({"out.txt", "Farea"});
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(ExportImportTest, BinaryAndEmptyFiles) {
  std::string junk;
  uint32_t x = 2024;
  for (int i = 0; i < 6000; ++i) {
    // A fixed linear congruential sequence seeded with 2024, so the bytes are the same on every
    // run; the top byte of each state is kept.
    x = x * 1103515245u + 12345u;
    junk.push_back(static_cast<char>(x >> 24));
  }
  EXPECT_EQ(PostOne(junk), std::string(kPostelloBanner) + "Message Saved\n");
  // Every byte but the line ends, NULs and end-of-file marks reaches the
  // message, in order.
  std::string kept;
  for (char c : junk) {
    if (c != 0 && c != '\r' && c != '\n' && c != 26) kept.push_back(c);
  }
  std::string stored_text = ReadStored("F" + Path("area"), 2).text;
  std::string stored;
  for (char c : stored_text) {
    // Line breaks come back as '\r' and may be added where postello splits long lines, so all '\r'
    // are dropped before comparing.
    if (c != '\r') stored.push_back(c);
  }
  EXPECT_TRUE(stored == kept) << stored.size() << " vs " << kept.size();

  // An empty file still becomes a message, number 3, with empty text.
  EXPECT_EQ(PostOne(""), std::string(kPostelloBanner) + "Message Saved\n");
  StoredMessage empty = ReadStored("F" + Path("area"), 3);
  ASSERT_TRUE(empty.found);
  EXPECT_EQ(empty.text, "");

  ProgramResult r = Spoolard({"out.txt", "Farea"});
  EXPECT_EQ(r.exit_code, 0);
  // Both the binary and the empty message are exported.
  EXPECT_EQ(r.output, "Exporting to out.txt\n2 messages exported\n");
}

}  // namespace
