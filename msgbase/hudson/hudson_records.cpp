/*
 * Converts each Hudson record to and from its little-endian byte image at the fixed offsets the
 * header declares. Every Encode writes into, and every Decode reads from, a caller's buffer of the
 * record's size. Header encoding is layered: the plain EncodeHeader wraps the record's own strings
 * as HeaderTexts, the texts overload zeroes all 187 bytes, and EncodeHeaderOverZeros writes the
 * fields and texts. Decoding mirrors this, with DecodeHeader going through DecodeHeaderInto, which
 * fills the numbers and then the texts.
 */
#include "msgbase/hudson/hudson_records.h"

#include <algorithm>
#include <cstring>

#include "msgbase/core/coding.h"

namespace msgbase {
namespace hudson {

void EncodeInfo(const HudsonInfo& info, uint8_t* p) {
  EncodeU16(p + kInfoLowOffset, info.low_number);
  EncodeU16(p + kInfoHighOffset, info.high_number);
  EncodeU16(p + kInfoActiveOffset, info.active);
  for (int b = 0; b < kBoardCount; ++b) {
    // Here b counts from 0, so board 1 sits at byte 6 and board 200 at byte 404.
    EncodeU16(p + kInfoBoardsOffset + 2 * static_cast<size_t>(b), info.board_active[b]);
  }
}

HudsonInfo DecodeInfo(const uint8_t* p) {
  HudsonInfo info;
  info.low_number = DecodeU16(p + kInfoLowOffset);
  info.high_number = DecodeU16(p + kInfoHighOffset);
  info.active = DecodeU16(p + kInfoActiveOffset);
  for (int b = 0; b < kBoardCount; ++b) {
    info.board_active[b] = DecodeU16(p + kInfoBoardsOffset + 2 * static_cast<size_t>(b));
  }
  return info;
}

void EncodeIndexEntry(const HudsonIndexEntry& e, uint8_t* p) {
  EncodeU16(p + kIndexNumberOffset, e.number);
  p[kIndexBoardOffset] = e.board;
}

HudsonIndexEntry DecodeIndexEntry(const uint8_t* p) {
  HudsonIndexEntry e;
  e.number = DecodeU16(p + kIndexNumberOffset);
  e.board = p[kIndexBoardOffset];
  return e;
}

void EncodeToEntry(const std::string& name, uint8_t* p) {
  // Zeroing first leaves every byte after the name zero, as the to-entry layout requires.
  std::memset(p, 0, kToEntrySize);
  EncodeLengthText(p, kNameLimit, name);
}

std::string DecodeToEntry(const uint8_t* p) { return DecodeLengthText(p, kNameLimit); }

namespace {

// A text of `capacity` characters: its length byte, then its characters.
void EncodeText(uint8_t* field, size_t capacity, std::string_view s) {
  // The length is capped by the field and by its single length byte. A 40-character name in a
  // 35-character field keeps 35. Bytes past the n characters are not touched.
  const size_t n = std::min({s.size(), capacity, size_t{255}});
  field[0] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(field + 1, s.data(), n);
}

}  // namespace

void EncodeHeader(const HudsonHeader& h, uint8_t* p) {
  // The record's own strings are viewed, not copied, for the texts overload.
  EncodeHeader(h, HeaderTexts{h.time, h.date, h.to, h.from, h.subject}, p);
}

void EncodeHeader(const HudsonHeader& h, const HeaderTexts& texts, uint8_t* p) {
  // EncodeText writes only the length byte and the characters, so zeroing first is what clears the
  // unused tail of each text field.
  std::memset(p, 0, kHeaderSize);
  EncodeHeaderOverZeros(h, texts, p);
}

// The buffer must already be zero; otherwise stale bytes stay after any short text.
void EncodeHeaderOverZeros(const HudsonHeader& h, const HeaderTexts& texts, uint8_t* p) {
  EncodeU16(p + kHdrNumberOffset, h.number);
  EncodeU16(p + kHdrReplyToOffset, h.reply_to);
  EncodeU16(p + kHdrNextReplyOffset, h.next_reply);
  EncodeU16(p + kHdrTimesReadOffset, h.times_read);
  EncodeU16(p + kHdrFirstBlockOffset, h.first_block);
  EncodeU16(p + kHdrBlockCountOffset, h.block_count);
  EncodeU16(p + kHdrDestNetOffset, h.dest_net);
  EncodeU16(p + kHdrDestNodeOffset, h.dest_node);
  EncodeU16(p + kHdrOrigNetOffset, h.orig_net);
  EncodeU16(p + kHdrOrigNodeOffset, h.orig_node);
  // Zones, attributes and the board are single bytes; the other numbers are u16.
  p[kHdrDestZoneOffset] = h.dest_zone;
  p[kHdrOrigZoneOffset] = h.orig_zone;
  EncodeU16(p + kHdrCostOffset, h.cost);
  p[kHdrMsgAttrOffset] = h.msg_attr;
  p[kHdrNetAttrOffset] = h.net_attr;
  p[kHdrBoardOffset] = h.board;
  // The texts go in layout order, each with its field capacity.
  EncodeText(p + kHdrTimeOffset, kTimeLimit, texts.time);
  EncodeText(p + kHdrDateOffset, kDateLimit, texts.date);
  EncodeText(p + kHdrToOffset, kNameLimit, texts.to);
  EncodeText(p + kHdrFromOffset, kNameLimit, texts.from);
  EncodeText(p + kHdrSubjectOffset, kSubjectLimit, texts.subject);
}

HudsonHeader DecodeHeader(const uint8_t* p) {
  HudsonHeader h;
  DecodeHeaderInto(p, &h);
  return h;
}

void DecodeHeaderInto(const uint8_t* p, HudsonHeader* h) {
  // The texts are decoded into the strings the record already holds.
  DecodeHeaderNumbers(p, h);
  DecodeLengthTextInto(p + kHdrTimeOffset, kTimeLimit, &h->time);
  DecodeLengthTextInto(p + kHdrDateOffset, kDateLimit, &h->date);
  DecodeLengthTextInto(p + kHdrToOffset, kNameLimit, &h->to);
  DecodeLengthTextInto(p + kHdrFromOffset, kNameLimit, &h->from);
  DecodeLengthTextInto(p + kHdrSubjectOffset, kSubjectLimit, &h->subject);
}

// Only the numeric fields are read here. LoadHeader calls this and decodes the texts into its own
// header.
void DecodeHeaderNumbers(const uint8_t* p, HudsonHeader* h) {
  h->number = DecodeU16(p + kHdrNumberOffset);
  h->reply_to = DecodeU16(p + kHdrReplyToOffset);
  h->next_reply = DecodeU16(p + kHdrNextReplyOffset);
  h->times_read = DecodeU16(p + kHdrTimesReadOffset);
  h->first_block = DecodeU16(p + kHdrFirstBlockOffset);
  h->block_count = DecodeU16(p + kHdrBlockCountOffset);
  h->dest_net = DecodeU16(p + kHdrDestNetOffset);
  h->dest_node = DecodeU16(p + kHdrDestNodeOffset);
  h->orig_net = DecodeU16(p + kHdrOrigNetOffset);
  h->orig_node = DecodeU16(p + kHdrOrigNodeOffset);
  h->dest_zone = p[kHdrDestZoneOffset];
  h->orig_zone = p[kHdrOrigZoneOffset];
  h->cost = DecodeU16(p + kHdrCostOffset);
  h->msg_attr = p[kHdrMsgAttrOffset];
  h->net_attr = p[kHdrNetAttrOffset];
  h->board = p[kHdrBoardOffset];
}

}  // namespace hudson
}  // namespace msgbase
