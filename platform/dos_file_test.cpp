/*
 * Tests of File, DeleteFile and CreateUniqueFile in a fresh temporary directory per test. Names
 * are given in other letter cases and with backslashes to check case-insensitive resolution. The
 * tests cover positions and gaps, the mapping of errors to DOS statuses, moves, appends, and
 * open-file-description locks between processes and between descriptors of one process. They also
 * cover the deny-write emulation. Where two processes are involved, OtherProcess runs the holder,
 * and the test steps in turn through Tell, Expect, Send and Await.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/tests/other_process.h"
#include "testsupport/temp_dir.h"

namespace platform {
namespace {

using platform_test::OtherProcess;
using testsupport::ReadWholeFile;
using testsupport::TempDir;
using testsupport::WriteWholeFile;

class FileTest : public ::testing::Test {
 protected:
  // Lists the temporary directory through ListDirectory and keeps only the names, to check how
  // many entries exist and how they are spelled.
  std::vector<std::string> DirNames() {
    std::vector<DirEntry> entries;
    EXPECT_EQ(ListDirectory(dir_.path(), "*", 0x3F, &entries), kOk);
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
  }
  // Reads at most 64 bytes from the start, so it only serves small files, and it leaves the
  // position after the last byte read.
  std::string Contents(File& f) {
    std::string data(64, '\0');
    size_t got = 0;
    EXPECT_EQ(f.Seek(0), kOk);
    EXPECT_EQ(f.Read(&data[0], data.size(), &got), kOk);
    data.resize(got);
    return data;
  }

  TempDir dir_;
};

TEST_F(FileTest, CreatingAnotherSpellingReusesTheExistingFile) {
  WriteWholeFile(dir_ / "area.jhr", "old contents");
  File f;
  // The existing lower-case file is found and opened, and its path keeps the spelling on disk.
  ASSERT_EQ(f.Create(dir_ / "Area.Jhr"), kOk);
  EXPECT_EQ(f.path(), dir_ / "area.jhr");
  ASSERT_EQ(f.Write("new", 3), kOk);
  ASSERT_EQ(f.Close(), kOk);
  EXPECT_EQ(DirNames(), std::vector<std::string>{"area.jhr"});
  // O_TRUNC cut the 12 old bytes, leaving only the 3 written.
  EXPECT_EQ(ReadWholeFile(dir_ / "area.jhr"), "new");

  // A new name keeps the caller's spelling.
  ASSERT_EQ(f.Create(dir_.path() + "\\Fresh.JDT"), kOk);
  EXPECT_EQ(f.path(), dir_ / "Fresh.JDT");
}

TEST_F(FileTest, CreateNewNeverReplacesAnything) {
  WriteWholeFile(dir_ / "area.jhr", "keep");
  File f;
  EXPECT_EQ(f.CreateNew(dir_ / "AREA.JHR"), kFileExists);
  // A refused CreateNew opens nothing.
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(ReadWholeFile(dir_ / "area.jhr"), "keep");
  ASSERT_EQ(f.CreateNew(dir_ / "Work.Tmp"), kOk);
  EXPECT_TRUE(f.is_open());
  File again;
  // The file made just before as "Work.Tmp" blocks the lower-case spelling.
  EXPECT_EQ(again.CreateNew(dir_ / "work.tmp"), kFileExists);
  EXPECT_EQ(again.CreateNew(dir_ / "nowhere/work.tmp"), kPathNotFound);
}

TEST_F(FileTest, ReadWriteSeekAndTruncate) {
  File f;
  ASSERT_EQ(f.Create(dir_ / "data"), kOk);
  ASSERT_EQ(f.Write("0123456789", 10), kOk);
  int64_t pos = -1;
  ASSERT_EQ(f.Tell(&pos), kOk);
  EXPECT_EQ(pos, 10);

  // Past the end: the gap reads as zeros.
  ASSERT_EQ(f.Seek(12), kOk);
  ASSERT_EQ(f.Write("Z", 1), kOk);
  EXPECT_EQ(Contents(f), std::string("0123456789\0\0Z", 13));

  ASSERT_EQ(f.Seek(4), kOk);
  char buf[4] = {'x', 'x', 'x', 'x'};
  size_t got = 0;
  // The position is 4, since Contents left it at 13. Three bytes come back, "456", so buf[3] keeps
  // its 'x' and the position becomes 7.
  ASSERT_EQ(f.Read(buf, 3, &got), kOk);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 4), "456x");
  ASSERT_EQ(f.Truncate(), kOk);  // at 7
  int64_t size = -1;
  ASSERT_EQ(f.Size(&size), kOk);
  EXPECT_EQ(size, 7);
  ASSERT_EQ(f.SeekEnd(&pos), kOk);
  EXPECT_EQ(pos, 7);
  // At the end, Read returns kOk with got 0.
  ASSERT_EQ(f.Read(buf, 4, &got), kOk);
  EXPECT_EQ(got, 0u);  // the end of the file is no error
  EXPECT_EQ(f.Sync(), kOk);
  EXPECT_EQ(ReadWholeFile(dir_ / "data"), "0123456");
}

TEST_F(FileTest, ReadAndWriteAtAnOffsetLeaveThePositionAlone) {
  File f;
  ASSERT_EQ(f.Create(dir_ / "data"), kOk);
  ASSERT_EQ(f.Write("0123", 4), kOk);
  // The position stays at 4 after both writes. The file grows to 8 bytes, "0x23", two zeros, then
  // "AB".
  ASSERT_EQ(f.WriteAt(6, "AB", 2), kOk);  // the gap reads as zeros
  ASSERT_EQ(f.WriteAt(1, "x", 1), kOk);
  int64_t pos = -1;
  ASSERT_EQ(f.Tell(&pos), kOk);
  EXPECT_EQ(pos, 4);
  char buf[8] = {};
  size_t got = 0;
  // Only offsets 5 to 7 exist, so 3 of the 8 bytes asked for come back.
  ASSERT_EQ(f.ReadAt(5, buf, 8, &got), kOk);
  EXPECT_EQ(got, 3u);  // the end of the file is no error
  EXPECT_EQ(std::string(buf, 3), std::string("\0AB", 3));
  ASSERT_EQ(f.ReadAt(100, buf, 1, &got), kOk);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(f.Tell(&pos), kOk);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(ReadWholeFile(dir_ / "data"), std::string("0x23\0\0AB", 8));
}

TEST_F(FileTest, OpenFailuresMapToDosStatuses) {
  WriteWholeFile(dir_ / "plain", "x");
  ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0777), 0);
  struct Case {
    std::string name;
    uint8_t mode;
    Status status;
  };
  const Case cases[] = {
      {dir_ / "missing", kReadDenyNone, kFileNotFound},
      {dir_ / "nodir/missing", kReadDenyNone, kPathNotFound},
      {dir_ / "plain/missing", kReadDenyNone, kPathNotFound},  // ENOTDIR
      {dir_ / "SUB", kReadDenyNone, kAccessDenied},
      {dir_ / "sub", kReadWriteDenyNone, kAccessDenied},  // EISDIR
      {"", kReadDenyNone, kFileNotFound},
  };
  for (const Case& c : cases) {
    File f;
    EXPECT_EQ(f.Open(c.name, c.mode), c.status) << c.name;
    // Each failing Open leaves the File closed.
    EXPECT_FALSE(f.is_open()) << c.name;
  }
  File f;
  EXPECT_EQ(f.Create(dir_ / "nodir/new"), kPathNotFound);
  // Create on a directory is refused like Open.
  EXPECT_EQ(f.Create(dir_ / "sub"), kAccessDenied);
}

TEST_F(FileTest, PermissionIsAccessDenied) {
  // The directory is opened to all, so the unprivileged run can reach the files. The checks run
  // without privilege because a privileged process would pass the permission bits.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  WriteWholeFile(dir_ / "readonly", "x");
  WriteWholeFile(dir_ / "secret", "x");
  ASSERT_EQ(chmod((dir_ / "readonly").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir_ / "secret").c_str(), 0), 0);
  // The lambda's result names the first check that failed, and 0 means all passed.
  int failed = platform_test::RunUnprivileged([&] {
    File f;
    if (f.Open(dir_ / "READONLY", kReadWriteDenyNone) != kAccessDenied) return 1;
    if (f.Open(dir_ / "readonly", kReadDenyNone) != kOk) return 2;
    if (f.Open(dir_ / "Secret", kReadDenyNone) != kAccessDenied) return 3;
    // Create truncates, which needs write access to the read-only file.
    if (f.Create(dir_ / "readonly") != kAccessDenied) return 4;
    return 0;
  });
  EXPECT_EQ(failed, 0);
}

TEST_F(FileTest, ClosedFileIsAnInvalidHandle) {
  File f;
  char c;
  size_t got;
  // Every operation on a never-opened File reports kInvalidHandle.
  EXPECT_EQ(f.Read(&c, 1, &got), kInvalidHandle);
  EXPECT_EQ(f.Write("x", 1), kInvalidHandle);
  EXPECT_EQ(f.Seek(0), kInvalidHandle);
  EXPECT_EQ(f.Lock(0, 1), kInvalidHandle);
  EXPECT_EQ(f.Close(), kInvalidHandle);
  ASSERT_EQ(f.Create(dir_ / "x"), kOk);
  EXPECT_EQ(f.Close(), kOk);
  // The first Close reset the descriptor, so a second Close is kInvalidHandle again.
  EXPECT_EQ(f.Close(), kInvalidHandle);
}

TEST_F(FileTest, WriteToAFullDiskIsShortWrite) {
  File f;
  if (f.Open("/dev/full", kReadWriteDenyNone) != kOk) {
    GTEST_SKIP() << "no /dev/full here";
  }
  // Writes to /dev/full fail as on a full disk, and that must come out as kShortWrite. The test is
  // skipped where the device cannot be opened.
  EXPECT_EQ(f.Write("data", 4), kShortWrite);
}

TEST_F(FileTest, MovedFileKeepsItsDescriptor) {
  File a;
  ASSERT_EQ(a.Create(dir_ / "m"), kOk);
  File b(std::move(a));
  // The moved-from File holds no descriptor afterwards.
  EXPECT_FALSE(a.is_open());
  ASSERT_TRUE(b.is_open());
  EXPECT_EQ(b.Write("ok", 2), kOk);
  File c;
  ASSERT_EQ(c.Create(dir_ / "other"), kOk);
  // Move assignment first closes c's own file "other", then takes b's descriptor and path.
  c = std::move(b);
  EXPECT_EQ(c.path(), dir_ / "m");
  EXPECT_EQ(c.Close(), kOk);
  EXPECT_EQ(ReadWholeFile(dir_ / "m"), "ok");
}

TEST_F(FileTest, AppendsLandAtTheEndWhateverAnotherWriterDid) {
  WriteWholeFile(dir_ / "msgfast.bbs", "ab");
  File first, second;
  // Both appenders open the same file, found through different spellings.
  ASSERT_EQ(first.OpenAppend(dir_ / "MsgFast.Bbs"), kOk);
  ASSERT_EQ(second.OpenAppend(dir_ / "msgfast.bbs"), kOk);
  ASSERT_EQ(first.Write("cd", 2), kOk);
  // The second descriptor has not seen the first's write, yet its record
  // goes after it, not over it.
  ASSERT_EQ(second.Write("ef", 2), kOk);
  ASSERT_EQ(first.Write("gh", 2), kOk);
  EXPECT_EQ(ReadWholeFile(dir_ / "msgfast.bbs"), "abcdefgh");
  // A deny-write holder does not keep an appender out.
  File holder;
  // OpenAppend opens deny-none, so the later OpenAppend takes no sharing lock and is not refused
  // while a deny-write holder has the file.
  ASSERT_EQ(holder.Open(dir_ / "msgfast.bbs", kReadWriteDenyWrite), kOk);
  File third;
  EXPECT_EQ(third.OpenAppend(dir_ / "msgfast.bbs"), kOk);
  File missing;
  // OpenAppend never creates: a missing file is kFileNotFound.
  EXPECT_EQ(missing.OpenAppend(dir_ / "none.bbs"), kFileNotFound);
}

TEST_F(FileTest, LockHeldByAnotherProcess) {
  WriteWholeFile(dir_ / "msginfo.bbs", std::string(512, 'i'));
  const std::string name = dir_ / "MSGINFO.BBS";
  OtherProcess other([&](OtherProcess::Channel& ch) {
    File f;
    if (f.Open(name, kReadWriteDenyNone) != kOk) return 1;
    if (f.Lock(406, 1) != kOk) return 2;
    ch.Tell('L');
    ch.Await();
    if (f.Unlock(406, 1) != kOk) return 3;
    ch.Tell('U');
    ch.Await();
    return 0;
  });
  // The child tells 'L' only once it holds byte 406, so the checks below run while the lock is
  // held.
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(other.Expect('L'));

  File f;
  ASSERT_EQ(f.Open(name, kReadWriteDenyNone), kOk);
  EXPECT_EQ(f.Lock(406, 1), kLockViolation);
  // [400,410) covers 406. [0,406) ends at 405 and [407,507) starts after 406, so both are granted.
  EXPECT_EQ(f.Lock(400, 10), kLockViolation);  // overlaps
  EXPECT_EQ(f.Lock(0, 406), kOk);              // ends just before
  EXPECT_EQ(f.Unlock(0, 406), kOk);
  EXPECT_EQ(f.Lock(407, 100), kOk);
  EXPECT_EQ(f.Unlock(407, 100), kOk);
  // Reading is not stopped by the lock: the locks only exclude lockers.
  File reader;
  ASSERT_EQ(reader.Open(name, kReadDenyNone), kOk);
  // The read-only descriptor takes a read lock, which still conflicts with the child's write lock.
  EXPECT_EQ(reader.Lock(406, 1), kLockViolation);

  // 'u' wakes the child, and its 'U' comes only after the unlock, so the lock below must succeed.
  other.Send('u');
  ASSERT_TRUE(other.Expect('U'));
  EXPECT_EQ(f.Lock(406, 1), kOk);
  EXPECT_EQ(f.Unlock(406, 1), kOk);
  EXPECT_EQ(other.Join(), 0);
}

TEST_F(FileTest, TwoDescriptorsOfOneProcessExcludeEachOther) {
  WriteWholeFile(dir_ / "base.sqd", "data");
  File a, b;
  ASSERT_EQ(a.Open(dir_ / "base.sqd", kReadWriteDenyNone), kOk);
  ASSERT_EQ(b.Open(dir_ / "BASE.SQD", kReadWriteDenyNone), kOk);
  ASSERT_EQ(a.Lock(0, 1), kOk);
  EXPECT_EQ(a.Lock(0, 1), kOk);  // a holder may lock its own range again
  // Locks belong to the open file description, so b conflicts with a even in the same process.
  EXPECT_EQ(b.Lock(0, 1), kLockViolation);
  ASSERT_EQ(a.Close(), kOk);  // closing releases the lock
  EXPECT_EQ(b.Lock(0, 1), kOk);
  // A negative start is refused before any lock call, and the EINVAL comes out as kAccessDenied.
  EXPECT_EQ(b.Lock(-1, 1), kAccessDenied);
}

TEST_F(FileTest, DenyWriteOpensExcludeEachOther) {
  WriteWholeFile(dir_ / "msghdr.bbs", "hdr");
  const std::string name = dir_ / "MsgHdr.Bbs";
  File first;
  ASSERT_EQ(first.Open(name, kReadWriteDenyWrite), kOk);

  File second;
  // The second deny-write open meets the first's exclusive lock on the far byte, and its
  // descriptor is closed again.
  EXPECT_EQ(second.Open(name, kReadWriteDenyWrite), kSharingViolation);
  EXPECT_FALSE(second.is_open());

  // Deny-none opens are not refused, and the drivers' own lock bytes are
  // not taken by the sharing emulation.
  File reader, writer;
  ASSERT_EQ(reader.Open(name, kReadDenyNone), kOk);
  ASSERT_EQ(writer.Open(name, kReadWriteDenyNone), kOk);
  EXPECT_EQ(writer.Lock(0, 1), kOk);
  EXPECT_EQ(writer.Lock(406, 1), kOk);
  // Even a range of about 2 GiB stays far below the sharing byte, so it does not meet the first's
  // lock.
  EXPECT_EQ(writer.Lock(0, 0x7FFFFFFF), kOk);

  ASSERT_EQ(first.Close(), kOk);
  // Closing the first holder released the sharing byte.
  EXPECT_EQ(second.Open(name, kReadWriteDenyWrite), kOk);
}

TEST_F(FileTest, DenyWriteHeldByAnotherProcess) {
  WriteWholeFile(dir_ / "area.jdx", "idx");
  const std::string name = dir_ / "area.jdx";
  OtherProcess other([&](OtherProcess::Channel& ch) {
    File f;
    if (f.Open(name, kReadWriteDenyWrite) != kOk) return 1;
    ch.Tell('O');
    ch.Await();
    return 0;
  });
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(other.Expect('O'));
  File f;
  EXPECT_EQ(f.Open(name, kReadWriteDenyWrite), kSharingViolation);
  // A deny-none open takes no sharing lock, so the child's hold does not refuse it.
  EXPECT_EQ(f.Open(name, kReadDenyNone), kOk);
  EXPECT_EQ(other.Join(), 0);  // the child's descriptor goes, with its lock
  // Open closes the File's previous descriptor first, and the child has exited, so nothing holds
  // the byte.
  EXPECT_EQ(f.Open(name, kReadWriteDenyWrite), kOk);
}

TEST_F(FileTest, DeleteFindsAnySpelling) {
  WriteWholeFile(dir_ / "LastRead", "");
  // A backslash and lower case still find "LastRead".
  EXPECT_EQ(DeleteFile(dir_.path() + "\\lastread"), kOk);
  EXPECT_TRUE(DirNames().empty());
  EXPECT_EQ(DeleteFile(dir_ / "lastread"), kFileNotFound);
  EXPECT_EQ(DeleteFile(dir_ / "nodir/lastread"), kPathNotFound);
}

TEST_F(FileTest, UniqueFilesAreCreatedAndDistinct) {
  std::set<std::string> names;
  // Both separators end the directory name, and the 40 names made must all differ.
  for (const std::string& dir : {dir_.path() + "/", dir_.path() + "\\"}) {
    for (int i = 0; i < 20; ++i) {
      std::string name;
      ASSERT_EQ(CreateUniqueFile(dir, &name), kOk);
      // Only the generated name comes back, without any directory part.
      EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
      struct stat st;
      ASSERT_EQ(stat((dir_ / name).c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_size, 0);
      EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    }
  }
  std::string name;
  // A missing directory is kPathNotFound, not kFileNotFound.
  EXPECT_EQ(CreateUniqueFile(dir_ / "nodir/", &name), kPathNotFound);
}

}  // namespace
}  // namespace platform
