/*
 * Keeps a run of up to kWindowEntries decoded index entries in memory, numbered from start_.
 * Lookup answers from the run when the entry falls inside it; otherwise it drops the run and reads
 * a fresh one starting margin entries earlier. Store updates or extends the run after this process
 * writes an entry.
 */
#include "msgbase/jam/jam_index.h"

namespace msgbase {
namespace jam {

Status IndexWindow::Lookup(JamFile& jdx, int64_t entry, int64_t margin,
                           IndexEntry* out) {
  if (entry < 0) return kStatusMessageMissing;
  int64_t count = static_cast<int64_t>(entries_.size());
  if (entry >= start_ && entry < start_ + count) {
    *out = entries_[static_cast<size_t>(entry - start_)];
    return 0;
  }
  Clear();
  // Example: entry 700 with margin 10 reads entries 690 to 1189, while entry 5 with margin 10
  // starts at 0 instead of -5.
  int64_t start = entry - margin < 0 ? 0 : entry - margin;
  std::vector<uint8_t> bytes(kWindowEntries * kIndexEntrySize);
  size_t got = 0;
  Status s = jdx.ReadAt(start * static_cast<int64_t>(kIndexEntrySize), bytes.data(),
                        bytes.size(), &got);
  if (s != 0) return s;
  size_t whole = got / kIndexEntrySize;  // a cut last entry does not count
  entries_.reserve(whole);
  for (size_t i = 0; i < whole; ++i) {
    entries_.push_back(DecodeIndexEntry(bytes.data() + i * kIndexEntrySize));
  }
  start_ = start;
  // A short file can end before the wanted entry even though the window read was fresh.
  if (entry >= start_ + static_cast<int64_t>(entries_.size())) return kStatusMessageMissing;
  *out = entries_[static_cast<size_t>(entry - start_)];
  return 0;
}

void IndexWindow::Store(int64_t entry, const IndexEntry& e) {
  int64_t count = static_cast<int64_t>(entries_.size());
  if (entry >= start_ && entry < start_ + count) {
    entries_[static_cast<size_t>(entry - start_)] = e;
  } else if (entry == start_ + count && count < kWindowEntries) {
    entries_.push_back(e);
  }
}

}  // namespace jam
}  // namespace msgbase
