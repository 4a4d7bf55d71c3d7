/*
 * Converts the fixed JAM records (base header, message header, index entry, last-read record)
 * between their structs and byte buffers at the offsets declared in jam_records.h, and computes
 * the name CRC that keys the index and the MSGID and REPLY links. Each encoder writes every field,
 * the signature and reserved bytes included, so a decoded record encodes back to the same bytes.
 * The decoders fill every field before they check the signature. No function checks a buffer's
 * length: the caller must supply a buffer at least as long as the record.
 */
#include "msgbase/jam/jam_records.h"

#include <algorithm>
#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/core/crc32.h"

namespace msgbase {
namespace jam {

namespace {
// The NUL is one of the four compared bytes, so "JAM" followed by any other byte is no signature.
constexpr uint8_t kSignature[4] = {'J', 'A', 'M', 0};
}  // namespace

bool HasSignature(const uint8_t* p) { return std::memcmp(p, kSignature, 4) == 0; }
void PutSignature(uint8_t* p) { std::memcpy(p, kSignature, 4); }

void EncodeBaseHeader(const BaseHeader& h, uint8_t* out) {
  PutSignature(out + kBaseSignatureOffset);
  EncodeU32(out + kCreatedTimeOffset, h.CreatedTime);
  EncodeU32(out + kModCounterOffset, h.ModCounter);
  EncodeU32(out + kActiveMsgsOffset, h.ActiveMsgs);
  EncodeU32(out + kBasePasswordCrcOffset, h.BasePasswordCrc);
  EncodeU32(out + kBaseMsgNumOffset, h.BaseMsgNum);
  // The reserved bytes are written back as they were read, so rewriting the base header keeps
  // whatever other programs left there.
  std::memcpy(out + kBaseReservedOffset, h.reserved.data(), kBaseReservedSize);
}

bool DecodeBaseHeader(const uint8_t* in, BaseHeader* h) {
  h->CreatedTime = DecodeU32(in + kCreatedTimeOffset);
  h->ModCounter = DecodeU32(in + kModCounterOffset);
  h->ActiveMsgs = DecodeU32(in + kActiveMsgsOffset);
  h->BasePasswordCrc = DecodeU32(in + kBasePasswordCrcOffset);
  h->BaseMsgNum = DecodeU32(in + kBaseMsgNumOffset);
  std::memcpy(h->reserved.data(), in + kBaseReservedOffset, kBaseReservedSize);
  // The signature is checked only after every field is filled, so a caller can still look at the
  // fields of a header whose signature is wrong.
  return HasSignature(in + kBaseSignatureOffset);
}

void EncodeMsgHeader(const MessageHeader& h, uint8_t* out) {
  PutSignature(out + kSignatureOffset);
  EncodeU16(out + kRevisionOffset, h.Revision);
  // The two bytes after Revision, at offset 6, have no offset constant of their own, hence
  // kRevisionOffset + 2.
  EncodeU16(out + kRevisionOffset + 2, h.reserved6);
  EncodeU32(out + kSubfieldLenOffset, h.SubfieldLen);
  EncodeU32(out + kReserved12Offset, h.reserved12);
  EncodeU32(out + kMsgIdCrcOffset, h.MsgIdCrc);
  EncodeU32(out + kReplyCrcOffset, h.ReplyCrc);
  EncodeU32(out + kReplyToOffset, h.ReplyTo);
  EncodeU32(out + kNextReplyOffset, h.NextReply);
  EncodeU32(out + kReserved32Offset, h.reserved32);
  EncodeU32(out + kWrittenTimeOffset, h.WrittenTime);
  EncodeU32(out + kReserved40Offset, h.reserved40);
  EncodeU32(out + kStoredTimeOffset, h.StoredTime);
  EncodeU32(out + kMsgNumOffset, h.MsgNum);
  EncodeU32(out + kAttributesOffset, h.Attributes);
  EncodeU32(out + kReserved56Offset, h.reserved56);
  EncodeU32(out + kTextOffsetOffset, h.TextOffset);
  EncodeU32(out + kTextLengthOffset, h.TextLength);
  EncodeU32(out + kHeaderPasswordCrcOffset, h.HeaderPasswordCrc);
  EncodeU32(out + kCostOffset, h.Cost);
}

bool DecodeMsgHeader(const uint8_t* in, MessageHeader* h) {
  h->Revision = DecodeU16(in + kRevisionOffset);
  h->reserved6 = DecodeU16(in + kRevisionOffset + 2);
  h->SubfieldLen = DecodeU32(in + kSubfieldLenOffset);
  h->reserved12 = DecodeU32(in + kReserved12Offset);
  h->MsgIdCrc = DecodeU32(in + kMsgIdCrcOffset);
  h->ReplyCrc = DecodeU32(in + kReplyCrcOffset);
  h->ReplyTo = DecodeU32(in + kReplyToOffset);
  h->NextReply = DecodeU32(in + kNextReplyOffset);
  h->reserved32 = DecodeU32(in + kReserved32Offset);
  h->WrittenTime = DecodeU32(in + kWrittenTimeOffset);
  h->reserved40 = DecodeU32(in + kReserved40Offset);
  h->StoredTime = DecodeU32(in + kStoredTimeOffset);
  h->MsgNum = DecodeU32(in + kMsgNumOffset);
  h->Attributes = DecodeU32(in + kAttributesOffset);
  h->reserved56 = DecodeU32(in + kReserved56Offset);
  h->TextOffset = DecodeU32(in + kTextOffsetOffset);
  h->TextLength = DecodeU32(in + kTextLengthOffset);
  h->HeaderPasswordCrc = DecodeU32(in + kHeaderPasswordCrcOffset);
  h->Cost = DecodeU32(in + kCostOffset);
  return HasSignature(in + kSignatureOffset);
}

// The entry is eight bytes (kIndexEntrySize): the recipient CRC at 0, the header offset at 4.
void EncodeIndexEntry(const IndexEntry& e, uint8_t* out) {
  EncodeU32(out, e.ToNameCrc);
  EncodeU32(out + 4, e.HeaderOffset);
}

IndexEntry DecodeIndexEntry(const uint8_t* in) {
  IndexEntry e;
  e.ToNameCrc = DecodeU32(in);
  e.HeaderOffset = DecodeU32(in + 4);
  return e;
}

// The record is sixteen bytes (kLastReadSize), four fields of four bytes in file order.
void EncodeLastRead(const LastReadRec& r, uint8_t* out) {
  EncodeU32(out, r.UserNameCrc);
  EncodeU32(out + 4, r.UserId);
  EncodeU32(out + 8, r.FirstLastRead);
  EncodeU32(out + 12, r.LastRead);
}

LastReadRec DecodeLastRead(const uint8_t* in) {
  LastReadRec r;
  r.UserNameCrc = DecodeU32(in);
  r.UserId = DecodeU32(in + 4);
  r.FirstLastRead = DecodeU32(in + 8);
  r.LastRead = DecodeU32(in + 12);
  return r;
}

// Lowered a piece at a time into a small buffer, each piece one table walk.
uint32_t JamNameCrc(std::string_view name) {
  // The CRC starts at all ones and is returned without a final inversion, so an empty name never
  // enters the loop and gives 0xFFFFFFFF.
  uint32_t crc = 0xFFFFFFFF;
  uint8_t lowered[64];
  // A 100-character name is handled as a 64-byte piece and then a 36-byte piece, with crc carried
  // from the first piece into the second.
  for (size_t at = 0; at < name.size(); at += sizeof lowered) {
    const size_t n = std::min(sizeof lowered, name.size() - at);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = static_cast<uint8_t>(name[at + i]);
      // Only ASCII A-Z are lowered, so "SYSOP" and "Sysop" give the same CRC; every other byte,
      // 0x80 and above included, is hashed as it stands.
      lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
    }
    crc = Crc32Update(lowered, n, crc);
  }
  return crc;
}

}  // namespace jam
}  // namespace msgbase
