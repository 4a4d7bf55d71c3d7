// The reflected CRC-32 of IEEE 802.3 and zip (polynomial 0xEDB88320),
// step by step: no preset and no final inversion, so that each format
// chooses its own start value and whether to invert (JAM and Ezy start
// from 0xFFFFFFFF and do not invert).
#ifndef MSGBASE_CORE_CRC32_H_
#define MSGBASE_CORE_CRC32_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace msgbase {

// The table of the steps: entry i is the CRC of byte i.
extern const std::array<uint32_t, 256> kCrc32Table;

// One table-driven step; inline, as the formats take it once per byte.
inline uint32_t Crc32Update(uint8_t b, uint32_t crc) {
  return kCrc32Table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
}
// The steps of `n` bytes in order.
uint32_t Crc32Update(const uint8_t* p, size_t n, uint32_t crc);

}  // namespace msgbase

#endif  // MSGBASE_CORE_CRC32_H_
