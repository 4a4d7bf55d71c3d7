// The area lock: byte 0 of the .jhr, and the base header read under it.
#include <algorithm>
#include <vector>

#include "msgbase/jam/jam_msg_base.h"

namespace msgbase {

using namespace jam;

Status JamMsgBase::ReadBaseHeader() {
  uint8_t block[kBaseHeaderSize];
  size_t got = 0;
  Status s = jhr_.ReadAt(0, block, kBaseHeaderSize, &got, false);
  if (s != 0) return s;
  if (got < kBaseHeaderSize) return kShortRead;
  BaseHeader h;
  if (!DecodeBaseHeader(block, &h)) return kStatusNotOfFormat;
  base_ = h;
  return 0;
}

Status JamMsgBase::WriteBaseHeader() {
  uint8_t block[kBaseHeaderSize];
  EncodeBaseHeader(base_, block);
  return jhr_.WriteAt(0, block, kBaseHeaderSize);
}

bool JamMsgBase::LockBase() {
  ++lock_depth_;
  if (!open_) return false;
  // Also a nested call whose outer call did not get the lock tries again.
  if (!lock_held_) {
    Status s = LockRangeRetry(jhr_.rec(), 0, 1);
    if (s != 0) {
      status_ = s;
      return false;
    }
    lock_held_ = true;
    // What other writers did before is read afresh.
    jhr_.Forget();
    jdt_.Forget();
    jdx_.Forget();
    // Other writers may have changed the counters since we last looked.
    s = ReadBaseHeader();
    if (s == 0) s = RecountActive();
    base_read_whole_ = s == 0;
    if (s != 0) status_ = s;
    index_.Clear();
    text_floor_ = -1;
  }
  return base_read_whole_;
}

Status JamMsgBase::RecountActive() {
  const int64_t jdx_size = jdx_.Size(true);
  if (jdx_size < 0) return kAccessDenied;
  if (counted_.jdx == jdx_size && counted_.mod == base_.ModCounter &&
      counted_.active == base_.ActiveMsgs) {
    return 0;
  }
  // In blocks straight from the file: the index window stays as it is.
  constexpr size_t kBlockEntries = 8192;
  std::vector<uint8_t> block(kBlockEntries * kIndexEntrySize);
  const int64_t entries = jdx_size / static_cast<int64_t>(kIndexEntrySize);
  uint32_t live = 0;
  for (int64_t k = 0; k < entries;) {
    const size_t want = static_cast<size_t>(
        std::min<int64_t>(entries - k, static_cast<int64_t>(kBlockEntries)));
    size_t got = 0;
    Status s = jdx_.ReadAt(k * static_cast<int64_t>(kIndexEntrySize), block.data(),
                           want * kIndexEntrySize, &got, false);
    if (s != 0) return s;
    const size_t whole = got / kIndexEntrySize;
    if (whole == 0) break;
    for (size_t i = 0; i < whole; ++i) {
      if (!DecodeIndexEntry(block.data() + i * kIndexEntrySize).unused()) ++live;
    }
    k += static_cast<int64_t>(whole);
  }
  base_.ActiveMsgs = live;
  return 0;
}

void JamMsgBase::ReleaseLock() {
  if (!lock_held_) return;
  // The base header goes back before byte 0 is released, and only when it
  // was read whole under this lock.
  Status s = base_read_whole_ ? WriteBaseHeader() : 0;
  if (base_read_whole_ && s == 0) {
    counted_ = {base_.ModCounter, base_.ActiveMsgs, jdx_.Size(false)};
  } else {
    counted_ = Counted();
  }
  Status u = UnlockRange(jhr_.rec(), 0, 1);
  lock_held_ = false;
  base_read_whole_ = false;
  status_ = s != 0 ? s : u;
}

// Every UnlockBase of the caller writes what was gathered; the base header
// goes back when the outermost one releases the lock.
bool JamMsgBase::UnlockBase() {
  const Status flushed = WriteBatch();
  if (lock_depth_ > 0) --lock_depth_;
  if (lock_depth_ > 0 || !lock_held_) return flushed == 0;
  ReleaseLock();
  if (flushed != 0) status_ = flushed;
  return status_ == 0;
}

}  // namespace msgbase
