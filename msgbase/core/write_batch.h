// What the drivers share to gather the messages stored under a caller's
// lock and write them many at once (see MsgBase::Flush).
#ifndef MSGBASE_CORE_WRITE_BATCH_H_
#define MSGBASE_CORE_WRITE_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace msgbase {

// The size of the gathered records at which a driver writes its batch.
constexpr size_t kBatchBytes = size_t{1} << 20;

// Bytes to be appended to one file in one write: laid out after the end
// the file had when the batch began.
class AppendRun {
 public:
  // Begins a batch at `at`, the end of the file.
  void Begin(int64_t at) {
    start_ = at;
    size_ = 0;
  }
  int64_t start() const { return start_; }
  // Where the next bytes added will lie in the file.
  int64_t end() const { return start_ + static_cast<int64_t>(size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* data() const { return bytes_.get(); }
  uint8_t* data() { return bytes_.get(); }

  // Adds `n` bytes at the end; the offset in the file where they will lie.
  int64_t Add(const void* p, size_t n) {
    const int64_t at = end();
    if (n > 0) {
      MakeRoom(n);
      std::memcpy(bytes_.get() + size_, p, n);
      size_ += n;
    }
    return at;
  }
  // Adds `n` zero bytes at the end, to be filled in place; the offset in
  // data() where they begin.
  size_t Grow(size_t n) {
    const size_t at = size_;
    if (n > 0) {
      MakeRoom(n);
      std::memset(bytes_.get() + size_, 0, n);
      size_ += n;
    }
    return at;
  }
  void Reserve(size_t n);  // room for n bytes, none added
  // The bytes were written: the next batch begins where they end. The
  // room is kept for it.
  void Written() { Begin(end()); }

 private:
  // Room for n more bytes.
  void MakeRoom(size_t n) {
    if (n > capacity_ - size_) Enlarge(size_ + n);
  }
  void Enlarge(size_t need);

  int64_t start_ = 0;
  // The bytes, in storage kept from batch to batch; only the first size_
  // are the run.
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The points a batch passes on its way into the files, in order. A test
// can stop the process at one to see what a kill there leaves.
enum class BatchStep { kTextsWritten, kHeadersWritten, kIndexWritten };
using BatchStepHook = void (*)(BatchStep step);

// Sets the function called at each step (nullptr: none, the default).
void SetBatchStepHook(BatchStepHook hook);
// Called by a driver when its batch has passed `step`.
void ReachedBatchStep(BatchStep step);

}  // namespace msgbase

#endif  // MSGBASE_CORE_WRITE_BATCH_H_
