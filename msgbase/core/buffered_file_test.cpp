/*
 * Tests of the buffered reader and writer, the whole-file loaders and RangeLock, on files in a
 * fresh temporary directory. Each test opens its FileRec through the fixture and closes it itself.
 * The lock is checked from a second process, which reports by its exit code.
 */
#include "msgbase/core/buffered_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/core/range_lock.h"
#include "platform/tests/other_process.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using platform_test::OtherProcess;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

class FilePiecesTest : public ::testing::Test {
 protected:
  // A short retry pause keeps retrying calls quick, and TearDown puts back 100 for whatever runs
  // next.
  void SetUp() override { g_retry_pause_ms = 1; }
  void TearDown() override { g_retry_pause_ms = 100; }

  // A failed open is reported under the file's name, but the FileRec is still returned, so the
  // later checks fail on their own.
  FileRec Open(const std::string& name, uint32_t record_size = 1) {
    FileRec f;
    BindFile(f, dir_ / name);
    EXPECT_TRUE(OpenRetry(f, record_size)) << name;
    return f;
  }

  TempDir dir_;
};

TEST_F(FilePiecesTest, ReaderWalksAFileAcrossItsBlocks) {
  std::string data;
  // Since 7 and 256 share no factor, the 1000 bytes hold every byte value, 0 and 0xFF among them;
  // 0xFF must come back as 255, or the Peek loop below would stop early.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  WriteWholeFile(dir_ / "f.bin", data);
  // Any record size: the reader counts bytes.
  FileRec f = Open("f.bin", 187);
  // The 100-byte Read spans a 64-byte block and must refill partway through the copy; the Take
  // loop then crosses a block edge every 64 bytes.
  BufferedReader r(f, 64);
  std::string back;
  EXPECT_EQ(static_cast<uint8_t>(data[0]), r.Peek());
  char chunk[100];
  back.append(chunk, r.Read(chunk, 100));
  while (r.Peek() >= 0) back.push_back(static_cast<char>(r.Take()));
  EXPECT_EQ(data, back);
  // Reaching the end is not a failure: Take gives -1, Read copies nothing and status stays 0.
  EXPECT_EQ(-1, r.Take());
  EXPECT_EQ(0u, r.Read(chunk, 10));
  EXPECT_EQ(0, r.status());
  EXPECT_EQ(187u, f.record_size);
  CloseFileRec(f);
}

TEST_F(FilePiecesTest, ReaderOfAnEmptyFile) {
  WriteWholeFile(dir_ / "empty", "");
  FileRec f = Open("empty");
  BufferedReader r(f, 16);
  EXPECT_EQ(-1, r.Peek());
  CloseFileRec(f);
}

TEST_F(FilePiecesTest, WriterQueuesAndWritesInBlocks) {
  WriteWholeFile(dir_ / "out", "");
  FileRec f = Open("out", 256);
  // With blocks of 10, the first 3 bytes stay queued; the next 10 make 13 and all 13 reach the
  // file, while the last 3 wait for Flush.
  BufferedWriter w(f, 10);
  w.Write("abc");
  EXPECT_EQ("", testsupport::ReadWholeFile(dir_ / "out"));  // still queued
  w.Write(std::string("defghijklm"));
  EXPECT_EQ("abcdefghijklm", testsupport::ReadWholeFile(dir_ / "out"));
  w.Write("xyz");
  EXPECT_EQ(0, w.Flush());
  EXPECT_EQ("abcdefghijklmxyz", testsupport::ReadWholeFile(dir_ / "out"));
  EXPECT_EQ(256u, f.record_size);
  CloseFileRec(f);
}

TEST_F(FilePiecesTest, WriterStopsAtTheFirstFailure) {
  FileRec f;
  // /dev/full opens but fails every write, so the first 4-byte block of "abcdef" already fails
  // inside Write.
  BindFile(f, "/dev/full");
  ASSERT_TRUE(OpenRetry(f, 1));
  BufferedWriter w(f, 4);
  w.Write("abcdef");
  EXPECT_TRUE(w.failed());
  EXPECT_EQ(kShortWrite, w.status());  // the disk is full
  Status first = w.status();
  // Later bytes are dropped, and Flush hands back the first failure.
  w.Write("more");
  EXPECT_EQ(first, w.Flush());
  CloseFileRec(f);
}

TEST_F(FilePiecesTest, ReadToEndReadsPastTheSizeHintAndStopsAtANul) {
  std::string data(200000, 'x');
  data[150000] = '\0';
  WriteWholeFile(dir_ / "m.msg", data);
  {
    FileRec f = Open("m.msg");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(0, ReadToEnd(f, &bytes));
    EXPECT_EQ(data.size(), bytes.size());
    CloseFileRec(f);
  }
  {
    FileRec f = Open("m.msg");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(0, ReadToEnd(f, &bytes, 190));
    // Read up to the block holding the NUL, not the whole file.
    EXPECT_GT(bytes.size(), 150000u);
    EXPECT_LT(bytes.size(), data.size());
    CloseFileRec(f);
  }
  std::vector<uint8_t> whole;
  // The name written in capitals still finds m.msg, so the lookup ignores case.
  EXPECT_EQ(0, LoadWholeFile(dir_ / "M.MSG", &whole));
  EXPECT_EQ(data.size(), whole.size());
  EXPECT_EQ(kFileNotFound, LoadWholeFile(dir_ / "none", &whole));
}

TEST_F(FilePiecesTest, RangeLockIsReleasedOnEveryWayOut) {
  WriteWholeFile(dir_ / "area.jhr", std::string(1024, 'h'));
  const std::string name = dir_ / "area.jhr";
  FileRec f = Open("area.jhr");
  {
    RangeLock lock;
    ASSERT_EQ(0, lock.Acquire(f, 0, 1));
    EXPECT_TRUE(lock.held());
    // Another program cannot take byte 0 while the lock is held.
    OtherProcess other([&](OtherProcess::Channel&) {
      FileRec g;
      BindFile(g, name);
      if (!OpenRetry(g, 1)) return 1;
      return LockRange(g, 0, 1) == kLockViolation ? 0 : 2;
    });
    ASSERT_TRUE(other.started());
    EXPECT_EQ(0, other.Join());
  }  // the scope ends: released
  OtherProcess after([&](OtherProcess::Channel&) {
    FileRec g;
    BindFile(g, name);
    if (!OpenRetry(g, 1)) return 1;
    return LockRange(g, 0, 1) == 0 ? 0 : 2;
  });
  ASSERT_TRUE(after.started());
  EXPECT_EQ(0, after.Join());

  RangeLock lock;
  EXPECT_EQ(0, lock.Release());  // nothing held
  // A lock can also be taken and released by hand, after which held() is false.
  ASSERT_EQ(0, lock.Acquire(f, 5, 2));
  EXPECT_EQ(0, lock.Release());
  EXPECT_FALSE(lock.held());
  CloseFileRec(f);
}

}  // namespace
}  // namespace msgbase
