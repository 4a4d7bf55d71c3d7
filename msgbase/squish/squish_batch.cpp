// New messages of SquishMsgBase gathered under the caller's lock and
// written many at once.
//
// A gathered message's frame is laid out in frames_ where it will lie in
// the data file, chained to the frame gathered before it; its index entry
// is added to index_ at once, so that its number and place are known. The
// base header in memory follows (chain ends, EndFrame, NextUniqueId); its
// count is set only when the batch is in the files.
//
// A batch is written in the order a kill may stop at any point of:
//   1. the frames, in one write past the end of the data file: nothing
//      leads to them yet;
//   2. the link from the old last frame to the first new one;
//   3. the index entries, in one write;
//   4. the base header: chain ends, EndFrame, NextUniqueId and the count.
// Stopped before 3, the index and the base header are as before the batch
// and the next frame appended relinks the old last frame. Stopped before
// 4, the index holds the batch whole and leads past the count along the
// chain, which ReadIndexEntries recognizes (TailFollowsChain).
#include <algorithm>
#include <cstring>
#include <new>

#include "msgbase/core/coding.h"
#include "msgbase/squish/squish_hash.h"
#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

using squish::FrameHeader;
using squish::IndexEntry;
using squish::kIndexEntrySize;

bool SquishMsgBase::CanGather() const {
  if (base_.FirstFreeFrame != 0) return false;  // a free frame may fit it
  const uint32_t max = base_.MaxMessages;
  return max == 0 || max <= base_.ProtectedCount || index_.size() < max;
}

Status SquishMsgBase::GatherMessage(uint32_t needed, size_t control_len, size_t text_len) {
  const uint64_t frame_bytes = uint64_t{frame_header_length_} + needed;
  uint64_t offset = 0;
  uint32_t prev = 0;
  if (gathered_ == 0) {
    // What this object has not written yet goes first, so that the files
    // are what it keeps when the batch begins.
    if (index_dirty_from_ != SIZE_MAX || header_dirty_ || index_file_entries_ != index_.size()) {
      header_dirty_ = true;
      Status s = Persist();
      if (s != 0) return s;
    }
    const int64_t index_bytes = FileSizeRecords(index_file_);
    if (index_bytes < 0) return last_status_ = kStatusIndexSeek;
    offset = AppendOffset();
    if (offset + frame_bytes > UINT32_MAX) return kStatusTextFileFull;
    prev = (base_.LastFrame != 0 && FrameInFile(base_.LastFrame)) ? base_.LastFrame : 0;
    batch_start_.data_size = DataSize(false);
    batch_start_.index_bytes = index_bytes;
    batch_start_.prev_frame = prev;
    batch_start_.link_read = false;
    batch_start_.base = base_;
    batch_start_.highest_frame = highest_frame_;
    batch_start_.index_file_entries = index_file_entries_;
    batch_start_.current_pos = current_pos_;
    frames_.Begin(static_cast<int64_t>(offset));
  } else {
    offset = static_cast<uint64_t>(frames_.end());
    if (offset + frame_bytes > UINT32_MAX) return kStatusTextFileFull;
    prev = base_.LastFrame;
  }

  const uint32_t frame_offset = static_cast<uint32_t>(offset);
  IndexEntry e;
  e.FrameOffset = frame_offset;
  e.UniqueId = base_.NextUniqueId;
  e.ToHash = squish::IndexHash(header_.to, IsReceived());
  FrameHeader frame;
  frame.FrameId = squish::kFrameId;
  frame.PrevFrame = prev;
  frame.FrameLength = needed;
  frame.MessageLength = needed;
  frame.ControlLength = static_cast<uint32_t>(control_len);
  frame.FrameType = squish::kFrameMessage;
  size_t at = 0;
  try {
    index_.push_back(e);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  try {
    at = frames_.Grow(static_cast<size_t>(frame_bytes));  // zeroed
  } catch (const std::bad_alloc&) {
    index_.pop_back();
    return kNoMemory;
  }
  // In one piece: the NULs and the padding of a longer frame header are
  // the zeros Grow left.
  uint8_t* const out = frames_.data() + at;
  squish::EncodeFrameHeader(frame, out);
  std::memcpy(out + frame_header_length_, composed_.raw.data(), squish::kMsgHeaderSize);
  uint8_t* area = out + frame_header_length_ + squish::kMsgHeaderSize;
  if (!control_.empty()) std::memcpy(area, control_.data(), control_.size());
  if (text_len > 0) std::memcpy(area + control_len, text_.data(), text_len);
  // The frame gathered before leads to this one.
  if (gathered_ > 0) {
    EncodeU32(frames_.data() + (prev - frames_.start()) + squish::kNextFrameOffset, frame_offset);
  }

  if (prev == 0) base_.FirstFrame = frame_offset;
  base_.LastFrame = frame_offset;
  base_.EndFrame = static_cast<uint32_t>(offset + frame_bytes);
  highest_frame_ = std::max(highest_frame_, frame_offset);
  base_.NextUniqueId += 1;
  ++gathered_;
  current_pos_ = index_.size();
  if (frames_.size() >= kBatchBytes) return Flush();
  return 0;
}

Status SquishMsgBase::Flush() {
  if (gathered_ == 0) return 0;
  Status s = WriteBatch();
  if (s != 0) {
    last_status_ = s;
    DropBatch();
    return s;
  }
  gathered_ = 0;
  frames_.Written();
  return 0;
}

Status SquishMsgBase::WriteBatch() {
  Status s = WriteAt(static_cast<uint64_t>(frames_.start()), frames_.data(), frames_.size());
  if (s != 0) return s;
  ReachedBatchStep(BatchStep::kTextsWritten);

  const uint32_t prev = batch_start_.prev_frame;
  if (prev != 0) {
    const uint64_t link = uint64_t{prev} + squish::kNextFrameOffset;
    if (!ReadBlockAtRetry(data_, static_cast<int64_t>(link), batch_start_.prev_link, 4)) {
      return last_status_ = data_.status;
    }
    batch_start_.link_read = true;
    s = WriteU32At(link, static_cast<uint32_t>(frames_.start()));
    if (s != 0) return s;
  }
  ReachedBatchStep(BatchStep::kHeadersWritten);

  const size_t first = index_.size() - gathered_;
  try {
    index_out_.resize(gathered_ * kIndexEntrySize);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  for (size_t i = first; i < index_.size(); ++i) {
    squish::EncodeIndexEntry(index_[i], index_out_.data() + (i - first) * kIndexEntrySize);
  }
  if (!WriteBlockAtRetry(index_file_, static_cast<int64_t>(first * kIndexEntrySize),
                         index_out_.data(), static_cast<uint32_t>(index_out_.size()))) {
    return last_status_ = index_file_.status;
  }
  index_file_entries_ = std::max<uint64_t>(index_file_entries_, index_.size());
  ReachedBatchStep(BatchStep::kIndexWritten);

  header_dirty_ = true;
  return Persist();
}

void SquishMsgBase::DropBatch() {
  const BatchStart& b = batch_start_;
  window_size_ = 0;
  if (b.link_read) {
    WriteAt(uint64_t{b.prev_frame} + squish::kNextFrameOffset, b.prev_link, 4);
  }
  // The base header goes back whatever was written of it.
  base_ = b.base;
  WriteBaseHeader();
  if (SeekRecord(index_file_, b.index_bytes) != 0 || TruncateHere(index_file_) != 0) {
    last_status_ = kStatusIndexSeek;
  }
  if (SeekRecord(data_, b.data_size) != 0 || TruncateHere(data_) != 0) {
    last_status_ = data_.status;
  }
  index_.resize(index_.size() - gathered_);
  highest_frame_ = b.highest_frame;
  index_file_entries_ = b.index_file_entries;
  index_dirty_from_ = SIZE_MAX;
  header_dirty_ = false;
  data_size_ = b.data_size;
  current_pos_ = b.current_pos;
  gathered_ = 0;
  frames_.Begin(b.data_size);
}

bool SquishMsgBase::TailFollowsChain(size_t count) {
  if (count >= index_.size()) return false;
  uint32_t prev = 0;
  if (count == 0) {
    if (base_.FirstFrame != 0 || base_.LastFrame != 0) return false;
  } else {
    prev = index_[count - 1].FrameOffset;
    if (base_.LastFrame != prev) return false;
  }
  FrameHeader before;
  if (prev != 0 && ReadFrameHeader(prev, &before) != 0) return false;
  for (size_t i = count; i < index_.size(); ++i) {
    const uint32_t at = index_[i].FrameOffset;
    if (prev != 0 && before.NextFrame != at) return false;
    FrameHeader f;
    if (ReadFrameHeader(at, &f) != 0 || f.FrameId != squish::kFrameId ||
        f.FrameType != squish::kFrameMessage || f.PrevFrame != prev) {
      return false;
    }
    before = f;
    prev = at;
  }
  return true;
}

}  // namespace msgbase
