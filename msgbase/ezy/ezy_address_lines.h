// The control lines that spell out parts of a message's addresses, which an
// Ezy header holds whole (zone, net, node and point of both ends):
//
//   byte 1, "INTL <dest> <orig>"   both nodes as zone:net/node, no point
//   byte 1, "FMPT <point>"          the origin point
//   byte 1, "TOPT <point>"          the destination point
//
// Formats whose headers lack zones or points carry them in these lines.
// Here the header is what counts: the lines put fill what it lacks and stay
// in the text; a reader that asks for the control lines of a netmail
// (SetKludgesInText) gets those the text lacks made from the header, so
// that each line comes once.
#ifndef MSGBASE_EZY_EZY_ADDRESS_LINES_H_
#define MSGBASE_EZY_EZY_ADDRESS_LINES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace ezy {

constexpr size_t kAddressLineKinds = 4;  // kNone included, as an index

// The kind of a line (without its carriage return): byte 1, then INTL,
// FMPT or TOPT in any letter case, then a blank.
AddressLine KindOfAddressLine(const uint8_t* p, size_t n);
AddressLine KindOfAddressLine(const std::string& line);

// Whether a line of `kind` may fill a part of the addresses: the part it
// gives is 0 (for INTL, a zone, or a net and node both 0).
inline bool MayFill(AddressLine kind, const NetAddr& dest, const NetAddr& orig) {
  switch (kind) {
    case AddressLine::kIntl:
      return LacksNode(dest) || LacksNode(orig);
    case AddressLine::kFmpt:
      return orig.Point == 0;
    case AddressLine::kTopt:
      return dest.Point == 0;
    case AddressLine::kNone:
      break;
  }
  return false;
}

// Fills the parts the addresses lack from the line: INTL gives a zone that
// is 0 (and net and node when both are 0), FMPT an origin point that is 0,
// TOPT a destination point that is 0. A part the line does not spell as a
// number fills nothing; other lines change nothing.
void FillFromAddressLine(const std::string& line, NetAddr* dest, NetAddr* orig);
// The same for the `n` bytes at `p`.
void FillFromAddressLine(const uint8_t* p, size_t n, NetAddr* dest, NetAddr* orig);

// The line of each kind that the addresses stand for, without its carriage
// return, empty when there is none: INTL (the nodes, no points) when both
// zones are known, FMPT when the origin has a point, TOPT when the
// destination has one.
std::string MadeAddressLine(AddressLine kind, const NetAddr& dest, const NetAddr& orig);

// The lines the addresses stand for, in the order they are given back:
// INTL, FMPT, TOPT, each ended by a carriage return. `skip[kind]` true
// leaves that kind out.
std::string MadeAddressLines(const NetAddr& dest, const NetAddr& orig,
                             const bool (&skip)[kAddressLineKinds]);

// An address line found in a text: from its first byte (at the start of a
// line) to past its carriage return, or to the end of the text when none
// follows.
struct AddressLineSpan {
  size_t start = 0;
  size_t end = 0;
  bool ended = false;  // a carriage return ends it
  AddressLine kind = AddressLine::kNone;
};

// The address lines of the first `n` bytes of a text. A line starts at
// the text's start and after each carriage return or line feed.
std::vector<AddressLineSpan> FindAddressLines(const uint8_t* p, size_t n);
// The same into `spans`, whose storage a caller reading many texts keeps.
void FindAddressLines(const uint8_t* p, size_t n, std::vector<AddressLineSpan>* spans);

// The kind of mail a text of `n` bytes and its addresses make: echomail
// when a line begins "SEEN-BY: " or " * Origin: ", else netmail when a
// line begins with byte 1 and "INTL ", "TOPT " or "FMPT ", or when an
// address has a point, else local mail. What MailKindOfText gives, found
// without walking the text line by line: the echomail marks are looked
// for at the text's colons and the control lines at its control bytes,
// both few in a message.
MailKind KindOfText(const uint8_t* p, size_t n, const NetAddr& orig, const NetAddr& dest);

}  // namespace ezy
}  // namespace msgbase

#endif  // MSGBASE_EZY_EZY_ADDRESS_LINES_H_
