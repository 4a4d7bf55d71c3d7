// End-to-end runs of spoolard, postello and ferrit over damaged areas:
// a Hudson or Ezy area whose text file was cut short takes new messages
// without giving an old header the new text, and the lost messages stay
// reported; a Hudson base with a damaged record is read where it is whole
// and refused by the writers, which touch nothing; whatever stands under a
// *.MSG message's name that is no ordinary file is reported, never waited
// on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "testsupport/temp_dir.h"
#include "tests/numbered_messages.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// How many times `what` occurs in `text`.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DamagedAreaTest : public ::testing::Test {
 protected:
  DamagedAreaTest() {
    root_ = fs::canonical(tmp_.path()).string();
    for (const char* d : {"hudson", "ezy", "ezy/area1", "msgs", "txt"}) {
      fs::create_directory(root_ + "/" + d);
    }
    WriteWholeFile(root_ + "/txt/new.txt", "Imported after the cut\r\n");
  }

  ProgramResult Run(const char* bin, const std::vector<std::string>& args) {
    return RunProgram(bin, args, root_);
  }

  // Stores messages "Message 1" ... "Message n" with texts "Text of
  // message i".
  void Fill(const std::string& id, int n) { e2e::StoreNumbered(Absolute(id), n, "Message"); }

  // "H001hudson" -> "H001<root>/hudson", "Fmsgs" -> "F<root>/msgs".
  std::string Absolute(const std::string& id) const {
    const size_t digits = id[0] == 'F' ? 1 : id[0] == 'H' ? 4 : 5;
    return id.substr(0, digits) + root_ + "/" + id.substr(digits);
  }

  std::map<std::string, std::string> Files(const std::string& dir) const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root_ + "/" + dir)) {
      if (e.is_regular_file()) files[e.path().string()] = ReadWholeFile(e.path().string());
    }
    return files;
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

TEST_F(DamagedAreaTest, WritingIntoACutTextFileKeepsTheLostMessagesReported) {
  struct Case {
    const char* format;
    const char* id;
    const char* text_file;
    size_t cut;  // bytes of the text file left: message 3's text is lost
  };
  const Case cases[] = {
      {"hudson", "H001hudson", "hudson/msgtxt.bbs", 2 * 256},
      {"ezy", "E0001ezy", "ezy/area1/msgt001.bbs", 2 * 19 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Fill(c.id, 3);
    const std::string text_file = root_ + "/" + c.text_file;
    ASSERT_GT(ReadWholeFile(text_file).size(), c.cut);
    const std::string kept = ReadWholeFile(text_file).substr(0, c.cut);
    WriteWholeFile(text_file, kept);

    ProgramResult r = Run(SPOOLARD_BIN, {"before.txt", c.id});
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_NE(r.output.find("Unable to read message 3"), std::string::npos) << r.output;

    // Both writers store after the cut.
    r = Run(POSTELLO_BIN, {"txt/new.txt", "/A" + std::string(c.id)});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    Fill("Fmsgs", 1);
    r = Run(FERRIT_BIN, {"Fmsgs", c.id});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(ReadWholeFile(text_file).substr(0, c.cut), kept);

    // Message 3 is still reported, not shown with a new text; each new
    // text is exported once, with its own message.
    r = Run(SPOOLARD_BIN, {"after.txt", c.id});
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_NE(r.output.find("Unable to read message 3"), std::string::npos) << r.output;
    const std::string out = ReadWholeFile(root_ + "/after.txt");
    EXPECT_EQ(Count(out, "Text of message 1"), 2u) << out;  // the old and the copied one
    EXPECT_EQ(Count(out, "Text of message 2"), 1u) << out;
    EXPECT_EQ(Count(out, "Text of message 3"), 0u) << out;
    EXPECT_EQ(Count(out, "Imported after the cut"), 1u) << out;
    fs::remove_all(root_ + "/msgs");
    fs::create_directory(root_ + "/msgs");
  }
}

TEST_F(DamagedAreaTest, AHudsonBaseWithADamagedRecordIsReadAndNotWritten) {
  Fill("H001hudson", 3);
  Fill("H002hudson", 1);
  const std::string hdr = ReadWholeFile(root_ + "/hudson/msghdr.bbs");
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    int spoolard_exit;  // and ferrit's: 7 for 5
    size_t exported;    // messages of board 1 exported
  };
  const Case cases[] = {
      // Message 4 (board 2) is the last: cut within it and within message 3.
      {"headers cut within a record", "msghdr.bbs", hdr.substr(0, 2 * 187 + 100), 5, 2},
      {"empty recipient index", "msgtoidx.bbs", "", 0, 3},
  };
  const auto good = Files("hudson");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& f : good) WriteWholeFile(f.first, f.second);
    WriteWholeFile(root_ + "/hudson/" + c.file, c.content);
    const auto damaged = Files("hudson");

    ProgramResult r = Run(SPOOLARD_BIN, {"out.txt", "H001hudson"});
    EXPECT_EQ(r.exit_code, c.spoolard_exit) << r.output;
    const std::string out = ReadWholeFile(root_ + "/out.txt");
    for (size_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(Count(out, "Text of message " + std::to_string(i)), i <= c.exported ? 1u : 0u)
          << out;
    }
    fs::remove_all(root_ + "/msgs");
    fs::create_directory(root_ + "/msgs");
    r = Run(FERRIT_BIN, {"H001hudson", "Fmsgs"});
    EXPECT_EQ(r.exit_code, c.spoolard_exit == 5 ? 7 : 0) << r.output;
    EXPECT_EQ(Files("msgs").size(), c.exported);

    // The writers refuse it with their open statuses and change nothing.
    r = Run(POSTELLO_BIN, {"txt/new.txt", "/AH001hudson"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    r = Run(FERRIT_BIN, {"Fmsgs", "H002hudson"});
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_TRUE(Files("hudson") == damaged);
  }
}

TEST_F(DamagedAreaTest, WhatIsNoMessageFileUnderAMessageNameIsReported) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"directory", [](const std::string& p) { fs::create_directory(p); }},
      {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
      {"symlink loop", [](const std::string& p) { fs::create_symlink("4.msg", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ + "/msgs");
    fs::create_directory(root_ + "/msgs");
    Fill("Fmsgs", 3);  // 2.msg to 4.msg
    fs::rename(root_ + "/msgs/4.msg", root_ + "/msgs/5.msg");
    c.make(root_ + "/msgs/4.msg");

    ProgramResult r = Run(SPOOLARD_BIN, {"out.txt", "Fmsgs"});
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_EQ(r.output.find("Unable to read message 4") != std::string::npos, true) << r.output;
    const std::string out = ReadWholeFile(root_ + "/out.txt");
    EXPECT_EQ(Count(out, "Text of message "), 3u) << out;

    fs::remove_all(root_ + "/hudson");
    fs::create_directory(root_ + "/hudson");
    r = Run(FERRIT_BIN, {"Fmsgs", "H001hudson"});
    EXPECT_EQ(r.exit_code, 7) << r.output;
  }
}

}  // namespace
