#include "msgbase/core/write_batch.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace msgbase {

namespace {
BatchStepHook g_batch_step_hook = nullptr;
}  // namespace

// The room a run takes when it first runs out: a whole batch and some, so
// that the bytes gathered are not moved again and again while a batch
// grows (the room is kept from batch to batch).
constexpr size_t kRunRoom = kBatchBytes + kBatchBytes / 4;

void AppendRun::Enlarge(size_t need) {
  Reserve(std::max({need, kRunRoom, 2 * capacity_}));
}

void AppendRun::Reserve(size_t n) {
  if (n <= capacity_) return;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = n;
}

void SetBatchStepHook(BatchStepHook hook) { g_batch_step_hook = hook; }

void ReachedBatchStep(BatchStep step) {
  if (g_batch_step_hook != nullptr) g_batch_step_hook(step);
}

}  // namespace msgbase
