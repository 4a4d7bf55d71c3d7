#include "msgbase/core/crc32.h"

namespace msgbase {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    table[i] = v;
  }
  return table;
}

static_assert(MakeCrcTable()[1] == 0x77073096u, "reflected CRC-32 table");

// Tables for four bytes at a time: entry i of table k is the CRC of byte i
// followed by k zero bytes, so that the four steps of a word are four
// lookups combined.
using WordTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr WordTables MakeWordTables() {
  WordTables t{};
  t[0] = MakeCrcTable();
  for (size_t k = 1; k < 4; ++k) {
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  }
  return t;
}

constexpr WordTables kWordTables = MakeWordTables();

}  // namespace

// Computed by the compiler: the table is in place before any code runs.
extern const std::array<uint32_t, 256> kCrc32Table = MakeCrcTable();

uint32_t Crc32Update(const uint8_t* p, size_t n, uint32_t crc) {
  for (; n >= 4; n -= 4, p += 4) {
    crc ^= static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    crc = kWordTables[3][crc & 0xFFu] ^ kWordTables[2][(crc >> 8) & 0xFFu] ^
          kWordTables[1][(crc >> 16) & 0xFFu] ^ kWordTables[0][crc >> 24];
  }
  for (; n > 0; --n, ++p) crc = Crc32Update(*p, crc);
  return crc;
}

}  // namespace msgbase
