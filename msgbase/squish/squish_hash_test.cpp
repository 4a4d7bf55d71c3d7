#include "msgbase/squish/squish_hash.h"

#include <string>

#include "gtest/gtest.h"

namespace msgbase {
namespace squish {
namespace {

struct HashCase {
  std::string name;
  uint32_t hash;
};

TEST(HashNameTest, KnownValues) {
  const HashCase cases[] = {
      {"", 0},
      {"a", 97},
      {"A", 97},                    // A-Z hash like a-z
      {"ab", (97u << 4) + 98},      // 1650
      {"\xC4", 0xC4},               // other bytes are added as they are
      // Eight characters push bits into the top nibble, which is folded
      // down and kept; the top bit of the result is cleared.
      {"abcdefgh", 0x789ABEF8u},
  };
  for (const HashCase& c : cases) EXPECT_EQ(c.hash, HashName(c.name)) << c.name;
}

TEST(HashNameTest, CaseDoesNotMatterAndTopBitIsClear) {
  EXPECT_EQ(HashName("Bob Baker"), HashName("BOB BAKER"));
  EXPECT_EQ(HashName("Bob Baker"), HashName("bob baker"));
  EXPECT_NE(HashName("Bob Baker"), HashName("Bob Bakes"));
  std::string long_name(200, 'z');
  EXPECT_EQ(0u, HashName(long_name) & 0x80000000u);
}

TEST(HashNameTest, IndexHashMarksAReceivedMessageInTheTopBit) {
  EXPECT_EQ(HashName("Bob Baker"), IndexHash("Bob Baker", false));
  EXPECT_EQ(HashName("Bob Baker") | 0x80000000u, IndexHash("Bob Baker", true));
  EXPECT_EQ(0x80000000u, IndexHash("", true));
}

}  // namespace
}  // namespace squish
}  // namespace msgbase
