// The base lock: byte 406 of "msginfo.bbs", just past the counters, so
// that holding it blocks no reader. Every change of the files is made
// under it, starting from the counters re-read when it was taken and from
// files settled after a writer that was stopped midway.
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_settings.h"

namespace msgbase {

bool HudsonMsgBase::LockBase() {
  if (locked_) return true;  // not counted: one UnlockBase releases it
  if (!open_ || closed_ || damaged_) return false;  // a damaged base is not changed
  FileRec& info = files_[kInfo];
  if (LockRangeRetry(info, hudson::kLockOffset, 1) != 0) return false;
  hudson::HudsonInfo fresh;
  if (ReadInfo(&fresh) != 0) {
    UnlockRange(info, hudson::kLockOffset, 1);
    return false;
  }
  info_ = fresh;
  sizes_exact_ = false;  // others may have stored since
  // A failure here shows again when a store finds the files disagreeing.
  Status s = SettleLocked();
  if (s != 0) last_status_ = s;
  locked_ = true;
  return true;
}

bool HudsonMsgBase::UnlockBase() {
  if (!locked_) return true;
  // A batch that cannot be written is cut back, its counters with it.
  Status s = WriteBatch();
  if (s == 0) WriteInfo(info_);
  else last_status_ = s;
  if (commit_pending_) CommitAll();
  commit_pending_ = false;
  locked_ = false;
  sizes_exact_ = false;
  return UnlockRange(files_[kInfo], hudson::kLockOffset, 1) == 0 && s == 0;
}

void HudsonMsgBase::CommitAll() {
  for (FileId id : {kInfo, kTxt, kHdr, kToIdx, kIdx}) CommitFile(files_[id]);
}

}  // namespace msgbase
