// The 190-byte header at the start of every *.MSG message file.
//
// Layout (numbers are unsigned 16-bit little-endian unless noted; text
// fields hold their characters and a NUL after the last):
//
//   offset size field        contents
//      0    36  FromName     sender, at most 35 characters
//     36    36  ToName       recipient, at most 35 characters
//     72    72  Subject      subject, at most 71 characters
//    144    20  DateTime     date-time text, see fido_date.h
//    164     2  TimesRead    never written, never read
//    166     2  DestNode
//    168     2  OrigNode
//    170     2  Cost
//    172     2  OrigNet
//    174     2  DestNet
//    176     4  DateWritten  DOS packed date-time: the date word, then the
//                            time word, each little-endian
//    180     4  DateArrived  the same layout
//    184     2  ReplyTo      number of the message replied to, 0 if none
//    186     2  Attributes   the bits below
//    188     2  NextReply    number of the next reply, 0 if none
//
// Zones and points have no field: they travel in control lines of the text
// (fido_kludges.h). The text follows the header and ends at the first zero
// byte or at the end of the file.
#ifndef MSGBASE_FIDO_FIDO_HEADER_H_
#define MSGBASE_FIDO_FIDO_HEADER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace msgbase {
namespace fido {

constexpr size_t kHeaderSize = 190;

constexpr size_t kFromNameOffset = 0;
constexpr size_t kToNameOffset = 36;
constexpr size_t kSubjectOffset = 72;
constexpr size_t kDateTimeOffset = 144;
constexpr size_t kTimesReadOffset = 164;
constexpr size_t kDestNodeOffset = 166;
constexpr size_t kOrigNodeOffset = 168;
constexpr size_t kCostOffset = 170;
constexpr size_t kOrigNetOffset = 172;
constexpr size_t kDestNetOffset = 174;
constexpr size_t kDateWrittenOffset = 176;
constexpr size_t kDateArrivedOffset = 180;
constexpr size_t kReplyToOffset = 184;
constexpr size_t kAttributesOffset = 186;
constexpr size_t kNextReplyOffset = 188;

constexpr size_t kNameFieldSize = 36;
constexpr size_t kSubjectFieldSize = 72;
constexpr size_t kDateTimeFieldSize = 20;

static_assert(kToNameOffset == kFromNameOffset + kNameFieldSize, "layout");
static_assert(kSubjectOffset == kToNameOffset + kNameFieldSize, "layout");
static_assert(kDateTimeOffset == kSubjectOffset + kSubjectFieldSize, "layout");
static_assert(kTimesReadOffset == kDateTimeOffset + kDateTimeFieldSize,
              "layout");
static_assert(kNextReplyOffset + 2 == kHeaderSize, "header is 190 bytes");

// Characters a text field holds (one byte stays for the NUL).
constexpr size_t kNameLimit = 35;
constexpr size_t kSubjectLimit = 71;

// Attribute bits.
constexpr uint16_t kAttrPrivate = 0x0001;
constexpr uint16_t kAttrCrash = 0x0002;
constexpr uint16_t kAttrReceived = 0x0004;
constexpr uint16_t kAttrSent = 0x0008;
constexpr uint16_t kAttrFileAttach = 0x0010;
constexpr uint16_t kAttrKillSent = 0x0080;
constexpr uint16_t kAttrLocal = 0x0100;
constexpr uint16_t kAttrFileRequest = 0x0800;
constexpr uint16_t kAttrReceiptReq = 0x1000;
constexpr uint16_t kAttrIsReceipt = 0x2000;
constexpr uint16_t kAttrAuditReq = 0x4000;

// The header decoded. Text fields keep all their bytes, so that bytes after
// the NUL survive a rewrite unchanged.
struct FidoHeader {
  std::array<uint8_t, kNameFieldSize> from_name{};
  std::array<uint8_t, kNameFieldSize> to_name{};
  std::array<uint8_t, kSubjectFieldSize> subject{};
  std::array<uint8_t, kDateTimeFieldSize> date_time{};
  uint16_t times_read = 0;
  uint16_t dest_node = 0;
  uint16_t orig_node = 0;
  uint16_t cost = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint32_t date_written = 0;  // DOS packed, date in the high word
  uint32_t date_arrived = 0;
  uint16_t reply_to = 0;
  uint16_t attributes = 0;
  uint16_t next_reply = 0;
};

// Reads a header from `size` bytes; bytes missing at the end of a short
// header read as zero.
FidoHeader DecodeHeader(const uint8_t* bytes, size_t size);
// Writes all 190 bytes.
void EncodeHeader(const FidoHeader& header, uint8_t* out);

}  // namespace fido
}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_HEADER_H_
