#include "msgbase/core/write_batch.h"

#include <algorithm>
#include <cstring>

namespace msgbase {

namespace {
BatchStepHook g_batch_step_hook = nullptr;
}  // namespace

// The room a run takes when it first runs out: a whole batch and some, so
// that the bytes gathered are not moved again and again while a batch
// grows (the room is kept from batch to batch).
constexpr size_t kRunRoom = kBatchBytes + kBatchBytes / 4;

void AppendRun::MakeRoom(size_t n) {
  const size_t need = bytes_.size() + n;
  if (need <= bytes_.capacity()) return;
  bytes_.reserve(std::max({need, kRunRoom, 2 * bytes_.capacity()}));
}

int64_t AppendRun::Add(const void* p, size_t n) {
  const int64_t at = end();
  if (n > 0) {
    MakeRoom(n);
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  return at;
}

size_t AppendRun::Grow(size_t n) {
  const size_t at = bytes_.size();
  MakeRoom(n);
  bytes_.resize(at + n);
  return at;
}

void SetBatchStepHook(BatchStepHook hook) { g_batch_step_hook = hook; }

void ReachedBatchStep(BatchStep step) {
  if (g_batch_step_hook != nullptr) g_batch_step_hook(step);
}

}  // namespace msgbase
