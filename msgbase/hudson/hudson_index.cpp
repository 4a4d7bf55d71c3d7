/*
 * Serves entries of the index file from a window of up to kEntries entries, and reads the file
 * again only when asked for a position outside that window.
 */
#include "msgbase/hudson/hudson_index.h"

#include <algorithm>

#include "msgbase/hudson/hudson_io.h"

namespace msgbase {
namespace hudson {

bool IndexWindow::At(FileRec& file, int64_t pos, bool backward,
                     HudsonIndexEntry* entry, Status* status) {
  *status = 0;
  if (pos < 0) return false;
  if (pos < base_ || pos >= base_ + count_) {
    // Walking back, the window ends at pos: pos 300 gives base 51 and 250 entries to read, and pos
    // 100 gives base 0 and 101.
    base_ = backward ? std::max<int64_t>(0, pos - kEntries + 1) : pos;
    int64_t want = backward ? pos - base_ + 1 : kEntries;
    count_ = 0;
    size_t got = 0;
    Status s = ReadAt(file, base_ * static_cast<int64_t>(kIndexEntrySize), bytes_.data(),
                      static_cast<size_t>(want) * kIndexEntrySize, &got);
    if (s != 0) {
      *status = s;
      return false;
    }
    count_ = static_cast<int64_t>(got / kIndexEntrySize);
    // A short read at the end of the file can stop before pos; count_ still keeps the entries that
    // were delivered.
    if (pos >= base_ + count_) return false;
  }
  *entry = DecodeIndexEntry(bytes_.data() + (pos - base_) * static_cast<int64_t>(kIndexEntrySize));
  return true;
}

}  // namespace hudson
}  // namespace msgbase
