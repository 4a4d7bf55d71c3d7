// The subfields of a JAM message header: reading them from a stored
// header, turning control lines into subfields, and laying out the
// subfields of a new message. A header holds subfields of any length.
#ifndef MSGBASE_JAM_JAM_SUBFIELDS_H_
#define MSGBASE_JAM_JAM_SUBFIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/core/address_lines.h"

namespace msgbase {
namespace jam {

// Subfield identifiers (LoID) this toolkit writes or reads.
enum SubfieldId : uint16_t {
  kSfOrigAddr = 0,
  kSfDestAddr = 1,
  kSfSenderName = 2,
  kSfReceiverName = 3,
  kSfMsgId = 4,
  kSfReplyId = 5,
  kSfSubject = 6,
  kSfPid = 7,
  kSfEnclosedFile = 9,
  kSfFileRequest = 11,
  kSfKludge = 2000,
  kSfSeenBy = 2001,
  kSfPath = 2002,
  kSfFlags = 2003,
  kSfTzUtc = 2004,
};

struct Subfield {
  uint16_t id = 0;
  std::string data;
  bool operator==(const Subfield& o) const { return id == o.id && data == o.data; }
};

// A subfield read in place: its data lies in the bytes it was read from.
struct SubfieldView {
  uint16_t id = 0;
  std::string_view data;
};

// Walks the subfield area `p`, `n` bytes (the caller has already bounded
// n by SubfieldLen and by what the file holds). A subfield whose
// data runs past the area keeps only the bytes inside it; a subfield
// header cut by the end of the area ends the walk.
std::vector<Subfield> DecodeSubfields(const uint8_t* p, size_t n);
// The same into *out, whose elements and their strings' room are reused.
void DecodeSubfields(const uint8_t* p, size_t n, std::vector<Subfield>* out);
// The same as views into p[0..n), valid as long as those bytes are.
void DecodeSubfields(const uint8_t* p, size_t n, std::vector<SubfieldView>* out);

// The stored bytes of the subfields, in order.
std::string EncodeSubfields(const std::vector<Subfield>& subfields);
// 8 + the data's length.
size_t SubfieldSize(const Subfield& sf);

// The control lines that carry parts of the two addresses.

// What a control line becomes.
struct KludgeSubfield {
  Subfield subfield;
  // An INTL, TOPT or FMPT line is no subfield: the addresses imply it.
  // Which line it is, and its data, which gives address parts.
  AddressLine address = AddressLine::kNone;
  std::string address_data;
  bool is_msgid = false;    // its CRC goes to MsgIdCrc
  bool is_reply = false;    // its CRC goes to ReplyCrc
};

// A control line (with or without its leading byte 1) as a subfield. The
// keywords PID, MSGID, REPLY, SEEN-BY, PATH, FLAGS, TZUTC, INTL, TOPT and
// FMPT count only as whole words (followed by ':', a blank or the end);
// their data is what follows, leading ':' and blanks and trailing blanks
// removed, PID cut to 40 characters, MSGID and REPLY to 100. An INTL,
// TOPT or FMPT line gives only `address` and `address_data`. Any other
// line is kept whole as subfield 2000, trimmed of blanks.
KludgeSubfield ParseKludgeLine(const std::string& line);
// The same into *k, whose strings' room is reused.
void ParseKludgeLine(const std::string& line, KludgeSubfield* k);

// Whether a control line (with or without its leading byte 1, or the data
// of a subfield 2000) is an INTL, TOPT or FMPT line; *data receives what
// follows the keyword, cleaned as above.
AddressLine AddressLineOf(std::string_view line, std::string* data);
// Only which of them it is.
AddressLine AddressLineKind(std::string_view line);

// The data of a keyword's line from what follows the keyword: leading ':'
// and blanks, then trailing blanks removed; at most `limit` characters.
std::string KludgeData(std::string_view rest, size_t limit = std::string::npos);

// A subfield to be written: its identifier and its data, held elsewhere.
struct SubfieldRef {
  uint16_t id = 0;
  const std::string* data = nullptr;
};

// Appends the stored bytes of one subfield to *out.
void AppendSubfield(uint16_t id, const std::string& data, std::string* out);
// The stored size of the subfields `refs`.
size_t SubfieldsSize(const std::vector<SubfieldRef>& refs);

// Appends the subfields of a new message to *out: the control lines'
// subfields in the order they came, then `fixed` (names, subject,
// addresses), every one of them whole.
void EncodeInOrder(const std::vector<SubfieldRef>& kludges, const std::vector<SubfieldRef>& fixed,
                   std::string* out);
// The same at `out`, which has room for the sizes of both.
void EncodeInOrder(const std::vector<SubfieldRef>& kludges, const std::vector<SubfieldRef>& fixed,
                   uint8_t* out);

}  // namespace jam
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_SUBFIELDS_H_
