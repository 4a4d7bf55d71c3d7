// The fixed records of an Ezy message base.
//
// Every number is little-endian. A text field of n characters takes n + 1
// bytes: a length byte, then the characters; bytes after the last
// character are 0 in records this driver writes.
//
// The message header, one per message in "msgh<ddd>.bbs", record n - 1 for
// message n (186 bytes):
//
//   offset size field         contents
//      0    2   ReplyTo       number of the message replied to, 0 if none
//      2    2   NextReply     number of the first reply, 0 if none
//      4    4   TextStart     signed: offset of the text in "msgt<ddd>.bbs"
//      8    4   TextLength    signed: bytes of the text, its final NUL counted
//     12    8   DestAddr      zone, net, node, point (16 bits each)
//     20    8   OrigAddr      zone, net, node, point
//     28    2   Cost
//     30    1   MsgAttr       message attributes, kMsgAttr* below
//     31    1   NetAttr       network attributes, kNetAttr* below
//     32    1   Reserved      0 when stored, kept by rewrites
//     33    4   DateWritten   DOS packed date-time
//     37    4   DateArrived   DOS packed date-time (stored as DateWritten)
//     41   36   ToName        at most 35 characters
//     77   36   FromName      at most 35 characters
//    113   73   Subject       at most 72 characters
//
// The fast-index entry, one in "msgfast.bbs" for every stored message not
// marked received, all areas together (8 bytes):
//
//      0    4   RecipientCrc  CRC-32 of the upper-cased to name from
//                             0xFFFFFFFF, without final inversion
//      4    2   Area          area number
//      6    2   MsgNum        low 16 bits of the message number
//
// The shared files of the base directory, indexed by area a:
//   "msgcount.bbs"  16-bit word a - 1: messages stored in area a
//   <export flags>  byte a - 1: 1 once a message waiting for export was
//                   stored in area a
//   "lastcomb.bbs"  per user a record; in it the areas come in groups of
//                   16, each group 17 words, its first word unused: the
//                   word of area a is word (a-1) + (a-1)/16 + 1. The word
//                   holds the last message read plus 1, 0 for none.
#ifndef MSGBASE_EZY_EZY_RECORDS_H_
#define MSGBASE_EZY_EZY_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace ezy {

constexpr size_t kHeaderSize = 186;

constexpr size_t kReplyToOffset = 0;
constexpr size_t kNextReplyOffset = 2;
constexpr size_t kTextStartOffset = 4;
constexpr size_t kTextLengthOffset = 8;
constexpr size_t kDestAddrOffset = 12;
constexpr size_t kOrigAddrOffset = 20;
constexpr size_t kCostOffset = 28;
constexpr size_t kMsgAttrOffset = 30;
constexpr size_t kNetAttrOffset = 31;
constexpr size_t kReservedOffset = 32;
constexpr size_t kDateWrittenOffset = 33;
constexpr size_t kDateArrivedOffset = 37;
constexpr size_t kToNameOffset = 41;
constexpr size_t kFromNameOffset = 77;
constexpr size_t kSubjectOffset = 113;

constexpr size_t kAddrSize = 8;
constexpr size_t kNameLimit = 35;
constexpr size_t kSubjectLimit = 72;

static_assert(kOrigAddrOffset == kDestAddrOffset + kAddrSize, "layout");
static_assert(kCostOffset == kOrigAddrOffset + kAddrSize, "layout");
static_assert(kDateArrivedOffset == kDateWrittenOffset + 4, "layout");
static_assert(kToNameOffset == kDateArrivedOffset + 4, "layout");
static_assert(kFromNameOffset == kToNameOffset + kNameLimit + 1, "layout");
static_assert(kSubjectOffset == kFromNameOffset + kNameLimit + 1, "layout");
static_assert(kSubjectOffset + kSubjectLimit + 1 == kHeaderSize,
              "header is 186 bytes");

// Message attribute bits.
// The byte a writer puts at the last position of a text it finds lost:
// the text file was cut short within or before it, and a new text is
// written past it. A text that ends so reads as damaged.
constexpr uint8_t kLostTextByte = 0xFF;

constexpr uint8_t kMsgAttrDeleted = 0x01;
constexpr uint8_t kMsgAttrNetPending = 0x02;  // netmail waiting for export
constexpr uint8_t kMsgAttrPrivate = 0x08;
constexpr uint8_t kMsgAttrReceived = 0x10;
constexpr uint8_t kMsgAttrEchoPending = 0x20;  // echomail waiting for export
constexpr uint8_t kMsgAttrLocal = 0x40;

// Network attribute bits.
constexpr uint8_t kNetAttrKillSent = 0x01;
constexpr uint8_t kNetAttrSent = 0x02;
constexpr uint8_t kNetAttrFileAttach = 0x04;
constexpr uint8_t kNetAttrCrash = 0x08;
constexpr uint8_t kNetAttrFileReq = 0x10;
constexpr uint8_t kNetAttrReceiptReq = 0x20;
constexpr uint8_t kNetAttrIsReceipt = 0x80;

// A header record's fields but its three texts.
struct EzyHeaderFields {
  uint16_t ReplyTo = 0;
  uint16_t NextReply = 0;
  int32_t TextStart = 0;
  int32_t TextLength = 0;
  NetAddr DestAddr;
  NetAddr OrigAddr;
  uint16_t Cost = 0;
  uint8_t MsgAttr = 0;
  uint8_t NetAttr = 0;
  uint8_t Reserved = 0;
  uint32_t DateWritten = 0;
  uint32_t DateArrived = 0;
};

struct EzyHeader : EzyHeaderFields {
  std::string ToName;
  std::string FromName;
  std::string Subject;
};

// Reads the 186 bytes at `p`. A length byte above its field's room reads
// as the room.
EzyHeader DecodeHeader(const uint8_t* p);
// The same into `h`, whose texts keep their storage.
void DecodeHeaderInto(const uint8_t* p, EzyHeader* h);
// The fields of `h` but its texts.
void DecodeHeaderFields(const uint8_t* p, EzyHeaderFields* h);
// The three texts, into strings that keep their storage.
void DecodeHeaderTexts(const uint8_t* p, std::string* to_name, std::string* from_name,
                       std::string* subject);
// Writes all 186 bytes at `p`; texts are cut to their fields.
void EncodeHeader(const EzyHeader& h, uint8_t* p);
// The same with the three texts given apart (those of `h` are not used).
void EncodeHeader(const EzyHeaderFields& h, const std::string& to_name,
                  const std::string& from_name, const std::string& subject, uint8_t* p);
// Back to an empty header; the texts keep their storage.
void ClearHeader(EzyHeader* h);

constexpr size_t kFastEntrySize = 8;
constexpr size_t kFastCrcOffset = 0;
constexpr size_t kFastAreaOffset = 4;
constexpr size_t kFastMsgNumOffset = 6;
static_assert(kFastMsgNumOffset + 2 == kFastEntrySize, "entry is 8 bytes");

struct EzyFastEntry {
  uint32_t RecipientCrc = 0;
  uint16_t Area = 0;
  uint16_t MsgNum = 0;
};

EzyFastEntry DecodeFastEntry(const uint8_t* p);
void EncodeFastEntry(const EzyFastEntry& e, uint8_t* p);

// The recipient CRC of a to name: each character upper-cased (a to z
// only) through CRC-32 from 0xFFFFFFFF, not inverted at the end.
uint32_t RecipientCrc(const std::string& to_name);

// Sizes the shared files are created with: room for 1024 areas.
constexpr size_t kExportFlagsSize = 1024;
constexpr size_t kCountersSize = 2048;

// Byte offsets of area `area` (1 and up) in the shared files.
inline int64_t ExportFlagOffset(uint16_t area) { return area - 1; }
inline int64_t CounterOffset(uint16_t area) { return 2 * (area - 1); }
// The byte of area `area` within a user's last-read record.
inline int64_t LastReadWordOffset(uint16_t area) {
  int64_t a = area - 1;
  return 2 * (a + a / 16 + 1);
}

}  // namespace ezy
}  // namespace msgbase

#endif  // MSGBASE_EZY_EZY_RECORDS_H_
