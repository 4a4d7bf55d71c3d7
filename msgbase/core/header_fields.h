// The header in hand, format-neutral, and what a format's header can hold.
//
// Drivers whose header has the usual fixed fields (names, subject, two
// addresses, date and time, cost, reply links, attributes) keep the header
// in hand as a MsgHeader (HeaderMsgBase does) and turn it into their own
// record only when they load or store a message. A HeaderProfile says how
// wide the format's texts are and which values it keeps; the setters apply
// it at once, so that the getters show what the format will store.
#ifndef MSGBASE_CORE_HEADER_FIELDS_H_
#define MSGBASE_CORE_HEADER_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/core/date_text.h"
#include "msgbase/core/net_addr.h"

namespace msgbase {

// The eleven attributes that have a setter and a question, as bits of
// MsgHeader::flags.
enum MsgFlag : uint32_t {
  kFlagLocal = 1u << 0,
  kFlagReceived = 1u << 1,
  kFlagPrivate = 1u << 2,
  kFlagCrash = 1u << 3,
  kFlagKillSent = 1u << 4,
  kFlagSent = 1u << 5,
  kFlagFileAttach = 1u << 6,
  kFlagReceiptReq = 1u << 7,
  kFlagAuditReq = 1u << 8,
  kFlagIsReceipt = 1u << 9,
  kFlagFileReq = 1u << 10,
};
constexpr uint32_t kAllFlags = (1u << 11) - 1;

struct HeaderProfile {
  // Characters the from name, the to name and the subject hold.
  size_t from_limit = 35;
  size_t to_limit = 35;
  size_t subject_limit = 71;
  // The attributes the format stores (MsgFlag bits); setting another one
  // does nothing.
  uint32_t flags = kAllFlags;
  // Whether the format stores a cost.
  bool cost = true;
  // Width of the reply links in bits: 32, or 16 (a number keeps its low
  // 16 bits, read back unsigned).
  int reply_bits = 32;
  // The years the format's date of writing holds with all four digits,
  // and the step of its seconds (1, or 2 for a DOS stamp); 0 and 0 when
  // it keeps only the date and time texts.
  uint16_t first_year = 0;
  uint16_t last_year = 0;
  uint16_t second_step = 0;
};

struct MsgHeader {
  std::string from;
  std::string to;
  std::string subject;
  NetAddr orig;
  NetAddr dest;
  std::string date_text;  // "MM-DD-YY"
  std::string time_text;  // "HH:MM"
  uint16_t cost = 0;
  int32_t reply_to = 0;
  int32_t next_reply = 0;
  uint32_t flags = 0;  // MsgFlag bits
  bool deleted = false;
  bool echo_pending = false;
  // The date of writing in full, when the format keeps more of it than
  // the texts show; set by SetDateTime and by a driver's load, cleared by
  // the text setters.
  DateTimeRec written;
  bool written_full = false;

  // Back to a new header, keeping the storage of its texts for the next
  // message's. Every field has its place here: a field added to the
  // header is added here too.
  void Clear() {
    from.clear();
    to.clear();
    subject.clear();
    orig = NetAddr();
    dest = NetAddr();
    date_text.clear();
    time_text.clear();
    cost = 0;
    reply_to = 0;
    next_reply = 0;
    flags = 0;
    deleted = false;
    echo_pending = false;
    written = DateTimeRec();
    written_full = false;
  }
};

// One line of a format's attribute table: a MsgFlag and the bit that
// stands for it in the format's attribute field.
struct FlagBit {
  uint32_t flag;
  uint32_t bit;
};

// The MsgFlag bits of a format's attribute field.
template <size_t N>
uint32_t FlagsFromBits(uint32_t bits, const FlagBit (&table)[N]) {
  uint32_t flags = 0;
  for (const FlagBit& fb : table)
    if (bits & fb.bit) flags |= fb.flag;
  return flags;
}

// The format's attribute field for `flags`, keeping the bits of `others`
// that the table does not name (the format's own marks).
template <size_t N>
uint32_t BitsFromFlags(uint32_t flags, const FlagBit (&table)[N],
                       uint32_t others = 0) {
  uint32_t bits = others;
  for (const FlagBit& fb : table) {
    bits &= ~fb.bit;
    if (flags & fb.flag) bits |= fb.bit;
  }
  return bits;
}

}  // namespace msgbase

#endif  // MSGBASE_CORE_HEADER_FIELDS_H_
