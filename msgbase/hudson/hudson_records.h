// The records of a Hudson message base, encoded and decoded field by field.
//
// A Hudson base keeps boards 1 to 200 in one set of files in one directory:
//
//   msginfo.bbs   one HudsonInfo record (406 bytes); byte 406, just past it,
//                 is the base's update lock
//   msgidx.bbs    one 3-byte index entry per message
//   msgtoidx.bbs  one 36-byte to-entry per message
//   msghdr.bbs    one 187-byte header per message
//   msgtxt.bbs    the texts, in 256-byte blocks
//   echomail.bbs, netmail.bbs  export lists, 16-bit index positions
//   lastread.bbs  one 400-byte last-read record per user
//
// Record r of msgidx.bbs, msgtoidx.bbs and msghdr.bbs describe the same
// message (its index position); messages are only ever appended, in
// ascending number. All integers are little-endian. A text field of n
// characters is n + 1 bytes: a length byte, then the characters.
//
// HudsonInfo (406 bytes)
//   0    u16  low number (1 in a new base)
//   2    u16  high number (of the last message stored)
//   4    u16  active count (messages stored minus deleted, all boards)
//   6    200 x u16  count of board b at 6 + 2 * (b - 1)
//
// Index entry (3 bytes)
//   0    u16  message number; 0xFFFF marks a deleted message
//   2    u8   board, 1 to 200
//
// To-entry (36 bytes): text of 35, the recipient, "* Received *" (a
// message marked received) or "* Deleted *".
//
// Header (187 bytes)
//   0    u16  message number       2    u16  reply-to number
//   4    u16  next-reply number    6    u16  times read
//   8    u16  first text block    10    u16  block count
//  12    u16  destination net     14    u16  destination node
//  16    u16  origin net          18    u16  origin node
//  20    u8   destination zone    21    u8   origin zone (0 for a zone
//                                       above 255, which an INTL line holds)
//  22    u16  cost
//  24    u8   message attributes  25    u8   network attributes
//  26    u8   board
//  27    text of 5, time "HH:MM"  33    text of 8, date "MM-DD-YY"
//  42    text of 35, to name      78    text of 35, from name
// 114    text of 72, subject
//
// Text block (256 bytes): byte 0 the count of characters used (0 to 255),
// bytes 1 to 255 the characters. A text fills its block count of
// consecutive blocks; every block but the last is normally full.
//
// Last-read record (400 bytes): 200 x u16, entry b - 1 the last message of
// board b the user read.
#ifndef MSGBASE_HUDSON_HUDSON_RECORDS_H_
#define MSGBASE_HUDSON_HUDSON_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {
namespace hudson {

constexpr int kBoardCount = 200;
constexpr uint16_t kDeletedNumber = 0xFFFF;
// The highest number a message can get: 0xFFFF is the deleted mark.
constexpr uint16_t kHighestMessageNumber = 0xFFFE;

// --- HudsonInfo ---
constexpr size_t kInfoSize = 406;
constexpr size_t kInfoLowOffset = 0;
constexpr size_t kInfoHighOffset = 2;
constexpr size_t kInfoActiveOffset = 4;
constexpr size_t kInfoBoardsOffset = 6;
static_assert(kInfoBoardsOffset + 2 * kBoardCount == kInfoSize, "info layout");
// The lock byte lies just past the record, so holding it blocks no read.
constexpr int64_t kLockOffset = 406;

struct HudsonInfo {
  uint16_t low_number = 1;
  uint16_t high_number = 0;
  uint16_t active = 0;
  std::array<uint16_t, kBoardCount> board_active{};  // [b - 1]
};

void EncodeInfo(const HudsonInfo& info, uint8_t* p);
HudsonInfo DecodeInfo(const uint8_t* p);

// --- index entry ---
constexpr size_t kIndexEntrySize = 3;
constexpr size_t kIndexNumberOffset = 0;
constexpr size_t kIndexBoardOffset = 2;
static_assert(kIndexBoardOffset + 1 == kIndexEntrySize, "index layout");

struct HudsonIndexEntry {
  uint16_t number = 0;
  uint8_t board = 0;
};

void EncodeIndexEntry(const HudsonIndexEntry& e, uint8_t* p);
HudsonIndexEntry DecodeIndexEntry(const uint8_t* p);

// --- to-entry ---
constexpr size_t kNameLimit = 35;
constexpr size_t kToEntrySize = kNameLimit + 1;
static_assert(kToEntrySize == 36, "to-entry layout");
constexpr char kReceivedMark[] = "* Received *";
constexpr char kDeletedMark[] = "* Deleted *";

// A to-entry is the name field of the header, length byte first; the
// bytes after the name are zero.
void EncodeToEntry(const std::string& name, uint8_t* p);
std::string DecodeToEntry(const uint8_t* p);

// --- header ---
constexpr size_t kHeaderSize = 187;
constexpr size_t kHdrNumberOffset = 0;
constexpr size_t kHdrReplyToOffset = 2;
constexpr size_t kHdrNextReplyOffset = 4;
constexpr size_t kHdrTimesReadOffset = 6;
constexpr size_t kHdrFirstBlockOffset = 8;
constexpr size_t kHdrBlockCountOffset = 10;
constexpr size_t kHdrDestNetOffset = 12;
constexpr size_t kHdrDestNodeOffset = 14;
constexpr size_t kHdrOrigNetOffset = 16;
constexpr size_t kHdrOrigNodeOffset = 18;
constexpr size_t kHdrDestZoneOffset = 20;
constexpr size_t kHdrOrigZoneOffset = 21;
constexpr size_t kHdrCostOffset = 22;
constexpr size_t kHdrMsgAttrOffset = 24;
constexpr size_t kHdrNetAttrOffset = 25;
constexpr size_t kHdrBoardOffset = 26;
constexpr size_t kHdrTimeOffset = 27;
constexpr size_t kTimeLimit = 5;
constexpr size_t kHdrDateOffset = kHdrTimeOffset + kTimeLimit + 1;
constexpr size_t kDateLimit = 8;
constexpr size_t kHdrToOffset = kHdrDateOffset + kDateLimit + 1;
constexpr size_t kHdrFromOffset = kHdrToOffset + kNameLimit + 1;
constexpr size_t kHdrSubjectOffset = kHdrFromOffset + kNameLimit + 1;
constexpr size_t kSubjectLimit = 72;
static_assert(kHdrDateOffset == 33, "header layout");
static_assert(kHdrToOffset == 42, "header layout");
static_assert(kHdrFromOffset == 78, "header layout");
static_assert(kHdrSubjectOffset == 114, "header layout");
static_assert(kHdrSubjectOffset + kSubjectLimit + 1 == kHeaderSize, "header layout");

// Message attribute bits (offset 24).
constexpr uint8_t kMsgDeleted = 0x01;
constexpr uint8_t kMsgNetPending = 0x02;
constexpr uint8_t kMsgNetMail = 0x04;
constexpr uint8_t kMsgPrivate = 0x08;
constexpr uint8_t kMsgReceived = 0x10;
constexpr uint8_t kMsgEchoPending = 0x20;
constexpr uint8_t kMsgLocal = 0x40;
// Network attribute bits (offset 25).
constexpr uint8_t kNetKillSent = 0x01;
constexpr uint8_t kNetSent = 0x02;
constexpr uint8_t kNetFileAttach = 0x04;
constexpr uint8_t kNetCrash = 0x08;
constexpr uint8_t kNetReceiptReq = 0x10;
constexpr uint8_t kNetAuditReq = 0x20;
constexpr uint8_t kNetIsReceipt = 0x40;
constexpr uint8_t kNetFileReq = 0x80;

struct HudsonHeader {
  uint16_t number = 0;
  uint16_t reply_to = 0;
  uint16_t next_reply = 0;
  uint16_t times_read = 0;
  uint16_t first_block = 0;
  uint16_t block_count = 0;
  uint16_t dest_net = 0;
  uint16_t dest_node = 0;
  uint16_t orig_net = 0;
  uint16_t orig_node = 0;
  uint8_t dest_zone = 0;
  uint8_t orig_zone = 0;
  uint16_t cost = 0;
  uint8_t msg_attr = 0;
  uint8_t net_attr = 0;
  uint8_t board = 0;
  std::string time;     // up to 5 characters
  std::string date;     // up to 8 characters
  std::string to;       // up to 35
  std::string from;     // up to 35
  std::string subject;  // up to 72
};

// The texts of a header, wherever they are kept.
struct HeaderTexts {
  std::string_view time, date, to, from, subject;
};

// Writes all 187 bytes; the bytes after each text are zero.
void EncodeHeader(const HudsonHeader& h, uint8_t* p);
// The same with the texts of `texts` instead of those of `h`.
void EncodeHeader(const HudsonHeader& h, const HeaderTexts& texts, uint8_t* p);
// The same into 187 bytes that are zero already (room just added to a
// batch): only the fields and the texts are written.
void EncodeHeaderOverZeros(const HudsonHeader& h, const HeaderTexts& texts, uint8_t* p);
HudsonHeader DecodeHeader(const uint8_t* p);
// The same into a record in hand, whose texts keep the room they have.
void DecodeHeaderInto(const uint8_t* p, HudsonHeader* h);
// Every field but the texts.
void DecodeHeaderNumbers(const uint8_t* p, HudsonHeader* h);

// --- text block ---
constexpr size_t kBlockSize = 256;
constexpr size_t kBlockChars = 255;
// Block numbers are 16-bit; a message that would take the text file past
// this many blocks is refused.
constexpr uint32_t kMaxTextBlocks = 65280;

// --- last-read record ---
constexpr size_t kLastReadSize = 2 * kBoardCount;
static_assert(kLastReadSize == 400, "last-read layout");

}  // namespace hudson
}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_RECORDS_H_
