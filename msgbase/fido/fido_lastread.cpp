/*
 * Keeps one 16-bit last-read number per user in the lastread file, user u at byte 2*u; writing
 * grows the file with zeros first, and reading gives 0 for any entry it cannot fully read.
 */
#include "msgbase/fido/fido_lastread.h"

#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"

namespace msgbase {
namespace fido {

int32_t ReadLastRead(const std::string& file, int32_t user) {
  if (user < 0) return 0;
  // Widened before doubling so a large user cannot overflow; user 5 reads bytes 10 and 11.
  int64_t offset = 2 * static_cast<int64_t>(user);
  if (FileSizeOf(file) < offset + 2) return 0;
  uint8_t entry[2] = {0, 0};
  if (ReadFileAt(file, entry, 2, offset) != 0) return 0;
  return DecodeU16(entry);
}

void WriteLastRead(const std::string& file, int32_t user, int32_t number) {
  if (user < 0) return;
  int64_t offset = 2 * static_cast<int64_t>(user);
  if (FileSizeOf(file) < offset + 2 && ExtendFile(file, offset + 2) != 0) return;
  uint8_t entry[2] = {0, 0};
  if (ReadFileAt(file, entry, 2, offset) != 0) return;
  // Only the low 16 bits fit: 70000 is stored as 4464.
  EncodeU16(entry, static_cast<uint16_t>(number));
  WriteFileAt(file, entry, 2, offset);
}

}  // namespace fido
}  // namespace msgbase
