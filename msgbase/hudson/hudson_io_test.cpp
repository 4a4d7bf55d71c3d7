#include "msgbase/hudson/hudson_io.h"

#include <string>

#include "gtest/gtest.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace hudson {
namespace {

TEST(HudsonReadAheadTest, ServesRangesAndRereadsWhatItDoesNotHold) {
  testsupport::TempDir dir;
  std::string data;
  for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>('a' + i % 26));
  testsupport::WriteWholeFile(dir / "f", data);
  FileRec f;
  BindFile(f, dir / "f");
  ASSERT_TRUE(OpenRetry(f, 1));
  ReadAhead cache(16);
  char buf[64];
  size_t got = 0;
  struct Case {
    int64_t offset;
    size_t n;
    size_t want;
  } cases[] = {
      {0, 10, 10}, {10, 6, 6},   // from the first block
      {12, 10, 10},              // crosses its end: read anew from 12
      {95, 10, 5},               // the end of the file
      {200, 4, 0},               // past it
      {3, 40, 40},               // larger than the block: read directly
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, cache.Read(f, c.offset, buf, c.n, &got)) << c.offset;
    ASSERT_EQ(c.want, got) << c.offset;
    EXPECT_EQ(data.substr(static_cast<size_t>(std::min<int64_t>(c.offset, 100)), c.want),
              std::string(buf, got));
  }
  // Bytes appended after a short read are seen.
  ASSERT_EQ(0, WriteAt(f, 100, "XYZ", 3));
  ASSERT_EQ(0, cache.Read(f, 98, buf, 5, &got));
  EXPECT_EQ("uvXYZ", std::string(buf, got));
  CloseFileRec(f);
}

}  // namespace
}  // namespace hudson
}  // namespace msgbase
