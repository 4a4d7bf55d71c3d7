#include "msgbase/squish/squish_hash.h"

#include "msgbase/core/text.h"

namespace msgbase {
namespace squish {

uint32_t HashName(const std::string& name) {
  uint32_t h = 0;
  for (char c : name) {
    h = (h << 4) + static_cast<uint8_t>(LowerChar(c));
    uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h |= g >> 24;
      h |= g;
    }
  }
  return h & 0x7FFFFFFFu;
}

}  // namespace squish
}  // namespace msgbase
