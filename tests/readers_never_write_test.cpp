// What the programs leave where there is no area to read, and where an
// area cannot be made: a reader fails to open and touches nothing, and a
// writer that cannot make its area leaves no file of its own behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area.h"
#include "msgbase/core/msg_base.h"
#include "testsupport/temp_dir.h"
#include "tests/run_program.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using testsupport::WriteWholeFile;

// Every entry below `root`: folders as "dir", symbolic links as where they
// point, files as their bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = fs::relative(p, root).string();
    if (fs::is_symlink(it->symlink_status())) {
      tree[name] = "-> " + fs::read_symlink(p).string();
    } else if (it->is_directory()) {
      tree[name] = "dir";
    } else {
      tree[name] = testsupport::ReadWholeFile(p.string());
    }
  }
  return tree;
}

// One message posted into an area through the library.
void PostOne(const std::string& id) {
  msgbase::Area area;
  ASSERT_TRUE(msgbase::OpenOrCreateArea(area, id)) << id;
  area->StartNewMessage();
  area->SetFromName("Sysop");
  area->SetToName("All");
  area->SetSubject("Kept");
  area->SetDateText("12-31-93");
  area->SetTimeText("09:05");
  area->PutLine("Text");
  ASSERT_EQ(0, area->WriteMessage());
  msgbase::CloseArea(area);
}

class ReadersNeverWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(area_dir_);
    fs::create_directories(other_dir_);
    fs::create_directories(input_dir_);
    PostOne("F" + input_dir_);
  }

  // The programs run in the area's folder, so that an identifier without
  // a path would name it.
  ProgramResult Spoolard(const std::string& id) {
    return RunProgram(SPOOLARD_BIN, {other_dir_ + "/out.txt", id}, area_dir_);
  }
  ProgramResult Ferrit(const std::string& in, const std::string& out) {
    return RunProgram(FERRIT_BIN, {in, out}, area_dir_);
  }

  testsupport::TempDir root_;
  const std::string area_dir_ = root_ / "area";
  const std::string other_dir_ = root_ / "other";
  const std::string input_dir_ = root_ / "input";
};

// A folder (and what is in it) where a reader finds no area.
struct NoArea {
  const char* what;
  std::function<void(const std::string& dir)> lay_out;
  std::function<std::string(const std::string& dir)> id;
};

std::vector<NoArea> NoAreas() {
  auto nothing = [](const std::string&) {};
  auto empty_files = [](std::vector<std::string> names) {
    return [names](const std::string& dir) {
      for (const std::string& name : names) WriteWholeFile(dir + "/" + name, "");
    };
  };
  return {
      {"JAM, no files", nothing, [](const std::string& d) { return "J" + d + "/mail"; }},
      {"JAM, a making stopped before the .jhr", empty_files({"mail.jdt", "mail.jdx"}),
       [](const std::string& d) { return "J" + d + "/mail"; }},
      {"JAM, no base name", nothing, [](const std::string& d) { return "J" + d + "/"; }},
      {"Squish, no files", nothing, [](const std::string& d) { return "S" + d + "/mail"; }},
      {"Squish, no base name", nothing, [](const std::string& d) { return "S" + d + "/"; }},
      {"*.MSG, no folder", nothing, [](const std::string& d) { return "F" + d + "/none"; }},
      {"Hudson, no files", nothing, [](const std::string& d) { return "H001" + d; }},
      {"Hudson, a making stopped after msginfo.bbs", empty_files({"msginfo.bbs"}),
       [](const std::string& d) { return "H001" + d; }},
      {"Hudson, no path", nothing, [](const std::string&) { return std::string("H001"); }},
      {"Ezy, no files", nothing, [](const std::string& d) { return "E0001" + d; }},
      {"Ezy, an empty area folder",
       [](const std::string& d) { fs::create_directory(d + "/area1"); },
       [](const std::string& d) { return "E0001" + d; }},
      {"Ezy, no path", nothing, [](const std::string&) { return std::string("E0001"); }},
  };
}

TEST_F(ReadersNeverWriteTest, NoAreaToReadFailsToOpenAndNothingIsMade) {
  for (const NoArea& c : NoAreas()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(area_dir_);
    fs::create_directories(area_dir_);
    c.lay_out(area_dir_);
    const auto before = Tree(root_.path());
    const std::string id = c.id(area_dir_);

    ProgramResult r = Spoolard(id);
    EXPECT_EQ(4, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Unable to open message base")) << r.output;
    fs::remove(other_dir_ + "/out.txt");
    EXPECT_EQ(before, Tree(root_.path()));

    // The converter fails on its input before it opens the output.
    r = Ferrit(id, "J" + other_dir_ + "/copy");
    EXPECT_EQ(4, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Unable to open input message base"))
        << r.output;
    EXPECT_EQ(before, Tree(root_.path()));
  }
}

// A Hudson base whose counters count messages that its other files no
// longer hold is damaged, not half made: no reader opens it, and no writer
// completes it into an empty base.
TEST_F(ReadersNeverWriteTest, CountersWithoutTheirMessagesAreNeitherReadNorCompleted) {
  PostOne("H001" + area_dir_);
  for (const char* name : {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
    ASSERT_TRUE(fs::remove(area_dir_ + "/" + name)) << name;
  }
  const auto before = Tree(root_.path());
  ProgramResult r = Spoolard("H001" + area_dir_);
  EXPECT_EQ(4, r.exit_code) << r.output;
  fs::remove(other_dir_ + "/out.txt");
  r = Ferrit("H001" + area_dir_, "J" + other_dir_ + "/copy");
  EXPECT_EQ(4, r.exit_code) << r.output;
  r = Ferrit("F" + input_dir_, "H001" + area_dir_);
  EXPECT_EQ(5, r.exit_code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("Unable to open/create output message base"))
      << r.output;
  EXPECT_EQ(before, Tree(root_.path()));
}

// Where the converter cannot make its output area, it leaves the folder
// as it found it: no file of the area, no shared file, nothing hidden.
TEST_F(ReadersNeverWriteTest, AnOutputThatCannotBeMadeLeavesNothingBehind) {
  const std::string nowhere = root_ / "missing/folder";
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> lay_out;
    std::function<std::string(const std::string& dir)> id;
  } cases[] = {
      // A name that points into a missing folder: the file cannot be made
      // after the ones before it were.
      {"JAM, index file not makeable",
       [&](const std::string& d) { fs::create_symlink(nowhere, d + "/mail.jdx"); },
       [](const std::string& d) { return "J" + d + "/mail"; }},
      {"Squish, index file not makeable",
       [&](const std::string& d) { fs::create_symlink(nowhere, d + "/mail.sqi"); },
       [](const std::string& d) { return "S" + d + "/mail"; }},
      {"Hudson, text file not makeable",
       [&](const std::string& d) { fs::create_symlink(nowhere, d + "/msgtxt.bbs"); },
       [](const std::string& d) { return "H001" + d; }},
      // A file where the area folder should be.
      {"Ezy, a file in place of the area folder",
       [](const std::string& d) { WriteWholeFile(d + "/area1", "not a folder"); },
       [](const std::string& d) { return "E0001" + d; }},
      {"JAM, no base name", [](const std::string&) {},
       [](const std::string& d) { return "J" + d + "/"; }},
      {"Squish, no base name", [](const std::string&) {},
       [](const std::string& d) { return "S" + d + "\\"; }},
      {"Hudson, no path", [](const std::string&) {},
       [](const std::string&) { return std::string("H001"); }},
      {"Ezy, no path", [](const std::string&) {},
       [](const std::string&) { return std::string("E0001"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(area_dir_);
    fs::create_directories(area_dir_);
    c.lay_out(area_dir_);
    const auto before = Tree(area_dir_);
    ProgramResult r = Ferrit("F" + input_dir_, c.id(area_dir_));
    EXPECT_EQ(5, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Unable to open/create output message base"))
        << r.output;
    EXPECT_EQ(before, Tree(area_dir_));
  }
}

}  // namespace
