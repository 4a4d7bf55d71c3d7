/*
 * Checks the byte layout of the fixed JAM records by encoding fields with distinct values and
 * reading each back at its offset as a little-endian 32-bit word. It then decodes the bytes to see
 * the values return, and pins down how the name CRC treats case and blanks.
 */
#include "msgbase/jam/jam_records.h"

#include <string>

#include "gtest/gtest.h"
#include "msgbase/core/coding.h"

namespace msgbase {
namespace jam {
namespace {

TEST(JamRecordsTest, BaseHeaderFieldsAtTheirOffsets) {
  BaseHeader h;
  h.CreatedTime = 0x11223344;
  h.ModCounter = 7;
  h.ActiveMsgs = 6;
  h.BaseMsgNum = 5;
  // reserved[999] landing at b[1023] puts the reserved block at offset 24, right after BaseMsgNum.
  h.reserved[999] = 0xAB;
  uint8_t b[kBaseHeaderSize];
  EncodeBaseHeader(h, b);
  EXPECT_EQ(std::string("JAM", 4), std::string(reinterpret_cast<char*>(b), 4));
  EXPECT_EQ(0x11223344u, DecodeU32(b + 4));
  EXPECT_EQ(0x44, b[4]);  // little-endian
  EXPECT_EQ(7u, DecodeU32(b + 8));
  EXPECT_EQ(6u, DecodeU32(b + 12));
  // Offset 16 is set by no field here, yet it encodes as 0xFFFFFFFF.
  EXPECT_EQ(0xFFFFFFFFu, DecodeU32(b + 16));
  EXPECT_EQ(5u, DecodeU32(b + 20));
  EXPECT_EQ(0xAB, b[1023]);
  BaseHeader back;
  EXPECT_TRUE(DecodeBaseHeader(b, &back));
  EXPECT_EQ(5u, back.BaseMsgNum);
  EXPECT_EQ(0xAB, back.reserved[999]);
  // Spoiling the fourth byte of the signature must make decoding fail.
  b[3] = 1;
  EXPECT_FALSE(DecodeBaseHeader(b, &back));
}

TEST(JamRecordsTest, MessageHeaderFieldsAtTheirOffsets) {
  MessageHeader h;
  h.SubfieldLen = 1;
  h.MsgIdCrc = 2;
  h.ReplyCrc = 3;
  h.ReplyTo = 4;
  h.NextReply = 5;
  h.WrittenTime = 6;
  h.StoredTime = 7;
  h.MsgNum = 8;
  // The high bit shows that the whole 32-bit word is stored, not a narrower one.
  h.Attributes = 0x80000009;
  h.TextOffset = 10;
  h.TextLength = 11;
  h.Cost = 12;
  h.reserved40 = 13;
  uint8_t b[kMsgHeaderSize];
  EncodeMsgHeader(h, b);
  struct {
    size_t offset;
    uint32_t value;
  } const fields[] = {{8, 1},  {12, 0},  {16, 2},  {20, 3},          {24, 4},  {28, 5},
                      {32, 0}, {36, 6},  {40, 13}, {44, 7},          {48, 8},  {52, 0x80000009},
                      {56, 0}, {60, 10}, {64, 11}, {68, 0xFFFFFFFF}, {72, 12}};
  // Entries of 0 or 0xFFFFFFFF are words that no field above sets; reserved40 sits at 40, between
  // WrittenTime and StoredTime.
  for (const auto& f : fields) EXPECT_EQ(f.value, DecodeU32(b + f.offset)) << f.offset;
  EXPECT_EQ(std::string("JAM", 4), std::string(reinterpret_cast<char*>(b), 4));
  EXPECT_EQ(1, DecodeU16(b + 4));  // Revision
  MessageHeader back;
  EXPECT_TRUE(DecodeMsgHeader(b, &back));
  EXPECT_EQ(h.Attributes, back.Attributes);
  EXPECT_EQ(h.reserved40, back.reserved40);
  EXPECT_EQ(h.Cost, back.Cost);
}

TEST(JamRecordsTest, IndexAndLastReadRecords) {
  uint8_t b[kLastReadSize];
  EncodeIndexEntry({0xA1B2C3D4, 1024}, b);
  EXPECT_EQ(0xD4, b[0]);
  EXPECT_EQ(1024u, DecodeU32(b + 4));
  EXPECT_FALSE(DecodeIndexEntry(b).unused());
  // A default IndexEntry must decode as unused.
  EncodeIndexEntry(IndexEntry(), b);
  EXPECT_TRUE(DecodeIndexEntry(b).unused());

  LastReadRec r{0, 9, 3, 4};
  EncodeLastRead(r, b);
  EXPECT_EQ(0u, DecodeU32(b));
  EXPECT_EQ(9u, DecodeU32(b + 4));
  EXPECT_EQ(3u, DecodeU32(b + 8));
  EXPECT_EQ(4u, DecodeU32(b + 12));
  EXPECT_EQ(9u, DecodeLastRead(b).UserId);
}

TEST(JamRecordsTest, NameCrcIgnoresCase) {
  EXPECT_EQ(0xFFFFFFFFu, JamNameCrc(""));
  // Names that differ only in case share a CRC, while a trailing blank changes it.
  EXPECT_EQ(0x340BC6D9u, JamNameCrc("123456789"));
  EXPECT_EQ(JamNameCrc("sysop"), JamNameCrc("SysOp"));
  EXPECT_NE(JamNameCrc("sysop"), JamNameCrc("sysop "));
}

}  // namespace
}  // namespace jam
}  // namespace msgbase
