#include "msgbase/hudson/hudson_index.h"

#include <algorithm>

namespace msgbase {
namespace hudson {

bool IndexWindow::At(FileRec& file, int64_t pos, bool backward,
                     HudsonIndexEntry* entry, Status* status) {
  *status = 0;
  if (pos < 0) return false;
  if (pos < base_ || pos >= base_ + count_) {
    base_ = backward ? std::max<int64_t>(0, pos - kEntries + 1) : pos;
    int64_t want = backward ? pos - base_ + 1 : kEntries;
    count_ = 0;
    Status s = SeekRecord(file, base_ * static_cast<int64_t>(kIndexEntrySize));
    uint32_t got = 0;
    if (s == 0 &&
        !ReadBlockRetry(file, bytes_.data(),
                        static_cast<uint32_t>(want * static_cast<int64_t>(kIndexEntrySize)),
                        &got)) {
      s = file.status;
    }
    if (s != 0) {
      *status = s;
      return false;
    }
    count_ = got / kIndexEntrySize;
    if (pos >= base_ + count_) return false;
  }
  *entry = DecodeIndexEntry(bytes_.data() + (pos - base_) * static_cast<int64_t>(kIndexEntrySize));
  return true;
}

}  // namespace hudson
}  // namespace msgbase
