// Storing under pressure: a file that cannot grow, and two processes
// writing into one area at once. Both run the driver in child processes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_test_util.h"

namespace msgbase {
namespace {

using jamtest::U32At;

// The text of message `i` of writer `w`: its length varies, its bytes
// tell where they belong.
std::string TextOf(int w, int i) {
  std::string line = "writer " + std::to_string(w) + " message " + std::to_string(i) + "\r";
  std::string t;
  for (int k = 0; k < 1 + (i * 37) % 60; ++k) t += line;
  return t;
}

class JamStoreTest : public jamtest::JamAreaTest {
 protected:
  // Every index entry leads to a header with the signature and its number,
  // whose text lies inside the .jdt; ActiveMsgs counts the entries. The
  // number of entries.
  size_t ExpectSound() {
    std::string jhr = File(".jhr"), jdx = File(".jdx"), jdt = File(".jdt");
    EXPECT_EQ(0u, jdx.size() % 8);
    size_t n = jdx.size() / 8;
    EXPECT_EQ(n, U32At(jhr, 12));
    uint64_t text_end = 0, header_end = 1024;
    for (size_t k = 0; k < n; ++k) {
      uint32_t at = U32At(jdx, k * 8 + 4);
      EXPECT_EQ(std::string("JAM", 4), jhr.substr(at, 4)) << k;
      EXPECT_EQ(k + 1, U32At(jhr, at + 48)) << k;
      uint64_t end = uint64_t{U32At(jhr, at + 60)} + U32At(jhr, at + 64);
      EXPECT_LE(end, jdt.size()) << k;
      text_end = std::max(text_end, end);
      header_end = std::max<uint64_t>(header_end, at + 76 + U32At(jhr, at + 8));
    }
    // Nothing of a message that failed is left behind.
    EXPECT_EQ(text_end, jdt.size());
    EXPECT_EQ(header_end, jhr.size());
    return n;
  }
};

TEST_F(JamStoreTest, AFailedStoreLeavesTheAreaAsItWas) {
  struct Case {
    const char* name;
    size_t text_size;
    size_t kludge_size;  // the header file fills first when this is large
  } const cases[] = {{"text file full", 3000, 0}, {"header file full", 10, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) remove((base() + ext).c_str());
    Open()->CloseBase();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {64 * 1024, 64 * 1024};
      setrlimit(RLIMIT_FSIZE, &lim);
      JamMsgBase b;
      b.SetBasePath(base());
      if (b.OpenBase() != 0) _exit(1);
      Status s = 0;
      for (int i = 0; i < 1000 && s == 0; ++i) {
        b.StartNewMessage();
        b.SetSubject("m" + std::to_string(i));
        if (c.kludge_size > 0) b.PutKludgeLine("\x01X: " + std::string(c.kludge_size, 'k'));
        b.PutText(std::string(c.text_size - 1, 't') + "\r");
        s = b.WriteMessage();
      }
      b.CloseBase();
      _exit(s == 0 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << "the writes never failed";
    size_t n = ExpectSound();
    EXPECT_GT(n, 5u);
    auto b = Open();
    b->SeekFirst(static_cast<int32_t>(n));
    b->LoadHeader();
    EXPECT_EQ("m" + std::to_string(n - 1), b->GetSubject());
  }
}

TEST_F(JamStoreTest, TwoWritersAtOnce) {
  Open()->CloseBase();
  constexpr int kEach = 500;
  std::vector<pid_t> pids;
  for (int w = 0; w < 2; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      g_retry_pause_ms = 20;
      JamMsgBase b;
      b.SetBasePath(base());
      if (b.OpenBase() != 0) _exit(1);
      for (int i = 0; i < kEach; ++i) {
        b.StartNewMessage();
        b.SetToName("All");
        b.SetSubject(std::to_string(w) + "/" + std::to_string(i));
        b.PutText(TextOf(w, i));
        if (b.WriteMessage() != 0) _exit(2);
      }
      _exit(b.CloseBase() == 0 ? 0 : 3);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
  EXPECT_EQ(2u * kEach, ExpectSound());
  auto b = Open();
  EXPECT_EQ(2 * kEach, b->ActiveCount());
  std::set<std::string> seen;
  int next[2] = {0, 0};
  for (b->SeekFirst(1); b->SeekFound(); b->SeekNext()) {
    b->LoadHeader();
    ASSERT_EQ(0, b->LoadStatus());
    std::string subject = b->GetSubject();
    int w = subject[0] - '0';
    int i = std::stoi(subject.substr(2));
    EXPECT_EQ(next[w]++, i) << "each writer's messages in its order";
    EXPECT_TRUE(seen.insert(subject).second);
    b->RewindText();
    std::string text;
    for (;;) {
      uint8_t c = b->NextChar();
      if (b->AtTextEnd()) break;
      text += static_cast<char>(c);
    }
    EXPECT_EQ(TextOf(w, i), text) << subject;
  }
  EXPECT_EQ(2u * kEach, seen.size());
}

}  // namespace
}  // namespace msgbase
