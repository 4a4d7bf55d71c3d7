#include "msgbase/core/write_batch.h"

#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace msgbase {
namespace {

TEST(AppendRunTest, BytesAreLaidOutAfterTheFileEndAndTheNextBatchFollows) {
  AppendRun run;
  run.Begin(1000);
  EXPECT_EQ(run.Add("abc", 3), 1000);
  const size_t room = run.Grow(2);
  run.data()[room] = 'x';
  run.data()[room + 1] = 'y';
  EXPECT_EQ(run.Add("", 0), 1005);
  EXPECT_EQ(run.end(), 1005);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.data()), run.size()), "abcxy");
  run.Written();
  EXPECT_TRUE(run.empty());
  EXPECT_EQ(run.start(), 1005);
  EXPECT_EQ(run.Add("d", 1), 1005);
  // A batch dropped after a failed write begins again at the old end.
  run.Begin(1005);
  EXPECT_TRUE(run.empty());
  EXPECT_EQ(run.end(), 1005);
}

// A batch gathers up to about kBatchBytes in small pieces: once the run
// has room, its bytes stay where they are until it is written, and the
// room is kept for the next batch.
TEST(AppendRunTest, ABatchGrowsWithoutMovingItsBytes) {
  AppendRun run;
  run.Begin(0);
  std::string piece(1000, 'a');
  run.Add(piece.data(), piece.size());
  const uint8_t* first = run.data();
  size_t added = piece.size();
  for (char c = 'b'; added + piece.size() <= kBatchBytes; c = c == 'z' ? 'a' : c + 1) {
    piece.assign(piece.size(), c);
    if (c % 2 == 0) {
      run.Add(piece.data(), piece.size());
    } else {
      std::memcpy(run.data() + run.Grow(piece.size()), piece.data(), piece.size());
    }
    added += piece.size();
    ASSERT_EQ(first, run.data()) << "moved at " << added << " bytes";
  }
  EXPECT_EQ(added, run.size());
  EXPECT_EQ('a', run.data()[0]);
  EXPECT_EQ('b', run.data()[1000]);
  EXPECT_EQ(piece[0], run.data()[added - 1]);
  run.Written();
  run.Add("x", 1);
  EXPECT_EQ(first, run.data());
}

std::vector<BatchStep>* g_seen = nullptr;
void Note(BatchStep step) { g_seen->push_back(step); }

TEST(BatchStepTest, TheHookSeesEachStepUntilItIsTakenAway) {
  std::vector<BatchStep> seen;
  g_seen = &seen;
  ReachedBatchStep(BatchStep::kTextsWritten);  // no hook: nothing
  SetBatchStepHook(&Note);
  ReachedBatchStep(BatchStep::kTextsWritten);
  ReachedBatchStep(BatchStep::kIndexWritten);
  SetBatchStepHook(nullptr);
  ReachedBatchStep(BatchStep::kHeadersWritten);
  EXPECT_EQ(seen, (std::vector<BatchStep>{BatchStep::kTextsWritten, BatchStep::kIndexWritten}));
  g_seen = nullptr;
}

}  // namespace
}  // namespace msgbase
