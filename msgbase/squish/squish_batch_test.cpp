// Messages gathered under the caller's lock: the files they make, a batch
// that cannot be written, a kill in the middle of a batch, and what
// another reader sees while a batch is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/squish/squish_msg_base.h"
#include "msgbase/squish/squish_test_util.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using squish_test::OpenSquish;
using squish_test::PutU32At;
using squish_test::ReadText;
using squish_test::U32At;
using squish_test::WalkArea;
using testsupport::ReadWholeFile;

// The frame of a message of MessageText(n, kPlainLength) with no control
// lines: frame header, message header, text and its NUL.
constexpr size_t kPlainLength = 1000;
constexpr size_t kPlainFrame = 28 + 238 + kPlainLength + 1;
// Plain messages in one batch: the first that brings it to the batch size
// ends it.
constexpr size_t kPerBatch = (kBatchBytes + kPlainFrame - 1) / kPlainFrame;

std::string MessageText(int n, size_t length) {
  std::string text = "message " + std::to_string(n) + "\r";
  while (text.size() < length) text += static_cast<char>('a' + (text.size() + n) % 26);
  text.resize(length);
  return text;
}

// Stores message n: plain ones have a text of `length` and no control
// lines; others vary recipient, flags and control lines with n.
Status Store(MsgBase& area, int n, size_t length, bool plain = true) {
  area.StartNewMessage();
  area.SetFromName("Sysop");
  area.SetToName(plain || n % 3 ? "All" : "Carol " + std::to_string(n));
  area.SetSubject("Subject " + std::to_string(n));
  area.SetDateText("03-05-93");
  area.SetTimeText("13:05");
  if (!plain) {
    area.SetReceivedFlag(n % 5 == 0);
    area.SetPrivateFlag(n % 2 == 0);
    if (n % 4 != 0) area.PutKludgeLine("\x01MSGID: 1:2/3 " + std::to_string(1000 + n) + "\r");
  }
  const std::string text = MessageText(n, length);
  area.PutTextBytes(text.data(), text.size());
  return area.WriteMessage();
}

// The data and index files with every frame's arrival stamp (the time of
// writing) zeroed, from the end of the base name on.
std::string FilesWithoutStamps(const std::string& base) {
  std::string sqd = ReadWholeFile(base + ".sqd");
  const uint32_t end = U32At(sqd, 120);
  for (uint32_t at = 256; at + 28 + 172 <= end && at + 28 + 172 <= sqd.size();) {
    PutU32At(sqd, at + 28 + 168, 0);
    at += 28 + U32At(sqd, at + 12);
  }
  return sqd.substr(104) + "|" + ReadWholeFile(base + ".sqi");
}

// The frames of the message chain, walked from FirstFrame, against those of
// the index; the base header's count and last frame against the index.
void ExpectChainIsTheIndex(const std::string& base) {
  const std::string sqd = ReadWholeFile(base + ".sqd");
  const std::string sqi = ReadWholeFile(base + ".sqi");
  std::vector<uint32_t> chain, indexed;
  uint32_t prev = 0;
  for (uint32_t at = U32At(sqd, 104); at != 0 && chain.size() <= sqi.size() / 12;
       at = U32At(sqd, at + 4)) {
    EXPECT_EQ(prev, U32At(sqd, at + 8)) << "PrevFrame of " << at;
    chain.push_back(at);
    prev = at;
  }
  for (size_t i = 0; i + 12 <= sqi.size(); i += 12) indexed.push_back(U32At(sqi, i));
  EXPECT_EQ(indexed, chain);
  EXPECT_EQ(prev, U32At(sqd, 108)) << "LastFrame";
  EXPECT_EQ(indexed.size(), U32At(sqd, 4)) << "MessageCount";
}

class SquishBatchTest : public ::testing::Test {
 protected:
  void TearDown() override { SetBatchStepHook(nullptr); }
  std::string base() const { return dir_ / "area"; }
  testsupport::TempDir dir_;
};

// The same messages stored one by one and gathered under the lock (in
// several batches, one of them a single message larger than a batch)
// make the same files, after two messages stored before; every gathered
// message has its number at once and reads back after the unlock.
TEST_F(SquishBatchTest, GatheredMessagesMakeTheFilesStoredOnesMake) {
  constexpr int kCount = 2400;
  auto length_of = [](int n) -> size_t { return n == 1200 ? 1500000 : 1 + (n * 37) % 1500; };
  auto run = [&](const std::string& at, bool hold) {
    auto area = OpenSquish(at);
    ASSERT_TRUE(area);
    for (int n = 1; n <= 2; ++n) ASSERT_EQ(0, Store(*area, n, 50, false));
    if (hold) {
      ASSERT_TRUE(area->LockBase());
    }
    int32_t most_gathered = 0;
    for (int n = 3; n <= kCount; ++n) {
      ASSERT_EQ(0, Store(*area, n, length_of(n), false)) << n;
      ASSERT_EQ(n, area->CurrentNumber());
      most_gathered = std::max(most_gathered, area->GatheredCount());
    }
    if (hold) {
      // Batches were written on the way, none of them holding everything.
      EXPECT_GT(most_gathered, 100);
      EXPECT_LT(most_gathered + 100, kCount);
      ASSERT_TRUE(area->UnlockBase());
      EXPECT_EQ(0, area->GatheredCount());
    } else {
      EXPECT_EQ(0, most_gathered);
    }
    EXPECT_EQ(0, area->CloseBase());
  };
  const std::string held = dir_ / "held", each = dir_ / "each";
  run(held, true);
  run(each, false);
  const std::string x = FilesWithoutStamps(held), y = FilesWithoutStamps(each);
  const auto diff = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  EXPECT_TRUE(diff.first == x.end() && diff.second == y.end())
      << "sizes " << x.size() << " and " << y.size() << ", first difference at "
      << (diff.first - x.begin());
  ExpectChainIsTheIndex(held);

  auto area = OpenSquish(held);
  ASSERT_TRUE(area);
  int n = 0;
  for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
    ++n;
    ASSERT_EQ(n, area->CurrentNumber());
    area->LoadHeader();
    ASSERT_EQ(0, area->LoadStatus()) << n;
    EXPECT_EQ("Subject " + std::to_string(n), area->GetSubject());
    EXPECT_EQ(n % 5 == 0, area->IsReceived()) << n;
    ASSERT_EQ(MessageText(n, n <= 2 ? 50 : length_of(n)), ReadText(*area)) << n;
  }
  EXPECT_EQ(kCount, n);
}

// In an area that keeps at most ten messages, messages are gathered until
// it is full; from then on each one deletes the oldest and reuses its
// frame, as when stored one by one, and the files are the same.
TEST_F(SquishBatchTest, AnAreaWithAMessageLimitIsFilledTheSameWay) {
  auto run = [](const std::string& at, bool hold) {
    auto area = OpenSquish(at, 10);
    ASSERT_TRUE(area);
    if (hold) {
      ASSERT_TRUE(area->LockBase());
    }
    for (int n = 1; n <= 25; ++n) {
      ASSERT_EQ(0, Store(*area, n, 100 + n % 4, false)) << n;
      EXPECT_EQ(hold && n <= 10 ? n : 0, area->GatheredCount()) << n;
    }
    if (hold) {
      ASSERT_TRUE(area->UnlockBase());
    }
  };
  const std::string held = dir_ / "held", each = dir_ / "each";
  run(held, true);
  run(each, false);
  EXPECT_EQ(FilesWithoutStamps(each), FilesWithoutStamps(held));
  auto area = OpenSquish(held);
  ASSERT_TRUE(area);
  EXPECT_EQ((std::vector<int32_t>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25}), WalkArea(*area).loaded);
}

// Under the batch step hook: the soft file size limit set at the headers
// step (0: not set).
rlim_t g_limit_at_headers = 0;

void LimitAtHeaders(BatchStep step) {
  if (step != BatchStep::kHeadersWritten || g_limit_at_headers == 0) return;
  rlimit lim;
  getrlimit(RLIMIT_FSIZE, &lim);
  lim.rlim_cur = g_limit_at_headers;
  setrlimit(RLIMIT_FSIZE, &lim);
}

// What the child of SquishBatchTest.ABatchThatCannotBeWrittenIsCutBack saw.
struct FailReport {
  int32_t failed_write = 0;  // status of the first WriteMessage that failed
  int32_t flush = 0;         // status of the Flush after the messages
  int32_t gathered_after = -1;
  int32_t files_as_before = 0;
  int32_t next_numbers[2] = {};
  int32_t next_status = -1;
};

// A batch one of whose writes fails (the file size limit) leaves the
// files exactly as they were before it, gathers nothing more, and the
// next messages get the numbers of the dropped ones.
TEST_F(SquishBatchTest, ABatchThatCannotBeWrittenIsCutBack) {
  struct Case {
    const char* name;
    int stored_before;    // stored one by one
    bool batch_before;    // and then five as a batch
    size_t gathered;      // messages of the batch that fails
    size_t length;
    int64_t limit_past_data;  // limit set before the batch: data file size + this
    rlim_t limit_at_headers;  // or set once the frames and the link are written
  };
  const Case cases[] = {
      {"the frames do not fit, written at Flush", 3, true, 100, kPlainLength, 20000, 0},
      {"the frames do not fit, written when the batch is full", 3, true, 2 * kPerBatch,
       kPlainLength, static_cast<int64_t>(kBatchBytes / 2), 0},
      // The limit lets the old link and the base header be written back.
      {"the index does not fit after the frames and the link", 1, false, 40, 100, -1, 300},
      {"the index of an empty area does not fit", 0, false, 40, 100, -1, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string at = dir / "area";
    int32_t next_id = 1;
    {
      auto area = OpenSquish(at);
      ASSERT_TRUE(area);
      for (int i = 0; i < c.stored_before; ++i) ASSERT_EQ(0, Store(*area, next_id++, 200));
      if (c.batch_before) {
        ASSERT_TRUE(area->LockBase());
        for (int i = 0; i < 5; ++i) ASSERT_EQ(0, Store(*area, next_id++, 200));
        ASSERT_TRUE(area->UnlockBase());
      }
    }
    const std::string sqd = ReadWholeFile(at + ".sqd"), sqi = ReadWholeFile(at + ".sqi");
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      signal(SIGXFSZ, SIG_IGN);
      FailReport r;
      rlimit saved;
      getrlimit(RLIMIT_FSIZE, &saved);
      SquishMsgBase area;
      area.SetBasePath(at);
      if (area.OpenBase() == 0 && area.LockBase()) {
        if (c.limit_past_data >= 0) {
          rlimit lim = saved;
          lim.rlim_cur = sqd.size() + c.limit_past_data;
          setrlimit(RLIMIT_FSIZE, &lim);
        }
        g_limit_at_headers = c.limit_at_headers;
        SetBatchStepHook(LimitAtHeaders);
        for (size_t i = 0; i < c.gathered && r.failed_write == 0; ++i) {
          r.failed_write = Store(area, next_id + static_cast<int>(i), c.length);
        }
        r.flush = area.Flush();
        r.gathered_after = area.GatheredCount();
        r.files_as_before = ReadWholeFile(at + ".sqd") == sqd && ReadWholeFile(at + ".sqi") == sqi;
        SetBatchStepHook(nullptr);
        setrlimit(RLIMIT_FSIZE, &saved);
        for (int i = 0; i < 2; ++i) {
          Store(area, 900 + i, 30);
          r.next_numbers[i] = area.CurrentNumber();
        }
        r.next_status = area.Flush();
        area.UnlockBase();
        area.CloseBase();
      }
      if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    FailReport r;
    const ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_EQ(static_cast<ssize_t>(sizeof r), got);
    EXPECT_TRUE(r.failed_write != 0 || r.flush != 0);
    EXPECT_EQ(0, r.gathered_after);
    EXPECT_TRUE(r.files_as_before);
    EXPECT_EQ(next_id, r.next_numbers[0]);
    EXPECT_EQ(next_id + 1, r.next_numbers[1]);
    EXPECT_EQ(0, r.next_status);

    auto area = OpenSquish(at);
    ASSERT_TRUE(area);
    EXPECT_EQ(0, area->DamageStatus());
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= next_id + 1; ++id) ids.push_back(id);
    EXPECT_EQ(ids, WalkArea(*area).loaded);
    area->SeekFirst(next_id + 1);
    area->LoadHeader();
    EXPECT_EQ(MessageText(901, 30), ReadText(*area));
    ExpectChainIsTheIndex(at);
  }
}

// Under the batch step hook: the step at which the second batch kills the
// process, and the steps of it seen so far.
BatchStep g_kill_step = BatchStep::kTextsWritten;
int g_kill_seen = 0;

void KillAtSecondBatch(BatchStep step) {
  if (step == g_kill_step && ++g_kill_seen == 2) raise(SIGKILL);
}

// Killed at any step of its second batch, a run leaves the messages stored
// before and those of the whole batches written; a second run stores the
// rest after them, and the chain, the index and the count agree.
TEST_F(SquishBatchTest, AKillInsideABatchLeavesWholeBatches) {
  struct Case {
    BatchStep step;
    size_t whole_batches;
  };
  const Case cases[] = {{BatchStep::kTextsWritten, 1},
                        {BatchStep::kHeadersWritten, 1},
                        {BatchStep::kIndexWritten, 2}};
  constexpr int kTotal = static_cast<int>(3 * kPerBatch);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    testsupport::TempDir dir;
    const std::string at = dir / "area";
    {
      auto area = OpenSquish(at);
      ASSERT_TRUE(area);
      ASSERT_EQ(0, Store(*area, 1, kPlainLength));
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_kill_step = c.step;
      g_kill_seen = 0;
      SetBatchStepHook(KillAtSecondBatch);
      SquishMsgBase area;
      area.SetBasePath(at);
      if (area.OpenBase() == 0 && area.LockBase()) {
        for (int n = 2; n <= kTotal; ++n) Store(area, n, kPlainLength);
        area.UnlockBase();
      }
      _exit(0);
    }
    int wstatus = 0;
    ASSERT_EQ(pid, waitpid(pid, &wstatus, 0));
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << "no batch step killed it";

    const int stored = 1 + static_cast<int>(c.whole_batches * kPerBatch);
    {
      auto area = OpenSquish(at);
      ASSERT_TRUE(area);
      EXPECT_EQ(0, area->DamageStatus());
      const auto walk = WalkArea(*area);
      ASSERT_EQ(static_cast<size_t>(stored), walk.loaded.size());
      EXPECT_EQ(walk.ids, walk.loaded);
      ASSERT_TRUE(area->LockBase());
      for (int n = stored + 1; n <= kTotal; ++n) ASSERT_EQ(0, Store(*area, n, kPlainLength));
      ASSERT_TRUE(area->UnlockBase());
    }
    ExpectChainIsTheIndex(at);
    auto area = OpenSquish(at);
    ASSERT_TRUE(area);
    EXPECT_EQ(0, area->DamageStatus());
    int n = 0;
    for (area->SeekFirst(1); area->SeekFound(); area->SeekNext()) {
      ++n;
      ASSERT_EQ(n, area->CurrentNumber());
      area->LoadHeader();
      ASSERT_EQ(MessageText(n, kPlainLength), ReadText(*area)) << n;
    }
    EXPECT_EQ(kTotal, n);
  }
}

// Called at each step of a batch while the test below runs.
std::function<void(BatchStep)>* g_on_step = nullptr;

void OnStep(BatchStep step) {
  if (g_on_step != nullptr) (*g_on_step)(step);
}

// Another object reading the area while a writer gathers sees only whole
// batches: none of the gathered messages before their index entries are
// written, all of them from then on, even before the count is.
TEST_F(SquishBatchTest, AnotherReaderSeesOnlyWholeBatches) {
  auto writer = OpenSquish(base());
  ASSERT_TRUE(writer);
  ASSERT_EQ(0, Store(*writer, 1, kPlainLength));
  auto reader = OpenSquish(base());
  ASSERT_TRUE(reader);
  // The messages the reader finds, each loaded whole and numbered from 1.
  auto seen = [&]() -> int32_t {
    const auto walk = WalkArea(*reader);
    EXPECT_EQ(walk.ids, walk.loaded);
    for (size_t i = 0; i < walk.loaded.size(); ++i) {
      if (walk.loaded[i] != static_cast<int32_t>(i + 1)) return -1;
    }
    EXPECT_EQ(0, reader->DamageStatus());
    return static_cast<int32_t>(walk.loaded.size());
  };
  std::vector<std::pair<BatchStep, int32_t>> steps;
  std::function<void(BatchStep)> on_step = [&](BatchStep step) { steps.emplace_back(step, seen()); };
  g_on_step = &on_step;
  SetBatchStepHook(OnStep);
  ASSERT_TRUE(writer->LockBase());
  const int total = static_cast<int>(2 * kPerBatch + 10);
  for (int n = 2; n <= total; ++n) {
    ASSERT_EQ(0, Store(*writer, n, kPlainLength));
    if (n % 97 == 0) {
      EXPECT_EQ(n - writer->GatheredCount(), seen()) << n;
    }
  }
  ASSERT_TRUE(writer->UnlockBase());
  g_on_step = nullptr;

  const int32_t one = 1, b = static_cast<int32_t>(kPerBatch);
  const std::vector<std::pair<BatchStep, int32_t>> expected = {
      {BatchStep::kTextsWritten, one},          {BatchStep::kHeadersWritten, one},
      {BatchStep::kIndexWritten, one + b},      {BatchStep::kTextsWritten, one + b},
      {BatchStep::kHeadersWritten, one + b},    {BatchStep::kIndexWritten, one + 2 * b},
      {BatchStep::kTextsWritten, one + 2 * b},  {BatchStep::kHeadersWritten, one + 2 * b},
      {BatchStep::kIndexWritten, total}};
  EXPECT_EQ(expected, steps);
  EXPECT_EQ(total, seen());
}

}  // namespace
}  // namespace msgbase
