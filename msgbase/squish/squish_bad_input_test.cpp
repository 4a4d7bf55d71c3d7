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
  Status damage = 0;              // DamageStatus, and what a write gives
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
       0, {}, 3, kStatusBaseInconsistent},
      {"data file cut inside the last frame",
       [](std::string& d, std::string&, const std::vector<uint32_t>& f) { d.resize(f[2] + 40); },
       0, {1, 2}, 3, kStatusBaseInconsistent},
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
       0, {1, 3}, 3, kStatusBaseInconsistent},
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
      // Counts and index at odds: every entry is read, nothing written.
      {"index shorter than MessageCount",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { i.resize(24 + 7); },
       0, {1, 2}, 2, kStatusBaseInconsistent},
      {"MessageCount far larger than the index",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { PutU32At(d, 4, 0x7FFFFFFF); },
       0, {1, 2, 3}, 3, kStatusBaseInconsistent},
      {"MessageCount 0 with a full index",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { PutU32At(d, 4, 0); },
       0, {1, 2, 3}, 3, kStatusBaseInconsistent},
      {"empty index",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { i.clear(); },
       0, {}, 0, kStatusBaseInconsistent},
      {"data file and index swapped",
       [](std::string& d, std::string& i, const std::vector<uint32_t>&) { std::swap(d, i); },
       0, {}, 21, kStatusBaseInconsistent},  // the data file's bytes as entries, none loads
      // What a store or a deletion stopped halfway leaves: written to.
      {"MessageCount one short of the index",
       [](std::string& d, std::string&, const std::vector<uint32_t>&) { PutU32At(d, 4, 2); },
       0, {1, 2, 3}, 3},
      {"index ending with a repeated entry",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) { i += i.substr(24, 12); },
       0, {1, 2, 3}, 3},
      {"index ending with free slots another program left",
       [](std::string&, std::string& i, const std::vector<uint32_t>&) {
         std::string slot(12, '\xff');
         PutU32At(slot, 0, 0);
         i += slot + slot;
       },
       0, {1, 2, 3}, 3},
      {"index ending with a repeated entry, MessageCount one short",
       [](std::string& d, std::string& i, const std::vector<uint32_t>&) {
         i = i.substr(0, 12) + i.substr(24, 12) + i.substr(24, 12);
         PutU32At(d, 4, 3);
       },
       0, {1, 3}, 2},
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
      // How each message reads: its status and text.
      auto reading = [&area](int32_t id) {
        area.SeekFirst(id);
        area.LoadHeader();
        return std::to_string(area.LoadStatus()) + ":" + squish_test::ReadText(area);
      };
      std::vector<std::string> before;
      for (int32_t id : w.ids) before.push_back(reading(id));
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
      EXPECT_EQ(c.damage, area.DamageStatus());
      if (c.damage != 0) {
        // A damaged area is left as it is.
        EXPECT_EQ(c.damage, WritePlain(area, "All", "after\r"));
        area.CloseBase();
        EXPECT_EQ(data, ReadWholeFile(base() + ".sqd"));
        EXPECT_EQ(index, ReadWholeFile(base() + ".sqi"));
        std::remove((base() + ".sqd").c_str());
        std::remove((base() + ".sqi").c_str());
        std::remove((base() + ".sql").c_str());
        continue;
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
      // The new frame went over none of the old ones: those that loaded
      // read as before, and none shows the new text.
      for (size_t k = 0; k < w.ids.size(); ++k) {
        const std::string now = reading(w.ids[k]);
        if (before[k].compare(0, 2, "0:") == 0) {
          EXPECT_EQ(before[k], now) << w.ids[k];
        }
        EXPECT_EQ(std::string::npos, now.find("after")) << w.ids[k];
      }
      area.CloseBase();
      // The count is that of the index again.
      EXPECT_EQ(ReadWholeFile(base() + ".sqi").size() / 12,
                U32At(ReadWholeFile(base() + ".sqd"), 4));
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
