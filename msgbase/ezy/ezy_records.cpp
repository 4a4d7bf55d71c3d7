/*
 * Converts between in-memory Ezy message-header and fast-index structs and their fixed
 * little-endian byte records, and computes the recipient CRC stored in fast-index entries. Header
 * decoding is split into numeric fields and texts, so callers can refill existing strings without
 * new allocations. Encoding always rewrites the whole 186-byte record.
 */
#include "msgbase/ezy/ezy_records.h"

#include <algorithm>
#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/core/crc32.h"

namespace msgbase {
namespace ezy {

// A fresh header is filled in full by DecodeHeaderInto, so no default value survives.
EzyHeader DecodeHeader(const uint8_t* p) {
  EzyHeader h;
  DecodeHeaderInto(p, &h);
  return h;
}

void DecodeHeaderInto(const uint8_t* p, EzyHeader* h) {
  DecodeHeaderFields(p, h);
  DecodeHeaderTexts(p, &h->ToName, &h->FromName, &h->Subject);
}

void DecodeHeaderFields(const uint8_t* p, EzyHeaderFields* h) {
  h->ReplyTo = DecodeU16(p + kReplyToOffset);
  h->NextReply = DecodeU16(p + kNextReplyOffset);
  h->TextStart = DecodeI32(p + kTextStartOffset);
  h->TextLength = DecodeI32(p + kTextLengthOffset);
  h->DestAddr = DecodeNetAddr(p + kDestAddrOffset);
  h->OrigAddr = DecodeNetAddr(p + kOrigAddrOffset);
  h->Cost = DecodeU16(p + kCostOffset);
  h->MsgAttr = p[kMsgAttrOffset];
  h->NetAttr = p[kNetAttrOffset];
  h->Reserved = p[kReservedOffset];
  h->DateWritten = DecodeU32(p + kDateWrittenOffset);
  h->DateArrived = DecodeU32(p + kDateArrivedOffset);
}

void DecodeHeaderTexts(const uint8_t* p, std::string* to_name, std::string* from_name,
                       std::string* subject) {
  DecodeLengthTextInto(p + kToNameOffset, kNameLimit, to_name);
  DecodeLengthTextInto(p + kFromNameOffset, kNameLimit, from_name);
  DecodeLengthTextInto(p + kSubjectOffset, kSubjectLimit, subject);
}

void EncodeHeader(const EzyHeader& h, uint8_t* p) {
  EncodeHeader(h, h.ToName, h.FromName, h.Subject, p);
}

void EncodeHeader(const EzyHeaderFields& h, const std::string& to_name,
                  const std::string& from_name, const std::string& subject, uint8_t* p) {
  // Zeroing first is what makes every byte after a text's characters 0, whatever was in the buffer
  // before, since the text encoders only write the length byte and the characters.
  std::memset(p, 0, kHeaderSize);
  EncodeU16(p + kReplyToOffset, h.ReplyTo);
  EncodeU16(p + kNextReplyOffset, h.NextReply);
  EncodeI32(p + kTextStartOffset, h.TextStart);
  EncodeI32(p + kTextLengthOffset, h.TextLength);
  EncodeNetAddr(h.DestAddr, p + kDestAddrOffset);
  EncodeNetAddr(h.OrigAddr, p + kOrigAddrOffset);
  EncodeU16(p + kCostOffset, h.Cost);
  p[kMsgAttrOffset] = h.MsgAttr;
  p[kNetAttrOffset] = h.NetAttr;
  p[kReservedOffset] = h.Reserved;
  EncodeU32(p + kDateWrittenOffset, h.DateWritten);
  EncodeU32(p + kDateArrivedOffset, h.DateArrived);
  // The texts go last, onto the zeroed tail; each is cut to its field's limit, so a 50-character
  // name stores 35.
  EncodeLengthText(p + kToNameOffset, kNameLimit, to_name);
  EncodeLengthText(p + kFromNameOffset, kNameLimit, from_name);
  EncodeLengthText(p + kSubjectOffset, kSubjectLimit, subject);
}

// The strings are cleared rather than replaced, so their capacity stays for the next
// DecodeHeaderInto.
void ClearHeader(EzyHeader* h) {
  h->ReplyTo = 0;
  h->NextReply = 0;
  h->TextStart = 0;
  h->TextLength = 0;
  h->DestAddr = NetAddr();
  h->OrigAddr = NetAddr();
  h->Cost = 0;
  h->MsgAttr = 0;
  h->NetAttr = 0;
  h->Reserved = 0;
  h->DateWritten = 0;
  h->DateArrived = 0;
  h->ToName.clear();
  h->FromName.clear();
  h->Subject.clear();
}

EzyFastEntry DecodeFastEntry(const uint8_t* p) {
  EzyFastEntry e;
  e.RecipientCrc = DecodeU32(p + kFastCrcOffset);
  e.Area = DecodeU16(p + kFastAreaOffset);
  e.MsgNum = DecodeU16(p + kFastMsgNumOffset);
  return e;
}

void EncodeFastEntry(const EzyFastEntry& e, uint8_t* p) {
  EncodeU32(p + kFastCrcOffset, e.RecipientCrc);
  EncodeU16(p + kFastAreaOffset, e.Area);
  EncodeU16(p + kFastMsgNumOffset, e.MsgNum);
}

uint32_t RecipientCrc(const std::string& to_name) {
  // Upper-cased a piece at a time into a buffer, each piece through the
  // CRC in one call.
  uint32_t crc = 0xFFFFFFFFu;
  // A fixed 64-byte buffer keeps the work on the stack for any name length; a 100-character name
  // goes through as a piece of 64, then one of 36.
  uint8_t upper[64];
  for (size_t at = 0; at < to_name.size();) {
    const size_t n = std::min(sizeof upper, to_name.size() - at);
    for (size_t i = 0; i < n; ++i) {
      // Going through uint8_t keeps bytes of 0x80 and above as they are, whether char is signed or
      // not, and the range test touches only a to z.
      const uint8_t c = static_cast<uint8_t>(to_name[at + i]);
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
    }
    crc = Crc32Update(upper, n, crc);
    at += n;
  }
  // An empty name never enters the loop and gives 0xFFFFFFFF.
  return crc;
}

}  // namespace ezy
}  // namespace msgbase
