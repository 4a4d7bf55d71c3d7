// ferrit killed with SIGKILL at several moments of a copy: after each kill
// the output area opens, every message in it is whole, what was copied is
// the start of the input in order, the counters the format keeps are right
// once the next writer has taken the area's lock, and a second run
// completes with the counters right again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/core/coding.h"
#include "msgbase/ezy/ezy_records.h"
#include "msgbase/hudson/hudson_records.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/squish/squish_records.h"
#include "testsupport/temp_dir.h"
#include "tests/reliability_area.h"
#include "tests/run_program.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMessages = 3000;
// When the kills come, as fractions of the time a whole copy takes.
constexpr double kKillMoments[] = {0.05, 0.2, 0.4, 0.6, 0.8, 0.95};

// Starts ferrit on the two areas, output and errors to /dev/null.
pid_t StartFerrit(const std::string& input, const std::string& output) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execl(FERRIT_BIN, FERRIT_BIN, input.c_str(), output.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class CrashTest : public ::testing::TestWithParam<AreaFormat> {
 protected:
  std::string NewArea(const std::string& name) {
    std::string dir = tmp_ / name;
    fs::create_directory(dir);
    return GetParam().identifier(dir);
  }

  // Every message of the output is a whole copy of input message i, for
  // i = 1, 2, ... in order; `copied` is how many there are. An output that
  // ferrit had not yet made when it was killed does not open and holds
  // nothing; only `may_be_missing` allows that.
  void ExpectWholePrefix(const std::string& output, size_t* copied,
                         bool may_be_missing = false) {
    AreaContents out = ReadArea(output);
    *copied = 0;
    if (!out.opened && may_be_missing) return;
    ASSERT_TRUE(out.opened) << "the output does not open";
    ASSERT_LE(out.messages.size(), static_cast<size_t>(kMessages));
    for (size_t at = 0; at < out.messages.size(); ++at) {
      const Loaded& m = out.messages[at];
      ASSERT_EQ(WholeTag(m), std::to_string(at + 1))
          << "message " << m.number << " of the output is not whole (subject \""
          << m.subject << "\", load status " << m.load_status << ", "
          << m.body.size() << " bytes of text)";
    }
    *copied = out.messages.size();
  }

  // The counters that the format keeps in its files for the area in
  // directory `name` say `messages` (none of them deleted).
  void ExpectCounters(const std::string& name, size_t messages) {
    using testsupport::ReadWholeFile;
    const std::string dir = tmp_ / name;
    const std::string format = GetParam().name;
    auto word = [](const std::string& bytes, size_t at) -> int64_t {
      if (bytes.size() < at + 2) return -1;
      return msgbase::DecodeU16(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
    };
    auto dword = [](const std::string& bytes, size_t at) -> int64_t {
      if (bytes.size() < at + 4) return -1;
      return msgbase::DecodeU32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
    };
    const int64_t n = static_cast<int64_t>(messages);
    if (format == "jam") {
      EXPECT_EQ(dword(ReadWholeFile(dir + "/area.jhr"), msgbase::jam::kActiveMsgsOffset), n)
          << "JAM ActiveMsgs";
    } else if (format == "squish") {
      const std::string base = ReadWholeFile(dir + "/area.sqd");
      EXPECT_EQ(dword(base, msgbase::squish::kMessageCountOffset), n) << "Squish count";
      EXPECT_EQ(dword(base, msgbase::squish::kHighMessageOffset), n) << "Squish highest";
    } else if (format == "hudson") {
      const std::string info = ReadWholeFile(dir + "/msginfo.bbs");
      EXPECT_EQ(word(info, msgbase::hudson::kInfoHighOffset), n) << "Hudson highest";
      EXPECT_EQ(word(info, msgbase::hudson::kInfoActiveOffset), n) << "Hudson active";
      EXPECT_EQ(word(info, msgbase::hudson::kInfoBoardsOffset), n) << "Hudson board 1";
    } else if (format == "ezy") {
      const int64_t headers = static_cast<int64_t>(
          ReadWholeFile(dir + "/area1/msgh001.bbs").size() / msgbase::ezy::kHeaderSize);
      EXPECT_EQ(headers, n);
      EXPECT_EQ(word(ReadWholeFile(dir + "/msgcount.bbs"), 0), headers) << "Ezy msgcount.bbs";
      // One entry in msgfast.bbs for each message, each number once.
      const std::string fast = ReadWholeFile(dir + "/msgfast.bbs");
      std::vector<int> seen(static_cast<size_t>(headers) + 1, 0);
      int64_t entries = 0;
      for (size_t at = 0; at + msgbase::ezy::kFastEntrySize <= fast.size();
           at += msgbase::ezy::kFastEntrySize) {
        const msgbase::ezy::EzyFastEntry e = msgbase::ezy::DecodeFastEntry(
            reinterpret_cast<const uint8_t*>(fast.data()) + at);
        ++entries;
        ASSERT_TRUE(e.Area == 1 && e.MsgNum >= 1 && e.MsgNum <= headers)
            << "msgfast.bbs entry of area " << e.Area << ", message " << e.MsgNum;
        ASSERT_EQ(++seen[e.MsgNum], 1) << "msgfast.bbs lists message " << e.MsgNum << " twice";
      }
      EXPECT_EQ(entries, headers) << "Ezy msgfast.bbs";
    }
  }

  // What the next writer does before it stores anything: takes the area's
  // lock and lets it go.
  static void TakeTheLock(const std::string& identifier) {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, identifier));
    area->LockBase();
    area->UnlockBase();
    ASSERT_TRUE(msgbase::CloseArea(area));
  }

  testsupport::TempDir tmp_;
};

TEST_P(CrashTest, KilledCopyLeavesWholeMessagesAndASecondRunCompletes) {
  const std::string input = NewArea("in");
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, input));
    for (int i = 1; i <= kMessages; ++i) {
      ASSERT_EQ(WriteTestMessage(*area, std::to_string(i)), 0);
    }
    msgbase::CloseArea(area);
  }

  // A whole copy, to know how long one takes.
  const std::string first = NewArea("first");
  Clock::time_point start = Clock::now();
  int status = Wait(StartFerrit(input, first));
  const auto whole_copy = Clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  size_t copied = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectWholePrefix(first, &copied));
  ASSERT_EQ(copied, static_cast<size_t>(kMessages));
  ExpectCounters("first", copied);

  int n = 0;
  for (double moment : kKillMoments) {
    SCOPED_TRACE("killed after " + std::to_string(moment) + " of a copy");
    const std::string name = "out" + std::to_string(++n);
    const std::string output = NewArea(name);
    pid_t pid = StartFerrit(input, output);
    std::this_thread::sleep_for(
        std::chrono::duration_cast<Clock::duration>(whole_copy * moment));
    kill(pid, SIGKILL);
    Wait(pid);
    // A format whose area is files of its own may not have made them yet;
    // then the second run has to make them, whatever was left half made.
    size_t partial = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectWholePrefix(output, &partial, true));
    if (partial > 0) {
      ASSERT_NO_FATAL_FAILURE(TakeTheLock(output));
      ExpectCounters(name, partial);
      // Still as the kill left it, apart from the counters.
      ASSERT_NO_FATAL_FAILURE(ExpectWholePrefix(output, &partial));
    }

    // The second run copies everything again, after what is there.
    status = Wait(StartFerrit(input, output));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    AreaContents out = ReadArea(output);
    std::vector<Loaded> again(out.messages.begin() + static_cast<long>(partial),
                              out.messages.end());
    ASSERT_EQ(again.size(), static_cast<size_t>(kMessages));
    for (int i = 1; i <= kMessages; ++i) {
      ASSERT_EQ(WholeTag(again[static_cast<size_t>(i - 1)]), std::to_string(i));
    }
    ExpectCounters(name, out.messages.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CrashTest, ::testing::ValuesIn(ReliabilityFormats()),
                         FormatName());

}  // namespace
}  // namespace reliability
