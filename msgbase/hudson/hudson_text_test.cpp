#include "msgbase/hudson/hudson_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/address_lines.h"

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

}

TEST(HudsonTextTest, AddressLinesAddToTheHeadersAddresses) {
  // The header holds 2:250/1 -> 44:251/2 (zone 300 cut to 8 bits).
  const NetAddr kOrig{2, 250, 1, 0}, kDest{44, 251, 2, 0};
  struct Case {
    std::string text;
    NetAddr orig, dest;
  } cases[] = {
      {"\x01" "FMPT 4\r\x01TOPT 8\rHello\r", {2, 250, 1, 4}, {44, 251, 2, 8}},
      {"Hello\r\n\x01TOPT 12\r", kOrig, {44, 251, 2, 12}},
      {"\x01TOPT 70000\r", kOrig, kDest},  // out of range
      {"\x01TOPT 5x\r", kOrig, kDest},     // malformed
      {" \x01TOPT 5\r", kOrig, kDest},     // not at a line start
      {"\x01TOPT 9", kOrig, {44, 251, 2, 9}},  // no closing return
      // INTL: the zone beyond 8 bits where net, node and low bits agree.
      {"\x01INTL 300:251/2 2:250/1\r", kOrig, {300, 251, 2, 0}},
      {"\x01INTL  300:251/2.7   258:250/1@fidonet\r", {258, 250, 1, 0}, {300, 251, 2, 0}},
      {"\x01INTL 301:251/2 2:250/1\r", kOrig, kDest},  // low bits differ
      {"\x01INTL 300:251/3 2:250/1\r", kOrig, kDest},  // another node
      {"\x01INTL 300:251/2\r", kOrig, kDest},          // one address
      {"\x01INTL 300:251/x 2:250/1\r", kOrig, kDest},  // not a number
      {"\x01INTLX 300:251/2 2:250/1\r", kOrig, kDest},
      {"INTL 300:251/2 2:250/1\r", kOrig, kDest},       // not a control line
  };
  for (const Case& c : cases) {
    NetAddr orig = kOrig, dest = kDest;
    ScanAddressLines(Bytes(c.text), c.text.size(), &orig, &dest);
    EXPECT_EQ(FormatNetAddr(c.orig), FormatNetAddr(orig)) << c.text;
    EXPECT_EQ(FormatNetAddr(c.dest), FormatNetAddr(dest)) << c.text;
  }
}

TEST(HudsonTextTest, AnIntlAddressFillsAnEmptyOne) {
  NetAddr empty;
  TakeIntlAddress({1000, 5, 6, 7}, &empty);
  EXPECT_EQ(FormatNetAddr({1000, 5, 6, 0}), FormatNetAddr(empty));
  NetAddr zone_only{3, 0, 0, 0};  // the zone differs: net and node only
  TakeIntlAddress({1000, 5, 6, 0}, &zone_only);
  EXPECT_EQ(FormatNetAddr({3, 5, 6, 0}), FormatNetAddr(zone_only));
}

}  // namespace
}  // namespace hudson
}  // namespace msgbase
