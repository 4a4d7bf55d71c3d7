#include "msgbase/ezy/ezy_records.h"

#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/core/crc32.h"

namespace msgbase {
namespace ezy {

EzyHeader DecodeHeader(const uint8_t* p) {
  EzyHeader h;
  h.ReplyTo = DecodeU16(p + kReplyToOffset);
  h.NextReply = DecodeU16(p + kNextReplyOffset);
  h.TextStart = DecodeI32(p + kTextStartOffset);
  h.TextLength = DecodeI32(p + kTextLengthOffset);
  h.DestAddr = DecodeNetAddr(p + kDestAddrOffset);
  h.OrigAddr = DecodeNetAddr(p + kOrigAddrOffset);
  h.Cost = DecodeU16(p + kCostOffset);
  h.MsgAttr = p[kMsgAttrOffset];
  h.NetAttr = p[kNetAttrOffset];
  h.Reserved = p[kReservedOffset];
  h.DateWritten = DecodeU32(p + kDateWrittenOffset);
  h.DateArrived = DecodeU32(p + kDateArrivedOffset);
  h.ToName = DecodeLengthText(p + kToNameOffset, kNameLimit);
  h.FromName = DecodeLengthText(p + kFromNameOffset, kNameLimit);
  h.Subject = DecodeLengthText(p + kSubjectOffset, kSubjectLimit);
  return h;
}

void EncodeHeader(const EzyHeader& h, uint8_t* p) {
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
  EncodeLengthText(p + kToNameOffset, kNameLimit, h.ToName);
  EncodeLengthText(p + kFromNameOffset, kNameLimit, h.FromName);
  EncodeLengthText(p + kSubjectOffset, kSubjectLimit, h.Subject);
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
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : to_name) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    crc = Crc32Update(c, crc);
  }
  return crc;
}

}  // namespace ezy
}  // namespace msgbase
