#include "msgbase/core/write_batch.h"

#include <cstring>

namespace msgbase {

namespace {
BatchStepHook g_batch_step_hook = nullptr;
}  // namespace

int64_t AppendRun::Add(const void* p, size_t n) {
  const int64_t at = end();
  if (n > 0) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  return at;
}

size_t AppendRun::Grow(size_t n) {
  const size_t at = bytes_.size();
  bytes_.resize(at + n);
  return at;
}

void SetBatchStepHook(BatchStepHook hook) { g_batch_step_hook = hook; }

void ReachedBatchStep(BatchStep step) {
  if (g_batch_step_hook != nullptr) g_batch_step_hook(step);
}

}  // namespace msgbase
