#include "msgbase/core/write_batch.h"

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
