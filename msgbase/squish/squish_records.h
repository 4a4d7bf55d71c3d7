// The fixed records of a Squish area: the base header at the start of the
// data file (.sqd), the frame header that starts every frame, the message
// header after it, and the entry of the index file (.sqi). All numbers are
// little-endian; offsets are byte offsets into the data file.
//
// Base header (256 bytes as written; a file may declare up to 356):
//
//   offset size field              contents
//      0     2  BaseHeaderLength   length of this header; 0 reads as 256
//      2     2  reserved
//      4     4  MessageCount       messages, and entries of the index
//      8     4  HighMessage        kept equal to MessageCount
//     12     4  ProtectedCount     oldest messages MaxMessages never deletes
//     16     4  HighWater          kept as read, never used
//     20     4  NextUniqueId       unique id of the next message; 1 when new
//     24    80  BaseName           base path, NUL-ended, at most 77 chars
//    104     4  FirstFrame         first frame of the message chain, 0: none
//    108     4  LastFrame          last frame of the message chain
//    112     4  FirstFreeFrame     first frame of the free chain, 0: none
//    116     4  LastFreeFrame      last frame of the free chain
//    120     4  EndFrame           where the next appended frame starts
//    124     4  MaxMessages        messages kept at most, 0: no limit
//    128     2  KeepDays           kept, never used
//    130     2  FrameHeaderLength  frame header length; 0 reads as 28
//    132   124  reserved
//
// Frame header (28 bytes), at the start of every frame:
//
//      0     4  FrameId            0xAFAE4453
//      4     4  NextFrame          next frame of the same chain, 0 at the end
//      8     4  PrevFrame          previous frame of the same chain, 0 first
//     12     4  FrameLength        room after the frame header
//     16     4  MessageLength      bytes used: 238 + control + text + NUL
//     20     4  ControlLength      control information before the text
//     24     2  FrameType          0 message, 1 free
//     26     2  reserved
//
// A frame takes FrameHeaderLength + FrameLength bytes. The message header
// starts FrameHeaderLength bytes into it; then ControlLength bytes of
// control information, then the text, up to MessageLength bytes after the
// frame header.
//
// Message header (238 bytes; text fields are NUL-ended):
//
//      0     4  MsgAttributes      attribute bits (kAttr* below)
//      4    36  MsgFrom            sender, written with at most 34 chars
//     40    36  MsgTo              recipient, the same
//     76    72  MsgSubject         subject, written with at most 71 chars
//    148     8  OrigAddress        zone, net, node, point (16 bits each)
//    156     8  DestAddress
//    164     4  WrittenStamp       DOS date word, then DOS time word
//    168     4  ArrivedStamp       the same layout
//    172     2  UtcOffset          never set
//    174     4  ReplyToId          unique id replied to, 0 if none
//    178     4  FirstReplyId       unique id of the first reply, 0 if none
//    182    36  reserved
//    218    20  FtsDate            "DD Mon YY  HH:MM:SS", never read
//
// Index entry (12 bytes), one per message in chain order:
//
//      0     4  FrameOffset        the message's frame
//      4     4  UniqueId           the message's unique id
//      8     4  ToHash             HashName of the recipient, top bit set
//                                  when the message is marked received
#ifndef MSGBASE_SQUISH_SQUISH_RECORDS_H_
#define MSGBASE_SQUISH_SQUISH_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/core/net_addr.h"

namespace msgbase {
namespace squish {

// --- base header ---
constexpr size_t kBaseHeaderSize = 256;      // as written
constexpr size_t kMaxBaseHeaderLength = 356; // longest a file may declare
// Shortest declared length that still holds every field.
constexpr size_t kMinBaseHeaderLength = 132;

constexpr size_t kBaseHeaderLengthOffset = 0;
constexpr size_t kMessageCountOffset = 4;
constexpr size_t kHighMessageOffset = 8;
constexpr size_t kProtectedCountOffset = 12;
constexpr size_t kHighWaterOffset = 16;
constexpr size_t kNextUniqueIdOffset = 20;
constexpr size_t kBaseNameOffset = 24;
constexpr size_t kFirstFrameOffset = 104;
constexpr size_t kLastFrameOffset = 108;
constexpr size_t kFirstFreeFrameOffset = 112;
constexpr size_t kLastFreeFrameOffset = 116;
constexpr size_t kEndFrameOffset = 120;
constexpr size_t kMaxMessagesOffset = 124;
constexpr size_t kKeepDaysOffset = 128;
constexpr size_t kFrameHeaderLengthOffset = 130;
constexpr size_t kBaseReservedOffset = 132;

constexpr size_t kBaseNameFieldSize = 80;
constexpr size_t kBaseNameLimit = 77;

static_assert(kFirstFrameOffset == kBaseNameOffset + kBaseNameFieldSize, "layout");
static_assert(kFrameHeaderLengthOffset + 2 == kBaseReservedOffset, "layout");
static_assert(kMinBaseHeaderLength == kBaseReservedOffset, "layout");
static_assert(kBaseReservedOffset + 124 == kBaseHeaderSize, "base header is 256 bytes");

// --- frame header ---
constexpr size_t kFrameHeaderSize = 28;
constexpr uint32_t kFrameId = 0xAFAE4453;
constexpr uint16_t kFrameMessage = 0;
constexpr uint16_t kFrameFree = 1;

constexpr size_t kFrameIdOffset = 0;
constexpr size_t kNextFrameOffset = 4;
constexpr size_t kPrevFrameOffset = 8;
constexpr size_t kFrameLengthOffset = 12;
constexpr size_t kMessageLengthOffset = 16;
constexpr size_t kControlLengthOffset = 20;
constexpr size_t kFrameTypeOffset = 24;
constexpr size_t kFrameReservedOffset = 26;
static_assert(kFrameReservedOffset + 2 == kFrameHeaderSize, "frame header is 28 bytes");

// --- message header ---
constexpr size_t kMsgHeaderSize = 238;

constexpr size_t kAttributesOffset = 0;
constexpr size_t kFromOffset = 4;
constexpr size_t kToOffset = 40;
constexpr size_t kSubjectOffset = 76;
constexpr size_t kOrigAddressOffset = 148;
constexpr size_t kDestAddressOffset = 156;
constexpr size_t kWrittenStampOffset = 164;
constexpr size_t kArrivedStampOffset = 168;
constexpr size_t kUtcOffsetOffset = 172;
constexpr size_t kReplyToIdOffset = 174;
constexpr size_t kFirstReplyIdOffset = 178;
constexpr size_t kMsgReservedOffset = 182;
constexpr size_t kFtsDateOffset = 218;

constexpr size_t kNameFieldSize = 36;
constexpr size_t kSubjectFieldSize = 72;
constexpr size_t kFtsDateFieldSize = 20;
// Characters written into the text fields (the rest of the field is NUL).
constexpr size_t kNameWriteLimit = 34;
constexpr size_t kSubjectWriteLimit = 71;

static_assert(kToOffset == kFromOffset + kNameFieldSize, "layout");
static_assert(kSubjectOffset == kToOffset + kNameFieldSize, "layout");
static_assert(kOrigAddressOffset == kSubjectOffset + kSubjectFieldSize, "layout");
static_assert(kMsgReservedOffset + 36 == kFtsDateOffset, "layout");
static_assert(kFtsDateOffset + kFtsDateFieldSize == kMsgHeaderSize,
              "message header is 238 bytes");

// Attribute bits of MsgAttributes.
constexpr uint32_t kAttrPrivate = 0x0001;
constexpr uint32_t kAttrCrash = 0x0002;
constexpr uint32_t kAttrReceived = 0x0004;
constexpr uint32_t kAttrSent = 0x0008;
constexpr uint32_t kAttrFileAttach = 0x0010;
constexpr uint32_t kAttrKillSent = 0x0080;
constexpr uint32_t kAttrLocal = 0x0100;
constexpr uint32_t kAttrFileRequest = 0x0800;
constexpr uint32_t kAttrReceiptReq = 0x1000;
constexpr uint32_t kAttrIsReceipt = 0x2000;
constexpr uint32_t kAttrAuditReq = 0x4000;
// Set once the message was scanned for echo export; clear means pending.
constexpr uint32_t kAttrScanned = 0x10000;

// --- index entry ---
constexpr size_t kIndexEntrySize = 12;
constexpr size_t kIndexFrameOffset = 0;
constexpr size_t kIndexUniqueIdOffset = 4;
constexpr size_t kIndexToHashOffset = 8;
static_assert(kIndexToHashOffset + 4 == kIndexEntrySize, "index entry is 12 bytes");

// The base header. Its bytes are kept whole, so that reserved bytes and
// the base name of another program survive a rewrite; the fields the
// driver works with are decoded from them and encoded back.
struct BaseHeader {
  std::array<uint8_t, kMaxBaseHeaderLength> raw{};
  uint16_t BaseHeaderLength = 0;
  uint32_t MessageCount = 0;
  uint32_t HighMessage = 0;
  uint32_t ProtectedCount = 0;
  uint32_t NextUniqueId = 0;
  uint32_t FirstFrame = 0;
  uint32_t LastFrame = 0;
  uint32_t FirstFreeFrame = 0;
  uint32_t LastFreeFrame = 0;
  uint32_t EndFrame = 0;
  uint32_t MaxMessages = 0;
  uint16_t FrameHeaderLength = 0;
};

// Decodes `size` bytes (missing bytes read as zero, at most
// kMaxBaseHeaderLength are kept).
BaseHeader DecodeBaseHeader(const uint8_t* bytes, size_t size);
// Encodes the fields into header.raw and returns it.
const std::array<uint8_t, kMaxBaseHeaderLength>& EncodeBaseHeader(BaseHeader& header);
// A new base's header: lengths 256 and 28, NextUniqueId 1, EndFrame 256.
BaseHeader NewBaseHeader(const std::string& base_name, uint32_t max_messages,
                         uint16_t keep_days);

struct FrameHeader {
  uint32_t FrameId = 0;
  uint32_t NextFrame = 0;
  uint32_t PrevFrame = 0;
  uint32_t FrameLength = 0;
  uint32_t MessageLength = 0;
  uint32_t ControlLength = 0;
  uint16_t FrameType = 0;
  uint16_t reserved = 0;
};

FrameHeader DecodeFrameHeader(const uint8_t* bytes);
void EncodeFrameHeader(const FrameHeader& frame, uint8_t* out);

// The message header, its bytes kept whole (reserved bytes, UtcOffset and
// FtsDate of another program survive a rewrite).
struct SquishMsgHeader {
  std::array<uint8_t, kMsgHeaderSize> raw{};
  uint32_t MsgAttributes = 0;
  std::string MsgFrom;     // up to the first NUL, at most 36 characters
  std::string MsgTo;
  std::string MsgSubject;
  NetAddr OrigAddress;
  NetAddr DestAddress;
  uint32_t WrittenStamp = 0;  // DOS packed date-time (date in the high word)
  uint32_t ArrivedStamp = 0;
  uint32_t ReplyToId = 0;
  uint32_t FirstReplyId = 0;
};

SquishMsgHeader DecodeMsgHeader(const uint8_t* bytes);
// The same into a header in hand, whose strings keep their storage.
void DecodeMsgHeader(const uint8_t* bytes, SquishMsgHeader* header);
// The bytes and every field but the three texts, which are left as they
// were (a reader that takes them with FieldView makes no copy here).
void DecodeMsgHeaderNumbers(const uint8_t* bytes, SquishMsgHeader* header);
// A text field of `size` bytes up to its first NUL, in place.
std::string_view FieldView(const uint8_t* field, size_t size);
// Encodes the fields into header.raw (names cut to 34 characters, the
// subject to 71, the rest of each field zeroed) and returns it.
const std::array<uint8_t, kMsgHeaderSize>& EncodeMsgHeader(SquishMsgHeader& header);
// The same with the three texts given instead of the header's strings,
// which are left as they are.
const std::array<uint8_t, kMsgHeaderSize>& EncodeMsgHeader(SquishMsgHeader& header,
                                                           const std::string& from,
                                                           const std::string& to,
                                                           const std::string& subject);

struct IndexEntry {
  uint32_t FrameOffset = 0;
  uint32_t UniqueId = 0;
  uint32_t ToHash = 0;
};

IndexEntry DecodeIndexEntry(const uint8_t* bytes);
void EncodeIndexEntry(const IndexEntry& entry, uint8_t* out);

}  // namespace squish
}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_RECORDS_H_
