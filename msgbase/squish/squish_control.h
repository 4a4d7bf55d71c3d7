// The control information of a Squish message: the control lines of its
// head, kept in the frame between the message header and the text, one
// after the other, each starting with byte 1, without line ends, the whole
// ended by a NUL that ControlLength counts:
//
//   \x01MSGID: 2:250/1 1234abcd\x01PID: Tool 1\x01FLAGS DIR\0
//
// Programs that write Squish keep MSGID, REPLY, PID, INTL, TOPT, FMPT,
// FLAGS, TZUTC and the like there, and SEEN-BY and PATH lines at the end of
// the text; this driver does the same.
#ifndef MSGBASE_SQUISH_SQUISH_CONTROL_H_
#define MSGBASE_SQUISH_SQUISH_CONTROL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace squish {

// The control lines of a control-information area of `size` bytes as text:
// one "\x01...\r" line for each piece between two bytes 1, in stored order.
// Reading stops at the first NUL; empty pieces give no line; bytes before
// the first byte 1 make a line of their own.
std::string ControlAreaLines(const uint8_t* area, size_t size);
// The same lines put at `out`, which has room for ControlAreaLinesBound
// bytes; how many were put.
size_t PutControlAreaLines(const uint8_t* area, size_t size, uint8_t* out);
// The most bytes the lines of an area of `size` bytes can take: every
// piece adds at most its byte 1 and a carriage return.
inline size_t ControlAreaLinesBound(size_t size) { return 2 * size + 2; }

// Whether a control line (byte 1 first, no line end) can be kept in the
// control information and read back as the same line: something after the
// byte 1, no further byte 1, no NUL, CR or LF, and not a PATH line (those
// belong after the SEEN-BY lines, at the end of the text).
bool FitsControlArea(const std::string& line);

// Fills in the address parts a control line gives where the addresses lack
// them: "INTL <dest> <orig>" the zones, and net and node where both are 0;
// "TOPT <n>" the destination point and "FMPT <n>" the origin point where
// it is 0. Other lines, and parts the addresses have, are left alone.
void FillAddressesFromLine(const std::string& line, NetAddr* orig, NetAddr* dest);

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_CONTROL_H_
