/*
 * Keeps reads, writes and cuts of one record file in line with three cached facts: the file
 * position, the known size and a read-ahead window. Each operation updates them so that the next
 * call at the following offset needs no seek, and any failure sets the unknown value -1 so the
 * next call asks the file again. Fill is the only path that loads the window; ReadAt and View look
 * in it first, and WriteAt and CutTo drop it when its bytes may have changed.
 */
#include "msgbase/jam/jam_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace msgbase {
namespace jam {

void JamFile::Forget() {
  size_ = -1;
  pos_ = -1;
  window_len_ = 0;
  window_start_ = 0;
}

int64_t JamFile::Size(bool refresh) {
  if (refresh || size_ < 0) size_ = FileSizeRecords(rec_);
  return size_;
}

Status JamFile::SeekTo(int64_t at) {
  if (pos_ == at) return 0;
  // The position is marked unknown before seeking, so a failed seek leaves no stale position
  // behind.
  pos_ = -1;
  Status s = SeekRecord(rec_, at);
  if (s == 0) pos_ = at;
  return s;
}

Status JamFile::ReadAt(int64_t at, void* out, size_t n, size_t* got, bool ahead) {
  *got = 0;
  if (n == 0) return 0;
  uint8_t* dst = static_cast<uint8_t*>(out);
  const int64_t window_end = window_start_ + static_cast<int64_t>(window_len_);
  // Wholly inside the window, or ending at the end of the file within it.
  if (at >= window_start_ && at + static_cast<int64_t>(n) <= window_end) {
    std::memcpy(dst, window_.get() + (at - window_start_), n);
    *got = n;
    return 0;
  }
  // Reads at least as large as the window, and lone reads, bypass it and leave its contents as
  // they were.
  if (n >= window_size_ || !ahead) {  // straight to the caller
    Status s = SeekTo(at);
    uint32_t count = 0;
    // ReadBlockRetry takes a 32-bit count, so a larger request is capped and comes back short;
    // *got tells the caller.
    if (s == 0 && n > std::numeric_limits<uint32_t>::max()) n = std::numeric_limits<uint32_t>::max();
    if (s == 0 && !ReadBlockRetry(rec_, dst, static_cast<uint32_t>(n), &count)) s = rec_.status;
    pos_ = s == 0 ? at + count : -1;
    *got = count;
    return s;
  }
  // Here n is below window_size_, so after the fill the bytes start at the window's beginning and
  // only the end of the file can make the copy short.
  Status s = Fill(at);
  if (s != 0) return s;
  *got = std::min<size_t>(n, window_len_);
  std::memcpy(dst, window_.get(), *got);
  return 0;
}

Status JamFile::View(int64_t at, size_t n, const uint8_t** p, size_t* got) {
  *got = 0;
  n = std::min(n, window_size_);
  const int64_t window_end = window_start_ + static_cast<int64_t>(window_len_);
  if (at < window_start_ || at + static_cast<int64_t>(n) > window_end) {
    Status s = Fill(at);
    if (s != 0) return s;
  }
  // After a fill the window starts at `at`; it may hold less than n.
  const size_t offset = static_cast<size_t>(at - window_start_);
  *p = window_.get() + offset;
  *got = std::min(n, window_len_ - offset);
  return 0;
}

Status JamFile::Fill(int64_t at) {
  // The room is taken once and kept: a fill reads over it.
  if (!window_) {
    window_.reset(new (std::nothrow) uint8_t[window_size_]);
    // On allocation failure the position, size and window length are left as they were.
    if (!window_) return kNoMemory;
  }
  window_len_ = 0;
  window_start_ = at;
  Status s = SeekTo(at);
  uint32_t count = 0;
  if (s == 0 && !ReadBlockRetry(rec_, window_.get(), static_cast<uint32_t>(window_size_), &count)) {
    s = rec_.status;
  }
  pos_ = s == 0 ? at + count : -1;
  window_len_ = s == 0 ? count : 0;
  if (s != 0) return s;
  // A read past the known size shows the file is at least that long; a size still unknown stays
  // unknown for Size to ask.
  if (size_ >= 0 && at + count > size_) size_ = at + count;
  return 0;
}

Status JamFile::WriteAt(int64_t at, const void* p, size_t n) {
  if (n == 0) return 0;
  // Bytes written over the window are no longer what it holds.
  const int64_t window_end = window_start_ + static_cast<int64_t>(window_len_);
  // Any overlap, even one byte, drops the whole window rather than patching it.
  if (at < window_end && at + static_cast<int64_t>(n) > window_start_) window_len_ = 0;
  Status s = SeekTo(at);
  if (s == 0 && !WriteBlockRetry(rec_, p, static_cast<uint32_t>(n))) s = rec_.status;
  if (s != 0) {
    pos_ = -1;
    // After a failed write, how much reached the file is not known, so both the position and the
    // size are forgotten.
    size_ = -1;
    return s;
  }
  pos_ = at + static_cast<int64_t>(n);
  if (size_ >= 0 && pos_ > size_) size_ = pos_;
  return 0;
}

Status JamFile::CutTo(int64_t size) {
  // Dropped whatever `size` is, since the window may hold bytes past the new end.
  window_len_ = 0;
  Status s = SeekTo(size);
  if (s == 0) s = TruncateHere(rec_);
  size_ = s == 0 ? size : -1;
  return s;
}

}  // namespace jam
}  // namespace msgbase
