// Making a Squish base: the files a creation cut short leaves behind are
// made again by opening for output, and a base that holds messages is
// never made over, whatever file of it is missing.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/area.h"
#include "msgbase/squish/squish_msg_base.h"
#include "msgbase/squish/squish_test_util.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using squish_test::U32At;
using squish_test::WritePlain;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

class SquishCreateTest : public ::testing::Test {
 protected:
  std::string base() const { return dir_ / "area"; }
  testsupport::TempDir dir_;
};

// What a kill during creation can leave: the data file cut anywhere within
// its header, with or without the index and last-read files.
TEST_F(SquishCreateTest, HalfMadeBasesAreMadeAgainWhenOpenedForOutput) {
  struct Case {
    const char* what;
    size_t data_bytes;  // of a new base's header
    bool index;
    bool last_read;
  };
  const Case cases[] = {
      {"empty data file alone", 0, false, false},
      {"data file cut inside its header", 100, false, false},
      {"whole header, no index", 256, false, false},
      {"whole header and last-read file, no index", 256, false, true},
      {"empty data file beside an empty index", 0, true, true},
      {"data file cut inside its header beside an index", 2, true, false},
  };
  std::string whole_header;
  {
    SquishMsgBase made;
    made.SetBasePath(dir_ / "model");
    ASSERT_EQ(0, made.CreateBase(0, 10));
    whole_header = ReadWholeFile(dir_ / "model.sqd");
    ASSERT_EQ(256u, whole_header.size());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* ext : {".sqd", ".sqi", ".sql"}) std::remove((base() + ext).c_str());
    WriteWholeFile(base() + ".sqd", whole_header.substr(0, c.data_bytes));
    if (c.index) WriteWholeFile(base() + ".sqi", "");
    if (c.last_read) WriteWholeFile(base() + ".sql", "");

    SquishMsgBase probe;
    probe.SetBasePath(base());
    EXPECT_FALSE(probe.BaseExists());

    Area area;
    ASSERT_TRUE(OpenOrCreateArea(area, "S" + base()));
    ASSERT_EQ(0, WritePlain(*area, "All", "Hello"));
    ASSERT_TRUE(CloseArea(area));
    const std::string sqd = ReadWholeFile(base() + ".sqd");
    EXPECT_EQ(1u, U32At(sqd, 4));      // MessageCount
    EXPECT_EQ(256u, U32At(sqd, 104));  // FirstFrame right after the header
    EXPECT_EQ(2u, U32At(sqd, 20));     // NextUniqueId
    EXPECT_EQ(12u, ReadWholeFile(base() + ".sqi").size());
  }
}

TEST_F(SquishCreateTest, ABaseHoldingMessagesIsNeverMadeOver) {
  {
    Area area;
    ASSERT_TRUE(OpenOrCreateArea(area, "S" + base()));
    ASSERT_EQ(0, WritePlain(*area, "All", "Kept"));
    ASSERT_TRUE(CloseArea(area));
  }
  const std::string sqd = ReadWholeFile(base() + ".sqd");
  ASSERT_GT(sqd.size(), 256u);
  std::remove((base() + ".sqi").c_str());
  std::remove((base() + ".sql").c_str());

  SquishMsgBase probe;
  probe.SetBasePath(base());
  EXPECT_TRUE(probe.BaseExists());
  Area area;
  EXPECT_FALSE(OpenOrCreateArea(area, "S" + base()));  // no index: does not open
  EXPECT_EQ(sqd, ReadWholeFile(base() + ".sqd"));
}

TEST_F(SquishCreateTest, DataFilesOfOtherMakersAreLeftToOpenBase) {
  // Data files this driver does not write itself, beside an index: one
  // declaring a shorter header opens as it is; one declaring a header too
  // long to read fails to open and stays untouched.
  std::string shorter(200, '\0');
  shorter[0] = static_cast<char>(200);
  std::string too_long(300, '\0');
  too_long[0] = static_cast<char>(400 & 0xFF);
  too_long[1] = static_cast<char>(400 >> 8);
  struct Case {
    const char* what;
    std::string data;
    bool opens;
  };
  const std::vector<Case> cases = {{"declares 200 bytes", shorter, true},
                                   {"declares 400 bytes", too_long, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(base() + ".sqd", c.data);
    WriteWholeFile(base() + ".sqi", "");
    SquishMsgBase probe;
    probe.SetBasePath(base());
    EXPECT_TRUE(probe.BaseExists());
    Area area;
    EXPECT_EQ(c.opens, OpenOrCreateArea(area, "S" + base()));
    if (area) CloseArea(area);
    EXPECT_EQ(c.data, ReadWholeFile(base() + ".sqd"));
  }
}

}  // namespace
}  // namespace msgbase
