// The index of a SquishMsgBase: read whole into memory, written back entry
// by entry as messages are added, rewritten from the first changed entry
// after a deletion.
#include <algorithm>
#include <new>

#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

using squish::IndexEntry;
using squish::kIndexEntrySize;

// The index as the files hold it: the entries read, but no more than the
// base header counts (a short or long index file never makes a reader go
// past the table). Unique ids are then made to grow past every id listed.
Status SquishMsgBase::ReadIndex() {
  index_dirty_from_ = SIZE_MAX;
  if (!index_open_) return last_status_ = kInvalidHandle;
  std::vector<uint8_t> bytes;
  Status s = SeekRecord(index_file_, 0);
  if (s != 0) {
    index_.clear();
    return last_status_ = kStatusIndexSeek;
  }
  s = ReadToEnd(index_file_, &bytes);
  if (s == kNoMemory) {
    index_.clear();
    return last_status_ = kStatusNoIndexMemory;
  }
  if (s != 0) {
    index_.clear();
    return last_status_ = kStatusIndexSeek;
  }
  index_file_entries_ = bytes.size() / kIndexEntrySize;
  size_t n = static_cast<size_t>(
      std::min<uint64_t>(index_file_entries_, base_.MessageCount));
  try {
    index_.resize(n);
  } catch (const std::bad_alloc&) {
    index_.clear();
    return last_status_ = kStatusNoIndexMemory;
  }
  for (size_t i = 0; i < n; ++i) {
    index_[i] = squish::DecodeIndexEntry(bytes.data() + i * kIndexEntrySize);
  }
  uint32_t next = std::max<uint32_t>(base_.NextUniqueId, 1);
  if (!index_.empty() && index_.back().UniqueId >= next && index_.back().UniqueId != UINT32_MAX) {
    next = index_.back().UniqueId + 1;
  }
  base_.NextUniqueId = next;
  return 0;
}

void SquishMsgBase::MarkIndexFrom(size_t position0) {
  index_dirty_from_ = std::min(index_dirty_from_, position0);
  header_dirty_ = true;
}

Status SquishMsgBase::Persist() {
  Status result = 0;
  if (index_dirty_from_ != SIZE_MAX && index_open_) {
    size_t from = std::min(index_dirty_from_, index_.size());
    std::vector<uint8_t> bytes((index_.size() - from) * kIndexEntrySize);
    for (size_t i = from; i < index_.size(); ++i) {
      squish::EncodeIndexEntry(index_[i], bytes.data() + (i - from) * kIndexEntrySize);
    }
    Status s = 0;
    if (!bytes.empty() &&
        !WriteBlockAtRetry(index_file_, static_cast<int64_t>(from * kIndexEntrySize),
                           bytes.data(), static_cast<uint32_t>(bytes.size()))) {
      s = index_file_.status;
    }
    if (s == 0 && index_file_entries_ > index_.size()) {
      s = SeekRecord(index_file_, static_cast<int64_t>(index_.size() * kIndexEntrySize));
      if (s == 0) s = TruncateHere(index_file_);
      if (s != 0) s = kStatusIndexSeek;
    }
    if (s == 0) {
      index_file_entries_ = index_.size();
      index_dirty_from_ = SIZE_MAX;
    } else {
      last_status_ = result = s;
    }
  }
  if (header_dirty_) {
    base_.MessageCount = static_cast<uint32_t>(index_.size());
    base_.HighMessage = base_.MessageCount;
    Status s = WriteBaseHeader();
    if (s != 0 && result == 0) result = s;
  }
  return result;
}

}  // namespace msgbase
