// The free-frame cache: offsets and lengths of up to 500 frames of the
// free chain, so that a new message finds a frame to reuse without walking
// the chain. Filled from the chain under the lock; kept up to date by
// deletions and reuse while the lock is held.
#ifndef MSGBASE_SQUISH_SQUISH_FREE_CACHE_H_
#define MSGBASE_SQUISH_SQUISH_FREE_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace msgbase {
namespace squish {

class FreeFrameCache {
 public:
  static constexpr size_t kCapacity = 500;

  struct Entry {
    uint32_t offset = 0;  // 0: an empty entry
    uint32_t length = 0;  // FrameLength
  };

  bool valid() const { return valid_; }
  void Invalidate() { valid_ = false; entries_.clear(); }
  // Empty and valid, ready to be filled.
  void Reset() { entries_.clear(); valid_ = true; }
  // Takes a frame into the first empty entry; false when all kCapacity are
  // in use.
  bool Add(uint32_t offset, uint32_t length);
  // Empties the entry of `offset`, if there is one.
  void Remove(uint32_t offset);
  // Best fit: the entry with the smallest length strictly greater than
  // `needed`, the first of equals; nullptr when none fits.
  const Entry* BestFit(uint32_t needed) const;
  size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
  bool valid_ = false;
};

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_FREE_CACHE_H_
