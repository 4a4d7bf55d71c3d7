/*
 * Tests for the shared files against real files in a temporary directory. They check that creation
 * leaves existing files alone, whatever their letter case. They check that counter and flag
 * updates fail with a lock violation while another process holds the same bytes, but go through
 * for other areas. They also check counter wrap-around and the exact bytes that appended
 * fast-index entries add.
 */
#include "msgbase/ezy/ezy_shared.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/core/file_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/tests/other_process.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace ezy {
namespace {

using testsupport::ReadWholeFile;

class EzySharedTest : public ::testing::Test {
 protected:
  // A 1 ms retry pause keeps the lock-violation cases short; TearDown restores the saved value for
  // other tests.
  void SetUp() override {
    saved_pause_ = g_retry_pause_ms;
    g_retry_pause_ms = 1;
    ASSERT_EQ(0, CreateSharedFiles(base_));
  }
  void TearDown() override { g_retry_pause_ms = saved_pause_; }

  testsupport::TempDir dir_;
  // `base_` is built from `dir_`, so `dir_` must stay declared before it; the trailing "/" is part
  // of the base path the functions expect.
  std::string base_ = dir_.path() + "/";
  uint32_t saved_pause_ = 0;
};

TEST_F(EzySharedTest, CreatesOnlyWhatIsMissing) {
  EXPECT_EQ("", ReadWholeFile(dir_ / "msgfast.bbs"));
  EXPECT_EQ(std::string(1024, '\0'), ReadWholeFile(dir_ / "spoolard.bbs"));
  EXPECT_EQ(std::string(2048, '\0'), ReadWholeFile(dir_ / "msgcount.bbs"));
  // Changed contents show that a second CreateSharedFiles does not rewrite an existing file.
  testsupport::WriteWholeFile(dir_ / "msgcount.bbs", "kept");
  std::remove((dir_ / "spoolard.bbs").c_str());
  // Only an upper-case flags file is left, to show that a differently cased name counts as
  // present.
  testsupport::WriteWholeFile(dir_ / "SPOOLARD.BBS", "also kept");
  ASSERT_EQ(0, CreateSharedFiles(base_));
  EXPECT_EQ("kept", ReadWholeFile(dir_ / "msgcount.bbs"));
  EXPECT_EQ("also kept", ReadWholeFile(dir_ / "SPOOLARD.BBS"));
  // No second file in lower case beside it.
  EXPECT_FALSE(platform::ExactNameExists(dir_ / "spoolard.bbs"));
}

// Another program holding the word or byte of an area keeps the update
// out until it lets go; other areas' words are free meanwhile.
TEST_F(EzySharedTest, UpdatesWaitForTheLockOnTheirWordOrByte) {
  const std::string counters = dir_ / "msgcount.bbs";
  const std::string flags = dir_ / "spoolard.bbs";
  // The child holds the counter word and flag byte of area 3 until the test sends its message,
  // then returns.
  platform_test::OtherProcess other([&](platform_test::OtherProcess::Channel& ch) {
    platform::File c, f;
    if (c.Open(counters, platform::kReadWriteDenyNone) != 0) return 1;
    if (f.Open(flags, platform::kReadWriteDenyNone) != 0) return 2;
    if (c.Lock(CounterOffset(3), 2) != 0) return 3;
    if (f.Lock(ExportFlagOffset(3), 1) != 0) return 4;
    ch.Tell('L');
    ch.Await();
    return 0;
  });
  ASSERT_TRUE(other.started());
  ASSERT_TRUE(other.Expect('L'));
  // Area 3's bytes stay locked through every retry, so the update gives up with kLockViolation and
  // changes nothing.
  EXPECT_EQ(kLockViolation, BumpCounter(base_, 3));
  EXPECT_EQ(kLockViolation, SetExportFlag(base_, 3));
  // Areas 2 and 4 sit next to the locked bytes; their updates succeeding shows that each lock
  // covers only its own word or byte.
  EXPECT_EQ(0, BumpCounter(base_, 2));
  EXPECT_EQ(0, BumpCounter(base_, 4));
  EXPECT_EQ(0, SetExportFlag(base_, 4));
  other.Send('u');
  EXPECT_EQ(0, other.Join());
  // Once the child has ended, area 3 can be bumped twice and flagged.
  EXPECT_EQ(0, BumpCounter(base_, 3));
  EXPECT_EQ(0, BumpCounter(base_, 3));
  EXPECT_EQ(0, SetExportFlag(base_, 3));
  const std::string c = ReadWholeFile(counters);
  // Words for areas 1 to 4: 0, 1 (area 2), 2 (area 3), 1 (area 4), low byte first.
  EXPECT_EQ(std::string("\0\0\1\0\2\0\1\0", 8), c.substr(0, 8));
  const std::string f = ReadWholeFile(flags);
  // Flag bytes for areas 3 and 4 are set; area 3's earlier failed attempt left nothing.
  EXPECT_EQ(std::string("\0\0\1\1\0", 5), f.substr(0, 5));
}

TEST_F(EzySharedTest, CounterWordsWrapAndFastEntriesAppend) {
  std::string c(2048, '\0');
  // Area 1's counter starts at 0xFFFF, so one bump must wrap it to 0.
  c[0] = '\xff';
  c[1] = '\xff';
  testsupport::WriteWholeFile(dir_ / "msgcount.bbs", c);
  EXPECT_EQ(0, BumpCounter(base_, 1));
  EXPECT_EQ(std::string(2, '\0'), ReadWholeFile(dir_ / "msgcount.bbs").substr(0, 2));

  EXPECT_EQ(0, AppendFastEntry(base_, {1, 2, 3}));
  EXPECT_EQ(0, AppendFastEntry(base_, {4, 5, 6}));
  // Entry {1, 2, 3} is CRC 1, area 2, number 3, each little-endian; the second entry follows
  // directly, at the end of the file.
  EXPECT_EQ(std::string("\1\0\0\0\2\0\3\0\4\0\0\0\5\0\6\0", 16),
            ReadWholeFile(dir_ / "msgfast.bbs"));
}

}  // namespace
}  // namespace ezy
}  // namespace msgbase
