// Ezy record decoders fed bytes directly: the first 186 bytes (zeros where
// the input is shorter) as a message header, the first 8 as a fast-index
// entry. Encoding what was decoded gives the input back, except where a
// text field's length byte claims more than the field holds (it reads as
// the room) and the bytes after a text's last character (written as 0).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "msgbase/ezy/ezy_records.h"

using namespace msgbase::ezy;

namespace {

// What encoding a decoded text field writes: the length byte cut to the
// room, the characters, zeros after them.
void CanonicalText(uint8_t* field, size_t limit) {
  size_t length = std::min<size_t>(field[0], limit);
  field[0] = static_cast<uint8_t>(length);
  std::memset(field + 1 + length, 0, limit - length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t bytes[kHeaderSize] = {};
  std::memcpy(bytes, data, std::min(size, kHeaderSize));

  EzyHeader header = DecodeHeader(bytes);
  if (header.ToName.size() > kNameLimit || header.FromName.size() > kNameLimit ||
      header.Subject.size() > kSubjectLimit)
    std::abort();
  uint8_t encoded[kHeaderSize];
  EncodeHeader(header, encoded);
  uint8_t expected[kHeaderSize];
  std::memcpy(expected, bytes, kHeaderSize);
  CanonicalText(expected + kToNameOffset, kNameLimit);
  CanonicalText(expected + kFromNameOffset, kNameLimit);
  CanonicalText(expected + kSubjectOffset, kSubjectLimit);
  if (std::memcmp(encoded, expected, kHeaderSize) != 0) std::abort();

  EzyFastEntry entry = DecodeFastEntry(bytes);
  uint8_t entry_bytes[kFastEntrySize];
  EncodeFastEntry(entry, entry_bytes);
  if (std::memcmp(entry_bytes, bytes, kFastEntrySize) != 0) std::abort();
  return 0;
}
