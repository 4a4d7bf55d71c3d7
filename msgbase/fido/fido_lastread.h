// The "lastread" file of a *.MSG area: one unsigned 16-bit little-endian
// message number per user, user u at byte 2*u, no header. A missing file or
// an entry past the end reads as 0.
#ifndef MSGBASE_FIDO_FIDO_LASTREAD_H_
#define MSGBASE_FIDO_FIDO_LASTREAD_H_

#include <cstdint>
#include <string>

namespace msgbase {
namespace fido {

// The entry of `user` in the named file; 0 when it is missing, past the end
// (an odd last byte is no entry), unreadable, or the user is negative.
int32_t ReadLastRead(const std::string& file, int32_t user);
// Grows the file with zeros to 2*(user+1) bytes when it is shorter
// (creating it), then stores the low 16 bits of `number` in the entry.
// Failures are silent.
void WriteLastRead(const std::string& file, int32_t user, int32_t number);

}  // namespace fido
}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_LASTREAD_H_
