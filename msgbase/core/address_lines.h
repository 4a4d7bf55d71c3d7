// The control lines through which zones and points travel in message
// texts, where a format's header lacks them. After the byte 0x01:
//
//   "INTL <dest> <orig>"      both nodes as zone:net/node, never a point
//   "TOPT <point>"            destination point
//   "FMPT <point>"            origin point
//
// Each driver recognises and reads these lines by its own format's rules;
// what they share is the lines' spelling and how a line fills in what an
// address lacks.
#ifndef MSGBASE_CORE_ADDRESS_LINES_H_
#define MSGBASE_CORE_ADDRESS_LINES_H_

#include <cstdint>
#include <string>

#include "msgbase/core/net_addr.h"

namespace msgbase {

enum class AddressLine : uint8_t { kNone, kIntl, kTopt, kFmpt };

// The lines as the drivers write them: byte 0x01 first, no carriage return.
// Every driver makes its INTL lines here, and only for netmail. The points
// of the addresses are left out of it: they go in TOPT and FMPT.
std::string IntlLine(const NetAddr& dest, const NetAddr& orig);
std::string ToptLine(uint16_t point);
std::string FmptLine(uint16_t point);

// What an INTL address gives an address in hand: the zone when it is 0,
// net and node when both are 0. The point is the TOPT/FMPT lines' part.
void FillMissingNode(const NetAddr& given, NetAddr* addr);
// Whether an INTL address could give `addr` anything: its zone is 0, or
// its net and node both are. When not, the line need not be read for it.
bool LacksNode(const NetAddr& addr);

}  // namespace msgbase

#endif  // MSGBASE_CORE_ADDRESS_LINES_H_
