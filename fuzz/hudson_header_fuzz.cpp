// The Hudson header decoder fed bytes directly (missing bytes read as
// zero): encoding what was decoded gives back every number field as it
// was, each text field with its length byte cut to the field's size, its
// characters, and zeros after them; and decoding that again gives the same
// header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "msgbase/hudson/hudson_records.h"

using namespace msgbase::hudson;

namespace {

struct TextField {
  size_t offset;
  size_t limit;
};
const TextField kTextFields[] = {
    {kHdrTimeOffset, kTimeLimit}, {kHdrDateOffset, kDateLimit},
    {kHdrToOffset, kNameLimit},   {kHdrFromOffset, kNameLimit},
    {kHdrSubjectOffset, kSubjectLimit},
};

bool SameHeader(const HudsonHeader& a, const HudsonHeader& b) {
  return a.number == b.number && a.reply_to == b.reply_to && a.next_reply == b.next_reply &&
         a.times_read == b.times_read && a.first_block == b.first_block &&
         a.block_count == b.block_count && a.dest_net == b.dest_net &&
         a.dest_node == b.dest_node && a.orig_net == b.orig_net &&
         a.orig_node == b.orig_node && a.dest_zone == b.dest_zone &&
         a.orig_zone == b.orig_zone && a.cost == b.cost && a.msg_attr == b.msg_attr &&
         a.net_attr == b.net_attr && a.board == b.board && a.time == b.time &&
         a.date == b.date && a.to == b.to && a.from == b.from && a.subject == b.subject;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t in[kHeaderSize] = {};
  std::memcpy(in, data, size < kHeaderSize ? size : kHeaderSize);
  const HudsonHeader header = DecodeHeader(in);

  uint8_t out[kHeaderSize];
  EncodeHeader(header, out);
  if (std::memcmp(out, in, kHdrTimeOffset) != 0) std::abort();
  for (const TextField& f : kTextFields) {
    const size_t n = in[f.offset] < f.limit ? in[f.offset] : f.limit;
    if (out[f.offset] != n) std::abort();
    if (std::memcmp(out + f.offset + 1, in + f.offset + 1, n) != 0) std::abort();
    for (size_t i = f.offset + 1 + n; i < f.offset + 1 + f.limit; ++i) {
      if (out[i] != 0) std::abort();
    }
  }
  if (!SameHeader(header, DecodeHeader(out))) std::abort();
  return 0;
}
