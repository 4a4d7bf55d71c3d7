// The control lines through which zones and points travel in a *.MSG text
// (the header has fields for nets and nodes only). After the byte 0x01:
//
//   "TOPT <point>"            destination point, when it is not 0
//   "FMPT <point>"            origin point, when it is not 0
//   "INTL <dest> <orig>"      both nodes as zone:net/node (netmail; a
//                             point read in one is ignored)
//
// Each line ends with a carriage return in the text. Other control lines
// are ordinary text to this driver.
#ifndef MSGBASE_FIDO_FIDO_KLUDGES_H_
#define MSGBASE_FIDO_FIDO_KLUDGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace fido {

// The driver writes the lines with IntlLine, ToptLine and FmptLine
// (address_lines.h).

// The kind of a line whose first four characters after one leading line
// feed and one leading 0x01 (both optional) are INTL, TOPT or FMPT in any
// case.
AddressLine KindOfLine(std::string_view line);
// The same for the line that begins at `line` in a text of which `size`
// bytes are left: KindOfLine of that line as the line reader gives it.
AddressLine KindOfLineStart(const uint8_t* line, size_t size);
// The same for control lines only: the line must begin with 0x01.
AddressLine KindOfControlLine(std::string_view line);

// Applies one line of a loaded text to the addresses:
// - INTL: the part before ':' of the second and third words becomes the
//   destination and origin zone (0 when empty, missing or not a number);
// - TOPT / FMPT: the second word becomes the destination / origin point,
//   unless it is not a number.
// Any other line changes nothing.
void ApplyAddressLine(std::string_view line, NetAddr* dest, NetAddr* orig);

}  // namespace fido
}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_KLUDGES_H_
