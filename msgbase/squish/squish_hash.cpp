#include "msgbase/squish/squish_hash.h"

namespace msgbase {
namespace squish {

uint32_t HashName(const std::string& name) {
  uint32_t h = 0;
  for (char c : name) {
    // ASCII letters only are folded, as LowerChar does.
    const uint8_t u = static_cast<uint8_t>(c);
    h = (h << 4) + (u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h |= g >> 24;
      h |= g;
    }
  }
  return h & 0x7FFFFFFFu;
}

uint32_t IndexHash(const std::string& to, bool received) {
  return HashName(to) | (received ? kReceivedHashBit : 0);
}

}  // namespace squish
}  // namespace msgbase
