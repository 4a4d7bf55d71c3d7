/*
 * Converts the area's fixed records between their little-endian byte layouts and the structs the
 * driver uses. Base and message headers keep their whole bytes in raw. Decoding copies those bytes
 * in and reads fields from them, and encoding writes only the modelled fields back over them, so
 * unmodelled bytes survive a rewrite. Text fields are NUL-padded on write and read up to the first
 * NUL or the field's end. Frame headers and index entries have no raw copy and are coded field by
 * field.
 */
#include "msgbase/squish/squish_records.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "msgbase/core/coding.h"

namespace msgbase {
namespace squish {

namespace {

// A text field written whole: the characters (at most `limit`), then
// zeros to the end of the field.
void PutField(const std::string& s, size_t limit, size_t size, uint8_t* field) {
  // Zeroing the whole field first leaves size minus limit trailing NULs, so a 40-character name
  // written with limit 34 into 36 bytes keeps its first 34 characters and two NULs.
  std::memset(field, 0, size);
  std::memcpy(field, s.data(), std::min(s.size(), limit));
}

// A text field read up to its first NUL, into `out`.
void AssignField(const uint8_t* field, size_t size, std::string* out) {
  const std::string_view v = FieldView(field, size);
  out->assign(v.data(), v.size());
}

}  // namespace

std::string_view FieldView(const uint8_t* field, size_t size) {
  // With no NUL inside the field, the view spans all size bytes, so a full 36-byte name yields 36
  // characters without reading past the field.
  const void* nul = std::memchr(field, 0, size);
  const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field)
                                  : size;
  return std::string_view(reinterpret_cast<const char*>(field), n);
}

BaseHeader DecodeBaseHeader(const uint8_t* bytes, size_t size) {
  BaseHeader h;
  // A short or null source leaves the rest of raw zero: a 100-byte read decodes NextUniqueId but
  // gives zero for FirstFrame onward. Bytes beyond 356 are dropped.
  if (bytes != nullptr) std::memcpy(h.raw.data(), bytes, std::min(size, h.raw.size()));
  const uint8_t* r = h.raw.data();
  h.BaseHeaderLength = DecodeU16(r + kBaseHeaderLengthOffset);
  h.MessageCount = DecodeU32(r + kMessageCountOffset);
  h.HighMessage = DecodeU32(r + kHighMessageOffset);
  h.ProtectedCount = DecodeU32(r + kProtectedCountOffset);
  h.NextUniqueId = DecodeU32(r + kNextUniqueIdOffset);
  h.FirstFrame = DecodeU32(r + kFirstFrameOffset);
  h.LastFrame = DecodeU32(r + kLastFrameOffset);
  h.FirstFreeFrame = DecodeU32(r + kFirstFreeFrameOffset);
  h.LastFreeFrame = DecodeU32(r + kLastFreeFrameOffset);
  h.EndFrame = DecodeU32(r + kEndFrameOffset);
  h.MaxMessages = DecodeU32(r + kMaxMessagesOffset);
  h.FrameHeaderLength = DecodeU16(r + kFrameHeaderLengthOffset);
  return h;
}

// Only the modelled fields are written, so the base name, KeepDays, HighWater and reserved bytes
// stay as decoded or as NewBaseHeader set them. The returned reference points into h.
const std::array<uint8_t, kMaxBaseHeaderLength>& EncodeBaseHeader(BaseHeader& h) {
  uint8_t* r = h.raw.data();
  EncodeU16(r + kBaseHeaderLengthOffset, h.BaseHeaderLength);
  EncodeU32(r + kMessageCountOffset, h.MessageCount);
  EncodeU32(r + kHighMessageOffset, h.HighMessage);
  EncodeU32(r + kProtectedCountOffset, h.ProtectedCount);
  EncodeU32(r + kNextUniqueIdOffset, h.NextUniqueId);
  EncodeU32(r + kFirstFrameOffset, h.FirstFrame);
  EncodeU32(r + kLastFrameOffset, h.LastFrame);
  EncodeU32(r + kFirstFreeFrameOffset, h.FirstFreeFrame);
  EncodeU32(r + kLastFreeFrameOffset, h.LastFreeFrame);
  EncodeU32(r + kEndFrameOffset, h.EndFrame);
  EncodeU32(r + kMaxMessagesOffset, h.MaxMessages);
  EncodeU16(r + kFrameHeaderLengthOffset, h.FrameHeaderLength);
  return h.raw;
}

BaseHeader NewBaseHeader(const std::string& base_name, uint32_t max_messages,
                         uint16_t keep_days) {
  BaseHeader h;
  h.BaseHeaderLength = kBaseHeaderSize;
  h.FrameHeaderLength = kFrameHeaderSize;
  h.NextUniqueId = 1;
  h.MaxMessages = max_messages;
  h.EndFrame = kBaseHeaderSize;
  // The name is cut to 77 characters in its 80-byte field. KeepDays has no struct field, so it
  // goes straight into raw.
  PutField(base_name, kBaseNameLimit, kBaseNameFieldSize, h.raw.data() + kBaseNameOffset);
  EncodeU16(h.raw.data() + kKeepDaysOffset, keep_days);
  // Encoding last fills raw from the fields set above, so the header can be written out as it is.
  EncodeBaseHeader(h);
  return h;
}

// Reads 28 bytes at p with no bounds or FrameId check, so the caller must make the whole header
// readable and validate it.
FrameHeader DecodeFrameHeader(const uint8_t* p) {
  FrameHeader f;
  f.FrameId = DecodeU32(p + kFrameIdOffset);
  f.NextFrame = DecodeU32(p + kNextFrameOffset);
  f.PrevFrame = DecodeU32(p + kPrevFrameOffset);
  f.FrameLength = DecodeU32(p + kFrameLengthOffset);
  f.MessageLength = DecodeU32(p + kMessageLengthOffset);
  f.ControlLength = DecodeU32(p + kControlLengthOffset);
  f.FrameType = DecodeU16(p + kFrameTypeOffset);
  f.reserved = DecodeU16(p + kFrameReservedOffset);
  return f;
}

void EncodeFrameHeader(const FrameHeader& f, uint8_t* p) {
  EncodeU32(p + kFrameIdOffset, f.FrameId);
  EncodeU32(p + kNextFrameOffset, f.NextFrame);
  EncodeU32(p + kPrevFrameOffset, f.PrevFrame);
  EncodeU32(p + kFrameLengthOffset, f.FrameLength);
  EncodeU32(p + kMessageLengthOffset, f.MessageLength);
  EncodeU32(p + kControlLengthOffset, f.ControlLength);
  EncodeU16(p + kFrameTypeOffset, f.FrameType);
  EncodeU16(p + kFrameReservedOffset, f.reserved);
}

SquishMsgHeader DecodeMsgHeader(const uint8_t* p) {
  SquishMsgHeader h;
  DecodeMsgHeader(p, &h);
  return h;
}

void DecodeMsgHeader(const uint8_t* p, SquishMsgHeader* out) {
  SquishMsgHeader& h = *out;
  // The numbers come first, which also copies all 238 bytes into raw. The texts are then assigned
  // into the existing strings, so their storage is reused.
  DecodeMsgHeaderNumbers(p, out);
  AssignField(p + kFromOffset, kNameFieldSize, &h.MsgFrom);
  AssignField(p + kToOffset, kNameFieldSize, &h.MsgTo);
  AssignField(p + kSubjectOffset, kSubjectFieldSize, &h.MsgSubject);
}

void DecodeMsgHeaderNumbers(const uint8_t* p, SquishMsgHeader* out) {
  SquishMsgHeader& h = *out;
  // Because raw holds every byte, UtcOffset, the reserved area and FtsDate pass through
  // EncodeMsgHeader unchanged.
  std::memcpy(h.raw.data(), p, kMsgHeaderSize);
  h.MsgAttributes = DecodeU32(p + kAttributesOffset);
  h.OrigAddress = DecodeNetAddr(p + kOrigAddressOffset);
  h.DestAddress = DecodeNetAddr(p + kDestAddressOffset);
  h.WrittenStamp = DecodeDateTimeWords(p + kWrittenStampOffset);
  h.ArrivedStamp = DecodeDateTimeWords(p + kArrivedStampOffset);
  h.ReplyToId = DecodeU32(p + kReplyToIdOffset);
  h.FirstReplyId = DecodeU32(p + kFirstReplyIdOffset);
}

const std::array<uint8_t, kMsgHeaderSize>& EncodeMsgHeader(SquishMsgHeader& h) {
  return EncodeMsgHeader(h, h.MsgFrom, h.MsgTo, h.MsgSubject);
}

const std::array<uint8_t, kMsgHeaderSize>& EncodeMsgHeader(SquishMsgHeader& h,
                                                           const std::string& from,
                                                           const std::string& to,
                                                           const std::string& subject) {
  uint8_t* p = h.raw.data();
  EncodeU32(p + kAttributesOffset, h.MsgAttributes);
  // Names are cut to 34 characters and the subject to 71, so each name field ends in at least two
  // NULs and the subject in at least one.
  PutField(from, kNameWriteLimit, kNameFieldSize, p + kFromOffset);
  PutField(to, kNameWriteLimit, kNameFieldSize, p + kToOffset);
  PutField(subject, kSubjectWriteLimit, kSubjectFieldSize, p + kSubjectOffset);
  EncodeNetAddr(h.OrigAddress, p + kOrigAddressOffset);
  EncodeNetAddr(h.DestAddress, p + kDestAddressOffset);
  EncodeDateTimeWords(p + kWrittenStampOffset, h.WrittenStamp);
  EncodeDateTimeWords(p + kArrivedStampOffset, h.ArrivedStamp);
  EncodeU32(p + kReplyToIdOffset, h.ReplyToId);
  EncodeU32(p + kFirstReplyIdOffset, h.FirstReplyId);
  return h.raw;
}

// ToHash is taken as stored, including the top bit that marks a received message.
IndexEntry DecodeIndexEntry(const uint8_t* p) {
  IndexEntry e;
  e.FrameOffset = DecodeU32(p + kIndexFrameOffset);
  e.UniqueId = DecodeU32(p + kIndexUniqueIdOffset);
  e.ToHash = DecodeU32(p + kIndexToHashOffset);
  return e;
}

// Writes all 12 bytes of the entry at p, the inverse of DecodeIndexEntry.
void EncodeIndexEntry(const IndexEntry& e, uint8_t* p) {
  EncodeU32(p + kIndexFrameOffset, e.FrameOffset);
  EncodeU32(p + kIndexUniqueIdOffset, e.UniqueId);
  EncodeU32(p + kIndexToHashOffset, e.ToHash);
}

}  // namespace squish
}  // namespace msgbase
