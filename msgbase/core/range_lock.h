// RangeLock: a byte range of an open file, locked for as long as the object
// holds it. Every way out of a scope releases it, so an update that fails
// half way never leaves the area locked against other programs.
#ifndef MSGBASE_CORE_RANGE_LOCK_H_
#define MSGBASE_CORE_RANGE_LOCK_H_

#include <cstdint>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/status.h"

namespace msgbase {

class RangeLock {
 public:
  RangeLock() = default;
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;
  ~RangeLock() { Release(); }

  // Takes the range with LockRangeRetry (its bounded attempts); 0 when it
  // is held. A lock already held is released first.
  Status Acquire(FileRec& file, int64_t start, int64_t length) {
    Release();
    Status s = LockRangeRetry(file, start, length);
    if (s == 0) {
      file_ = &file;
      start_ = start;
      length_ = length;
    }
    return s;
  }
  // Unlocks the range if it is held; the status of the unlock, 0 when
  // nothing was held.
  Status Release() {
    if (file_ == nullptr) return 0;
    FileRec* f = file_;
    file_ = nullptr;
    return UnlockRange(*f, start_, length_);
  }
  bool held() const { return file_ != nullptr; }

 private:
  FileRec* file_ = nullptr;
  int64_t start_ = 0;
  int64_t length_ = 0;
};

}  // namespace msgbase

#endif  // MSGBASE_CORE_RANGE_LOCK_H_
