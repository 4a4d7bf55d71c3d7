// Two processes writing into one Squish base at once: the lock keeps their
// changes apart, so every message arrives whole with its own unique id.
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/squish/squish_msg_base.h"
#include "msgbase/squish/squish_test_util.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

constexpr int kPerWriter = 500;

// A text that tells its writer and number, long enough to span several
// writes of other messages' frames if anything overlapped.
std::string TextOf(int writer, int n) {
  std::string head = "writer " + std::to_string(writer) + " message " + std::to_string(n) + "\r";
  return head + std::string(700 + (n % 50) * 13, static_cast<char>('a' + writer)) + "\r";
}

// The child's work: 0 when every message was stored. A write refused
// because the other writer held the lock through every attempt is tried
// again, as a user would.
int WriteAll(const std::string& base, int writer) {
  g_retry_pause_ms = 1;
  SquishMsgBase area;
  area.SetBasePath(base);
  if (area.OpenBase() != 0) return 2;
  for (int n = 0; n < kPerWriter; ++n) {
    Status s = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      area.StartNewMessage();
      area.SetToName("Writer " + std::to_string(writer));
      area.SetSubject(std::to_string(n));
      area.PutText(TextOf(writer, n));
      s = area.WriteMessage();
      if (s != kAccessDenied) break;
    }
    if (s != 0) return 3;
  }
  return area.CloseBase() == 0 ? 0 : 4;
}

TEST(SquishConcurrencyTest, TwoWritersAtOnce) {
  testsupport::TempDir dir;
  const std::string base = dir / "shared";
  ASSERT_TRUE(squish_test::OpenSquish(base));

  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(WriteAll(base, writer));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }

  auto area = squish_test::OpenSquish(base);
  ASSERT_TRUE(area);
  EXPECT_EQ(2 * kPerWriter, area->ActiveCount());
  std::set<int32_t> ids;
  std::vector<int> next(2, 0);  // each writer's messages arrive in order
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    area->LoadHeader();
    ASSERT_EQ(0, area->LoadStatus());
    EXPECT_TRUE(ids.insert(area->CurrentNumber()).second) << area->CurrentNumber();
    int writer = area->GetToName() == "Writer 1" ? 1 : 0;
    int n = std::stoi(area->GetSubject());
    EXPECT_EQ(next[writer], n);
    next[writer] = n + 1;
    EXPECT_EQ(TextOf(writer, n), squish_test::ReadText(*area));
  }
  EXPECT_EQ(static_cast<size_t>(2 * kPerWriter), ids.size());
  EXPECT_EQ((std::vector<int>{kPerWriter, kPerWriter}), next);
}

}  // namespace
}  // namespace msgbase
