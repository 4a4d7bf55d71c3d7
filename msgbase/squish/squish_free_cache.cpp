/*
 * Holds free frames in a vector of at most kCapacity entries, with offset 0 marking a hole; Add
 * fills holes before growing the vector, and Remove makes them.
 */
#include "msgbase/squish/squish_free_cache.h"

namespace msgbase {
namespace squish {

bool FreeFrameCache::Add(uint32_t offset, uint32_t length) {
  for (Entry& e : entries_) {
    if (e.offset == 0) {
      e = {offset, length};
      return true;
    }
  }
  if (entries_.size() >= kCapacity) return false;
  entries_.push_back({offset, length});
  return true;
}

void FreeFrameCache::Remove(uint32_t offset) {
  for (Entry& e : entries_) {
    if (e.offset == offset) e = Entry();
  }
}

const FreeFrameCache::Entry* FreeFrameCache::BestFit(uint32_t needed) const {
  const Entry* best = nullptr;
  for (const Entry& e : entries_) {
    // Lengths equal to `needed` are skipped, and the strict < keeps the first of equals.
    if (e.offset == 0 || e.length <= needed) continue;
    if (best == nullptr || e.length < best->length) best = &e;
  }
  return best;
}

}  // namespace squish
}  // namespace msgbase
