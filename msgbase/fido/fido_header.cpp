/*
 * Converts between the 190-byte message header on disk and FidoHeader, one field at a time at the
 * offsets the header names. Text fields are copied whole. Numbers go through the 16-bit and
 * date-time word helpers of coding.h. Every one of the 190 bytes belongs to exactly one field, so
 * EncodeHeader writes the whole header. DecodeHeader also accepts a short or null buffer.
 */
#include "msgbase/fido/fido_header.h"

#include <algorithm>
#include <cstring>

#include "msgbase/core/coding.h"

namespace msgbase {
namespace fido {

FidoHeader DecodeHeader(const uint8_t* bytes, size_t size) {
  // A whole header is decoded where it lies; a short one from a copy whose
  // missing bytes are zero.
  uint8_t short_copy[kHeaderSize] = {};
  const uint8_t* raw = bytes;
  if (bytes == nullptr || size < kHeaderSize) {
    if (bytes != nullptr) std::memcpy(short_copy, bytes, size);
    raw = short_copy;
  }

  FidoHeader h;
  std::memcpy(h.from_name.data(), raw + kFromNameOffset, kNameFieldSize);
  std::memcpy(h.to_name.data(), raw + kToNameOffset, kNameFieldSize);
  std::memcpy(h.subject.data(), raw + kSubjectOffset, kSubjectFieldSize);
  std::memcpy(h.date_time.data(), raw + kDateTimeOffset, kDateTimeFieldSize);
  h.times_read = DecodeU16(raw + kTimesReadOffset);
  h.dest_node = DecodeU16(raw + kDestNodeOffset);
  h.orig_node = DecodeU16(raw + kOrigNodeOffset);
  h.cost = DecodeU16(raw + kCostOffset);
  h.orig_net = DecodeU16(raw + kOrigNetOffset);
  h.dest_net = DecodeU16(raw + kDestNetOffset);
  h.date_written = DecodeDateTimeWords(raw + kDateWrittenOffset);
  h.date_arrived = DecodeDateTimeWords(raw + kDateArrivedOffset);
  h.reply_to = DecodeU16(raw + kReplyToOffset);
  h.attributes = DecodeU16(raw + kAttributesOffset);
  h.next_reply = DecodeU16(raw + kNextReplyOffset);
  return h;
}

// `out` must hold kHeaderSize bytes. Nothing here checks its size.
void EncodeHeader(const FidoHeader& h, uint8_t* out) {
  std::memcpy(out + kFromNameOffset, h.from_name.data(), kNameFieldSize);
  std::memcpy(out + kToNameOffset, h.to_name.data(), kNameFieldSize);
  std::memcpy(out + kSubjectOffset, h.subject.data(), kSubjectFieldSize);
  std::memcpy(out + kDateTimeOffset, h.date_time.data(), kDateTimeFieldSize);
  EncodeU16(out + kTimesReadOffset, h.times_read);
  EncodeU16(out + kDestNodeOffset, h.dest_node);
  EncodeU16(out + kOrigNodeOffset, h.orig_node);
  EncodeU16(out + kCostOffset, h.cost);
  EncodeU16(out + kOrigNetOffset, h.orig_net);
  EncodeU16(out + kDestNetOffset, h.dest_net);
  EncodeDateTimeWords(out + kDateWrittenOffset, h.date_written);
  EncodeDateTimeWords(out + kDateArrivedOffset, h.date_arrived);
  EncodeU16(out + kReplyToOffset, h.reply_to);
  EncodeU16(out + kAttributesOffset, h.attributes);
  EncodeU16(out + kNextReplyOffset, h.next_reply);
}

}  // namespace fido
}  // namespace msgbase
