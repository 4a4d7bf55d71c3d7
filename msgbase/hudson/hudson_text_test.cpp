/*
 * Checks the Hudson text helpers with gtest: block layout and gathering, point-line kinds, and how
 * ScanAddressLines adds TOPT, FMPT and INTL lines to a header's addresses. Two tests compare
 * against references on random input with fixed seeds, so every run sees the same lines:
 * ParseIntlLine against the general reader applied word by word, and a whole-text scan against
 * scanning each return-ended piece alone.
 */
#include "msgbase/hudson/hudson_text.h"

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "msgbase/core/address_lines.h"

namespace msgbase {
namespace hudson {
namespace {

// Views the string's characters as bytes without copying; the pointer holds only while the string
// lives unchanged.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(HudsonTextTest, BlocksHold255CharactersEach) {
  // Blocks take 255 characters each, so 40000 = 156 * 255 + 220 gives 157 blocks with 220 in the
  // last, while 16320 = 64 * 255 fills exactly 64 with no empty block after.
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
    // Larger than any case and filled with 'x', so the test sees the buffer shrunk and the last
    // block's tail zeroed.
    std::vector<uint8_t> blocks(70000, 'x');  // room left from a longer text
    TextToBlocks(Bytes(text), text.size(), &blocks);
    ASSERT_EQ(c.blocks * 256, blocks.size()) << c.n;
    EXPECT_EQ(c.blocks, BlocksFor(c.n));
    for (size_t b = 0; b + 1 < c.blocks; ++b) EXPECT_EQ(255, blocks[b * 256]) << c.n;
    EXPECT_EQ(c.last_used, blocks[(c.blocks - 1) * 256]) << c.n;
    const size_t last = (c.blocks - 1) * 256;
    for (size_t i = last + 1 + c.last_used; i < blocks.size(); ++i) {
      ASSERT_EQ(0, blocks[i]) << c.n << " byte " << i;
    }
    size_t n = CompactBlocks(blocks.data(), c.blocks);
    EXPECT_EQ(text, std::string(blocks.begin(), blocks.begin() + static_cast<long>(n)));
  }
}

// A middle block with count 0 adds nothing and does not end the text: counts 2, 0 and 3 give 5
// bytes.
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
  // The literal is split because \x01F would read as one hex escape, F being a hex digit.
  EXPECT_EQ("\x01" "FMPT 65535", FmptLine(65535));
  EXPECT_EQ(PointLine::kTopt, KindOfPointLine("\x01TOPT 5"));
  EXPECT_EQ(PointLine::kFmpt, KindOfPointLine("\x01" "FMPT 1"));
  EXPECT_EQ(PointLine::kNone, KindOfPointLine("\x01TOPTX 5"));
  EXPECT_EQ(PointLine::kNone, KindOfPointLine("TOPT 5"));

}

// Zone 300 leaves 44, its low 8 bits, in the header; INTL restores 300 only where net and node
// match, so 301 (low bits 45) changes nothing, while 258 over zone 2 replaces it. INTL points are
// not taken.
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
      {"\x01MSGID: 2:250/1 1\x01TOPT 5\r", kOrig, kDest},  // inside another control line
      {"\x01PID: x\r\n\x01TOPT 6\r", kOrig, {44, 251, 2, 6}},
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

// INTL lines read word by word with the general address reader, as a
// reference for the reader that takes the usual spelling without strings.
bool ReferenceIntl(const std::string& line, NetAddr* dest, NetAddr* orig) {
  // Words start after byte 5, skipping blanks, and end at a blank, line feed or 0x8D, as
  // ParseIntlWords ends them.
  if (line.compare(0, 6, "\x01INTL ") != 0) return false;
  std::string words[2];
  size_t i = 5;
  for (std::string& word : words) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\n' && line[i] != '\x8d') ++i;
    word = line.substr(start, i - start);
    if (word.find(':') == std::string::npos || word.find('/') == std::string::npos) return false;
  }
  return ParseNetAddr(words[0], NetAddr(), dest) && ParseNetAddr(words[1], NetAddr(), orig);
}

// Hand-picked edges first: 70000 becomes its low 16 bits, 4464; nine digits still fit the
// plain-digit reader, while ten go to the general reader.
TEST(HudsonTextTest, IntlLinesReadAsTheGeneralAddressReaderReadsThem) {
  std::vector<std::string> lines = {
      "\x01INTL 2:250/1 2:250/2",
      "\x01INTL 1000:5/6.7@fidonet 65535:0/0",
      "\x01INTL 70000:5/6 2:250/1",           // low 16 bits, as the reader keeps them
      "\x01INTL 123456789:5/6 2:250/1",
      "\x01INTL 1234567890:5/6 2:250/1",      // past 9 digits
      "\x01INTL 99999999999:5/6 2:250/1",     // past 32 bits: not a number
      "\x01INTL 2:250/1. 2:250/2",            // empty point
      "\x01INTL 2:250/1.x 2:250/2",
      "\x01INTL 2:250/1.2.3 2:250/2",
      "\x01INTL 2::250/1 2:250/2",
      "\x01INTL -1:250/1 2:250/2",
      "\x01INTL +2:250/1 $10:250/2",
      "\x01INTL 2:250/1@ 2:250/2@x@y",
      "\x01INTL 2:250/1\x8d" "2:250/2\n",
      "\x01INTL 2:250/1x 2:250/2",
      "\x01INTL 2:/1 2:250/2",
      "\x01INTL :250/1 2:250/2",
      "\x01INTL 250/1 2:250/2",
      "\x01INTL 2:250/1",
      "\x01INTL ",
  };
  // Random lines of two addresses of random numbers, some with a point or
  // a domain, some with a character changed, added or removed.
  std::mt19937 random(7);
  // Bytes used to mutate lines; "0" is split off so the digit does not join the \x8d escape.
  const std::string others = ":/.@ -+$aZ\n\x8d" "0";
  // 0 to 11 digits, so both empty parts and parts longer than the 9 digits ReadPlainAddress takes
  // occur.
  auto number = [&random] {
    std::string digits;
    for (size_t i = random() % 12; i > 0; --i) digits.push_back(static_cast<char>('0' + random() % 10));
    return digits;
  };
  auto address = [&] {
    std::string a = number() + ":" + number() + "/" + number();
    if (random() % 3 == 0) a += "." + number();
    if (random() % 4 == 0) a += "@fido";
    return a;
  };
  for (int n = 0; n < 20000; ++n) {
    std::string line = "\x01INTL " + std::string(random() % 3, ' ') + address() +
                       std::string(1 + random() % 2, ' ') + address();
    // random() % 4 - 1 runs from -1 to 2, so half the lines stay unchanged, a quarter get one
    // change and a quarter two.
    for (int change = static_cast<int>(random() % 4) - 1; change > 0; --change) {
      // Positions run from 6 to the line's size, so the tag and its blank are never touched; at
      // the end, replace and erase are skipped and insert appends.
      size_t at = 6 + random() % (line.size() - 5);
      char c = others[random() % others.size()];
      switch (random() % 3) {
        case 0: if (at < line.size()) line[at] = c; break;
        case 1: line.insert(at, 1, c); break;
        default: if (at < line.size()) line.erase(at, 1); break;
      }
    }
    lines.push_back(line);
  }
  for (const std::string& line : lines) {
    // Addresses are compared only when the reference accepts the line, but the return values must
    // agree on every line.
    NetAddr want_dest{9, 9, 9, 9}, want_orig{9, 9, 9, 9};
    NetAddr dest{9, 9, 9, 9}, orig{9, 9, 9, 9};
    const bool want = ReferenceIntl(line, &want_dest, &want_orig);
    ASSERT_EQ(want, ParseIntlLine(Bytes(line), line.size(), &dest, &orig)) << line;
    if (!want) continue;
    ASSERT_EQ(want_dest, dest) << line;
    ASSERT_EQ(want_orig, orig) << line;
  }
}

TEST(HudsonTextTest, AddressLinesOfATextAreTheAddressLinesOfItsLines) {
  // Random texts of address lines, returns, line feeds and other bytes:
  // scanning the text whole finds what scanning line after line finds.
  const std::string pieces[] = {"\r", "\r", "\n", "\x8d", "\x01", "x", " ",
                                "\x01TOPT 5", "\x01" "FMPT 7", "\x01TOPT 9\n",
                                "\x01INTL 300:251/2 2:250/1", "\x01INTL 258:5/6 2:251/3",
                                "\x01INTL 2:250/1 3:7/8"};
  // Pieces mix carriage returns (twice as likely), line feeds, 0x8D, stray byte 1s and address
  // lines, some ending in a line feed.
  std::mt19937 random(11);
  for (int n = 0; n < 5000; ++n) {
    std::string text;
    for (size_t i = random() % 16; i > 0; --i) text += pieces[random() % std::size(pieces)];
    NetAddr orig{2, 250, 1, 0}, dest{44, 251, 2, 0};
    NetAddr want_orig = orig, want_dest = dest;
    // Splits at each carriage return and carries the expected addresses from piece to piece, so
    // later lines act on what earlier ones set; a last piece without a return is scanned too.
    size_t start = 0;
    for (;;) {
      size_t cr = text.find('\r', start);
      std::string line = text.substr(start, cr == std::string::npos ? cr : cr - start);
      ScanAddressLines(Bytes(line), line.size(), &want_orig, &want_dest);
      if (cr == std::string::npos) break;
      start = cr + 1;
    }
    ScanAddressLines(Bytes(text), text.size(), &orig, &dest);
    ASSERT_EQ(want_orig, orig) << text;
    ASSERT_EQ(want_dest, dest) << text;
  }
}

TEST(HudsonTextTest, AnIntlAddressFillsAnEmptyOne) {
  NetAddr empty;
  // An empty address takes zone 1000, net 5 and node 6, but not the point 7.
  TakeIntlAddress({1000, 5, 6, 7}, &empty);
  EXPECT_EQ(FormatNetAddr({1000, 5, 6, 0}), FormatNetAddr(empty));
  // Zone 3 is neither 0 nor 232, the low 8 bits of 1000, so only net and node change.
  NetAddr zone_only{3, 0, 0, 0};  // the zone differs: net and node only
  TakeIntlAddress({1000, 5, 6, 0}, &zone_only);
  EXPECT_EQ(FormatNetAddr({3, 5, 6, 0}), FormatNetAddr(zone_only));
}

}  // namespace
}  // namespace hudson
}  // namespace msgbase
