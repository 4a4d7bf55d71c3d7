// Conversions, posts and exports that run out of room (a file-size limit,
// RLIMIT_FSIZE, stands for a full disk): each ends with its error status,
// no message is left half-written, and nothing stored before is changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/panel.h"
#include "testsupport/temp_dir.h"
#include "tests/reliability_area.h"
#include "tests/run_program.h"
#include "tests/terminal_view.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunOnTerminal;
using e2e::RunProgram;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// The filler of the message too big to be stored under the limit.
constexpr size_t kBigExtra = 64 * 1024;
// Room left above the largest file already in the area.
constexpr long long kRoom = 16 * 1024;

bool operator==(const Loaded& a, const Loaded& b) {
  return a.number == b.number && a.load_status == b.load_status &&
         a.subject == b.subject && a.body == b.body;
}

// The size of the largest file under `dir`.
long long LargestFile(const std::string& dir) {
  long long largest = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) {
      largest = std::max(largest, static_cast<long long>(e.file_size()));
    }
  }
  return largest;
}

class FullDiskTest : public ::testing::TestWithParam<AreaFormat> {
 protected:
  FullDiskTest() { root_ = fs::canonical(tmp_.path()).string(); }

  // A new area in folder `name` holding the messages of `tags` ("big" is
  // the one too large for the limit), the others with `extra` bytes of
  // filler.
  std::string NewArea(const std::string& name, const std::vector<std::string>& tags,
                      size_t extra = 0) {
    std::string dir = root_ + "/" + name;
    fs::create_directory(dir);
    std::string id = GetParam().identifier(dir);
    msgbase::Area area;
    EXPECT_TRUE(msgbase::OpenOrCreateArea(area, id));
    for (const std::string& tag : tags) {
      EXPECT_EQ(WriteTestMessage(*area, tag, tag == "big" ? kBigExtra : extra), 0);
    }
    msgbase::CloseArea(area);
    return id;
  }

  // The area's messages are `before` followed by whole messages of `tags`.
  void ExpectStoredThenWhole(const std::string& id, const AreaContents& before,
                             const std::vector<std::string>& tags) {
    AreaContents after = ReadArea(id);
    ASSERT_TRUE(after.opened);
    ASSERT_EQ(after.messages.size(), before.messages.size() + tags.size());
    for (size_t i = 0; i < before.messages.size(); ++i) {
      EXPECT_TRUE(after.messages[i] == before.messages[i])
          << "stored message " << before.messages[i].number << " changed";
    }
    for (size_t i = 0; i < tags.size(); ++i) {
      EXPECT_EQ(WholeTag(after.messages[before.messages.size() + i]), tags[i])
          << "message " << after.messages[before.messages.size() + i].number;
    }
  }

  testsupport::TempDir tmp_;
  std::string root_;
};

// The progress the panel shows last, as its count row reads ("3 of 5"):
// the row below the frame's title, which moves up when a failure line
// scrolls the screen.
std::string ShownProgress(const std::string& terminal_bytes) {
  const e2e::TerminalView view = e2e::Emulate(terminal_bytes, 80, 24);
  int row = 0;
  for (int r = 1; r < 24 && row == 0; ++r) {
    if (view.Row(r).find("[ Progress ]") != std::string::npos) row = r + 1;
  }
  if (row == 0) return "";
  std::string text;
  for (int column = converter::kProgressColumn;
       column < converter::kProgressColumn + converter::kProgressWidth; ++column) {
    text += view.cells[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
  }
  return text;
}

TEST_P(FullDiskTest, ConversionStopsWithSixAndKeepsWhatWasStored) {
  const std::string input = NewArea("in", {"1", "2", "3", "big", "5"});
  const std::string output = NewArea("out", {"old1", "old2"});
  const AreaContents before = ReadArea(output);
  // On a terminal, where the panel counts the messages copied.
  ProgramResult r = RunOnTerminal(FERRIT_BIN, {input, output}, root_, 80, 24,
                                  {"TERM=xterm", "NO_COLOR=1"},
                                  LargestFile(root_ + "/out") + kRoom);
  EXPECT_EQ(r.exit_code, 6) << r.output;
  EXPECT_NE(r.output.find("Error: Unable to save message"), std::string::npos) << r.output;
  ExpectStoredThenWhole(output, before, {"1", "2", "3"});
  // The messages shown copied are exactly the ones stored.
  EXPECT_EQ(ShownProgress(r.output), converter::PanelCount(3, 5)) << r.output;
}

TEST_P(FullDiskTest, PostThatDoesNotFitIsNotStoredNorErased) {
  const std::string area = NewArea("area", {"old1", "old2"});
  const AreaContents before = ReadArea(area);
  fs::create_directory(root_ + "/in");
  const std::string big_text = "%SMessage_big\r\n" + std::string(kBigExtra, 'x') + "\r\n";
  WriteWholeFile(root_ + "/in/big.txt", big_text);
  ProgramResult r = RunProgram(POSTELLO_BIN, {root_ + "/in/*.txt", "/E", "/A" + area},
                               root_, LargestFile(root_ + "/area") + kRoom);
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_NE(r.output.find("Error saving message"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("erased"), std::string::npos) << r.output;
  EXPECT_EQ(ReadWholeFile(root_ + "/in/big.txt"), big_text);
  ExpectStoredThenWhole(area, before, {});

  // A small post still fits.
  WriteWholeFile(root_ + "/in/big.txt", "%SMessage_7\r\n" + Body("7"));
  r = RunProgram(POSTELLO_BIN, {root_ + "/in/*.txt", "/A" + area}, root_,
                 LargestFile(root_ + "/area") + kRoom);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Message Saved"), std::string::npos) << r.output;
}

TEST_P(FullDiskTest, ExportStopsAtTheFirstFailedWriteWithThree) {
  std::vector<std::string> tags;
  for (int i = 1; i <= 400; ++i) tags.push_back(std::to_string(i));
  const std::string area = NewArea("area", tags, 1000);
  const AreaContents before = ReadArea(area);
  const long long limit = 100 * 1024;  // the whole export is five times this
  // On a terminal, where spoolard shows each message it writes.
  ProgramResult r = RunOnTerminal(SPOOLARD_BIN, {root_ + "/out.txt", area}, root_, 80,
                                  24, {"TERM=xterm"}, limit);
  EXPECT_EQ(r.exit_code, 3) << r.output;
  EXPECT_NE(r.output.find("Error in output file"), std::string::npos) << r.output;
  // The messages shown end soon after the output stopped taking bytes.
  size_t listed = 0;
  for (size_t at = r.output.find("\rMessage "); at != std::string::npos;
       at = r.output.find("\rMessage ", at + 1)) {
    ++listed;
  }
  EXPECT_GT(listed, 0u) << r.output;
  EXPECT_LT(listed, 200u) << "the export went on after its output failed";
  // Nothing of the failed export is left: no output, no new file beside it.
  EXPECT_FALSE(fs::exists(root_ + "/out.txt"));
  for (const auto& e : fs::directory_iterator(root_)) {
    EXPECT_EQ(e.path().filename().string().find("out.txt"), std::string::npos)
        << e.path();
  }
  ExpectStoredThenWhole(area, before, {});
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskTest, ::testing::ValuesIn(ReliabilityFormats()),
                         FormatName());

}  // namespace
}  // namespace reliability
