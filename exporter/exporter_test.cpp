/*
 * Tests the text AppendMessage writes for one message and the whole spoolard run, both against
 * in-memory areas. ExportOne puts one message in a fresh MemoryArea, seeks to it, loads its header
 * and appends its export; Header rebuilds the expected separator and header lines for the fixed
 * fields Msg sets. Each SpoolardTest gets a fresh shared area, a temporary directory and a string
 * console; its opener records every area id asked for and hands back a MemoryMsgBase over that
 * shared area. Tests therefore fill the area before running and then check the file, the console,
 * the recorded ids and the area's call counts.
 */
#include "exporter/exporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/standard_options.h"
#include "exporter/export_format.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/core/text.h"
#include "testsupport/memory_msg_base.h"
#include "testsupport/temp_dir.h"

namespace exporter {
namespace {

using testsupport::MemoryArea;
using testsupport::MemoryMessage;
using testsupport::MemoryMsgBase;

// Expected separator: as long as kSeparatorLength.
const std::string kSep(74, '-');

// Fixed header fields: the date "03-07-94" is shown as 03/07/94 by the export's date mask, and the
// time is shown as given.
MemoryMessage Msg(int32_t number, const std::string& text) {
  MemoryMessage m;
  m.number = number;
  m.from = "Sysop";
  m.to = "All";
  m.subject = "Hello";
  m.date = "03-07-94";
  m.time = "09:05";
  m.text = text;
  return m;
}

// The export of the message in hand after LoadHeader.
std::string ExportOne(const MemoryMessage& m) {
  // Shared, so that the MemoryMsgBase reads this same area.
  auto area = std::make_shared<MemoryArea>();
  area->AddMessage(m);
  MemoryMsgBase base(area);
  base.SeekFirst(1);
  base.LoadHeader();
  std::string out;
  AppendMessage(base, &out);
  return out;
}

// `from` comes already padded or cut to the 45-column field, so "Date: " follows it directly. For
// example, "Sysop" plus 40 blanks makes 45.
std::string Header(const std::string& number_line, const std::string& from) {
  return kSep + "\r\n" + number_line + "\r\n" + "From: " + from +
         "Date: 03/07/94 09:05\r\nTo: All\r\nSubj: Hello\r\n\r\n";
}

TEST(ExportFormatTest, HeaderLinesAndText) {
  // The doubled CR gives an empty line, the leading blanks stay, and each CR comes out as CR LF.
  MemoryMessage m = Msg(12, "line one\r\r  indented\r");
  m.flags.is_private = true;
  m.flags.received = true;
  EXPECT_EQ(ExportOne(m),
            Header("Message Number: 12  (Priv) (Rcvd)",
                   "Sysop" + std::string(40, ' ')) +
                "line one\r\n\r\n  indented\r\n");
}

TEST(ExportFormatTest, FlagsAppearOnlyWhenSet) {
  // An empty text adds no lines: the export ends with the empty line after Subj.
  MemoryMessage m = Msg(3, "");
  EXPECT_EQ(ExportOne(m), Header("Message Number: 3", "Sysop" + std::string(40, ' ')));
  m.flags.received = true;
  EXPECT_EQ(ExportOne(m),
            Header("Message Number: 3 (Rcvd)", "Sysop" + std::string(40, ' ')));
  m.flags.received = false;
  m.flags.is_private = true;
  EXPECT_EQ(ExportOne(m),
            Header("Message Number: 3  (Priv)", "Sysop" + std::string(40, ' ')));
}

TEST(ExportFormatTest, LongSenderIsCutTo45) {
  MemoryMessage m = Msg(1, "x\r");
  // Fifty characters: only the first 45 are kept, so no padding follows.
  m.from = std::string(45, 'a') + "bcdef";
  EXPECT_EQ(ExportOne(m), Header("Message Number: 1", std::string(45, 'a')) + "x\r\n");
}

TEST(ExportFormatTest, DateIsShownWithSlashesAndTimeAsGiven) {
  MemoryMessage m = Msg(1, "");
  m.date = "12-31-79";
  m.time = "23:59:58";  // an eight-character time is shown as it comes
  std::string out = ExportOne(m);
  EXPECT_NE(out.find("Date: 12/31/79 23:59:58\r\n"), std::string::npos) << out;
}

TEST(ExportFormatTest, LongLineIsWrappedAfterABlank) {
  // Repeats "word ", so a blank sits at every fifth index: 4, 9, ..., 74, 79.
  std::string words;
  while (words.size() < 100) words += "word ";
  words.resize(100);  // 100 characters with blanks
  std::string out = ExportOne(Msg(1, words + "\r"));
  std::string text = out.substr(Header("Message Number: 1", "Sysop" + std::string(40, ' ')).size());
  // The first line is cut after its last blank within 78 characters.
  EXPECT_EQ(text, words.substr(0, 75) + "\r\n" + words.substr(75) + "\r\n");
}

TEST(ExportFormatTest, LastLineWithoutCarriageReturnIsWritten) {
  // The 19 bytes are "first\r\n" (7) and "last words\r\n" (12).
  std::string out = ExportOne(Msg(1, "first\rlast words"));
  EXPECT_EQ(out.substr(out.size() - 19), "first\r\nlast words\r\n");
}

TEST(ExportFormatTest, ControlLinesAreWrittenLikeText) {
  // A line starting with byte 1 is kept in the export rather than dropped.
  std::string out = ExportOne(Msg(1, "\x01MSGID: 1:2/3 abc\rbody\r"));
  EXPECT_NE(out.find("\r\n\r\n\x01MSGID: 1:2/3 abc\r\nbody\r\n"), std::string::npos);
}

// 0x8D is a letter in CP866 ("Н") and CP437 ("ì"), not a line end; a bare
// line feed ends a line as a carriage return does, and CR LF is one end.
TEST(ExportFormatTest, SoftReturnsStayAndBareLineFeedsEndLines) {
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2! \x8D\xAE\xA2\xAE\xE1\xE2\xA8: \x8D\x85\x92";
  // Text ends are a bare LF, a CR LF and a final LF, each written as exactly one CR LF.
  std::string out = ExportOne(Msg(1, cp866 + "\nFirst line\nSecond line\r\nl\x8D" "a\n"));
  std::string text = out.substr(Header("Message Number: 1", "Sysop" + std::string(40, ' ')).size());
  EXPECT_EQ(text, cp866 + "\r\nFirst line\r\nSecond line\r\nl\x8D" "a\r\n");
}

// --- the whole run ---

class SpoolardTest : public ::testing::Test {
 protected:
  SpoolardTest() : area_(std::make_shared<MemoryArea>()) {}

  AreaOpener Opener() {
    // Never fails: it records the id and points the Area at a new MemoryMsgBase over area_.
    return [this](msgbase::Area& a, const std::string& id) {
      opened_ids_.push_back(id);
      a.reset(new MemoryMsgBase(area_));
      return true;
    };
  }
  int Run(const std::vector<std::string>& args) {
    // Leaves on_terminal false, so no progress lines reach the console.
    return RunSpoolard(args, console_, Opener());
  }

  testsupport::TempDir dir_;
  std::shared_ptr<MemoryArea> area_;
  std::vector<std::string> opened_ids_;
  // Used as the only stream; the tests show failure lines landing here too.
  std::ostringstream console_;
};

TEST_F(SpoolardTest, FewerThanTwoArgumentsShowUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{dir_ / "out.txt"}}) {
    console_.str("");
    EXPECT_EQ(Run(args), kExitUsage);
    EXPECT_EQ(console_.str(),
              "Proper syntax is:\n"
              "Spoolard OutPut.Txt MsgAreaId\n"
              "\n"
              "   Squish MsgAreaId Example = SC:\\Max\\Msg\\Muffin\n"
              "   Hudson MsgAreaId Example = H042C:\\TW\\MsgBase\n"
              "   *.Msg  MsgAreaId Example = FC:\\Mail\n"
              "   Ezy    MsgAreaId Example = E0001C:\\Ezy\\MsgBase\n"
              "   Jam    MsgAreaId Example = JC:\\Msg\\General\n"
              "\n");
  }
  // A usage run creates no file and opens no area.
  EXPECT_FALSE(msgbase::FileExists(dir_ / "out.txt"));
  EXPECT_TRUE(opened_ids_.empty());
}

TEST_F(SpoolardTest, ExportsEveryMessageButDeletedOnes) {
  area_->AddMessage(Msg(2, "two\r"));
  MemoryMessage gone = Msg(5, "deleted\r");
  gone.deleted = true;
  area_->AddMessage(gone);
  area_->AddMessage(Msg(9, "nine\r"));

  std::string out = dir_ / "Out.txt";
  // Message 5 is deleted and skipped; the third argument is not used.
  EXPECT_EQ(Run({out, "fMail/Area", "ignored"}), kExitOk);
  EXPECT_EQ(console_.str(), "Exporting to " + out + "\n2 messages exported\n");
  // The area and the file are opened and shown as typed.
  EXPECT_EQ(opened_ids_, std::vector<std::string>{"fMail/Area"});
  std::string from = "Sysop" + std::string(40, ' ');
  EXPECT_EQ(testsupport::ReadWholeFile(out),
            Header("Message Number: 2", from) + "two\r\n" +
                Header("Message Number: 9", from) + "nine\r\n");
  // The area is closed exactly once.
  EXPECT_EQ(area_->Calls("CloseBase"), 1);
}

TEST_F(SpoolardTest, EmptyAreaGivesEmptyFile) {
  std::string out = dir_ / "out.txt";
  // The old content is replaced even though no message is exported.
  testsupport::WriteWholeFile(out, "old content");
  EXPECT_EQ(Run({out, "Fx"}), kExitOk);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "");
}

TEST_F(SpoolardTest, OutputInMissingDirectory) {
  std::string out = dir_ / "no/such/out.txt";
  // The area opens first, then the file cannot be created: the area is closed and the code is 3.
  EXPECT_EQ(Run({out, "Fx"}), kExitOutputFile);
  EXPECT_EQ(console_.str(), "Exporting to " + out +
                                "\nUnable to create output file\n" + out +
                                ": no such directory\n");
  // The area was opened first, and closed again.
  EXPECT_EQ(opened_ids_, std::vector<std::string>{"Fx"});
  EXPECT_EQ(area_->Calls("CloseBase"), 1);
}

TEST_F(SpoolardTest, AreaThatCannotBeOpenedLeavesTheOutputAlone) {
  std::string out = dir_ / "out.txt";
  // Refuses every id; with this opener no reason line follows the failure.
  auto no_area = [](msgbase::Area&, const std::string&) { return false; };
  EXPECT_EQ(RunSpoolard({out, "Xnowhere"}, console_, no_area), kExitArea);
  EXPECT_EQ(console_.str(), "Exporting to " + out + "\nUnable to open message base\n");
  EXPECT_FALSE(msgbase::FileExists(out));
  // An export of an earlier run stays as it was.
  testsupport::WriteWholeFile(out, "the old export\r\n");
  EXPECT_EQ(RunSpoolard({out, "Xnowhere"}, console_, no_area), kExitArea);
  EXPECT_EQ(testsupport::ReadWholeFile(out), "the old export\r\n");
  // Counts the directory's entries: only the old export, so no partly written file is left beside
  // it.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);  // no new file beside it
}

// How many messages the progress line counted (a terminal's console).
size_t ProgressSteps(const std::string& console) {
  // Each exported message rewrites the progress line once, starting with "\rMessage ".
  size_t steps = 0;
  for (size_t at = console.find("\rMessage "); at != std::string::npos;
       at = console.find("\rMessage ", at + 1)) {
    ++steps;
  }
  return steps;
}

TEST_F(SpoolardTest, FailedWriteStopsTheExport) {
  // Every write to /dev/full fails as on a full disk. Small messages wait
  // in the buffer until the file is closed, and the close fails the run.
  area_->AddMessage(Msg(1, "one\r"));
  area_->AddMessage(Msg(2, "two\r"));
  EXPECT_EQ(Run({"/dev/full", "Fx"}), kExitOutputFile);
  EXPECT_EQ(console_.str(),
            "Exporting to /dev/full\nError in output file\n/dev/full: disk full\n");

  // Large ones fill the buffer: the first write that fails ends the walk,
  // long before the last message.
  std::string text;
  // Each message has 50 lines of 70 characters, so each export is several kilobytes; 200 of them
  // would need far more than one buffer.
  for (int i = 0; i < 50; ++i) text += std::string(70, 'x') + "\r";
  for (int i = 0; i < 200; ++i) area_->AddMessage(Msg(0, text));
  console_.str("");
  // on_terminal gives one progress step per exported message, so the step count shows how far the
  // walk got.
  EXPECT_EQ(RunSpoolard({"/dev/full", "Fx"}, console_, Opener(), /*on_terminal=*/true),
            kExitOutputFile);
  const size_t steps = ProgressSteps(console_.str());
  EXPECT_GT(steps, 0u);
  EXPECT_LT(steps, 100u) << "the export went on after its output failed";
  EXPECT_NE(console_.str().find("Error in output file\n"), std::string::npos);
}

TEST_F(SpoolardTest, UnreadableMessagesAreNamedSkippedAndEndWithFive) {
  for (int i = 1; i <= 4; ++i) {
    MemoryMessage m = Msg(i, "text " + std::to_string(i) + "\r");
    // A nonzero load status on a message that is not deleted: it is named and skipped, and the
    // walk goes on.
    if (i == 2) m.load_status = 5;
    area_->AddMessage(m);
  }
  std::ostringstream errors;
  std::string out = dir_ / "out.txt";
  // Two streams: normal lines go to console_, failure lines to errors.
  EXPECT_EQ(RunSpoolard({out, "Fx"}, cli::Console(console_, errors), Opener()), kExitUnreadable);
  EXPECT_EQ(console_.str(), "Exporting to " + out + "\n3 messages exported\n");
  EXPECT_EQ(errors.str(), "Unable to read message 2\n");
  std::string from = "Sysop" + std::string(40, ' ');
  EXPECT_EQ(testsupport::ReadWholeFile(out),
            Header("Message Number: 1", from) + "text 1\r\n" +
                Header("Message Number: 3", from) + "text 3\r\n" +
                Header("Message Number: 4", from) + "text 4\r\n");

  // A failed output outranks it.
  console_.str("");
  errors.str("");
  // The unreadable message is still named before the output error, and exit code 3 wins over 5.
  EXPECT_EQ(RunSpoolard({"/dev/full", "Fx"}, cli::Console(console_, errors), Opener()),
            kExitOutputFile);
  EXPECT_EQ(errors.str(),
            "Unable to read message 2\nError in output file\n/dev/full: disk full\n");
}

TEST_F(SpoolardTest, FailureLinesTakeTheErrorStream) {
  area_->AddMessage(Msg(1, "one\r"));
  struct Case {
    std::string output;
    bool area_opens;
    int want_code;
    std::string want_out;
    std::string want_err;
  } cases[] = {
      {dir_ / "no/such/out.txt", true, kExitOutputFile,
       "Exporting to " + (dir_ / "no/such/out.txt") + "\n",
       "Unable to create output file\n" + (dir_ / "no/such/out.txt") +
           ": no such directory\n"},
      {dir_ / "out.txt", false, kExitArea, "Exporting to " + (dir_ / "out.txt") + "\n",
       "Unable to open message base\n"},
      {"/dev/full", true, kExitOutputFile, "Exporting to /dev/full\n",
       "Error in output file\n/dev/full: disk full\n"},
      {dir_ / "ok.txt", true, kExitOk,
       "Exporting to " + (dir_ / "ok.txt") + "\n1 message exported\n", ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    AreaOpener opener = Opener();
    // Swapped for an opener that refuses, to reach the area failure.
    if (!c.area_opens) opener = [](msgbase::Area&, const std::string&) { return false; };
    EXPECT_EQ(RunSpoolard({c.output, "Fx"}, cli::Console(out, err), opener),
              c.want_code)
        << c.output;
    EXPECT_EQ(out.str(), c.want_out) << c.output;
    EXPECT_EQ(err.str(), c.want_err) << c.output;
  }
}

TEST_F(SpoolardTest, HelpAndVersionInsteadOfARun) {
  std::string out_file = dir_ / "out.txt";
  for (const char* option : {"--help", "-h"}) {
    std::ostringstream out, err;
    // The option is found even after the other arguments, and the run never starts: no file, no
    // area (checked below).
    EXPECT_EQ(RunSpoolard({out_file, "Fx", option}, cli::Console(out, err), Opener()),
              kExitOk);
    EXPECT_EQ(out.str().rfind("Usage: spoolard OUTPUT-FILE AREA\n", 0), 0u);
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunSpoolard({"--version"}, cli::Console(out, err), Opener()), kExitOk);
  EXPECT_EQ(out.str(), cli::VersionLine("spoolard") + "\n");
  EXPECT_FALSE(msgbase::FileExists(out_file));
  EXPECT_TRUE(opened_ids_.empty());
}

TEST_F(SpoolardTest, LargeExportIsWrittenWhole) {
  // More than one buffer's worth of output.
  std::string text;
  // Fifty lines of 70 copies of one letter each, the letter changing from line to line.
  for (int i = 0; i < 50; ++i) text += std::string(70, 'a' + i % 26) + "\r";
  for (int i = 0; i < 40; ++i) area_->AddMessage(Msg(0, text));
  std::string out = dir_ / "big.txt";
  EXPECT_EQ(Run({out, "Fx"}), kExitOk);
  // The reference export has number 1, a single digit.
  std::string one = ExportOne(Msg(1, text));
  std::string written = testsupport::ReadWholeFile(out);
  // The area numbers the 40 messages 1 to 40: 9 have one digit and 31 have two, and each two-digit
  // number adds a byte. So the total is 40 times the single-digit size plus 31.
  ASSERT_EQ(written.size(), 40 * one.size() + (40 - 9) /* two-digit numbers */);
  EXPECT_EQ(written.substr(0, one.size()), one);
}

}  // namespace
}  // namespace exporter
