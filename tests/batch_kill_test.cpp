// A conversion killed in the middle of writing a batch, after the texts of
// its messages and before their index entries: the output holds exactly
// the messages the converter had counted as copied, each whole and in the
// input's order, and a second run completes the copy after them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/display.h"
#include "msgbase/core/write_batch.h"
#include "testsupport/temp_dir.h"
#include "tests/reliability_area.h"
#include "tests/run_program.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

// Enough messages of about 1 KB for three batches of about 1 MB.
constexpr int kMessages = 3000;
constexpr size_t kFiller = 1000;

// How the child that runs the conversion ends when no kill came.
constexpr int kNoBatchStep = 10;   // no batch step at all
constexpr int kOneBatchOnly = 11;  // the texts of one batch only
constexpr int kFerritFailed = 20;  // + ferrit's exit code

// The child's state, for the step hook (a plain function).
int g_report_fd = -1;   // where the child writes the count before the kill
int32_t g_shown = 0;    // messages the converter counted as copied
int g_texts_steps = 0;  // batches whose texts were written

// At the texts step of the second batch: tells the parent how many
// messages were counted as copied, and dies.
void KillAtSecondBatch(msgbase::BatchStep step) {
  if (step != msgbase::BatchStep::kTextsWritten || ++g_texts_steps != 2) return;
  const ssize_t n = write(g_report_fd, &g_shown, sizeof g_shown);
  (void)n;
  raise(SIGKILL);
}

// Counts the messages the converter shows as copied.
class CountingDisplay : public converter::Display {
 public:
  void Start(const std::string&, const std::string&) override {}
  void ShowNumber(int32_t) override { ++g_shown; }
  void Fail(const std::string&) override {}
  void Warn(const std::string&) override {}
  void Finish(int32_t) override {}
  void Restore() override {}
};

class BatchKillTest : public ::testing::TestWithParam<AreaFormat> {
 protected:
  std::string NewArea(const std::string& name) {
    const std::string dir = tmp_ / name;
    fs::create_directory(dir);
    return GetParam().identifier(dir);
  }

  testsupport::TempDir tmp_;
};

TEST_P(BatchKillTest, KillBetweenTextsAndIndexOfABatchLeavesTheBatchesBefore) {
  const std::string input = NewArea("in");
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, input));
    // Under one lock: a format that forces its files to disk does it once.
    area->LockBase();
    for (int i = 1; i <= kMessages; ++i) {
      ASSERT_EQ(WriteTestMessage(*area, std::to_string(i), kFiller), 0);
    }
    area->UnlockBase();
    msgbase::CloseArea(area);
  }
  const std::string output = NewArea("out");

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    g_report_fd = fds[1];
    msgbase::SetBatchStepHook(KillAtSecondBatch);
    std::ostringstream console;
    CountingDisplay display;
    const int code = converter::RunFerrit({input, output}, console, display);
    _exit(code != 0 ? kFerritFailed + code : g_texts_steps == 0 ? kNoBatchStep : kOneBatchOnly);
  }
  close(fds[1]);
  int32_t counted = -1;
  const ssize_t got = read(fds[0], &counted, sizeof counted);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= kFerritFailed)
      << "the conversion ended with status " << WEXITSTATUS(status) - kFerritFailed;
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kNoBatchStep)
      << "no batch step was reached: the output stored every message at once "
         "instead of gathering them under the converter's lock";
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kOneBatchOnly)
      << "the conversion wrote only one batch; the test needs at least two";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof counted));
  // The first batch was written whole before the second began.
  ASSERT_GT(counted, 0);
  ASSERT_LT(counted, kMessages);

  // The messages counted as copied, each whole, in order. None of the
  // second batch, whose texts are in the files without their index; in
  // *.MSG, which has no index, a message is its file and is whole once the
  // texts of its batch are written.
  AreaContents after = ReadArea(output);
  ASSERT_TRUE(after.opened) << "the output does not open";
  if (std::string(GetParam().name) == "fido") {
    ASSERT_GE(after.messages.size(), static_cast<size_t>(counted));
  } else {
    ASSERT_EQ(after.messages.size(), static_cast<size_t>(counted));
  }
  for (size_t at = 0; at < after.messages.size(); ++at) {
    ASSERT_EQ(WholeTag(after.messages[at], kFiller), std::to_string(at + 1))
        << "message " << after.messages[at].number << " is not whole";
  }

  // A second run copies everything again after them.
  const size_t left = after.messages.size();
  e2e::ProgramResult r = e2e::RunProgram(FERRIT_BIN, {input, output}, tmp_.path());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  after = ReadArea(output);
  ASSERT_EQ(after.messages.size(), left + static_cast<size_t>(kMessages));
  for (int i = 1; i <= kMessages; ++i) {
    ASSERT_EQ(WholeTag(after.messages[left + static_cast<size_t>(i - 1)], kFiller),
              std::to_string(i));
  }
  EXPECT_EQ(after.active, static_cast<int32_t>(after.messages.size()));
  EXPECT_EQ(after.highest, after.messages.back().number);
}

INSTANTIATE_TEST_SUITE_P(Formats, BatchKillTest, ::testing::ValuesIn(ReliabilityFormats()),
                         FormatName());

}  // namespace
}  // namespace reliability
