#include "msgbase/hudson/hudson_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace msgbase {
namespace hudson {
namespace {

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(HudsonTextTest, ClosingCarriageReturn) {
  struct Case {
    std::string text;
    bool needs;
  } cases[] = {
      {"", false},        {"Hello", true},      {"Hello\r", false},
      {"Hi\r\n", false},  {"Hi\r\x8d", false},  {"\n", false},
      {"a\rb", true},     {std::string(1, '\0'), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.needs, NeedsClosingCr(Bytes(c.text), c.text.size())) << c.text;
  }
}

TEST(HudsonTextTest, BlocksHold255CharactersEach) {
  struct Case {
    size_t n;
    size_t blocks;
    uint8_t last_used;
  } cases[] = {
      {0, 1, 0}, {1, 1, 1}, {255, 1, 255}, {256, 2, 1}, {16320, 64, 255}, {40000, 157, 220},
  };
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.n; ++i) text.push_back(static_cast<char>('a' + i % 26));
    std::vector<uint8_t> blocks;
    TextToBlocks(Bytes(text), text.size(), &blocks);
    ASSERT_EQ(c.blocks * 256, blocks.size()) << c.n;
    EXPECT_EQ(c.blocks, BlocksFor(c.n));
    for (size_t b = 0; b + 1 < c.blocks; ++b) EXPECT_EQ(255, blocks[b * 256]) << c.n;
    EXPECT_EQ(c.last_used, blocks[(c.blocks - 1) * 256]) << c.n;
    size_t n = CompactBlocks(blocks.data(), c.blocks);
    EXPECT_EQ(text, std::string(blocks.begin(), blocks.begin() + static_cast<long>(n)));
  }
}

TEST(HudsonTextTest, BlocksNotFullInTheMiddleAreTakenAsTheyStand) {
  std::vector<uint8_t> blocks(3 * 256, 'x');
  blocks[0] = 2;
  blocks[256] = 0;
  blocks[512] = 3;
  size_t n = CompactBlocks(blocks.data(), 3);
  EXPECT_EQ(5u, n);
}

TEST(HudsonTextTest, PointLines) {
  EXPECT_EQ("\x01TOPT 5", ToptLine(5));
  EXPECT_EQ("\x01" "FMPT 65535", FmptLine(65535));
  EXPECT_EQ(PointLine::kTopt, KindOfPointLine("\x01TOPT 5"));
  EXPECT_EQ(PointLine::kFmpt, KindOfPointLine("\x01" "FMPT 1"));
  EXPECT_EQ(PointLine::kNone, KindOfPointLine("\x01TOPTX 5"));
  EXPECT_EQ(PointLine::kNone, KindOfPointLine("TOPT 5"));

  struct Case {
    std::string text;
    uint16_t orig, dest;
  } cases[] = {
      {"\x01" "FMPT 4\r\x01TOPT 8\rHello\r", 4, 8},
      {"Hello\r\n\x01TOPT 12\r", 0, 12},
      {"\x01TOPT 70000\r", 0, 0},       // out of range
      {"\x01TOPT 5x\r", 0, 0},          // malformed
      {" \x01TOPT 5\r", 0, 0},          // not at a line start
      {"\x01TOPT 9", 0, 9},             // no closing return
  };
  for (const Case& c : cases) {
    uint16_t orig = 0, dest = 0;
    ScanPointLines(Bytes(c.text), c.text.size(), &orig, &dest);
    EXPECT_EQ(c.orig, orig) << c.text;
    EXPECT_EQ(c.dest, dest) << c.text;
  }
}

}  // namespace
}  // namespace hudson
}  // namespace msgbase
