// The fixed records of a JAM area and the CRC of its names.
//
// An area is four files beside each other: <base>.jhr (base header, then
// message headers), <base>.jdt (texts), <base>.jdx (index) and <base>.jlr
// (last-read records). All numbers are little-endian, unsigned unless said.
//
// Base header, the first 1024 bytes of the .jhr:
//
//   offset size field            contents
//      0     4  Signature        "JAM" and a NUL
//      4     4  CreatedTime      seconds since 1970 of the area's creation
//      8     4  ModCounter       +1 for every stored or deleted message
//     12     4  ActiveMsgs       messages whose index entry is live
//     16     4  BasePasswordCrc  0xFFFFFFFF
//     20     4  BaseMsgNum       number of index entry 0
//     24  1000  reserved         zeros at creation, kept as found
//
// Message header: 76 fixed bytes, then SubfieldLen bytes of subfields.
//
//   offset size field              contents
//      0     4  Signature          "JAM" and a NUL
//      4     2  Revision           1
//      6     2  reserved
//      8     4  SubfieldLen        bytes of subfields after the fixed part
//     12     4  reserved12         0 (other programs count reads here)
//     16     4  MsgIdCrc           JamNameCrc of the MSGID, else 0xFFFFFFFF
//     20     4  ReplyCrc           JamNameCrc of the REPLY, else 0xFFFFFFFF
//     24     4  ReplyTo
//     28     4  NextReply          number of the next reply
//     32     4  reserved32         0
//     36     4  WrittenTime        seconds since 1970 of the message's date
//     40     4  reserved40         0
//     44     4  StoredTime         seconds since 1970 of its storing
//     48     4  MsgNum
//     52     4  Attributes         bits below (jam_msg_base.cpp maps them)
//     56     4  reserved56         0
//     60     4  TextOffset         of the text in the .jdt
//     64     4  TextLength
//     68     4  HeaderPasswordCrc  0xFFFFFFFF
//     72     4  Cost
//
// Reserved fields are written 0 and kept as found when a header is
// rewritten.
//
// Subfield: LoID (16 bits), HiID (16 bits, 0), DatLen (32 bits), then
// DatLen bytes of data (a text without length byte or NUL).
//
// Index entry (.jdx), 8 bytes; entry k is message BaseMsgNum + k:
//
//      0     4  ToNameCrc          JamNameCrc of the recipient
//      4     4  HeaderOffset       of the message header in the .jhr
//
// An entry whose two fields are 0xFFFFFFFF belongs to a deleted message.
//
// Last-read record (.jlr), 16 bytes:
//
//      0     4  UserNameCrc        0 when this toolkit makes the record
//      4     4  UserId             the search key
//      8     4  FirstLastRead      the value given at the record's making
//     12     4  LastRead           the last-read message number
#ifndef MSGBASE_JAM_JAM_RECORDS_H_
#define MSGBASE_JAM_JAM_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/core/header_fields.h"

namespace msgbase {
namespace jam {

// The extensions of the four files, as this toolkit spells them.
constexpr const char* kHeaderExt = ".jhr";
constexpr const char* kTextExt = ".jdt";
constexpr const char* kIndexExt = ".jdx";
constexpr const char* kLastReadExt = ".jlr";

// --- base header ---
constexpr size_t kBaseHeaderSize = 1024;
constexpr size_t kBaseSignatureOffset = 0;
constexpr size_t kCreatedTimeOffset = 4;
constexpr size_t kModCounterOffset = 8;
constexpr size_t kActiveMsgsOffset = 12;
constexpr size_t kBasePasswordCrcOffset = 16;
constexpr size_t kBaseMsgNumOffset = 20;
constexpr size_t kBaseReservedOffset = 24;
constexpr size_t kBaseReservedSize = 1000;
static_assert(kBaseReservedOffset + kBaseReservedSize == kBaseHeaderSize, "layout");

// --- message header, fixed part ---
constexpr size_t kMsgHeaderSize = 76;
constexpr size_t kSignatureOffset = 0;
constexpr size_t kRevisionOffset = 4;
constexpr size_t kSubfieldLenOffset = 8;
constexpr size_t kReserved12Offset = 12;
constexpr size_t kMsgIdCrcOffset = 16;
constexpr size_t kReplyCrcOffset = 20;
constexpr size_t kReplyToOffset = 24;
constexpr size_t kNextReplyOffset = 28;
constexpr size_t kReserved32Offset = 32;
constexpr size_t kWrittenTimeOffset = 36;
constexpr size_t kReserved40Offset = 40;
constexpr size_t kStoredTimeOffset = 44;
constexpr size_t kMsgNumOffset = 48;
constexpr size_t kAttributesOffset = 52;
constexpr size_t kReserved56Offset = 56;
constexpr size_t kTextOffsetOffset = 60;
constexpr size_t kTextLengthOffset = 64;
constexpr size_t kHeaderPasswordCrcOffset = 68;
constexpr size_t kCostOffset = 72;
static_assert(kCostOffset + 4 == kMsgHeaderSize, "layout");

// Subfield header: LoID, HiID, DatLen.
constexpr size_t kSubfieldHeaderSize = 8;

constexpr size_t kIndexEntrySize = 8;
constexpr size_t kLastReadSize = 16;

constexpr uint32_t kNoCrc = 0xFFFFFFFF;
constexpr uint32_t kUnusedEntry = 0xFFFFFFFF;
constexpr uint16_t kRevision = 1;

// Attribute bits.
constexpr uint32_t kAttrLocal = 0x00000001;
constexpr uint32_t kAttrPrivate = 0x00000004;
constexpr uint32_t kAttrReceived = 0x00000008;
constexpr uint32_t kAttrSent = 0x00000010;
constexpr uint32_t kAttrKillSent = 0x00000020;
constexpr uint32_t kAttrCrash = 0x00000100;
constexpr uint32_t kAttrFileRequest = 0x00001000;
constexpr uint32_t kAttrFileAttach = 0x00002000;
constexpr uint32_t kAttrReceiptReq = 0x00010000;
constexpr uint32_t kAttrAuditReq = 0x00020000;
constexpr uint32_t kAttrTypeLocal = 0x00800000;
constexpr uint32_t kAttrTypeEcho = 0x01000000;
constexpr uint32_t kAttrTypeNet = 0x02000000;
constexpr uint32_t kAttrDeleted = 0x80000000;

// The attributes of the header in hand and their bits. The format has no
// bit for "is a receipt".
inline constexpr FlagBit kFlagBits[] = {
    {kFlagLocal, kAttrLocal},           {kFlagPrivate, kAttrPrivate},
    {kFlagReceived, kAttrReceived},     {kFlagSent, kAttrSent},
    {kFlagKillSent, kAttrKillSent},     {kFlagCrash, kAttrCrash},
    {kFlagFileReq, kAttrFileRequest},   {kFlagFileAttach, kAttrFileAttach},
    {kFlagReceiptReq, kAttrReceiptReq}, {kFlagAuditReq, kAttrAuditReq},
};

struct BaseHeader {
  uint32_t CreatedTime = 0;
  uint32_t ModCounter = 0;
  uint32_t ActiveMsgs = 0;
  uint32_t BasePasswordCrc = kNoCrc;
  uint32_t BaseMsgNum = 1;
  std::array<uint8_t, kBaseReservedSize> reserved{};
};

struct MessageHeader {
  uint16_t Revision = kRevision;
  uint16_t reserved6 = 0;
  uint32_t SubfieldLen = 0;
  uint32_t reserved12 = 0;
  uint32_t MsgIdCrc = kNoCrc;
  uint32_t ReplyCrc = kNoCrc;
  uint32_t ReplyTo = 0;
  uint32_t NextReply = 0;
  uint32_t reserved32 = 0;
  uint32_t WrittenTime = 0;
  uint32_t reserved40 = 0;
  uint32_t StoredTime = 0;
  uint32_t MsgNum = 0;
  uint32_t Attributes = 0;
  uint32_t reserved56 = 0;
  uint32_t TextOffset = 0;
  uint32_t TextLength = 0;
  uint32_t HeaderPasswordCrc = kNoCrc;
  uint32_t Cost = 0;
};

struct IndexEntry {
  uint32_t ToNameCrc = kUnusedEntry;
  uint32_t HeaderOffset = kUnusedEntry;
  // A deleted message's entry (and one that a writer never finished).
  bool unused() const { return HeaderOffset == kUnusedEntry; }
};

struct LastReadRec {
  uint32_t UserNameCrc = 0;
  uint32_t UserId = 0;
  uint32_t FirstLastRead = 0;
  uint32_t LastRead = 0;
};

// True when the four bytes at p are "JAM" and a NUL.
bool HasSignature(const uint8_t* p);
void PutSignature(uint8_t* p);

void EncodeBaseHeader(const BaseHeader& h, uint8_t* out);
// False when the signature is wrong; the fields are decoded anyway.
bool DecodeBaseHeader(const uint8_t* in, BaseHeader* h);

void EncodeMsgHeader(const MessageHeader& h, uint8_t* out);
// False when the signature is wrong; the fields are decoded anyway.
bool DecodeMsgHeader(const uint8_t* in, MessageHeader* h);

void EncodeIndexEntry(const IndexEntry& e, uint8_t* out);
IndexEntry DecodeIndexEntry(const uint8_t* in);

void EncodeLastRead(const LastReadRec& r, uint8_t* out);
LastReadRec DecodeLastRead(const uint8_t* in);

// CRC-32 of the name with A-Z lowered, started from 0xFFFFFFFF and not
// inverted: the key of the index and of the MSGID and REPLY links. The
// empty name gives 0xFFFFFFFF.
uint32_t JamNameCrc(std::string_view name);

}  // namespace jam
}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_RECORDS_H_
