/*
 * Checks the byte layout of the Hudson records. Each test fills a record, encodes it, checks
 * chosen bytes at their offsets, then decodes it and compares the fields. Numbers are stored low
 * byte first, and texts as a length byte followed by their characters.
 */
#include "msgbase/hudson/hudson_records.h"

#include <cstring>
#include <vector>

#include "gtest/gtest.h"

namespace msgbase {
namespace hudson {
namespace {

TEST(HudsonRecordsTest, InfoFieldsAtTheirOffsets) {
  HudsonInfo info;
  info.low_number = 1;
  info.high_number = 0x1234;
  info.active = 0x0102;
  info.board_active[0] = 7;
  info.board_active[199] = 0xBEEF;
  // The buffer starts as 0xAA, so any byte the encoder left unwritten would show.
  std::vector<uint8_t> b(kInfoSize, 0xAA);
  EncodeInfo(info, b.data());
  EXPECT_EQ(1, b[0]);
  EXPECT_EQ(0, b[1]);
  EXPECT_EQ(0x34, b[2]);
  EXPECT_EQ(0x12, b[3]);
  EXPECT_EQ(0x02, b[4]);
  EXPECT_EQ(0x01, b[5]);
  EXPECT_EQ(7, b[6]);
  EXPECT_EQ(0, b[8]);  // board 2
  // Board counter n sits at 6 + 2 × (n − 1), so board 200 takes bytes 404 and 405.
  EXPECT_EQ(0xEF, b[404]);
  EXPECT_EQ(0xBE, b[405]);
  HudsonInfo back = DecodeInfo(b.data());
  EXPECT_EQ(info.high_number, back.high_number);
  EXPECT_EQ(info.active, back.active);
  EXPECT_EQ(info.board_active, back.board_active);
}

TEST(HudsonRecordsTest, IndexAndToEntries) {
  uint8_t idx[kIndexEntrySize];
  EncodeIndexEntry({0xFFFF, 200}, idx);
  EXPECT_EQ(0xFF, idx[0]);
  EXPECT_EQ(0xFF, idx[1]);
  EXPECT_EQ(200, idx[2]);
  EXPECT_EQ(0xFFFF, DecodeIndexEntry(idx).number);

  uint8_t to[kToEntrySize];
  // Filled with 0x55, so the zeros checked after the name show that the encoder clears the rest of
  // the field.
  std::fill(to, to + kToEntrySize, 0x55);
  EncodeToEntry("Bob", to);
  EXPECT_EQ(3, to[0]);
  EXPECT_EQ('B', to[1]);
  EXPECT_EQ(0, to[4]);
  // Byte 35 is the last of the field: one length byte plus 35 characters.
  EXPECT_EQ(0, to[35]);
  EXPECT_EQ("Bob", DecodeToEntry(to));
  // A name longer than the field is cut; a length byte above 35 reads as 35.
  EncodeToEntry(std::string(40, 'x'), to);
  EXPECT_EQ(35, to[0]);
  to[0] = 200;
  EXPECT_EQ(std::string(35, 'x'), DecodeToEntry(to));
}

TEST(HudsonRecordsTest, HeaderFieldsAtTheirOffsets) {
  HudsonHeader h;
  h.number = 0x0201;
  h.reply_to = 0x0403;
  h.next_reply = 0x0605;
  h.times_read = 0x0807;
  h.first_block = 0x0A09;
  h.block_count = 0x0C0B;
  h.dest_net = 0x0E0D;
  h.dest_node = 0x100F;
  h.orig_net = 0x1211;
  h.orig_node = 0x1413;
  h.dest_zone = 0x15;
  h.orig_zone = 0x16;
  h.cost = 0x1817;
  h.msg_attr = 0x19;
  h.net_attr = 0x1A;
  h.board = 0x1B;
  h.time = "12:34";
  h.date = "01-02-93";
  h.to = "To Name";
  h.from = "From Name";
  h.subject = "Subject";
  uint8_t b[kHeaderSize];
  EncodeHeader(h, b);
  // Each numeric field holds its own byte values, so the bytes read 1 to 27 in layout order.
  for (int i = 0; i < 27; ++i) EXPECT_EQ(i + 1, b[i]) << "byte " << i;
  // Texts follow: time at 27, date at 33, to at 42, from at 78 (42 + 36), and subject at 114,
  // whose field ends at 186.
  EXPECT_EQ(5, b[27]);
  EXPECT_EQ('1', b[28]);
  EXPECT_EQ(8, b[33]);
  EXPECT_EQ('0', b[34]);
  EXPECT_EQ(7, b[42]);
  EXPECT_EQ('T', b[43]);
  EXPECT_EQ(9, b[78]);
  EXPECT_EQ('F', b[79]);
  EXPECT_EQ(7, b[114]);
  EXPECT_EQ('S', b[115]);
  EXPECT_EQ(0, b[186]);
  HudsonHeader back = DecodeHeader(b);
  EXPECT_EQ(h.number, back.number);
  EXPECT_EQ(h.block_count, back.block_count);
  EXPECT_EQ(h.board, back.board);
  EXPECT_EQ(h.time, back.time);
  EXPECT_EQ(h.date, back.date);
  EXPECT_EQ(h.to, back.to);
  EXPECT_EQ(h.from, back.from);
  EXPECT_EQ(h.subject, back.subject);

  // Over old bytes every byte is written; over zeros only the fields and
  // the texts need be, with the same result. Texts too long are cut.
  h.to = std::string(40, 't');
  h.subject = std::string(80, 's');
  h.time = "";
  uint8_t over_old[kHeaderSize];
  std::memset(over_old, 0xAA, sizeof over_old);
  EncodeHeader(h, over_old);
  uint8_t over_zeros[kHeaderSize] = {};
  // The texts are passed apart from the header, and over a zeroed buffer the result must match a
  // full encode over 0xAA.
  EncodeHeaderOverZeros(h, HeaderTexts{h.time, h.date, h.to, h.from, h.subject}, over_zeros);
  EXPECT_EQ(0, std::memcmp(over_old, over_zeros, kHeaderSize));
  // Both texts are cut: to at 35 characters, subject at 72.
  EXPECT_EQ(35, over_zeros[42]);
  EXPECT_EQ(72, over_zeros[114]);
  EXPECT_EQ(0, over_zeros[28]);
}

}  // namespace
}  // namespace hudson
}  // namespace msgbase
