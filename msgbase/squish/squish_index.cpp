// The index of a SquishMsgBase: read whole into memory, written back entry
// by entry as messages are added, rewritten from the first changed entry
// after a deletion.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

using squish::FrameHeader;
using squish::IndexEntry;
using squish::kIndexEntrySize;

// The index as the files hold it: every whole entry of the index file,
// whatever the base header counts, so that a count that went wrong hides
// no message. Unique ids are then made to grow past every id listed.
//
// The count may differ from the entries only as a write of this driver
// cut short leaves it: one entry more (a message stored up to its entry,
// not its count), entries more that follow the message chain on from the
// last frame the base header names (a batch stored up to its entries, not
// its base header), or entries at the end that repeat earlier ones (a
// deletion that moved the entries down and was stopped before the index
// was cut), which are not messages and are dropped. Any other difference
// is damage: readers read the entries, writers refuse the base.
Status SquishMsgBase::ReadIndex() {
  index_status_ = ReadIndexEntries();
  return index_status_;
}

Status SquishMsgBase::ReadIndexEntries() {
  index_dirty_from_ = SIZE_MAX;
  index_.clear();
  damage_ = 0;
  if (!index_open_) return last_status_ = kInvalidHandle;
  int64_t file_bytes = FileSizeRecords(index_file_);
  if (file_bytes < 0) return last_status_ = kStatusIndexSeek;
  index_file_entries_ = static_cast<uint64_t>(file_bytes) / kIndexEntrySize;
  const uint64_t n = index_file_entries_;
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
  highest_frame_ = 0;
  for (size_t i = 0; i < index_.size(); ++i) {
    index_[i] = squish::DecodeIndexEntry(bytes.data() + i * kIndexEntrySize);
    highest = std::max(highest, index_[i].UniqueId);
    highest_frame_ = std::max(highest_frame_, index_[i].FrameOffset);
  }
  DropUnusedTail();
  const size_t whole = index_.size();
  DropRepeatedTail();
  const uint64_t count = base_.MessageCount;
  // Entries past the count that carry the message chain on from its last
  // frame are messages whose base header was not written yet (one stored
  // alone, or a whole batch): the header is made to end the chain at them.
  const bool chained_tail = index_.size() > count && TailFollowsChain(static_cast<size_t>(count));
  if (chained_tail) {
    if (count == 0) base_.FirstFrame = index_.front().FrameOffset;
    base_.LastFrame = index_.back().FrameOffset;
    FrameHeader last;
    if (ReadFrameHeader(base_.LastFrame, &last) == 0) {
      const uint64_t end = uint64_t{base_.LastFrame} + frame_header_length_ + last.FrameLength;
      if (end <= UINT32_MAX) base_.EndFrame = std::max<uint32_t>(base_.EndFrame, static_cast<uint32_t>(end));
    }
  }
  const bool explained = index_.size() == count || index_.size() == count + 1 || chained_tail ||
                         (index_.size() < whole && whole == count);
  // A frame is written whole before anything leads to it: an entry whose
  // frame lies past the end of the data file (cut short, or the entry
  // damaged) is damage too. A new frame would fill in what is missing of
  // it, and it would read as a whole message. The size is asked again
  // before that is said, as another writer may have added frames since.
  uint64_t frames_end = uint64_t{highest_frame_} + frame_header_length_;
  if (!index_.empty() && frames_end <= static_cast<uint64_t>(DataSize(false))) {
    FrameHeader f;
    if (ReadFrameHeader(highest_frame_, &f) == 0 && f.FrameId == squish::kFrameId &&
        f.FrameType == squish::kFrameMessage) {
      frames_end += f.FrameLength;
    }
  }
  const bool beyond = !index_.empty() && frames_end > static_cast<uint64_t>(data_size_) &&
                      frames_end > static_cast<uint64_t>(DataSize(true));
  if (!explained || beyond) {
    damage_ = kStatusBaseInconsistent;
  } else if (index_.size() != count && locked_) {
    header_dirty_ = true;  // the count is made right at the release
  }
  uint32_t next = std::max<uint32_t>(base_.NextUniqueId, 1);
  if (highest >= next && highest != UINT32_MAX) next = highest + 1;
  base_.NextUniqueId = next;
  return 0;
}

// Entries at the end that lead to no frame: offset 0 is the base header's.
// Other programs leave such slots behind when they delete a message
// without cutting the index file; they are free room, not messages.
void SquishMsgBase::DropUnusedTail() {
  while (!index_.empty() && index_.back().FrameOffset == 0) index_.pop_back();
}

// Entries at the end whose id an earlier entry also has. Ids grow from
// the first entry to the last; only when the last does not is the tail
// looked at.
void SquishMsgBase::DropRepeatedTail() {
  size_t keep = index_.size();
  if (keep < 2 || index_[keep - 1].UniqueId > index_[keep - 2].UniqueId) return;
  std::unordered_map<uint32_t, size_t> times;
  for (const IndexEntry& e : index_) ++times[e.UniqueId];
  while (keep > 0) {
    size_t& t = times[index_[keep - 1].UniqueId];
    if (t < 2) break;
    --t;
    --keep;
  }
  index_.resize(keep);
}

void SquishMsgBase::MarkIndexFrom(size_t position0) {
  index_dirty_from_ = std::min(index_dirty_from_, position0);
  header_dirty_ = true;
}

// The entries first, then the count, then the cut: a run stopped between
// any two steps leaves an index whose difference from the count the next
// reader explains (see ReadIndexEntries).
Status SquishMsgBase::Persist() {
  if (damage_ != 0) return damage_;  // a damaged base is never written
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
    if (size > 0 &&
        !WriteBlockAtRetry(index_file_, static_cast<int64_t>(from * kIndexEntrySize),
                           bytes, static_cast<uint32_t>(size))) {
      last_status_ = result = index_file_.status;
      return result;
    }
    index_file_entries_ = std::max<uint64_t>(index_file_entries_, index_.size());
    index_dirty_from_ = SIZE_MAX;
  }
  if (header_dirty_) {
    base_.MessageCount = static_cast<uint32_t>(index_.size());
    base_.HighMessage = base_.MessageCount;
    Status s = WriteBaseHeader();
    if (s != 0) return s;
  }
  // Entries past the count: those a deletion moved down, or repeated
  // ones a deletion cut short left.
  if (index_open_ && index_file_entries_ > index_.size()) {
    Status s = SeekRecord(index_file_, static_cast<int64_t>(index_.size() * kIndexEntrySize));
    if (s == 0) s = TruncateHere(index_file_);
    if (s == 0) {
      index_file_entries_ = index_.size();
    } else {
      last_status_ = result = kStatusIndexSeek;
    }
  }
  return result;
}

}  // namespace msgbase
