// Buffered sequential access to an open file: a reader for drivers and
// programs that scan a file from front to back, and a writer for those
// that append to one. Both work on a FileRec the caller opened and closes,
// and move bytes in blocks, never a file call per byte.
#ifndef MSGBASE_CORE_BUFFERED_FILE_H_
#define MSGBASE_CORE_BUFFERED_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/status.h"

namespace msgbase {

class BufferedReader {
 public:
  // Reads `file` from its current position through a buffer of
  // `block_size` bytes (at least 1).
  BufferedReader(FileRec& file, size_t block_size);

  // The next byte, or -1 at the end of the file (a failed read counts as
  // the end; status() tells it apart). Peek leaves the byte in place.
  int Peek() {
    if (pos_ < count_ || Fill()) return buffer_[pos_];
    return -1;
  }
  int Take() {
    int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  // Up to n bytes into `out`; the count copied (short only at the end).
  size_t Read(void* out, size_t n);
  // 0, or the status of the read that failed.
  Status status() const { return status_; }

 private:
  bool Fill();

  FileRec& file_;
  std::vector<uint8_t> buffer_;
  size_t count_ = 0;  // valid bytes in buffer_
  size_t pos_ = 0;    // next byte in buffer_
  bool ended_ = false;
  Status status_ = 0;
};

class BufferedWriter {
 public:
  // Writes to `file` at its current position in blocks of `block_size`.
  BufferedWriter(FileRec& file, size_t block_size);
  // Does not flush: the owner calls Flush and looks at its status.
  ~BufferedWriter() = default;

  // Queues the bytes. After a failed write nothing more is written: the
  // first failure stays in status().
  void Write(const void* p, size_t n);
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // Writes what is queued; status().
  Status Flush();
  // 0, or the status of the first write that failed.
  Status status() const { return status_; }
  bool failed() const { return status_ != 0; }

 private:
  FileRec& file_;
  size_t block_size_;
  std::vector<uint8_t> buffer_;
  Status status_ = 0;
};

}  // namespace msgbase

#endif  // MSGBASE_CORE_BUFFERED_FILE_H_
