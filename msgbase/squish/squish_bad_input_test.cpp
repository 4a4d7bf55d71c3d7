// Damaged and hostile Squish files: nothing crashes, hangs or reads out of
// bounds; a bad frame makes its message unloadable and the rest reads.
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/squish/squish_msg_base.h"
#include "msgbase/squish/squish_test_util.h"
#include "testsupport/temp_dir.h"

namespace msgbase {
namespace {

using squish_test::OpenSquish;
using squish_test::PutU32At;
using squish_test::U32At;
using squish_test::WalkArea;
using squish_test::WritePlain;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// A corruption of a base of three messages; `data` and `index` are the
// files' bytes, `frames` the three frame offsets.
using Corruption = std::function<void(std::string& data, std::string& index,
                                      const std::vector<uint32_t>& frames)>;

struct BadCase {
  const char* name;
  Corruption corrupt;
  Status open_status;             // what OpenBase gives
  std::vector<int32_t> loaded;    // ids that still load
  size_t walked;                  // ids the walk visits
};

class SquishBadInputTest : public ::testing::Test {
 protected:
  std::string base() const { return dir_ / "area"; }

  // Three messages; their frame offsets.
  std::vector<uint32_t> MakeBase() {
    auto area = OpenSquish(base());
    std::vector<uint32_t> frames;
    if (!area) return frames;
    for (const char* text : {"first\r", "second\r", "third\r"}) {
      EXPECT_EQ(0, WritePlain(*area, "All", text));
      frames.push_back(U32At(ReadWholeFile(base() + ".sqd"), 108));
    }
    return frames;
  }

  testsupport::TempDir dir_;
};

TEST_F(SquishBadInputTest, DamagedFilesOpenOrFailCleanly) {
  const BadCase cases[] = {
      {"data file shorter than its header",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { d.resize(100); },
       0, {}, 3},
      {"data file cut inside the last frame",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) { d.resize(f[2] + 40); },
       0, {1, 2}, 3},
      {"base header length 400",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { d[0] = '\x90'; d[1] = 1; },
       1001, {}, 0},
      {"base header length 10",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { d[0] = 10; d[1] = 0; },
       204, {}, 0},
      {"frame header length 4",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { d[130] = 4; d[131] = 0; },
       204, {}, 0},
      {"frame offset past the end of the file",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) {
         PutU32At(i, 12, 0x7FFFFFF0);
       },
       0, {1, 3}, 3},
      {"frame offset inside the base header",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { PutU32At(i, 12, 8); },
       0, {1, 3}, 3},
      {"frame offset just short of the end",
       [](std::string& d, std::string& i, const std::vector<uint32_t>&) {
         PutU32At(i, 12, static_cast<uint32_t>(d.size() - 30));
       },
       0, {1, 3}, 3},
      {"chain that loops back on itself",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) {
         PutU32At(d, f[2] + 4, f[0]);
         PutU32At(d, f[0] + 8, f[2]);
       },
       0, {1, 2, 3}, 3},
      {"wrong FrameId",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) { PutU32At(d, f[1], 0x12345678); },
       0, {1, 3}, 3},
      {"free frame in the index",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) { d[f[1] + 24] = 1; },
       0, {1, 3}, 3},
      {"MessageLength smaller than 238",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) { PutU32At(d, f[1] + 16, 100); },
       0, {1, 3}, 3},
      {"MessageLength past the end of the file",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) {
         PutU32At(d, f[2] + 16, 0xFFFFFFF0u);
       },
       0, {1, 2}, 3},
      {"ControlLength larger than the frame",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) {
         PutU32At(d, f[1] + 20, 1000000);
       },
       0, {1, 3}, 3},
      {"index of odd length",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { i += "\x01\x02\x03\x04\x05"; },
       0, {1, 2, 3}, 3},
      {"index shorter than MessageCount",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { i.resize(24 + 7); },
       0, {1, 2}, 2},
      {"MessageCount far larger than the index",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { PutU32At(d, 4, 0x7FFFFFFF); },
       0, {1, 2, 3}, 3},
      {"MessageCount 0 with a full index",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { PutU32At(d, 4, 0); },
       0, {}, 0},
      {"empty index",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { i.clear(); },
       0, {}, 0},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir fresh;
    std::vector<uint32_t> frames = MakeBase();
    ASSERT_EQ(3u, frames.size());
    std::string data = ReadWholeFile(base() + ".sqd");
    std::string index = ReadWholeFile(base() + ".sqi");
    c.corrupt(data, index, frames);
    WriteWholeFile(base() + ".sqd", data);
    WriteWholeFile(base() + ".sqi", index);

    SquishMsgBase area;
    area.SetBasePath(base());
    Status s = area.OpenBase();
    EXPECT_EQ(c.open_status, s);
    if (s == 0) {
      squish_test::Walk w = WalkArea(area);
      EXPECT_EQ(c.walked, w.ids.size());
      EXPECT_EQ(c.loaded, w.loaded);
      for (int32_t id : w.ids) {
        area.SeekFirst(id);
        area.LoadHeader();
        bool loads = area.LoadStatus() == 0;
        bool listed = std::find(c.loaded.begin(), c.loaded.end(), id) != c.loaded.end();
        EXPECT_EQ(listed, loads) << id;
        if (!loads) {
          EXPECT_EQ(202, area.LoadStatus()) << id;
          EXPECT_EQ("", area.GetFromName());
          EXPECT_EQ("", squish_test::ReadText(area));
        }
      }
      // The area still takes a message, which reads back, and keeps
      // every message that loaded before.
      EXPECT_EQ(0, WritePlain(area, "All", "after\r"));
      squish_test::Walk after = WalkArea(area);
      ASSERT_FALSE(after.loaded.empty());
      area.SeekFirst(after.loaded.back());
      area.LoadHeader();
      EXPECT_EQ("after\r", squish_test::ReadText(area));
      for (int32_t id : c.loaded) {
        EXPECT_NE(after.loaded.end(), std::find(after.loaded.begin(), after.loaded.end(), id))
            << id;
      }
      area.CloseBase();
    }
    // Start the next case from nothing.
    std::remove((base() + ".sqd").c_str());
    std::remove((base() + ".sqi").c_str());
    std::remove((base() + ".sql").c_str());
  }
}

TEST_F(SquishBadInputTest, FreeChainLoopsAndStrayOffsetsDoNotHang) {
  std::vector<uint32_t> frames = MakeBase();
  ASSERT_EQ(3u, frames.size());
  {
    auto area = OpenSquish(base());
    ASSERT_TRUE(area);
    for (int32_t id : {1, 2}) {
      area->SeekFirst(id);
      area->LoadHeader();
      area->DeleteCurrent();
    }
  }
  // Free chain 1 -> 2 -> 1 -> ...; the header's tail points elsewhere.
  std::string data = ReadWholeFile(base() + ".sqd");
  PutU32At(data, frames[1] + 4, frames[0]);
  PutU32At(data, 116, 0x7FFFFF00);
  WriteWholeFile(base() + ".sqd", data);
  auto area = OpenSquish(base());
  ASSERT_TRUE(area);
  // Small texts reuse the free frames; larger ones are appended.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, WritePlain(*area, "All", i < 2 ? "a\r" : std::string(1000, 'b')));
  }
  squish_test::Walk w = WalkArea(*area);
  EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7}), w.loaded);

  // EndFrame pointing back into the frames is not trusted: a new frame
  // never overwrites one in use.
  data = ReadWholeFile(base() + ".sqd");
  PutU32At(data, 120, 300);
  WriteWholeFile(base() + ".sqd", data);
  area = OpenSquish(base());
  ASSERT_TRUE(area);
  ASSERT_EQ(0, WritePlain(*area, "All", std::string(2000, 'c')));
  w = WalkArea(*area);
  EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7, 8}), w.loaded);
}

}  // namespace
}  // namespace msgbase
