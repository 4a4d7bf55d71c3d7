// Reads and writes of records at known offsets of the base files, one call
// each (the file position is neither used nor moved).
#ifndef MSGBASE_HUDSON_HUDSON_IO_H_
#define MSGBASE_HUDSON_HUDSON_IO_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "msgbase/core/file_helpers.h"

namespace msgbase {
namespace hudson {

// Up to n bytes at `offset`; *got receives how many there were (the end of
// the file is no error). The status is also kept in f.status.
inline Status ReadAt(FileRec& f, int64_t offset, void* buf, size_t n, size_t* got) {
  f.status = f.handle.ReadAt(offset, buf, n, got);
  return f.status;
}

inline Status WriteAt(FileRec& f, int64_t offset, const void* buf, size_t n) {
  f.status = f.handle.WriteAt(offset, buf, n);
  return f.status;
}

// Reads a file ahead in blocks of a fixed size, so that walking records
// stored one after the other costs one read per block rather than one per
// record. What the block holds is what the file held when it was read:
// the owner resets it after changing the file.
class ReadAhead {
 public:
  explicit ReadAhead(size_t size) : buf_(size) {}

  void Reset() { count_ = 0; }

  size_t size() const { return buf_.size(); }

  // Like ReadAt. A read larger than the block goes to the file directly;
  // a smaller one is served from the block, read anew from `offset` when
  // it does not hold the whole range.
  Status Read(FileRec& f, int64_t offset, void* out, size_t n, size_t* got) {
    if (n > buf_.size()) return ReadAt(f, offset, out, n, got);
    Status s = 0;
    const uint8_t* in = View(f, offset, n, got, &s);
    if (in != nullptr && *got > 0) std::memcpy(out, in, *got);
    return s;
  }

  // The bytes at `offset` where they lie in the block, without copying;
  // *got receives how many of the n there are (fewer at the end of the
  // file). nullptr when the read failed (its status in *status) or when n
  // is larger than the block.
  const uint8_t* View(FileRec& f, int64_t offset, size_t n, size_t* got, Status* status) {
    *status = 0;
    *got = 0;
    if (n > buf_.size()) return nullptr;
    if (offset < base_ || offset + static_cast<int64_t>(n) > base_ + count_) {
      size_t have = 0;
      count_ = 0;
      Status s = ReadAt(f, offset, buf_.data(), buf_.size(), &have);
      if (s != 0) {
        *status = s;
        return nullptr;
      }
      base_ = offset;
      count_ = static_cast<int64_t>(have);
    }
    const int64_t left = base_ + count_ - offset;
    *got = left <= 0 ? 0 : std::min(n, static_cast<size_t>(left));
    return buf_.data() + (offset - base_);
  }

 private:
  std::vector<uint8_t> buf_;
  int64_t base_ = 0;
  int64_t count_ = 0;
};

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_IO_H_
