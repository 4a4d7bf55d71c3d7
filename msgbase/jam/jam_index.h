// The index of a JAM area (.jdx): a window of consecutive 8-byte entries
// held in memory, so that walking an area reads the index once per 500
// messages.
#ifndef MSGBASE_JAM_JAM_INDEX_H_
#define MSGBASE_JAM_JAM_INDEX_H_

#include <cstdint>
#include <vector>

#include "msgbase/jam/jam_file.h"
#include "msgbase/core/status.h"
#include "msgbase/jam/jam_records.h"

namespace msgbase {
namespace jam {

class IndexWindow {
 public:
  static constexpr int64_t kWindowEntries = 500;

  // Entry `entry` (0 for the first) of the open index `jdx`. When it is
  // not in the window, the window is read afresh from `margin` entries
  // before it. 0 and *out on success; kStatusMessageMissing when the file
  // holds no whole entry of that number; else the read's status.
  Status Lookup(JamFile& jdx, int64_t entry, int64_t margin, IndexEntry* out);
  // Keeps the window in step with an entry this process wrote.
  void Store(int64_t entry, const IndexEntry& e);
  // Forgets the window (the file changed under it).
  void Clear() {
    start_ = 0;
    entries_.clear();
  }

 private:
  int64_t start_ = 0;
  std::vector<IndexEntry> entries_;
};

}  // namespace jam
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_INDEX_H_
