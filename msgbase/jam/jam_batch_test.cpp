// Messages gathered under the caller's lock: what the files hold after a
// batch, after a batch that failed, and what a reader or a kill meets in
// the middle of one. Failing and killed writers run in child processes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_test_util.h"

namespace msgbase {
namespace {

using jamtest::PutU32At;
using jamtest::U32At;

// The subject of message `i` as Compose writes it.
std::string SubjectOf(int i) { return "m" + std::to_string(i); }

// The text of message `i`: lengths from none to a few KB, SEEN-BY lines
// at the end of some (they become subfields).
std::string TextOf(int i, size_t text_size) {
  if (i % 7 == 3) return "";
  std::string line = "line of message " + std::to_string(i) + "\r";
  std::string t;
  while (t.size() < text_size + static_cast<size_t>(i % 5) * 97) t += line;
  if (i % 3 == 0) t += "SEEN-BY: 250/1 2 " + std::to_string(i) + "\r";
  return t;
}

// Composes message `i` in `b`: names, subject, flags, addresses, control
// lines and text; `kludge_size` pads one control line.
void Compose(MsgBase& b, int i, size_t text_size = 900, size_t kludge_size = 0) {
  b.StartNewMessage();
  b.SetMailKind(i % 2 == 0 ? EchoMail : NetMail);
  b.SetFromName("Sender " + std::to_string(i % 11));
  b.SetToName(i % 4 == 0 ? "" : "All");
  b.SetSubject(SubjectOf(i));
  b.SetOrigAddr({2, 250, static_cast<uint16_t>(i % 50), 0});
  b.SetDestAddr({2, 250, 1, static_cast<uint16_t>(i % 3)});
  b.SetDateText("03-07-94");
  b.SetTimeText("09:05");
  b.SetPrivateFlag(i % 5 == 0);
  b.PutKludgeLine("\x01MSGID: 2:250/1 " + std::to_string(1000 + i));
  if (i % 3 == 0) b.PutKludgeLine("\x01PATH: 250/1");
  if (kludge_size > 0) b.PutKludgeLine("\x01X: " + std::string(kludge_size, 'k'));
  b.PutText(TextOf(i, text_size));
}

std::string WholeText(MsgBase& b) {
  std::string text;
  b.ReadWholeText(text);
  return text;
}

// Loads message `number` of `b` and checks that it is message `i`.
void ExpectMessage(MsgBase& b, int32_t number, int i, size_t text_size = 900) {
  b.SeekFirst(number);
  ASSERT_EQ(number, b.CurrentNumber());
  b.LoadHeader();
  ASSERT_EQ(0, b.LoadStatus()) << number;
  EXPECT_EQ(SubjectOf(i), b.GetSubject()) << number;
  std::string text = TextOf(i, text_size);
  // The SEEN-BY lines are kept apart from the text.
  const size_t seen_by = text.find("SEEN-BY: ");
  if (seen_by != std::string::npos) text.resize(seen_by);
  EXPECT_EQ(text, WholeText(b)) << number;
}

class JamBatchTest : public jamtest::JamAreaTest {
 protected:
  // The area's files copied from base() to `to` (a base path).
  void CopyArea(const std::string& to) {
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
      testsupport::WriteWholeFile(to + ext, File(ext));
    }
  }
};

// The .jhr with the time each header was stored set to 0: the one field
// two stores of the same message differ in.
std::string WithoutStoredTimes(std::string jhr) {
  size_t at = jam::kBaseHeaderSize;
  while (at + jam::kMsgHeaderSize <= jhr.size()) {
    PutU32At(jhr, at + jam::kStoredTimeOffset, 0);
    at += jam::kMsgHeaderSize + U32At(jhr, at + jam::kSubfieldLenOffset);
  }
  return jhr;
}

TEST_F(JamBatchTest, GatheredMessagesReadBackAndTheFilesAreThoseOfSingleStores) {
  MakeArea(3);
  const std::string single = dir_ / "single";
  CopyArea(single);
  // Enough for a batch written when it reaches its size, and one more.
  constexpr int kCount = 1400;
  {
    JamMsgBase b;
    b.SetBasePath(single);
    ASSERT_EQ(0, b.OpenBase());
    for (int i = 4; i <= kCount; ++i) {
      Compose(b, i);
      ASSERT_EQ(0, b.WriteMessage()) << i;
      ASSERT_EQ(0, b.GatheredCount());  // without the caller's lock
    }
    ASSERT_EQ(0, b.CloseBase());
  }

  auto b = Open();
  ASSERT_TRUE(b->LockBase());
  bool batch_written_by_size = false;
  for (int i = 4; i <= kCount; ++i) {
    Compose(*b, i);
    ASSERT_EQ(0, b->WriteMessage()) << i;
    // The number it gets in the files, and the header as composed.
    ASSERT_EQ(i, b->CurrentNumber());
    ASSERT_EQ(SubjectOf(i), b->GetSubject());
    if (b->GatheredCount() < i - 3) batch_written_by_size = true;
  }
  EXPECT_TRUE(batch_written_by_size);
  EXPECT_GT(b->GatheredCount(), 0);
  EXPECT_EQ(0, b->Flush());
  EXPECT_EQ(0, b->GatheredCount());
  // Read back through the same object, still under the lock.
  EXPECT_EQ(kCount, b->HighestNumber());
  for (int i : {4, 5, 10, 700, kCount}) ExpectMessage(*b, i, i);
  EXPECT_TRUE(b->UnlockBase());
  ASSERT_EQ(0, b->CloseBase());

  EXPECT_EQ(testsupport::ReadWholeFile(single + ".jdt"), File(".jdt"));
  EXPECT_EQ(testsupport::ReadWholeFile(single + ".jdx"), File(".jdx"));
  EXPECT_EQ(WithoutStoredTimes(testsupport::ReadWholeFile(single + ".jhr")),
            WithoutStoredTimes(File(".jhr")));
}

TEST_F(JamBatchTest, AReadOrAChangeWritesTheBatchFirst) {
  MakeArea(2);
  auto b = Open();
  ASSERT_TRUE(b->LockBase());
  // Each step finds the messages gathered before it in the files.
  struct Step {
    const char* name;
    void (*run)(JamMsgBase& b);
  } const steps[] = {
      {"highest number", [](JamMsgBase& b) { EXPECT_EQ(b.CurrentNumber(), b.HighestNumber()); }},
      {"active count", [](JamMsgBase& b) { EXPECT_EQ(b.CurrentNumber(), b.ActiveCount()); }},
      {"load", [](JamMsgBase& b) {
         b.LoadHeader();
         EXPECT_EQ(0, b.LoadStatus());
       }},
      {"rewrite", [](JamMsgBase& b) {
         b.SetPrivateFlag(true);
         b.RewriteHeader();
         EXPECT_EQ(0, b.status());
       }},
      {"delete", [](JamMsgBase& b) {
         b.DeleteCurrent();
         EXPECT_EQ(0, b.status());
         EXPECT_TRUE(b.IsDeleted());
       }},
      {"search", [](JamMsgBase& b) {
         b.FindFirstTo("All", "");
         EXPECT_TRUE(b.FoundTo());
       }},
      {"damage check", [](JamMsgBase& b) { EXPECT_EQ(0, b.DamageStatus()); }},
      {"flush", [](JamMsgBase& b) { EXPECT_EQ(0, b.Flush()); }},
  };
  int i = 2;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Compose(*b, ++i);
    ASSERT_EQ(0, b->WriteMessage());
    Compose(*b, ++i);
    ASSERT_EQ(0, b->WriteMessage());
    EXPECT_EQ(2, b->GatheredCount());
    const size_t entries = File(".jdx").size() / 8;
    step.run(*b);
    EXPECT_EQ(0, b->GatheredCount());
    EXPECT_EQ(entries + 2, File(".jdx").size() / 8);
  }
  EXPECT_TRUE(b->UnlockBase());
  auto reader = Open();
  EXPECT_EQ(i, reader->HighestNumber());
  for (int n = 3; n <= i; ++n) {
    if (n == 12) continue;  // the one deleted
    ExpectMessage(*reader, n, n);
  }
  reader->SeekFirst(12);
  reader->LoadHeader();
  EXPECT_TRUE(reader->IsDeleted());
}

// What a reader of the area sees at each step of a batch.
struct ReaderLook {
  JamMsgBase* reader = nullptr;
  std::vector<std::pair<BatchStep, int32_t>> highest;
  int32_t unloadable = 0;  // messages the reader could not load
};
ReaderLook* g_look = nullptr;

void LookFromReader(BatchStep step) {
  JamMsgBase& r = *g_look->reader;
  const int32_t highest = r.HighestNumber();
  g_look->highest.push_back({step, highest});
  for (r.SeekFirst(1); r.SeekFound(); r.SeekNext()) {
    r.LoadHeader();
    if (r.LoadStatus() != 0) ++g_look->unloadable;
  }
}

TEST_F(JamBatchTest, AReaderSeesNoneOfABatchUntilItsIndexEntriesAreThere) {
  MakeArea(3);
  auto writer = Open();
  auto reader = Open();
  ReaderLook look;
  look.reader = reader.get();
  g_look = &look;
  ASSERT_TRUE(writer->LockBase());
  for (int i = 4; i <= 40; ++i) {
    Compose(*writer, i, 2000);
    ASSERT_EQ(0, writer->WriteMessage());
  }
  EXPECT_EQ(3, reader->HighestNumber());
  SetBatchStepHook(LookFromReader);
  const Status s = writer->Flush();
  SetBatchStepHook(nullptr);
  g_look = nullptr;
  EXPECT_EQ(0, s);
  const std::vector<std::pair<BatchStep, int32_t>> expected = {
      {BatchStep::kTextsWritten, 3}, {BatchStep::kHeadersWritten, 3}, {BatchStep::kIndexWritten, 40}};
  EXPECT_EQ(expected, look.highest);
  EXPECT_EQ(0, look.unloadable);
  // The counters follow each batch, not only the release of the lock.
  EXPECT_EQ(40u, U32At(File(".jhr"), 12));
  EXPECT_TRUE(writer->UnlockBase());
  for (int i : {4, 17, 40}) ExpectMessage(*reader, i, i, 2000);
}

TEST_F(JamBatchTest, AFailedBatchLeavesTheFilesAsBeforeAndItsNumbersAreGivenAgain) {
  // The files may grow to kLimit bytes; the batch makes one of them pass
  // it. A large .jdx is one of deleted messages' entries.
  constexpr rlim_t kLimit = 64 * 1024;
  struct Case {
    const char* name;
    size_t text_size;
    size_t kludge_size;
    size_t unused_entries;
    bool by_size;  // written when the batch reaches its size, not by Flush
  } const cases[] = {
      {"text file full", 3000, 0, 0, false},
      {"header file full", 10, 3000, 0, false},
      {"index file full", 10, 0, (kLimit - 100) / 8, false},
      {"text file full, batch at its size", 3000, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) remove((base() + ext).c_str());
    MakeArea(2);
    if (c.unused_entries > 0) {
      Put(".jdx", File(".jdx") + std::string(c.unused_entries * 8, '\xFF'));
    }
    const int32_t first = static_cast<int32_t>(File(".jdx").size() / 8) + 1;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      JamMsgBase b;
      b.SetBasePath(base());
      if (b.OpenBase() != 0 || !b.LockBase()) _exit(1);
      // A first batch goes in whole.
      for (int i = 0; i < 3; ++i) {
        Compose(b, i, c.text_size, c.kludge_size);
        if (b.WriteMessage() != 0) _exit(2);
      }
      if (b.Flush() != 0 || b.CurrentNumber() != first + 2) _exit(3);
      const std::string before[3] = {File(".jdt"), File(".jhr"), File(".jdx")};
      struct rlimit lim = {kLimit, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &lim);
      // A second one does not fit.
      Status s = 0;
      for (int i = 3; s == 0 && (c.by_size || i < 40); ++i) {
        Compose(b, i, c.text_size, c.kludge_size);
        s = b.WriteMessage();
      }
      if (s == 0) s = b.Flush();
      if (s == 0) _exit(4);
      if (b.GatheredCount() != 0) _exit(5);
      if (File(".jdt") != before[0] || File(".jhr") != before[1] || File(".jdx") != before[2]) {
        _exit(6);
      }
      // The next message takes the first number the batch had.
      lim.rlim_cur = RLIM_INFINITY;
      setrlimit(RLIMIT_FSIZE, &lim);
      Compose(b, 1000, c.text_size, c.kludge_size);
      if (b.WriteMessage() != 0 || b.CurrentNumber() != first + 3) _exit(7);
      if (!b.UnlockBase() || b.CloseBase() != 0) _exit(8);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "1: no lock, 2-3: first batch, 4: the batch fit, "
                                         "5: still gathered, 6: files changed, 7-8: next message";
    auto b = Open();
    EXPECT_EQ(first + 3, b->HighestNumber());
    EXPECT_EQ(6, b->ActiveCount());
    for (int i = 0; i < 3; ++i) ExpectMessage(*b, first + i, i, c.text_size);
    ExpectMessage(*b, first + 3, 1000, c.text_size);
    // Nothing of the failed batch is left past the last message.
    const std::string jhr = File(".jhr");
    const uint32_t last = U32At(File(".jdx"), static_cast<size_t>(first + 2) * 8 + 4);
    EXPECT_EQ(jhr.size(), last + jam::kMsgHeaderSize + U32At(jhr, last + jam::kSubfieldLenOffset));
    EXPECT_EQ(File(".jdt").size(), U32At(jhr, last + jam::kTextOffsetOffset) +
                                       U32At(jhr, last + jam::kTextLengthOffset));
  }
}

int g_kill_at_batch = 0;
BatchStep g_kill_step = BatchStep::kTextsWritten;

void KillInSecondBatch(BatchStep step) {
  if (step == BatchStep::kTextsWritten) ++g_kill_at_batch;
  if (step == g_kill_step && g_kill_at_batch == 2) raise(SIGKILL);
}

TEST_F(JamBatchTest, AKillInsideABatchLeavesTheBatchesBefore) {
  for (BatchStep step : {BatchStep::kTextsWritten, BatchStep::kHeadersWritten}) {
    SCOPED_TRACE(static_cast<int>(step));
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) remove((base() + ext).c_str());
    MakeArea(2);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_kill_step = step;
      SetBatchStepHook(KillInSecondBatch);
      JamMsgBase b;
      b.SetBasePath(base());
      if (b.OpenBase() != 0 || !b.LockBase()) _exit(1);
      for (int i = 3; i <= 30; ++i) {
        Compose(b, i);
        if (b.WriteMessage() != 0) _exit(2);
        if (i == 10 || i == 30) b.Flush();
      }
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "no batch step was reached";
    {
      auto b = Open();
      EXPECT_EQ(10, b->HighestNumber());
      for (int i = 3; i <= 10; ++i) ExpectMessage(*b, i, i);
    }
    // The next writer counts the messages and puts its own after what the
    // killed batch left.
    auto b = Open();
    Compose(*b, 500);
    ASSERT_EQ(0, b->WriteMessage());
    EXPECT_EQ(11, b->CurrentNumber());
    EXPECT_EQ(11, b->ActiveCount());
    for (int i : {3, 10}) ExpectMessage(*b, i, i);
    ExpectMessage(*b, 11, 500);
  }
}

}  // namespace
}  // namespace msgbase
