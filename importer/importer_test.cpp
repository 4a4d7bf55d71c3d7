#include "importer/importer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/standard_options.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/fido/fido_msg_base.h"
#include "platform/dos_path.h"
#include "testsupport/memory_msg_base.h"
#include "testsupport/temp_dir.h"

namespace importer {
namespace {

using testsupport::MemoryArea;
using testsupport::MemoryMessage;
using testsupport::MemoryMsgBase;
using testsupport::PutCall;

const char kBanner[] =
    "Postello - Message Import Utility\n"
    "Posts text files as messages\n"
    "\n";

class PostelloTest : public ::testing::Test {
 protected:
  PostelloTest() : area_(std::make_shared<MemoryArea>()) {}

  AreaOpener Opener() {
    return [this](msgbase::Area& a, const std::string& id) {
      opened_ids_.push_back(id);
      if (id == "Fbroken") return false;
      a.reset(new MemoryMsgBase(area_));
      return true;
    };
  }
  int Run(std::vector<std::string> args) {
    return RunPostello(args, console_, Opener());
  }
  std::string File(const std::string& name, const std::string& bytes) {
    testsupport::WriteWholeFile(dir_ / name, bytes);
    return dir_ / name;
  }
  const std::vector<MemoryMessage>& Stored() const { return area_->messages; }

  testsupport::TempDir dir_;
  std::shared_ptr<MemoryArea> area_;
  std::vector<std::string> opened_ids_;
  std::ostringstream console_;
};

TEST_F(PostelloTest, NoArgumentsShowUsage) {
  EXPECT_EQ(Run({}), kExitUsage);
  EXPECT_EQ(console_.str(),
            "Postello - Imports text into a message base\n"
            "\n"
            "Postello TextFileName {optional paramaters}\n"
            "    /FFrom_Name        /TTo_Name            /SSubject_Line\n"
            "    /OOrigAddr         /DDestAddr           /AMsgAreaId\n"
            "    /P = Private       /E = Erase File\n");
  EXPECT_TRUE(opened_ids_.empty());
}

TEST_F(PostelloTest, EveryMatchBecomesOneMessageInNameOrder) {
  File("c.txt", "third\r\n");
  File("a.txt", "second\r\n");
  File("B.TXT", "first\r\n");
  File(".hidden.txt", "never\r\n");
  File("other.doc", "never\r\n");
  std::filesystem::create_directory(dir_ / "dir.txt");

  EXPECT_EQ(Run({dir_ / "*.TXT", "/AFarea"}), kExitOk);
  EXPECT_EQ(console_.str(), std::string(kBanner) +
                                "Message Saved\nMessage Saved\nMessage Saved\n");
  ASSERT_EQ(Stored().size(), 3u);
  EXPECT_EQ(Stored()[0].text, "first\r");
  EXPECT_EQ(Stored()[1].text, "second\r");
  EXPECT_EQ(Stored()[2].text, "third\r");
  // The area is opened once and closed at the end of the run.
  EXPECT_EQ(opened_ids_, std::vector<std::string>(1, "Farea"));
  EXPECT_EQ(area_->Calls("CloseBase"), 1);
}

TEST_F(PostelloTest, HeaderFromSettings) {
  File("note.txt", "text\r\n");
  EXPECT_EQ(Run({dir_ / "note.txt", "/Tall_users", "/SA_b_c", "/O2:250/12",
                 "/D2:250/99.1", "/P", "/AFa"}),
            kExitOk);
  ASSERT_EQ(Stored().size(), 1u);
  const MemoryMessage& m = Stored()[0];
  EXPECT_EQ(m.from, "T W Msg Import");
  EXPECT_EQ(m.to, "All Users");
  EXPECT_EQ(m.subject, "A b c");  // blanks for underscores, case kept
  EXPECT_EQ(msgbase::FormatNetAddr(m.orig), "2:250/12");
  EXPECT_EQ(msgbase::FormatNetAddr(m.dest), "2:250/99.1");
  EXPECT_TRUE(m.flags.is_private);
  EXPECT_TRUE(m.flags.local);
  EXPECT_TRUE(m.echo_pending);
  EXPECT_FALSE(m.flags.received);
  EXPECT_TRUE(std::regex_match(m.date, std::regex(R"(\d\d-\d\d-\d\d)"))) << m.date;
  EXPECT_TRUE(std::regex_match(m.time, std::regex(R"(\d\d:\d\d:\d\d)"))) << m.time;
}

TEST_F(PostelloTest, DirectivesAndKindsOfLines) {
  File("note.txt",
       "%FJOHN_DOE\r\n%sHello_world\r\n%x anything\r\n\r\n\x01PID: me\r\n"
       "% not a directive\r\nlast line");
  EXPECT_EQ(Run({dir_ / "note.txt", "/AFa"}), kExitOk);
  ASSERT_EQ(Stored().size(), 1u);
  const MemoryMessage& m = Stored()[0];
  EXPECT_EQ(m.from, "John Doe");
  EXPECT_EQ(m.subject, "Hello world");
  const std::vector<PutCall> expected = {
      {PutCall::kLine, "%x anything"},
      {PutCall::kLine, ""},
      {PutCall::kKludgeLine, "\x01PID: me"},
      {PutCall::kLine, "% not a directive"},
      {PutCall::kLine, "last line"},
  };
  EXPECT_EQ(m.put_calls, expected);
}

TEST_F(PostelloTest, DirectivesHoldForTheFilesAfterThem) {
  File("a.txt", "plain\r\n");
  File("b.txt", "%P\r\n%AFsecond\r\n%Tsomeone_else\r\n");
  File("c.txt", "plain\r\n");
  EXPECT_EQ(Run({dir_ / "?.txt", "/AFfirst"}), kExitOk);
  ASSERT_EQ(Stored().size(), 3u);
  EXPECT_FALSE(Stored()[0].flags.is_private);
  EXPECT_TRUE(Stored()[1].flags.is_private);
  EXPECT_TRUE(Stored()[2].flags.is_private);
  EXPECT_EQ(Stored()[0].to, "All");
  EXPECT_EQ(Stored()[1].to, "Someone Else");
  EXPECT_EQ(Stored()[2].to, "Someone Else");
  // The area is already open when a file's %A is read; it stays open for
  // the next file until a %A names another one.
  EXPECT_EQ(opened_ids_, (std::vector<std::string>{"Ffirst", "Fsecond"}));
}

TEST_F(PostelloTest, AreaStaysOpenWhileItsIdentifierHolds) {
  File("a.txt", "one\r\n");
  File("b.txt", "two\r\n%AFother\r\n");
  File("c.txt", "three\r\n%AFfirst\r\n");
  File("d.txt", "four\r\n%AFbroken\r\n");
  File("e.txt", "five\r\n");
  File("f.txt", "six\r\n");
  EXPECT_EQ(Run({dir_ / "?.txt", "/AFfirst"}), kExitNoArea);
  // A %A naming another area closes the open one and opens that; an area
  // that failed to open is tried again for the next file.
  EXPECT_EQ(opened_ids_, (std::vector<std::string>{"Ffirst", "Fother", "Ffirst",
                                                   "Fbroken", "Fbroken"}));
  EXPECT_EQ(area_->Calls("CloseBase"), 3);
  EXPECT_EQ(console_.str(), std::string(kBanner) + "Message Saved\n" +
                                "Message Saved\n" + "Message Saved\n" +
                                "Message Saved\n" +
                                "Unable to open msg base: Fbroken\n" +
                                "Unable to open msg base: Fbroken\n");
  ASSERT_EQ(Stored().size(), 4u);
  EXPECT_EQ(Stored()[3].text, "four\r");
}

TEST_F(PostelloTest, PostingCostsOneListingOfTheAreaPerRun) {
  // A real *.MSG area of 300 messages: the files posted into it must not
  // each list it again.
  std::filesystem::create_directory(dir_ / "area");
  {
    msgbase::FidoMsgBase base;
    base.SetBasePath(dir_ / "area");
    ASSERT_EQ(base.OpenBase(), 0);
    for (int i = 0; i < 300; ++i) {
      base.StartNewMessage();
      ASSERT_EQ(base.WriteMessage(), 0);
    }
  }
  auto listings_to_post = [&](int files) {
    std::filesystem::create_directory(dir_ / "in");
    for (int i = 0; i < files; ++i) {
      File("in/" + std::to_string(i) + ".txt", "text " + std::to_string(i) + "\r\n");
    }
    const uint64_t before = platform::GetDirCounters().listings;
    RunPostello({dir_ / "in/*.txt", "/E", "/AF" + (dir_ / "area")}, console_);
    return platform::GetDirCounters().listings - before;
  };
  const uint64_t few = listings_to_post(3);
  const uint64_t many = listings_to_post(30);
  // The same listings for 3 files as for 30: the text files' directory
  // and the area once each (and what the command line costs).
  EXPECT_EQ(many, few);
  msgbase::FidoMsgBase base;
  base.SetBasePath(dir_ / "area");
  EXPECT_EQ(base.ActiveCount(), 333);
}

TEST_F(PostelloTest, EraseOnlyWhatWasStored) {
  std::string a = File("a.txt", "one\r\n");
  std::string b = File("b.txt", "two\r\n");
  std::string c = File("c.txt", "%AFbroken\r\n");
  std::string d = File("d.txt", "four\r\n");
  area_->fail_write_at = 2;
  area_->fail_write_status = 5;
  // A save failed (3) and an area could not be opened (2): the higher one.
  EXPECT_EQ(Run({"/E", dir_ / "*.txt", "/AFa"}), kExitNotStored);
  EXPECT_EQ(console_.str(), std::string(kBanner) +
                                "Message Saved\n" + a + " erased\n" +
                                "Error saving message\n" +  // b: write failed
                                "Message Saved\n" + c + " erased\n" +
                                "Unable to open msg base: Fbroken\n");  // d
  EXPECT_FALSE(msgbase::FileExists(a));
  EXPECT_TRUE(msgbase::FileExists(b));
  EXPECT_FALSE(msgbase::FileExists(c));
  EXPECT_TRUE(msgbase::FileExists(d));
}

TEST_F(PostelloTest, TextFileThatCannotBeOpened) {
  Settings settings;
  settings.area = "Fa";
  std::string name = dir_ / "gone.txt";
  EXPECT_EQ(ImportFile(name, &settings, console_, Opener()),
            ImportResult::kTextUnreadable);
  EXPECT_EQ(console_.str(), "Unable to open msg text file: " + name + "\n");
  EXPECT_TRUE(opened_ids_.empty());
}

TEST_F(PostelloTest, PatternsThatMatchNothing) {
  std::filesystem::create_directory(dir_ / "folder");
  for (const std::string& pattern :
       {dir_ / "*.none", dir_ / "folder", dir_ / "fold*", dir_ / "no/dir/*.txt"}) {
    console_.str("");
    EXPECT_EQ(Run({pattern, "/AFa"}), kExitNoFiles) << pattern;
    // A path from the root whose directory does not exist reads as a /T
    // switch, so the default file is the one looked for.
    const std::string looked_for =
        pattern == dir_ / "no/dir/*.txt" ? std::string("Postello.Txt") : pattern;
    EXPECT_EQ(console_.str(), std::string(kBanner) + "No files match " + looked_for + "\n")
        << pattern;
  }
  EXPECT_TRUE(opened_ids_.empty());
}

TEST_F(PostelloTest, ExitStatusIsTheWorstOutcomeOfAnyFile) {
  // Files are imported in name order; a %A directive takes effect from the
  // next file on, and a save fails at the chosen call of WriteMessage.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    int fail_write_at;  // 0: every save succeeds
    int want;
  } cases[] = {
      {"all stored", {{"a.txt", "x\r\n"}, {"b.txt", "y\r\n"}}, 0, kExitOk},
      {"no area for one file",
       {{"a.txt", "%AFbroken\r\n"}, {"b.txt", "y\r\n"}}, 0, kExitNoArea},
      {"save failed", {{"a.txt", "x\r\n"}, {"b.txt", "y\r\n"}}, 2, kExitNotStored},
      {"save failed before a missing area",
       {{"a.txt", "%AFbroken\r\n"}, {"b.txt", "y\r\n"}}, 1, kExitNotStored},
      {"a later success does not clear a failure",
       {{"a.txt", "x\r\n"}, {"b.txt", "y\r\n"}, {"c.txt", "z\r\n"}}, 1,
       kExitNotStored},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    for (const auto& [name, bytes] : c.files) {
      testsupport::WriteWholeFile(dir / name, bytes);
    }
    area_ = std::make_shared<MemoryArea>();
    area_->fail_write_at = c.fail_write_at;
    area_->fail_write_status = 5;
    console_.str("");
    EXPECT_EQ(Run({dir / "*.txt", "/AFa"}), c.want) << c.what;
  }
}

TEST_F(PostelloTest, FailureLinesTakeTheErrorStream) {
  std::string a = File("a.txt", "one\r\n");
  File("b.txt", "%AFbroken\r\n");
  File("c.txt", "three\r\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunPostello({"/E", dir_ / "*.txt", "/AFa"},
                        cli::Console(out, err), Opener()),
            kExitNoArea);
  EXPECT_EQ(out.str(), std::string(kBanner) + "Message Saved\n" + a +
                           " erased\nMessage Saved\n" + (dir_ / "b.txt") +
                           " erased\n");
  EXPECT_EQ(err.str(), "Unable to open msg base: Fbroken\n");

  // An unknown switch: its line, the usage, status 1, and nothing posted.
  std::ostringstream usage, usage_err;
  EXPECT_EQ(RunPostello({}, cli::Console(usage, usage_err), Opener()), kExitUsage);
  out.str("");
  err.str("");
  EXPECT_EQ(RunPostello({"/Q", dir_ / "*.txt", "/AFa"}, cli::Console(out, err),
                        Opener()),
            kExitUsage);
  EXPECT_EQ(out.str(), usage.str());
  EXPECT_EQ(err.str(), "Invalid cmd line param: /Q\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "c.txt"));
}

TEST_F(PostelloTest, HelpAndVersionInsteadOfARun) {
  File("Postello.Txt", "x\r\n");
  for (const char* option : {"--help", "-h"}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPostello({"/AFa", option}, cli::Console(out, err), Opener()),
              kExitOk);
    EXPECT_EQ(out.str().rfind("Usage: postello ", 0), 0u);
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunPostello({"--version"}, cli::Console(out, err), Opener()), kExitOk);
  EXPECT_EQ(out.str(), cli::VersionLine("postello") + "\n");
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(opened_ids_.empty());
}

TEST_F(PostelloTest, EmptyFileGivesEmptyMessage) {
  File("empty.txt", "");
  EXPECT_EQ(Run({dir_ / "empty.txt", "/AFa"}), kExitOk);
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].text, "");
  EXPECT_TRUE(Stored()[0].put_calls.empty());
}

// Into an area that gathers its messages under the lock, the lock is taken
// once per area for the run, and what was gathered is written before the
// lock is released and the area closed.
TEST_F(PostelloTest, LockIsTakenOncePerAreaAndFlushedBeforeRelease) {
  area_->gather = 10;
  File("a.txt", "one\r\n");
  File("b.txt", "two\r\n%AFother\r\n");
  File("c.txt", "three\r\n");
  EXPECT_EQ(Run({dir_ / "?.txt", "/AFfirst"}), kExitOk);
  EXPECT_EQ(opened_ids_, (std::vector<std::string>{"Ffirst", "Fother"}));
  EXPECT_EQ(area_->log,
            (std::vector<std::string>{"LockBase", "WriteMessage", "WriteMessage", "Flush",
                                      "UnlockBase", "CloseBase", "LockBase", "WriteMessage",
                                      "Flush", "UnlockBase", "CloseBase"}));
  EXPECT_EQ(area_->batches_written, 2);
  EXPECT_EQ(console_.str(),
            std::string(kBanner) + "Message Saved\nMessage Saved\nMessage Saved\n");
  ASSERT_EQ(Stored().size(), 3u);
  EXPECT_EQ(Stored()[2].text, "three\r");
}

// A file is told saved, and erased, only once its message is in the area's
// files; the messages of a batch the area could not write are told lost
// (status 3) and their files kept. The lines keep the order of the files.
TEST_F(PostelloTest, FilesAreToldAndErasedOnlyOnceTheirMessagesAreStored) {
  struct Case {
    const char* what;
    int room;           // messages the area holds (-1: no limit)
    int fail_write_at;  // the WriteMessage that fails alone (0: none)
    const char* want;   // per file: S stored and erased, L not saved
  } cases[] = {
      {"all fit", -1, 0, "SSSSS"},
      {"the batch written at the end does not fit", 4, 0, "SSSLL"},
      {"a batch written while posting does not fit", 2, 0, "LLLSS"},
      {"one message fails alone", -1, 2, "SLSSS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::vector<std::string> files = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
    std::vector<std::string> names;
    for (const std::string& file : files) {
      testsupport::WriteWholeFile(dir / file, file + "\r\n");
      names.push_back(dir / file);
    }
    area_ = std::make_shared<MemoryArea>();
    area_->gather = 3;
    area_->room = c.room;
    area_->fail_write_at = c.fail_write_at;
    area_->fail_write_status = 5;
    console_.str("");
    const bool all_stored = std::string(c.want) == "SSSSS";
    EXPECT_EQ(Run({"/E", dir / "*.txt", "/AFa"}), all_stored ? kExitOk : kExitNotStored);

    std::string want_lines = kBanner;
    std::vector<std::string> want_texts;
    for (size_t i = 0; i < names.size(); ++i) {
      const bool stored = c.want[i] == 'S';
      want_lines += stored ? "Message Saved\n" + names[i] + " erased\n"
                           : std::string("Error saving message\n");
      if (stored) want_texts.push_back(files[i] + "\r");
      EXPECT_EQ(msgbase::FileExists(names[i]), !stored) << names[i];
    }
    EXPECT_EQ(console_.str(), want_lines);
    std::vector<std::string> texts;
    for (const MemoryMessage& m : Stored()) texts.push_back(m.text);
    EXPECT_EQ(texts, want_texts);
    EXPECT_EQ(area_->Calls("LockBase"), 1);
    EXPECT_FALSE(area_->locked);
  }
}

}  // namespace
}  // namespace importer
