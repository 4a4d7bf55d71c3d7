// What a writer stopped at any moment (killed, or the machine halted)
// leaves in a Hudson base, and how the base is made whole again.
//
// A message is stored in this order: its text blocks, its header, its
// to-entry, its index entry, then the counters of "msginfo.bbs". A batch
// of messages gathered under the caller's lock is stored in the same
// order, each step for all of them at once: every text, every header,
// every to-entry, every index entry, then the counters. A writer stopped
// in between leaves
//   - text blocks past the last header's text: harmless, the next message
//     starts at the next whole block;
//   - headers, or headers and to-entries, whole or in part, past the last
//     index entry, up to a batch of them: those messages are not in the
//     base (readers walk the index); the next writer cuts them under the
//     lock;
//   - whole messages whose counters were not written: their header
//     numbers are above the highest number of "msginfo.bbs"; they are
//     counted in when the base is opened (in memory) and by the next
//     writer (on disk).
// Programs that write the text last leave, besides, a last message whose
// text runs past the end of the text file: the next text starts after it,
// so that message never shows another's text.
// A base is made with "msginfo.bbs" first, under the base lock; making
// stopped before a message was stored leaves "msginfo.bbs" (perhaps
// short, counting nothing) and some of the other files, all empty: the
// base is finished by the next writer (CreateBase); readers find no base.
// A "msginfo.bbs" that counts messages beside missing files is damage:
// the messages it counts are gone, and nothing makes the base anew.
#ifndef MSGBASE_HUDSON_HUDSON_RECOVERY_H_
#define MSGBASE_HUDSON_HUDSON_RECOVERY_H_

#include <cstdint>

#include "msgbase/core/write_batch.h"
#include "msgbase/hudson/hudson_records.h"

namespace msgbase {
namespace hudson {

// The most messages a batch holds: it is written once its records reach
// kBatchBytes, and the smallest message takes one text block, a header, a
// to-entry and an index entry.
constexpr int64_t kMaxBatchMessages =
    static_cast<int64_t>(kBatchBytes / (kBlockSize + kHeaderSize + kToEntrySize +
                                        kIndexEntrySize)) + 1;

// Whether whole record counts of "msgidx.bbs", "msgtoidx.bbs" and
// "msghdr.bbs" are as a store leaves them at some moment: the headers are
// as many as the index entries or up to a batch more, and the to-entries
// lie in between.
bool CountsInStep(int64_t index, int64_t to_entries, int64_t headers);

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_RECOVERY_H_
