#include "msgbase/core/crc32.h"

#include <string>

#include "gtest/gtest.h"

namespace msgbase {
namespace {

TEST(Crc32Test, CheckValue) {
  const std::string text = "123456789";
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : text) crc = Crc32Update(static_cast<uint8_t>(c), crc);
  EXPECT_EQ(0x340BC6D9u, crc);
  EXPECT_EQ(0xCBF43926u, ~crc);
}

TEST(Crc32Test, SingleSteps) {
  // From 0 the step is the table itself: entry 1 and entry 255.
  EXPECT_EQ(0x77073096u, Crc32Update(1, 0));
  EXPECT_EQ(0x2D02EF8Du, Crc32Update(0xFF, 0));
  // Entry 128 is the polynomial itself; the high byte of crc shifts out.
  EXPECT_EQ(0xEDB88320u, Crc32Update(0x80, 0));
  EXPECT_EQ(0xEDB88320u ^ 0x00ABCDEFu, Crc32Update(0x80 ^ 0x77, 0xABCDEF77u));
}

TEST(Crc32Test, ASpanGivesTheSameAsItsSteps) {
  const std::string text = "All";
  uint32_t stepwise = 0xFFFFFFFFu;
  for (char c : text) stepwise = Crc32Update(static_cast<uint8_t>(c), stepwise);
  EXPECT_EQ(stepwise,
            Crc32Update(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                        0xFFFFFFFFu));
  EXPECT_EQ(0x12345678u, Crc32Update(nullptr, 0, 0x12345678u));
}

// Spans are taken four bytes at a time: every length and every start
// value gives what the single steps give, bytes of every value among them.
TEST(Crc32Test, SpansOfEveryLengthGiveTheirSteps) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 89 + 7));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (uint32_t start : {0u, 0xFFFFFFFFu, 0x80000001u}) {
    uint32_t stepwise = start;
    for (size_t n = 0; n <= bytes.size(); ++n) {
      ASSERT_EQ(stepwise, Crc32Update(p, n, start)) << n << " bytes from " << start;
      if (n < bytes.size()) stepwise = Crc32Update(p[n], stepwise);
    }
  }
  EXPECT_EQ(0xCBF43926u, ~Crc32Update(reinterpret_cast<const uint8_t*>("123456789"), 9,
                                      0xFFFFFFFFu));
}

}  // namespace
}  // namespace msgbase
