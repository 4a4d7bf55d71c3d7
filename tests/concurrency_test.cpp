// Several postello processes post into one area at the same time: every
// message arrives exactly once and whole, numbers are distinct, and the
// area's counters agree with what is there.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "tests/reliability_area.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Eight posters of 80 messages each: the area must end with exactly 640 messages, one per tag.
constexpr int kProcesses = 8;
constexpr int kMessagesEach = 80;

// Starts `bin` with `args`, standard output and error into `log`.
pid_t Spawn(const std::string& bin, const std::vector<std::string>& args,
            const std::string& log) {
  // execv needs a null-terminated array; the pointers point into `bin` and `args`, which outlive
  // the call because the child either execs or exits.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Exit code 126 means the log or /dev/null did not open and 127 means execv failed; either
    // shows up as a nonzero exit in the check below, with the log attached.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null_fd = open("/dev/null", O_RDONLY);
    if (fd < 0 || null_fd < 0) _exit(126);
    dup2(null_fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The tag of message m of process p.
std::string Tag(int p, int m) { return "p" + std::to_string(p) + "m" + std::to_string(m); }

class ConcurrencyTest : public ::testing::TestWithParam<AreaFormat> {
 protected:
  testsupport::TempDir tmp_;
};

TEST_P(ConcurrencyTest, ConcurrentPostersLoseAndDoubleNothing) {
  const std::string dir = tmp_ / "area";
  fs::create_directory(dir);
  const std::string area_id = GetParam().identifier(dir);
  {
    msgbase::Area area;
    ASSERT_TRUE(msgbase::OpenOrCreateArea(area, area_id));
    msgbase::CloseArea(area);
  }
  // Each process posts its own folder of text files.
  for (int p = 0; p < kProcesses; ++p) {
    const std::string folder = tmp_ / ("in" + std::to_string(p));
    fs::create_directory(folder);
    for (int m = 0; m < kMessagesEach; ++m) {
      std::string body = Body(Tag(p, m));
      // Each CR of the body becomes CR LF, so "a\rb" is written as "a\r\nb".
      std::string file = "%SMessage_" + Tag(p, m) + "\r\n";
      for (char c : body) file += c == '\r' ? std::string("\r\n") : std::string(1, c);
      WriteWholeFile(folder + "/" + std::to_string(m) + ".txt", file);
    }
  }

  std::vector<pid_t> pids;
  // All processes are started before any is waited on, so their posts overlap; the pattern reaches
  // postello as plain text, with no shell in between.
  for (int p = 0; p < kProcesses; ++p) {
    pids.push_back(Spawn(POSTELLO_BIN,
                         {tmp_ / ("in" + std::to_string(p) + "/*.txt"), "/A" + area_id},
                         tmp_ / ("log" + std::to_string(p))));
  }
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    ASSERT_EQ(waitpid(pids[static_cast<size_t>(p)], &status, 0), pids[static_cast<size_t>(p)]);
    std::string log = ReadWholeFile(tmp_ / ("log" + std::to_string(p)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    size_t saved = 0;
    // The search restarts one byte past each hit, so each "Message Saved" line counts once.
    for (size_t at = log.find("Message Saved\n"); at != std::string::npos;
         at = log.find("Message Saved\n", at + 1)) {
      ++saved;
    }
    EXPECT_EQ(saved, static_cast<size_t>(kMessagesEach)) << "process " << p << ":\n" << log;
  }

  AreaContents contents = ReadArea(area_id);
  ASSERT_TRUE(contents.opened);
  // `seen` counts arrivals per tag, `numbers` catches a number used twice, and `last` checks that
  // numbers rise in read order.
  std::map<std::string, int> seen;
  std::set<int32_t> numbers;
  int32_t last = 0;
  for (const Loaded& m : contents.messages) {
    std::string tag = WholeTag(m);
    EXPECT_NE(tag, "") << "message " << m.number << " is not whole: \"" << m.subject << "\"";
    ++seen[tag];
    EXPECT_TRUE(numbers.insert(m.number).second) << "number " << m.number << " twice";
    EXPECT_GT(m.number, last);
    last = m.number;
  }
  for (int p = 0; p < kProcesses; ++p) {
    for (int m = 0; m < kMessagesEach; ++m) {
      // operator[] gives 0 for a tag never seen, so a lost message reports 0 and a doubled one
      // reports 2.
      EXPECT_EQ(seen[Tag(p, m)], 1) << Tag(p, m);
    }
  }
  EXPECT_EQ(contents.messages.size(), static_cast<size_t>(kProcesses * kMessagesEach));
  // Because numbers strictly rise, `last` is the largest number, and the area's highest must equal
  // it.
  EXPECT_EQ(contents.active, static_cast<int32_t>(contents.messages.size()));
  EXPECT_EQ(contents.highest, last);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConcurrencyTest,
                         ::testing::ValuesIn(ReliabilityFormats()), FormatName());

}  // namespace
}  // namespace reliability
