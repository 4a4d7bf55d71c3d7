// Writers of different areas of one base, in different processes, at once:
// every message lands, and the shared counter words and fast index lose
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "msgbase/core/coding.h"
#include "msgbase/ezy/ezy_msg_base.h"
#include "msgbase/ezy/ezy_records.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

constexpr int kWriters = 4;
constexpr int kMessagesEach = 250;

// Writes the messages of one area, under the lock (gathered, written in
// batches of 100) or one by one; the process's exit code.
int WriteArea(const std::string& dir, int area, int gate, bool lock) {
  char go;
  // Blocks on the pipe until the parent writes one byte per child, so all writers start together;
  // a pipe closed without a byte gives exit code 10.
  if (read(gate, &go, 1) != 1) return 10;
  EzyMsgBase base;
  // Area numbers 1 to 4 take one digit, so "000" plus the number makes the four-digit prefix.
  base.SetBasePath("000" + std::to_string(area) + dir);
  // Creates the area's files only when BaseExists reports them missing; a failure here surfaces as
  // OpenBase's exit code 11.
  if (!base.BaseExists()) base.CreateBase(0, 10);
  if (base.OpenBase() != 0) return 11;
  if (lock && !base.LockBase()) return 14;
  for (int i = 1; i <= kMessagesEach; ++i) {
    base.StartNewMessage();
    base.SetFromName("Writer " + std::to_string(area));
    base.SetToName("Reader");
    base.SetSubject(std::to_string(area) + "/" + std::to_string(i));
    base.SetDateText("01-01-24");
    base.SetTimeText("12:00");
    base.PutText("Message " + std::to_string(i) + " of area " + std::to_string(area) + "\r");
    if (base.WriteMessage() != 0) return 12;
    // Under the lock, messages are gathered and flushed every 100, so with 250 messages two
    // flushes happen here and the last 50 are left for CloseBase.
    if (lock && i % 100 == 0 && base.Flush() != 0) return 15;
  }
  return base.CloseBase() == 0 ? 0 : 13;
}

TEST(EzyConcurrencyTest, FourWritersOfFourAreasLoseNothing) {
  for (bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "under the lock" : "one by one");
    testsupport::TempDir dir;
    // Only area1's directory is made, because areas 1 to 4 all fall in group 1 when AreaDirName
    // groups by hundreds.
    mkdir((dir / "area1").c_str(), 0777);
    {
      // The shared files exist before the writers start.
      EzyMsgBase base;
      base.SetBasePath("0001" + dir.path());
      ASSERT_EQ(0, base.CreateBase(0, 0));
    }
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
      pids[w] = fork();
      ASSERT_GE(pids[w], 0);
      if (pids[w] == 0) {
        close(gate[1]);
        // _exit skips the child's copy of the test framework's and static destructors; the exit
        // code carries WriteArea's result back to waitpid.
        _exit(WriteArea(dir.path(), w + 1, gate[0], lock));
      }
    }
    close(gate[0]);
    // Open the gate for all of them together.
    ASSERT_EQ(kWriters, write(gate[1], "gggg", kWriters));
    // Closing the write end lets any reader still waiting see end of file instead of blocking
    // forever.
    close(gate[1]);
    for (int w = 0; w < kWriters; ++w) {
      int status = 0;
      ASSERT_EQ(pids[w], waitpid(pids[w], &status, 0));
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(0, WEXITSTATUS(status)) << "writer of area " << w + 1;
    }

    for (int area = 1; area <= kWriters; ++area) {
      EzyMsgBase base;
      base.SetBasePath("000" + std::to_string(area) + dir.path());
      ASSERT_EQ(0, base.OpenBase());
      EXPECT_EQ(kMessagesEach, base.HighestNumber());
      int n = 0;
      for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
        ++n;
        base.LoadHeader();
        ASSERT_EQ(0, base.LoadStatus());
        EXPECT_EQ(std::to_string(area) + "/" + std::to_string(n), base.GetSubject());
        base.RewindText();
        EXPECT_EQ("Message " + std::to_string(n) + " of area " + std::to_string(area),
                  base.NextLine(78));
      }
      EXPECT_EQ(kMessagesEach, n);
    }

    const std::string counters = testsupport::ReadWholeFile(dir / "msgcount.bbs");
    // msgcount.bbs holds one 16-bit word per area in 2048 bytes; area a's count sits at byte
    // 2*(a-1), so area 4's is at byte 6.
    ASSERT_EQ(2048u, counters.size());
    const auto* c = reinterpret_cast<const uint8_t*>(counters.data());
    for (int area = 1; area <= kWriters; ++area)
      EXPECT_EQ(kMessagesEach, DecodeU16(c + 2 * (area - 1))) << area;

    const std::string fast = testsupport::ReadWholeFile(dir / "msgfast.bbs");
    // Each message adds exactly one fast-index entry, so the file holds 4 * 250 = 1000 entries of
    // kFastEntrySize bytes.
    ASSERT_EQ(static_cast<size_t>(kWriters * kMessagesEach) * ezy::kFastEntrySize,
              fast.size());
    // Every area's numbers 1 to 250, each once.
    std::map<int, std::map<int, int>> seen;
    for (size_t off = 0; off < fast.size(); off += ezy::kFastEntrySize) {
      ezy::EzyFastEntry e =
          ezy::DecodeFastEntry(reinterpret_cast<const uint8_t*>(fast.data()) + off);
      EXPECT_EQ(ezy::RecipientCrc("Reader"), e.RecipientCrc);
      // Counts each (area, number) pair, so a lost or doubled entry shows as a missing number or a
      // count other than 1.
      ++seen[e.Area][e.MsgNum];
    }
    ASSERT_EQ(static_cast<size_t>(kWriters), seen.size());
    for (auto& area : seen) {
      EXPECT_EQ(static_cast<size_t>(kMessagesEach), area.second.size()) << area.first;
      for (auto& number : area.second) {
        EXPECT_GE(number.first, 1);
        EXPECT_LE(number.first, kMessagesEach);
        EXPECT_EQ(1, number.second);
      }
    }
  }
}

}  // namespace
}  // namespace msgbase
