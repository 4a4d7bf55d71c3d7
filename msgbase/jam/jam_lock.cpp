// The area lock: byte 0 of the .jhr, and the base header read under it.
#include "msgbase/jam/jam_msg_base.h"

namespace msgbase {

using namespace jam;

Status JamMsgBase::ReadBaseHeader() {
  uint8_t block[kBaseHeaderSize];
  Status s = SeekRecord(jhr_, 0);
  if (s == 0 && !ReadBlockRetry(jhr_, block, kBaseHeaderSize)) s = jhr_.status;
  if (s != 0) return s;  // a short file is 100
  BaseHeader h;
  if (!DecodeBaseHeader(block, &h)) return kStatusNotOfFormat;
  base_ = h;
  return 0;
}

Status JamMsgBase::WriteBaseHeader() {
  uint8_t block[kBaseHeaderSize];
  EncodeBaseHeader(base_, block);
  Status s = SeekRecord(jhr_, 0);
  if (s == 0 && !WriteBlockRetry(jhr_, block, kBaseHeaderSize)) s = jhr_.status;
  return s;
}

bool JamMsgBase::LockBase() {
  ++lock_depth_;
  if (!open_) return false;
  // Also a nested call whose outer call did not get the lock tries again.
  if (!lock_held_) {
    Status s = LockRangeRetry(jhr_, 0, 1);
    if (s != 0) {
      status_ = s;
      return false;
    }
    lock_held_ = true;
    // Other writers may have changed the counters since we last looked.
    s = ReadBaseHeader();
    base_read_whole_ = s == 0;
    if (s != 0) status_ = s;
    index_.Clear();
  }
  return base_read_whole_;
}

void JamMsgBase::ReleaseLock() {
  if (!lock_held_) return;
  // The base header goes back before byte 0 is released, and only when it
  // was read whole under this lock.
  Status s = base_read_whole_ ? WriteBaseHeader() : 0;
  Status u = UnlockRange(jhr_, 0, 1);
  lock_held_ = false;
  base_read_whole_ = false;
  status_ = s != 0 ? s : u;
}

bool JamMsgBase::UnlockBase() {
  if (lock_depth_ > 0) --lock_depth_;
  if (lock_depth_ > 0 || !lock_held_) return true;
  ReleaseLock();
  return status_ == 0;
}

}  // namespace msgbase
