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

}  // namespace

// Computed by the compiler: the table is in place before any code runs.
extern const std::array<uint32_t, 256> kCrc32Table = MakeCrcTable();

uint32_t Crc32Update(const uint8_t* p, size_t n, uint32_t crc) {
  for (size_t i = 0; i < n; ++i) crc = Crc32Update(p[i], crc);
  return crc;
}

}  // namespace msgbase
