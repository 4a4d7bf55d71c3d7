#include "msgbase/core/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/tests/other_process.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using platform_test::OtherProcess;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { g_retry_pause_ms = 1; }
  void TearDown() override { g_retry_pause_ms = 100; }

  TempDir dir_;
};

TEST_F(FileHelpersTest, ReadFileAt) {
  WriteWholeFile(dir_ / "msginfo.bbs", "0123456789");
  char buf[8];
  memset(buf, '-', sizeof buf);
  EXPECT_EQ(ReadFileAt(dir_ / "nothere.bbs", buf, 4), kStatusNoSuchFile);
  EXPECT_EQ(ReadFileAt(dir_ / "nodir/x.bbs", buf, 4), kStatusNoSuchFile);
  EXPECT_EQ(ReadFileAt(dir_.path(), buf, 4), kStatusNoSuchFile);  // a directory
  EXPECT_EQ(std::string(buf, 8), "--------");

  EXPECT_EQ(ReadFileAt(dir_.path() + "\\MSGINFO.BBS", buf, 4, 3), 0);
  EXPECT_EQ(std::string(buf, 8), "3456----");
  // Reaching the end is no error; the rest of the buffer stays.
  EXPECT_EQ(ReadFileAt(dir_ / "MsgInfo.Bbs", buf, 8, 7), 0);
  EXPECT_EQ(std::string(buf, 8), "7896----");
  EXPECT_EQ(ReadFileAt(dir_ / "msginfo.bbs", buf, 8, 100), 0);
  EXPECT_EQ(std::string(buf, 8), "7896----");
  EXPECT_EQ(ReadFileAt(dir_ / "msginfo.bbs", buf, 8), 0);
  EXPECT_EQ(std::string(buf, 8), "01234567");
}

TEST_F(FileHelpersTest, WriteFileAt) {
  // Created when missing, the gap before the offset filled with zeros.
  ASSERT_EQ(WriteFileAt(dir_ / "lastread", "AB", 2, 3), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "lastread"), std::string("\0\0\0AB", 5));
  // Overwrites in place, never cuts what follows.
  ASSERT_EQ(WriteFileAt(dir_ / "LASTREAD", "x", 1, 1), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "lastread"), std::string("\0x\0AB", 5));
  ASSERT_EQ(WriteFileAt(dir_ / "LastRead", "yz", 2), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "lastread"), std::string("yz\0AB", 5));
  // Nothing to write still makes the file.
  ASSERT_EQ(WriteFileAt(dir_ / "empty", "", 0), 0);
  EXPECT_EQ(FileSizeOf(dir_ / "empty"), 0);
  EXPECT_EQ(WriteFileAt(dir_ / "nodir/file", "a", 1), kPathNotFound);
}

TEST_F(FileHelpersTest, ExtendFileGrowsWithZerosAndNeverShortens) {
  struct Case {
    int initial;  // -1: missing
    int64_t size;
    int64_t expected;
  };
  const Case cases[] = {
      {-1, 10000, 10000}, {-1, 0, 0},        {-1, 8000, 8000},
      {-1, 16001, 16001}, {3, 8003, 8003},   {3, 16003, 16003},
      {20, 10, 20},       {20, 20, 20},      {20, -5, 20},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = dir_ / ("f" + std::to_string(n++));
    const std::string start = c.initial < 0 ? "" : std::string(c.initial, 'd');
    if (c.initial >= 0) WriteWholeFile(name, start);
    ASSERT_EQ(ExtendFile(name, c.size), 0) << c.size;
    std::string data = ReadWholeFile(name);
    ASSERT_EQ(static_cast<int64_t>(data.size()), c.expected) << c.size;
    EXPECT_EQ(data.substr(0, start.size()), start);
    EXPECT_EQ(data.find_first_not_of('\0', start.size()), std::string::npos)
        << c.size;
  }
  EXPECT_EQ(ExtendFile(dir_ / "nodir/f", 10), kPathNotFound);
}

TEST_F(FileHelpersTest, FileExistsAndSizeLookUpTheLiteralName) {
  WriteWholeFile(dir_ / "Echomail.Bbs", std::string(123, 'e'));
  WriteWholeFile(dir_ / "empty", "");
  WriteWholeFile(dir_ / "odd*name?", "odd");
  ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0777), 0);

  EXPECT_TRUE(FileExists(dir_ / "ECHOMAIL.BBS"));
  EXPECT_EQ(FileSizeOf(dir_.path() + "\\echomail.bbs"), 123);
  EXPECT_EQ(FileSizeOf(dir_ / "empty"), 0);
  EXPECT_FALSE(FileExists(dir_ / "missing"));
  EXPECT_EQ(FileSizeOf(dir_ / "missing"), -1);
  EXPECT_EQ(FileSizeOf(dir_ / "nodir/missing"), -1);
  // Directories are entries but not files.
  EXPECT_FALSE(FileExists(dir_ / "SUB"));
  EXPECT_EQ(FileSizeOf(dir_ / "sub"), 0);
  // '*' and '?' are ordinary characters in a name here.
  EXPECT_FALSE(FileExists(dir_ / "*.bbs"));
  EXPECT_EQ(FileSizeOf(dir_ / "e*"), -1);
  EXPECT_TRUE(FileExists(dir_ / "ODD*NAME?"));
  EXPECT_EQ(FileSizeOf(dir_ / "odd*name?"), 3);
}

TEST_F(FileHelpersTest, TempFileNameIsFreeAndUnique) {
  struct Case {
    std::string dir;
    std::string prefix;
  };
  const Case cases[] = {
      {dir_.path(), dir_.path() + "/"},
      {dir_.path() + "/", dir_.path() + "/"},
      {dir_.path() + "\\", dir_.path() + "\\"},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    for (int i = 0; i < 10; ++i) {
      std::string name = TempFileName(c.dir);
      ASSERT_GT(name.size(), c.prefix.size()) << name;
      EXPECT_EQ(name.substr(0, c.prefix.size()), c.prefix);
      EXPECT_FALSE(FileExists(name)) << name;
      EXPECT_TRUE(seen.insert(name.substr(c.prefix.size())).second) << name;
      // The name is for the caller to create.
      FileRec f;
      BindFile(f, name);
      ASSERT_TRUE(CreateRetry(f, 1)) << name;
    }
  }
  EXPECT_EQ(TempFileName(dir_ / "nodir"), "");
}

TEST_F(FileHelpersTest, TempFileNameKeepsTheCallersSeparators) {
  ASSERT_EQ(mkdir((dir_ / "WORK").c_str(), 0777), 0);
  const std::string old_cwd = platform::CurrentDirectory();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  std::string bare = TempFileName("");
  std::string forward = TempFileName("work");
  std::string back = TempFileName(".\\WORK");
  ASSERT_EQ(chdir(old_cwd.c_str()), 0);
  EXPECT_GT(bare.size(), 0u);
  EXPECT_EQ(bare.find_first_of("/\\"), std::string::npos) << bare;
  EXPECT_GT(forward.size(), 5u);
  EXPECT_EQ(forward.substr(0, 5), "work/");
  EXPECT_GT(back.size(), 7u);
  EXPECT_EQ(back.substr(0, 7), ".\\WORK\\");
}

TEST_F(FileHelpersTest, RecordsCountInRecordSize) {
  WriteWholeFile(dir_ / "msgidx.bbs", "aaabbbcccdd");
  FileRec f;
  BindFile(f, dir_ / "MSGIDX.BBS");
  f.mode = platform::kReadDenyNone;
  ASSERT_TRUE(OpenRetry(f, 3));
  EXPECT_EQ(FileSizeRecords(f), 3);  // the partial record does not count
  ASSERT_EQ(SeekRecord(f, 1), 0);
  char buf[9] = {};
  ASSERT_TRUE(ReadBlockRetry(f, buf, 1));
  EXPECT_EQ(std::string(buf, 3), "bbb");
  EXPECT_EQ(FilePosRecords(f), 2);
  // Asking for more than is there: with a count it is no error...
  uint32_t got = 99;
  ASSERT_TRUE(ReadBlockRetry(f, buf, 3, &got));
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(std::string(buf, 5), "cccdd");
  // ...without one it is a short read.
  ASSERT_EQ(SeekRecord(f, 2), 0);
  EXPECT_FALSE(ReadBlockRetry(f, buf, 2));
  EXPECT_EQ(f.status, kShortRead);
  EXPECT_EQ(CloseFileRec(f), 0);
  EXPECT_EQ(FilePosRecords(f), -1);
  EXPECT_EQ(FileSizeRecords(f), -1);
  EXPECT_EQ(CloseFileRec(f), 6);
}

TEST_F(FileHelpersTest, WriteSeekEndAndTruncate) {
  FileRec f;
  BindFile(f, dir_ / "MsgTxt.Bbs");
  ASSERT_TRUE(CreateRetry(f, 4));
  ASSERT_TRUE(WriteBlockRetry(f, "aaaabbbbcccc", 3));
  ASSERT_EQ(SeekRecord(f, 1), 0);
  ASSERT_EQ(TruncateHere(f), 0);
  ASSERT_EQ(SeekToEnd(f), 0);
  EXPECT_EQ(FilePosRecords(f), 1);
  ASSERT_TRUE(WriteBlockRetry(f, "dddd", 1));
  CommitFile(f);
  EXPECT_EQ(CloseFileRec(f), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "MsgTxt.Bbs"), "aaaadddd");

  FileRec missing;
  BindFile(missing, dir_ / "nodir/x");
  EXPECT_FALSE(CreateRetry(missing, 1));
  EXPECT_EQ(missing.status, kPathNotFound);
  EXPECT_TRUE(BindFile(missing, dir_ / "x"));
  EXPECT_EQ(missing.status, 0);
}

TEST_F(FileHelpersTest, BlocksAtARecord) {
  FileRec f;
  BindFile(f, dir_ / "MsgIdx.Bbs");
  ASSERT_TRUE(CreateRetry(f, 4));
  ASSERT_TRUE(WriteBlockRetry(f, "aaaabbbbcccc", 3));
  ASSERT_TRUE(WriteBlockAtRetry(f, 1, "XXXX", 1));
  ASSERT_TRUE(WriteBlockAtRetry(f, 4, "eeee", 1));  // past the end
  char buf[9] = {};
  ASSERT_TRUE(ReadBlockAtRetry(f, 2, buf, 2));
  EXPECT_EQ(std::string(buf, 8), std::string("cccc\0\0\0\0", 8));
  uint32_t got = 9;
  ASSERT_TRUE(ReadBlockAtRetry(f, 4, buf, 2, &got));
  EXPECT_EQ(got, 1u);
  EXPECT_FALSE(ReadBlockAtRetry(f, 4, buf, 2));  // short without `got`
  EXPECT_EQ(f.status, kShortRead);
  EXPECT_FALSE(WriteBlockAtRetry(f, -1, buf, 1));
  EXPECT_EQ(FilePosRecords(f), 3);  // the position stays
  EXPECT_EQ(CloseFileRec(f), 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "MsgIdx.Bbs"),
            std::string("aaaaXXXXcccc\0\0\0\0eeee", 20));
}

// The other process opens the file deny-write and keeps it open until told
// to close it (or, with `hold_ms`, closes it by itself after that long).
class DenyWriteHolder {
 public:
  DenyWriteHolder(const std::string& name, uint32_t hold_ms)
      : process_([name, hold_ms](OtherProcess::Channel& ch) {
          FileRec f;
          BindFile(f, name);
          f.mode = platform::kReadWriteDenyWrite;
          if (!OpenRetry(f, 1)) return 1;
          ch.Tell('O');
          if (hold_ms > 0) {
            platform::SleepMs(hold_ms);
          } else {
            ch.Await();
          }
          return CloseFileRec(f) == 0 ? 0 : 2;
        }) {}
  bool Holding() { return process_.started() && process_.Expect('O'); }
  int Join() { return process_.Join(); }

 private:
  OtherProcess process_;
};

TEST_F(FileHelpersTest, OpenRetryGivesUpOnADenyWriteHolder) {
  WriteWholeFile(dir_ / "area.sqd", "sqd");
  DenyWriteHolder holder(dir_ / "area.sqd", 0);
  ASSERT_TRUE(holder.Holding());

  FileRec f;
  BindFile(f, dir_ / "AREA.SQD");
  f.mode = platform::kReadWriteDenyWrite;
  auto start = Clock::now();
  EXPECT_FALSE(OpenRetry(f, 1));
  // 150 attempts with a pause between each: at least 149 pauses.
  EXPECT_GE(MsSince(start), 149);
  EXPECT_EQ(f.status, kAccessDenied);  // never the platform's 32
  EXPECT_FALSE(f.handle.is_open());

  // Readers that deny nothing get in at once.
  f.mode = platform::kReadDenyNone;
  EXPECT_TRUE(OpenRetry(f, 1));
  EXPECT_EQ(holder.Join(), 0);
}

TEST_F(FileHelpersTest, OpenRetryWaitsForAHolderThatLetsGo) {
  WriteWholeFile(dir_ / "area.sqi", "sqi");
  g_retry_pause_ms = 10;  // 1.5 seconds of patience, the holder needs 50 ms
  DenyWriteHolder holder(dir_ / "area.sqi", 50);
  ASSERT_TRUE(holder.Holding());

  FileRec f;
  BindFile(f, dir_ / "area.sqi");
  f.mode = platform::kReadWriteDenyWrite;
  EXPECT_TRUE(OpenRetry(f, 1));
  EXPECT_EQ(f.status, 0);
  EXPECT_EQ(holder.Join(), 0);
}

TEST_F(FileHelpersTest, PermissionErrorIsNotRetried) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  WriteWholeFile(dir_ / "locked.jhr", "x");
  ASSERT_EQ(chmod((dir_ / "locked.jhr").c_str(), 0444), 0);
  const std::string name = dir_ / "locked.jhr";
  int failed = platform_test::RunUnprivileged([&] {
    g_retry_pause_ms = 1000;  // a retry would take minutes
    FileRec f;
    BindFile(f, name);
    auto start = Clock::now();
    if (OpenRetry(f, 1)) return 1;
    if (f.status != kAccessDenied) return 2;
    if (MsSince(start) >= 1000) return 3;
    return 0;
  });
  EXPECT_EQ(failed, 0);
}

TEST_F(FileHelpersTest, LockRangeRetryWaitsThenGivesUp) {
  WriteWholeFile(dir_ / "area.jhr", std::string(1024, 'h'));
  const std::string name = dir_ / "area.jhr";
  OtherProcess other([&](OtherProcess::Channel& ch) {
    FileRec f;
    BindFile(f, name);
    if (!OpenRetry(f, 1) || LockRange(f, 0, 1) != 0) return 1;
    ch.Tell('L');
    ch.Await();
    return UnlockRange(f, 0, 1) == 0 ? 0 : 2;
  });
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(other.Expect('L'));

  FileRec f;
  BindFile(f, dir_ / "AREA.JHR");
  ASSERT_TRUE(OpenRetry(f, 1));
  f.status = 1234;
  auto start = Clock::now();
  EXPECT_EQ(LockRangeRetry(f, 0, 1), kLockViolation);
  // A pause after every one of the 150 attempts, the last one too.
  EXPECT_GE(MsSince(start), 150);
  EXPECT_EQ(f.status, 1234);  // the lock leaves the I/O status alone
  EXPECT_EQ(LockRange(f, 0, 1), kLockViolation);
  EXPECT_EQ(LockRangeRetry(f, 1, 100), 0);  // beside the held byte
  EXPECT_EQ(UnlockRange(f, 1, 100), 0);

  EXPECT_EQ(other.Join(), 0);
  EXPECT_EQ(LockRangeRetry(f, 0, 1), 0);
  EXPECT_EQ(UnlockRange(f, 0, 1), 0);
  EXPECT_EQ(CloseFileRec(f), 0);
}

TEST_F(FileHelpersTest, LockRangeRetryTakesTheRangeWhenReleasedInTime) {
  WriteWholeFile(dir_ / "area.sqd", "frames");
  const std::string name = dir_ / "area.sqd";
  OtherProcess other([&](OtherProcess::Channel& ch) {
    FileRec f;
    BindFile(f, name);
    if (!OpenRetry(f, 1) || LockRange(f, 0, 1) != 0) return 1;
    ch.Tell('L');
    platform::SleepMs(50);
    return UnlockRange(f, 0, 1) == 0 ? 0 : 2;
  });
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(other.Expect('L'));
  g_retry_pause_ms = 10;
  FileRec f;
  BindFile(f, name);
  ASSERT_TRUE(OpenRetry(f, 1));
  EXPECT_EQ(LockRangeRetry(f, 0, 1), 0);
  EXPECT_EQ(other.Join(), 0);
}

}  // namespace
}  // namespace msgbase
