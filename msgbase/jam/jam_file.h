// One file of a JAM area, open for the area's whole life, with what the
// driver knows of it: its size and the file position, so that appending
// under the area lock costs one write and no seek or size query, and a
// read-ahead window, so that walking an area reads each file in large
// blocks instead of once per message.
//
// The known size is exact while this process holds the area lock (other
// writers wait for it) and a lower bound otherwise: other programs may
// have appended since. Callers ask for it afresh (Size(true)) when a
// lower bound is not enough.
#ifndef MSGBASE_JAM_JAM_FILE_H_
#define MSGBASE_JAM_JAM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/status.h"

namespace msgbase {
namespace jam {

class JamFile {
 public:
  explicit JamFile(size_t window_size) : window_size_(window_size) {}

  FileRec& rec() { return rec_; }
  // Forgets the size, the position and the window (after opening, and
  // when another process may have written).
  void Forget();

  // The size in bytes, or -1 when it cannot be had; with `refresh`, asked
  // of the file system, otherwise the known value when there is one.
  int64_t Size(bool refresh);
  // Up to `n` bytes at `at` into `out`; *got receives the count (short at
  // the end of the file). Small reads go through the window, unless
  // `ahead` is false (a lone read, such as the base header under the lock).
  Status ReadAt(int64_t at, void* out, size_t n, size_t* got, bool ahead = true);
  // Up to `n` bytes at `at`, no more than the window holds, read in place:
  // *p points into the window and stays valid until the next read or
  // write; *got receives the count (short at the end of the file).
  Status View(int64_t at, size_t n, const uint8_t** p, size_t* got);
  // Writes `n` bytes at `at`; the window and the known size follow.
  Status WriteAt(int64_t at, const void* p, size_t n);
  // Cuts the file to `size` bytes.
  Status CutTo(int64_t size);

 private:
  Status SeekTo(int64_t at);
  // Reads the window afresh from `at`.
  Status Fill(int64_t at);

  FileRec rec_;
  size_t window_size_;
  int64_t size_ = -1;  // known size, -1 unknown
  int64_t pos_ = -1;   // file position, -1 unknown
  // The window: window_len_ bytes of window_ hold the file's bytes from
  // window_start_ on. Its room is taken at the first fill, not cleared
  // first: reads fill it.
  std::unique_ptr<uint8_t[]> window_;
  size_t window_len_ = 0;
  int64_t window_start_ = 0;
};

}  // namespace jam
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_FILE_H_
