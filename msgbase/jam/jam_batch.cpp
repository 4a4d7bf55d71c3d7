// Gathered writes: the messages stored under the caller's lock, written
// many at once in the order a store of each would use.
#include "msgbase/jam/jam_msg_base.h"

namespace msgbase {

using namespace jam;

void JamMsgBase::BeginBatch(int64_t jdt_size, int64_t jhr_size, int64_t jdx_size) {
  batch_start_.jdt = jdt_size;
  batch_start_.jhr = jhr_size;
  batch_start_.jdx = jdx_size;
  batch_start_.base = base_;
  batch_start_.text_floor = text_floor_;
  batch_start_.header_floor = header_floor_;
  batch_start_.current = current_;
  // Texts and headers begin where the first of them goes (StoreLocked);
  // entries at the last whole one, which a store would write after.
  jdt_run_.Begin(jdt_size);
  jhr_run_.Begin(jhr_size);
  jdx_run_.Begin(jdx_size / static_cast<int64_t>(kIndexEntrySize) *
                 static_cast<int64_t>(kIndexEntrySize));
}

// All texts, then all headers, then the entries that lead to them, then
// the base header: a reader or a kill meets no entry whose header or text
// is not whole.
Status JamMsgBase::WriteBatch() {
  if (gathered_ == 0) return 0;
  Status s = jdt_.WriteAt(jdt_run_.start(), jdt_run_.data(), jdt_run_.size());
  if (s == 0) {
    ReachedBatchStep(BatchStep::kTextsWritten);
    s = jhr_.WriteAt(jhr_run_.start(), jhr_run_.data(), jhr_run_.size());
  }
  if (s == 0) {
    ReachedBatchStep(BatchStep::kHeadersWritten);
    s = jdx_.WriteAt(jdx_run_.start(), jdx_run_.data(), jdx_run_.size());
  }
  if (s != 0) {
    DropBatch();
    status_ = s;
    return s;
  }
  ReachedBatchStep(BatchStep::kIndexWritten);
  // Then the counters, so that readers count the batch during a long
  // copy. The messages are in the files whatever this write does: a
  // counter left behind is made up by the next writer's recount.
  if (base_read_whole_) {
    const Status counted = WriteBaseHeader();
    if (counted != 0) status_ = counted;
  }
  jdt_run_.Written();
  jhr_run_.Written();
  jdx_run_.Written();
  gathered_ = 0;
  return 0;
}

// The entries go first, so that nothing leads to what is cut after them.
// The numbers, counters and floors are those from before the batch; the
// index window may hold entries of the batch and is read again.
void JamMsgBase::DropBatch() {
  jdx_.CutTo(batch_start_.jdx);
  jhr_.CutTo(batch_start_.jhr);
  jdt_.CutTo(batch_start_.jdt);
  index_.Clear();
  base_ = batch_start_.base;
  text_floor_ = batch_start_.text_floor;
  header_floor_ = batch_start_.header_floor;
  current_ = batch_start_.current;
  // The message in hand may be one of the batch: none is.
  have_loaded_ = false;
  loaded_number_ = 0;
  stored_ = jam::MessageHeader();
  gathered_ = 0;
  jdt_run_.Begin(batch_start_.jdt);
  jhr_run_.Begin(batch_start_.jhr);
  jdx_run_.Begin(batch_start_.jdx);
}

Status JamMsgBase::Flush() { return WriteBatch(); }

int32_t JamMsgBase::ActiveCount() {
  FlushFirst();
  return static_cast<int32_t>(base_.ActiveMsgs);
}

}  // namespace msgbase
