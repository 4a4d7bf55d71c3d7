// Messages written under the caller's lock: gathered in memory, written
// in batches that land whole or not at all, and byte for byte what single
// writes leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/core/coding.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/ezy/ezy_msg_base.h"
#include "msgbase/ezy/ezy_records.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// The files a store touches: the area's two and the shared ones.
const char* const kAreaFiles[] = {"area1/msgh001.bbs", "area1/msgt001.bbs", "msgfast.bbs",
                                  "msgcount.bbs", "spoolard.bbs"};

// What is in the files of area 1 under `dir`.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const char* f : kAreaFiles) files[f] = ReadWholeFile(dir + "/" + f);
  return files;
}

std::unique_ptr<EzyMsgBase> OpenArea(const std::string& dir) {
  mkdir((dir + "/area1").c_str(), 0777);
  auto base = std::make_unique<EzyMsgBase>();
  base->SetBasePath("0001" + dir);
  if (!base->BaseExists()) base->CreateBase(0, 0);
  if (base->OpenBase() != 0) return nullptr;
  return base;
}

// Message `i` of the tests: its recipient and text.
std::string ToOf(int i) { return "Reader " + std::to_string(i); }
std::string TextOf(int i, size_t extra) {
  std::string text = "Message " + std::to_string(i) + "\r";
  for (size_t k = 0; k < extra; ++k) text += static_cast<char>('a' + (i + k) % 26);
  return text;
}

void Compose(MsgBase& base, int i, size_t extra) {
  base.StartNewMessage();
  base.SetFromName("Sysop");
  base.SetToName(ToOf(i));
  base.SetSubject("Number " + std::to_string(i));
  base.SetDateText("03-04-24");
  base.SetTimeText("05:06");
  base.PutText(TextOf(i, extra));
}

// How the messages of area 1 under `dir` read in another object: the
// first line of each loadable one, "-" for one that does not load.
std::vector<std::string> ReadBack(const std::string& dir) {
  EzyMsgBase reader;
  reader.SetBasePath("0001" + dir);
  std::vector<std::string> lines;
  if (reader.OpenBase() != 0) return {"cannot open"};
  for (reader.SeekFirst(1); reader.SeekFound(); reader.SeekNext()) {
    reader.LoadHeader();
    reader.RewindText();
    lines.push_back(reader.LoadStatus() == 0 ? reader.NextLine(78) : "-");
  }
  return lines;
}

std::vector<std::string> FirstLines(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back("Message " + std::to_string(i));
  return lines;
}

uint16_t Counter(const std::string& dir) {
  const std::string counts = ReadWholeFile(dir + "/msgcount.bbs");
  return counts.size() < 2 ? 0 : DecodeU16(reinterpret_cast<const uint8_t*>(counts.data()));
}

// The message numbers the fast index lists for area 1, in file order.
std::vector<int> Listed(const std::string& dir) {
  const std::string fast = ReadWholeFile(dir + "/msgfast.bbs");
  std::vector<int> numbers;
  for (size_t at = 0; at + ezy::kFastEntrySize <= fast.size(); at += ezy::kFastEntrySize) {
    const ezy::EzyFastEntry e =
        ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()) + at);
    if (e.Area == 1) numbers.push_back(e.MsgNum);
  }
  return numbers;
}

std::vector<int> Numbers(int from, int to) {
  std::vector<int> n;
  for (int i = from; i <= to; ++i) n.push_back(i);
  return n;
}

size_t Records(const std::string& dir) {
  return ReadWholeFile(dir + "/area1/msgh001.bbs").size() / ezy::kHeaderSize;
}

// The hook of a test, as a function SetBatchStepHook can take.
std::function<void(BatchStep)> g_step;
void CallStep(BatchStep step) {
  if (g_step) g_step(step);
}
struct StepHook {
  explicit StepHook(std::function<void(BatchStep)> f) {
    g_step = std::move(f);
    SetBatchStepHook(CallStep);
  }
  ~StepHook() {
    SetBatchStepHook(nullptr);
    g_step = nullptr;
  }
};

// Files may not grow past `bytes` while it lives (a full disk).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
};

class EzyGatheredTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
};

// A mix of messages that exercises every part of a store: netmail whose
// address lines fill the header, received mail (no fast-index entry),
// echomail waiting for export (the export flag), empty texts and texts
// without a last line end, in sizes that need several batches.
void WriteMix(MsgBase& base, int from, int to, const std::function<void(int)>& after) {
  for (int i = from; i <= to; ++i) {
    base.StartNewMessage();
    const MailKind kind = i % 3 == 0 ? NetMail : i % 3 == 1 ? EchoMail : LocalMail;
    base.SetMailKind(kind);
    base.SetFromName("From " + std::to_string(i));
    base.SetToName(ToOf(i));
    base.SetSubject(std::string(static_cast<size_t>(i % 80), 's'));
    base.SetDateText("07-08-09");
    base.SetTimeText("10:11");
    base.SetOrigAddr({2, 250, static_cast<uint16_t>(i), 0});
    base.SetDestAddr({2, 251, 1, 0});
    base.SetReceivedFlag(i % 7 == 0);
    base.SetEchoPending(i % 5 == 0);
    if (kind == NetMail) base.PutKludgeLine("\x01INTL 1:100/200 2:250/" + std::to_string(i));
    if (i % 50 != 0) base.PutText(TextOf(i, static_cast<size_t>((i * 37) % 1200)));
    if (i % 2 == 0) base.PutText("no line end");
    ASSERT_EQ(0, base.WriteMessage()) << i;
    if (after) after(i);
  }
}

TEST_F(EzyGatheredTest, GatheredWritesLeaveTheFilesOfSingleWrites) {
  // The same area in two base directories: one written message by
  // message, one under the lock. Both begin with three messages, the
  // text file cut short inside the third, so that the first new text
  // leaves a gap whose old text end is marked lost.
  const std::string single = dir_ / "single";
  const std::string gathered = dir_ / "gathered";
  for (const std::string& dir : {single, gathered}) {
    mkdir(dir.c_str(), 0777);
    auto base = OpenArea(dir);
    ASSERT_TRUE(base);
    WriteMix(*base, 1, 3, nullptr);
    base.reset();
    const std::string texts = ReadWholeFile(dir + "/area1/msgt001.bbs");
    WriteWholeFile(dir + "/area1/msgt001.bbs", texts.substr(0, texts.size() - 5));
  }
  constexpr int kLast = 3000;  // about 2 MB of records: batches by size too
  {
    auto base = OpenArea(single);
    ASSERT_TRUE(base);
    WriteMix(*base, 4, kLast, nullptr);
  }
  auto base = OpenArea(gathered);
  ASSERT_TRUE(base);
  ASSERT_TRUE(base->LockBase());
  int batches_by_size = 0;
  WriteMix(*base, 4, kLast, [&](int i) {
    EXPECT_EQ(i, base->CurrentNumber());
    if (base->GatheredCount() == 0) ++batches_by_size;
    if (i == 100) {
      EXPECT_EQ(0, base->Flush());
      EXPECT_EQ(0, base->GatheredCount());
    }
  });
  EXPECT_GT(batches_by_size, 0);
  EXPECT_GT(base->GatheredCount(), 0);
  ASSERT_EQ(0, base->Flush());
  EXPECT_EQ(0, base->GatheredCount());
  // After Flush, with the lock still held, the files are complete.
  EXPECT_EQ(Snapshot(single), Snapshot(gathered));
  EXPECT_EQ(kLast, Counter(gathered));

  // And read back alike, in this object and in another.
  base->SeekFirst(1);
  for (int i = 1; i <= kLast; ++i, base->SeekNext()) {
    ASSERT_TRUE(base->SeekFound()) << i;
    base->LoadHeader();
    if (i == 3) {
      EXPECT_EQ(kStatusMessageDamaged, base->LoadStatus());  // its end was lost
      continue;
    }
    ASSERT_EQ(0, base->LoadStatus()) << i;
    EXPECT_EQ(ToOf(i), base->GetToName());
    base->RewindText();
    std::string text;
    base->ReadWholeText(text);
    std::string expect = i % 3 == 0 ? "\x01INTL 1:100/200 2:250/" + std::to_string(i) + "\r" : "";
    if (i % 50 != 0) expect += TextOf(i, static_cast<size_t>((i * 37) % 1200));
    if (i % 2 == 0) expect += "no line end";
    EXPECT_EQ(expect, text) << i;
  }
  base->SeekNext();
  EXPECT_FALSE(base->SeekFound());
  EXPECT_EQ(ReadBack(single), ReadBack(gathered));
}

TEST_F(EzyGatheredTest, NothingReachesTheFilesBeforeItsBatchAndEachBatchWhole) {
  auto base = OpenArea(dir_.path());
  ASSERT_TRUE(base);
  ASSERT_TRUE(base->LockBase());
  // Texts of 4 KB: a batch is written after about 250 of them.
  constexpr int kCount = 700;
  int stored = 0;
  std::vector<int> batch_ends;
  for (int i = 1; i <= kCount; ++i) {
    Compose(*base, i, 4096);
    ASSERT_EQ(0, base->WriteMessage()) << i;
    ASSERT_EQ(i, base->CurrentNumber());
    const int in_files = i - base->GatheredCount();
    if (in_files == stored) continue;
    // A batch went out: the files hold exactly the messages before the
    // gathered ones, counted and listed.
    stored = in_files;
    batch_ends.push_back(stored);
    ASSERT_EQ(static_cast<size_t>(stored), Records(dir_.path()));
    EXPECT_EQ(stored, Counter(dir_.path()));
    EXPECT_EQ(Numbers(1, stored), Listed(dir_.path()));
  }
  ASSERT_EQ(2u, batch_ends.size());
  // About a megabyte each.
  EXPECT_GT(batch_ends[0] * 4300, 1 << 20);
  EXPECT_LT((batch_ends[0] - 1) * 4300, 1 << 20);
  // The gathered rest is in no file, and another writer of the area waits
  // for the lock.
  EXPECT_EQ(kCount - batch_ends[1], base->GatheredCount());
  const auto before_unlock = Snapshot(dir_.path());
  auto other = OpenArea(dir_.path());
  ASSERT_TRUE(other);
  const uint32_t pause = g_retry_pause_ms;
  g_retry_pause_ms = 1;
  Compose(*other, 0, 0);
  EXPECT_EQ(kAccessDenied, other->WriteMessage());
  g_retry_pause_ms = pause;
  EXPECT_EQ(before_unlock, Snapshot(dir_.path()));

  EXPECT_TRUE(base->UnlockBase());
  EXPECT_EQ(0, base->GatheredCount());
  EXPECT_EQ(static_cast<size_t>(kCount), Records(dir_.path()));
  EXPECT_EQ(kCount, Counter(dir_.path()));
  // The other writer goes after them; a lock taken again after it finds
  // the new sizes; closing writes what is gathered.
  ASSERT_EQ(0, other->WriteMessage());
  EXPECT_EQ(kCount + 1, other->CurrentNumber());
  ASSERT_TRUE(base->LockBase());
  Compose(*base, kCount + 2, 0);
  ASSERT_EQ(0, base->WriteMessage());
  EXPECT_EQ(kCount + 2, base->CurrentNumber());
  EXPECT_EQ(static_cast<size_t>(kCount + 1), Records(dir_.path()));
  EXPECT_EQ(0, base->CloseBase());
  EXPECT_EQ(kCount + 2, Counter(dir_.path()));
  std::vector<std::string> expect = FirstLines(1, kCount);
  expect.push_back("Message 0");
  expect.push_back("Message " + std::to_string(kCount + 2));
  EXPECT_EQ(expect, ReadBack(dir_.path()));
}

TEST_F(EzyGatheredTest, WhatReadsOrChangesStoredMessagesWritesTheGatheredOnesFirst) {
  // Each act, under the lock with three messages gathered, finds them in
  // the files; `check` then looks at the outcome.
  struct Case {
    const char* name;
    std::function<void(EzyMsgBase&)> act;
    std::function<void(EzyMsgBase&, const std::string& dir)> check;
  };
  const Case cases[] = {
      {"HighestNumber", [](EzyMsgBase& b) { EXPECT_EQ(3, b.HighestNumber()); },
       [](EzyMsgBase&, const std::string&) {}},
      {"SeekFirst", [](EzyMsgBase& b) { b.SeekFirst(3); },
       [](EzyMsgBase& b, const std::string&) {
         EXPECT_TRUE(b.SeekFound());
         EXPECT_EQ(3, b.CurrentNumber());
       }},
      {"LoadHeader",
       [](EzyMsgBase& b) {
         b.SetPosition(2);
         b.LoadHeader();
       },
       [](EzyMsgBase& b, const std::string&) {
         EXPECT_EQ(0, b.LoadStatus());
         EXPECT_EQ(ToOf(2), b.GetToName());
       }},
      {"the text of the message just written", [](EzyMsgBase& b) { b.RewindText(); },
       [](EzyMsgBase& b, const std::string&) { EXPECT_EQ("Message 3", b.NextLine(78)); }},
      {"DeleteCurrent", [](EzyMsgBase& b) { b.DeleteCurrent(); },
       [](EzyMsgBase&, const std::string& dir) {
         const std::string headers = ReadWholeFile(dir + "/area1/msgh001.bbs");
         ASSERT_EQ(3 * ezy::kHeaderSize, headers.size());
         EXPECT_EQ(ezy::kMsgAttrDeleted,
                   headers[2 * ezy::kHeaderSize + ezy::kMsgAttrOffset] & ezy::kMsgAttrDeleted);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    auto base = OpenArea(dir.path());
    ASSERT_TRUE(base);
    ASSERT_TRUE(base->LockBase());
    for (int i = 1; i <= 3; ++i) {
      Compose(*base, i, 10);
      ASSERT_EQ(0, base->WriteMessage());
    }
    ASSERT_EQ(3, base->GatheredCount());
    c.act(*base);
    EXPECT_EQ(0, base->GatheredCount());
    EXPECT_EQ(3u, Records(dir.path()));
    c.check(*base, dir.path());
  }
}

TEST_F(EzyGatheredTest, ABatchThatCannotBeWrittenIsCutBackAndItsNumbersGivenAgain) {
  enum class When { kFlush, kFilling, kUnlock };
  struct Case {
    const char* name;
    size_t extra;   // bytes of filler in each text
    rlim_t limit;   // bytes any file may hold
    When when;      // what writes the batch
  };
  // Two messages of the filler are stored before; the batch holds six (or
  // as many as fill it).
  const Case cases[] = {
      {"texts cut short at Flush", 500, 2500, When::kFlush},
      {"headers cut short at Flush", 0, 1000, When::kFlush},
      {"headers cut short at UnlockBase", 0, 1000, When::kUnlock},
      {"texts cut short when the batch fills", 64 * 1024, 300 * 1024, When::kFilling},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    auto base = OpenArea(dir.path());
    ASSERT_TRUE(base);
    ASSERT_TRUE(base->LockBase());
    for (int i = 1; i <= 2; ++i) {
      Compose(*base, i, c.extra);
      ASSERT_EQ(0, base->WriteMessage());
    }
    ASSERT_EQ(0, base->Flush());
    const auto before = Snapshot(dir.path());

    Status failed = 0;
    int gathered = 0;
    {
      FileSizeLimit limit(c.limit);
      for (int i = 3; failed == 0 && (c.when == When::kFilling || i <= 8); ++i) {
        Compose(*base, i, c.extra);
        base->SetMailKind(EchoMail);  // would set the export flag
        base->SetEchoPending(true);
        failed = base->WriteMessage();
        if (failed == 0) gathered = base->GatheredCount();
        if (i > 40) break;  // the batch never filled
      }
      if (c.when == When::kFlush) {
        EXPECT_EQ(0, failed);  // gathering writes nothing
        failed = base->Flush();
      } else if (c.when == When::kUnlock) {
        EXPECT_EQ(0, failed);
        EXPECT_TRUE(base->UnlockBase());
      }
    }
    if (c.when != When::kUnlock) {
      EXPECT_NE(0, failed);
    }
    EXPECT_GE(gathered, 6);
    EXPECT_EQ(0, base->GatheredCount());
    EXPECT_EQ(before, Snapshot(dir.path()));

    // The next message gets the first dropped number, and only it is
    // added.
    if (c.when == When::kUnlock) {
      ASSERT_TRUE(base->LockBase());
    }
    Compose(*base, 3, 1);
    ASSERT_EQ(0, base->WriteMessage());
    EXPECT_EQ(3, base->CurrentNumber());
    ASSERT_EQ(0, base->Flush());
    EXPECT_EQ(FirstLines(1, 3), ReadBack(dir.path()));
    EXPECT_EQ(3, Counter(dir.path()));
    EXPECT_EQ(Numbers(1, 3), Listed(dir.path()));
    EXPECT_EQ(before.at("spoolard.bbs"), ReadWholeFile(dir / "spoolard.bbs"));
  }
}

TEST_F(EzyGatheredTest, ReadersSeeNoMessageOfABatchBeforeItsHeadersAndEachWhole) {
  auto base = OpenArea(dir_.path());
  ASSERT_TRUE(base);
  for (int i = 1; i <= 2; ++i) {
    Compose(*base, i, 100);
    ASSERT_EQ(0, base->WriteMessage());
  }
  ASSERT_TRUE(base->LockBase());
  for (int i = 3; i <= 7; ++i) {
    Compose(*base, i, 100);
    ASSERT_EQ(0, base->WriteMessage());
    EXPECT_EQ(FirstLines(1, 2), ReadBack(dir_.path()));
  }
  // At each step a reader in another object sees the messages before the
  // batch, or all of the batch's, every one whole; the shared files count
  // and list them last.
  struct Seen {
    BatchStep step;
    std::vector<std::string> lines;
    uint16_t counted;
    std::vector<int> listed;
  };
  std::vector<Seen> seen;
  {
    StepHook hook([&](BatchStep step) {
      seen.push_back({step, ReadBack(dir_.path()), Counter(dir_.path()), Listed(dir_.path())});
    });
    ASSERT_EQ(0, base->Flush());
  }
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(BatchStep::kTextsWritten, seen[0].step);
  EXPECT_EQ(FirstLines(1, 2), seen[0].lines);
  EXPECT_EQ(BatchStep::kHeadersWritten, seen[1].step);
  EXPECT_EQ(FirstLines(1, 7), seen[1].lines);
  EXPECT_EQ(Numbers(1, 2), seen[1].listed);
  EXPECT_EQ(BatchStep::kIndexWritten, seen[2].step);
  EXPECT_EQ(FirstLines(1, 7), seen[2].lines);
  EXPECT_EQ(Numbers(1, 7), seen[2].listed);
  for (const Seen& s : seen) EXPECT_EQ(2, s.counted);
  EXPECT_EQ(7, Counter(dir_.path()));
}

TEST_F(EzyGatheredTest, AKillInsideABatchLeavesAWholePrefixTheNextWriterCounts) {
  // A writer is killed at a step of its second batch (the first was
  // flushed): the area holds the first batch, or both when the headers
  // were written, every message whole; the next writer counts and lists
  // what the killed one did not.
  struct Case {
    const char* name;
    BatchStep step;
    int stored;  // messages in the area after the kill
  };
  const Case cases[] = {
      {"after the texts", BatchStep::kTextsWritten, 4},
      {"after the headers", BatchStep::kHeadersWritten, 8},
      {"after the fast index", BatchStep::kIndexWritten, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    ASSERT_TRUE(OpenArea(dir.path()));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      static BatchStep stop_at;
      static int batches;
      stop_at = c.step;
      batches = 0;
      SetBatchStepHook([](BatchStep step) {
        if (step == BatchStep::kTextsWritten) ++batches;
        if (batches == 2 && step == stop_at) raise(SIGKILL);
      });
      auto base = OpenArea(dir.path());
      if (!base || !base->LockBase()) _exit(1);
      for (int i = 1; i <= 8; ++i) {
        Compose(*base, i, 50);
        if (base->WriteMessage() != 0) _exit(2);
        if (i == 4 && base->Flush() != 0) _exit(3);
      }
      base->Flush();
      _exit(4);  // not killed
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(FirstLines(1, c.stored), ReadBack(dir.path()));
    EXPECT_EQ(4, Counter(dir.path()));

    auto base = OpenArea(dir.path());
    ASSERT_TRUE(base);
    ASSERT_TRUE(base->LockBase());
    Compose(*base, c.stored + 1, 50);
    ASSERT_EQ(0, base->WriteMessage());
    EXPECT_TRUE(base->UnlockBase());
    EXPECT_EQ(FirstLines(1, c.stored + 1), ReadBack(dir.path()));
    EXPECT_EQ(c.stored + 1, Counter(dir.path()));
    std::vector<int> listed = Listed(dir.path());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(Numbers(1, c.stored + 1), listed);
  }
}

}  // namespace
}  // namespace msgbase
