// What a writer stopped at any moment (killed, or the machine halted)
// leaves in a Hudson base, and how the base is made whole again.
//
// A message is stored in this order: its text blocks, its header, its
// to-entry, its index entry, then the counters of "msginfo.bbs". A writer
// stopped in between leaves
//   - text blocks past the last header's text: harmless, the next message
//     starts at the next whole block;
//   - a header, or a header and a to-entry, whole or in part, past the
//     last index entry: the message is not in the base (readers walk the
//     index); the next writer cuts them under the lock;
//   - a whole message whose counters were not written: its header number
//     is above the highest number of "msginfo.bbs"; it is counted in when
//     the base is opened (in memory) and by the next writer (on disk).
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

namespace msgbase {
namespace hudson {

// Whether whole record counts of "msgidx.bbs", "msgtoidx.bbs" and
// "msghdr.bbs" are as a store leaves them at some moment: the headers are
// as many as the index entries or one more, and the to-entries lie in
// between.
bool CountsInStep(int64_t index, int64_t to_entries, int64_t headers);

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_RECOVERY_H_
