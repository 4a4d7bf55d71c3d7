#include "msgbase/squish/squish_hash.h"

namespace msgbase {
namespace squish {

uint32_t HashName(const std::string& name) {
  uint32_t h = 0;
  for (char c : name) {
    // ASCII letters only are folded, as LowerChar does.
    const uint8_t u = static_cast<uint8_t>(c);
    h = (h << 4) + (u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    // The top four bits are folded into bits 4 to 7 (and stay).
    h |= (h >> 24) & 0xF0u;
  }
  return h & 0x7FFFFFFFu;
}

uint32_t IndexHash(const std::string& to, bool received) {
  return HashName(to) | (received ? kReceivedHashBit : 0);
}

}  // namespace squish
}  // namespace msgbase
