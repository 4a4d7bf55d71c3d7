// A window of up to 250 entries of "msgidx.bbs", read with one read, so
// that a walk through a board costs one read per 250 messages of the base.
#ifndef MSGBASE_HUDSON_HUDSON_INDEX_H_
#define MSGBASE_HUDSON_HUDSON_INDEX_H_

#include <cstdint>
#include <vector>

#include "msgbase/core/file_helpers.h"
#include "msgbase/hudson/hudson_records.h"

namespace msgbase {
namespace hudson {

class IndexWindow {
 public:
  static constexpr int64_t kEntries = 250;

  IndexWindow() : bytes_(kEntries * kIndexEntrySize) {}

  // Forgets what was read (after this object changed the index).
  void Reset() { count_ = 0; }

  // The entry at index position `pos` of `file` (opened with record size
  // 1). A position outside the window reads a new one: starting at `pos`
  // when walking forward, ending at it when walking back. False when the
  // file has no entry there or the read failed (*status then holds the
  // read's status, else 0).
  bool At(FileRec& file, int64_t pos, bool backward, HudsonIndexEntry* entry,
          Status* status);

 private:
  std::vector<uint8_t> bytes_;
  int64_t base_ = 0;   // index position of the window's first entry
  int64_t count_ = 0;  // entries the last read delivered
};

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_INDEX_H_
