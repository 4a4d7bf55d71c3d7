/*
 * Buffers a FileRec's sequential bytes in blocks: the reader refills its buffer a block at a time
 * and serves any number of bytes from it, and the writer gathers bytes until a block is full or
 * Flush is called. Both set the file's record size to 1 for each transfer and put it back
 * afterwards. A failure is kept in status_ and stops further transfers.
 */
#include "msgbase/core/buffered_file.h"

#include <algorithm>
#include <cstring>

namespace msgbase {

BufferedReader::BufferedReader(FileRec& file, size_t block_size)
    : file_(file), buffer_(std::max<size_t>(block_size, 1)) {}

bool BufferedReader::Fill() {
  count_ = 0;
  pos_ = 0;
  // Once a fill returns no bytes, later fills return false without reading the file.
  if (ended_) return false;
  // Sequential reads count bytes, whatever the file's record size.
  const uint32_t saved = file_.record_size;
  file_.record_size = 1;
  uint32_t got = 0;
  if (!ReadBlockRetry(file_, buffer_.data(), static_cast<uint32_t>(buffer_.size()), &got)) {
    status_ = file_.status;
    got = 0;
  }
  file_.record_size = saved;
  count_ = std::min<size_t>(got, buffer_.size());
  if (count_ == 0) ended_ = true;
  return count_ > 0;
}

size_t BufferedReader::Read(void* out, size_t n) {
  uint8_t* dst = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    // With 4 bytes left and 10 asked for, 4 are copied, the buffer refills, then 6 follow.
    if (pos_ >= count_ && !Fill()) break;
    size_t k = std::min(n - done, count_ - pos_);
    std::memcpy(dst + done, buffer_.data() + pos_, k);
    pos_ += k;
    done += k;
  }
  return done;
}

BufferedWriter::BufferedWriter(FileRec& file, size_t block_size)
    : file_(file), block_size_(std::max<size_t>(block_size, 1)) {}

void BufferedWriter::Write(const void* p, size_t n) {
  // After a failed write, later bytes are dropped.
  if (status_ != 0) return;
  const uint8_t* src = static_cast<const uint8_t*>(p);
  buffer_.insert(buffer_.end(), src, src + n);
  if (buffer_.size() >= block_size_) Flush();
}

Status BufferedWriter::Flush() {
  if (status_ != 0 || buffer_.empty()) {
    buffer_.clear();
    return status_;
  }
  // The record size of the file is 1 for sequential writes.
  const uint32_t saved = file_.record_size;
  file_.record_size = 1;
  size_t done = 0;
  while (done < buffer_.size() && status_ == 0) {
    // Chunks are capped because WriteBlockRetry takes a 32-bit count.
    size_t k = std::min<size_t>(buffer_.size() - done, UINT32_MAX);
    if (!WriteBlockRetry(file_, buffer_.data() + done, static_cast<uint32_t>(k))) {
      status_ = file_.status;
    }
    done += k;
  }
  file_.record_size = saved;
  buffer_.clear();
  return status_;
}

}  // namespace msgbase
