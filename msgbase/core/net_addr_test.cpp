/*
 * Checks the address helpers against fixed cases. FormatNetAddr is tried on chosen addresses and
 * on every 16-bit value of each part. ParseNetAddr is run over a table of texts with a default
 * address. The 8-byte record is encoded and decoded, and formatted addresses must parse back to
 * themselves.
 */
#include "msgbase/core/net_addr.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace msgbase {

// Lets gtest print a NetAddr in failure messages; unlike FormatNetAddr it always shows the point,
// 0 included.
void PrintTo(const NetAddr& a, std::ostream* os) {
  *os << a.Zone << ':' << a.Net << '/' << a.Node << '.' << a.Point;
}

namespace {

// Builds an address from its parts; the point defaults to 0, which means no point.
NetAddr A(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  NetAddr a;
  a.Zone = zone;
  a.Net = net;
  a.Node = node;
  a.Point = point;
  return a;
}

TEST(FormatNetAddrTest, Cases) {
  EXPECT_EQ("2:250/12", FormatNetAddr(A(2, 250, 12)));
  EXPECT_EQ("2:250/12.3", FormatNetAddr(A(2, 250, 12, 3)));
  EXPECT_EQ("0:0/0", FormatNetAddr(A(0, 0, 0)));
  EXPECT_EQ("65535:1/1", FormatNetAddr(A(65535, 1, 1)));
  EXPECT_EQ("65535:65535/65535.65535",
            FormatNetAddr(A(65535, 65535, 65535, 65535)));
}

// Every number every part can hold is written as its decimal digits.
TEST(FormatNetAddrTest, EveryPartValue) {
  // The counter is 32-bit so the loop can end after 0xFFFF; a 16-bit counter would wrap to 0 and
  // never stop.
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    const auto n = static_cast<uint16_t>(v);
    const std::string t = std::to_string(v);
    const std::string point = v == 0 ? "" : "." + t;  // point 0 is no point
    ASSERT_EQ(t + ":1/" + t + point, FormatNetAddr(A(n, 1, n, n)));
    ASSERT_EQ("1:" + t + "/1", FormatNetAddr(A(1, n, 1)));
  }
}

TEST(ParseNetAddrTest, Cases) {
  const NetAddr def = A(2, 1, 1, 9);  // its point is never used
  // Each case gives the text, the address wanted and the return wanted. A number too big for a
  // part is kept as its low 16 bits, so 1234567890 gives 1234567890 - 18838 * 65536 = 722. Only a
  // part that is present but unreadable, such as "25x" or an empty zone, makes the call return
  // false.
  const struct {
    const char* text;
    NetAddr want;
    bool ok;
  } cases[] = {
      {"2:250/12.3", A(2, 250, 12, 3), true},
      {"250/12", A(2, 250, 12), true},
      {"12", A(2, 1, 12), true},
      {".3", A(2, 1, 1, 3), true},
      {"", A(2, 1, 1), true},
      {"     ", A(2, 1, 1), true},
      {" 2 : 250 / 12 ", A(2, 250, 12), true},
      {" 2 : 250 / 12 . 3 ", A(2, 250, 12, 3), true},
      {"2:25x/12", A(2, 0, 12), false},
      {":250/12", A(0, 250, 12), false},
      {"2:/12", A(2, 0, 12), false},
      {"2:250/x", A(2, 250, 0), false},
      {"x:y/z", A(0, 0, 0), false},
      {"2:250/12.x", A(2, 250, 12), true},
      {"2:250/", A(2, 250, 1), true},
      {"2:250/12.3.4", A(2, 250, 12), true},
      {"-1:65536/$10", A(65535, 0, 16), true},
      {"999999999:1/1", A(51711, 1, 1), true},    // kept as its low 16 bits
      {"2147483648:1/1", A(0, 1, 1), false},      // past any 32-bit number
      {"0002:+250/1", A(2, 250, 1), true},
      {"1:2:3/4", A(1, 0, 4), false},  // "2:3" is no net
      {"2:250/12@fidonet", A(2, 250, 12), true},
      {"2:250/12.3@fidonet", A(2, 250, 12, 3), true},
      {"2:250/12 @FidoNet", A(2, 250, 12), true},
      {"@fidonet", A(2, 1, 1), true},
      {"2:250/12x@fidonet", A(2, 250, 0), false},
      // The plain spellings are read in one pass up to nine digits a part;
      // anything past that takes the full way and must read the same.
      {"2:250", A(2, 1, 250), true},
      {"250/12.3", A(2, 250, 12, 3), true},
      {"2:250/.3", A(2, 250, 1, 3), true},
      {"2:250/12.0", A(2, 250, 12, 0), true},
      {"2:250/12.3.", A(2, 250, 12, 0), true},
      {"2:250/12@", A(2, 250, 12), true},
      {"2:250/12 ", A(2, 250, 12), true},
      {"123456789:1/1", A(52501, 1, 1), true},
      {"1234567890:1/1", A(722, 1, 1), true},
      {"2:250/1234567890", A(2, 250, 722), true},
      {"2:250/12.1234567890", A(2, 250, 12, 722), true},
  };
  for (const auto& c : cases) {
    // Starting from 7:7/7.7 shows that ParseNetAddr writes every part, even when it returns false.
    NetAddr got = A(7, 7, 7, 7);
    EXPECT_EQ(c.ok, ParseNetAddr(c.text, def, &got)) << '"' << c.text << '"';
    EXPECT_EQ(c.want, got) << '"' << c.text << '"';
  }
}

TEST(ParseNetAddrTest, ZoneAloneKeepsDefaultNetAndNode) {
  NetAddr got;
  // A zone alone takes the net and node from the default.
  EXPECT_TRUE(ParseNetAddr("3:", A(2, 5, 6), &got));
  EXPECT_EQ(A(3, 5, 6), got);
}

// The 8-byte record: zone, net, node, point, each low byte first.
TEST(NetAddrRecordTest, FourLittleEndianWords) {
  // The extra byte, set to 0xEE, must come through unchanged, proving EncodeNetAddr writes only
  // its 8 bytes.
  uint8_t b[kNetAddrRecordSize + 1];
  b[kNetAddrRecordSize] = 0xEE;
  EncodeNetAddr(A(0x0102, 0x0304, 0x0506, 0xFFFE), b);
  // Zone 0x0102 is stored as 02 01, low byte first.
  EXPECT_EQ((std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xFE, 0xFF, 0xEE}),
            std::vector<uint8_t>(b, b + sizeof b));
  EXPECT_EQ(A(0x0102, 0x0304, 0x0506, 0xFFFE), DecodeNetAddr(b));
}

TEST(ParseNetAddrTest, FormattedAddressesReadBack) {
  const NetAddr addrs[] = {A(2, 250, 12), A(2, 250, 12, 3), A(0, 0, 0),
                           A(65535, 65535, 65535, 65535)};
  for (const NetAddr& a : addrs) {
    NetAddr got;
    // The default 9:9/9 differs from every address, so a part the text dropped would come back as
    // 9.
    EXPECT_TRUE(ParseNetAddr(FormatNetAddr(a), A(9, 9, 9), &got));
    EXPECT_EQ(a, got);
  }
}

}  // namespace
}  // namespace msgbase
