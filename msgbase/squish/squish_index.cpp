// The index of a SquishMsgBase: read whole into memory, written back entry
// by entry as messages are added, rewritten from the first changed entry
// after a deletion.
#include <algorithm>
#include <new>

#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

using squish::IndexEntry;
using squish::kIndexEntrySize;

// The index as the files hold it: the entries the file holds, but no more
// than the base header counts (a short or long index file never makes a
// reader go past the table). Unique ids are then made to grow past every
// id listed.
Status SquishMsgBase::ReadIndex() {
  index_status_ = ReadIndexEntries();
  return index_status_;
}

Status SquishMsgBase::ReadIndexEntries() {
  index_dirty_from_ = SIZE_MAX;
  index_.clear();
  if (!index_open_) return last_status_ = kInvalidHandle;
  int64_t file_bytes = FileSizeRecords(index_file_);
  if (file_bytes < 0) return last_status_ = kStatusIndexSeek;
  index_file_entries_ = static_cast<uint64_t>(file_bytes) / kIndexEntrySize;
  const uint64_t n = std::min<uint64_t>(index_file_entries_, base_.MessageCount);
  if (n > UINT32_MAX / kIndexEntrySize) return last_status_ = kStatusNoIndexMemory;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(n) * kIndexEntrySize);
    index_.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    index_.clear();
    return last_status_ = kStatusNoIndexMemory;
  }
  uint32_t got = 0;
  if (n > 0 && !ReadBlockAtRetry(index_file_, 0, bytes.data(),
                                 static_cast<uint32_t>(bytes.size()), &got)) {
    index_.clear();
    return last_status_ = kStatusIndexSeek;
  }
  index_.resize(std::min<size_t>(index_.size(), got / kIndexEntrySize));
  uint32_t highest = 0;
  for (size_t i = 0; i < index_.size(); ++i) {
    index_[i] = squish::DecodeIndexEntry(bytes.data() + i * kIndexEntrySize);
    highest = std::max(highest, index_[i].UniqueId);
  }
  uint32_t next = std::max<uint32_t>(base_.NextUniqueId, 1);
  if (highest >= next && highest != UINT32_MAX) next = highest + 1;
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
    // A few entries (one, after a message is added) are encoded on the
    // stack.
    const size_t size = (index_.size() - from) * kIndexEntrySize;
    uint8_t few[8 * kIndexEntrySize];
    std::vector<uint8_t> many;
    if (size > sizeof few) many.resize(size);
    uint8_t* bytes = size > sizeof few ? many.data() : few;
    for (size_t i = from; i < index_.size(); ++i) {
      squish::EncodeIndexEntry(index_[i], bytes + (i - from) * kIndexEntrySize);
    }
    Status s = 0;
    if (size > 0 &&
        !WriteBlockAtRetry(index_file_, static_cast<int64_t>(from * kIndexEntrySize),
                           bytes, static_cast<uint32_t>(size))) {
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
