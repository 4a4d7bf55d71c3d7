// Reads and writes of records at known offsets of the base files, one call
// each (the file position is neither used nor moved).
#ifndef MSGBASE_HUDSON_HUDSON_IO_H_
#define MSGBASE_HUDSON_HUDSON_IO_H_

#include <cstddef>
#include <cstdint>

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

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_IO_H_
