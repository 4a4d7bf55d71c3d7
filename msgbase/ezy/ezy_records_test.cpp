/*
 * Unit tests for the Ezy record codecs and the area offset helpers. They pin each header field to
 * its byte offset and check the round trip through DecodeHeader. They check how texts are cut and
 * how oversized length bytes are clamped. They also check fast-index entry bytes, recipient CRC
 * folding, and the byte places of an area in the shared files.
 */
#include "msgbase/ezy/ezy_records.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/core/crc32.h"

namespace msgbase {
namespace ezy {
namespace {

// Every field has distinct byte values, so a field written at the wrong offset or in the wrong
// byte order shows up in the comparison.
EzyHeader Sample() {
  EzyHeader h;
  h.ReplyTo = 0x0102;
  h.NextReply = 0x0304;
  h.TextStart = 0x05060708;
  h.TextLength = 0x090A0B0C;
  h.DestAddr = {1, 2, 3, 4};
  h.OrigAddr = {5, 6, 7, 8};
  h.Cost = 0x0D0E;
  h.MsgAttr = 0x5A;
  h.NetAttr = 0xA5;
  h.Reserved = 0x77;
  h.DateWritten = 0x11223344;
  h.DateArrived = 0x55667788;
  h.ToName = "To";
  h.FromName = "From";
  h.Subject = "Subj";
  return h;
}

TEST(EzyRecordsTest, HeaderFieldsAtTheirOffsets) {
  uint8_t b[kHeaderSize];
  // Filling with 0xEE first shows that EncodeHeader sets every byte itself rather than leaving the
  // buffer's contents.
  std::fill(b, b + kHeaderSize, 0xEE);
  EncodeHeader(Sample(), b);
  // Little-endian order: ReplyTo 0x0102 is stored as 0x02, 0x01, and each address is four 16-bit
  // words, so {1, 2, 3, 4} becomes 1, 0, 2, 0, 3, 0, 4, 0.
  const uint8_t expect_numbers[] = {
      0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09,
      1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0,
      0x0E, 0x0D, 0x5A, 0xA5, 0x77, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
  static_assert(sizeof expect_numbers == kToNameOffset, "numbers end at 41");
  EXPECT_EQ(std::string(expect_numbers, expect_numbers + kToNameOffset),
            std::string(b, b + kToNameOffset));
  // Each text is its length byte followed by its characters, starting at the field's offset.
  EXPECT_EQ(std::string("\x02To", 3), std::string(b + 41, b + 44));
  EXPECT_EQ(std::string("\x04" "From", 5), std::string(b + 77, b + 82));
  EXPECT_EQ(std::string("\x04Subj", 5), std::string(b + 113, b + 118));
  // Bytes after the characters are zero.
  EXPECT_EQ(std::string(33, '\0'), std::string(b + 44, b + 77));
  // The subject field ends at 186; 186 - 118 leaves 68 bytes after "Subj" that must be zero.
  EXPECT_EQ(std::string(68, '\0'), std::string(b + 118, b + 186));

  // Decoding the same bytes must give back every value of Sample().
  EzyHeader back = DecodeHeader(b);
  EXPECT_EQ(0x0102, back.ReplyTo);
  EXPECT_EQ(0x0304, back.NextReply);
  EXPECT_EQ(0x05060708, back.TextStart);
  EXPECT_EQ(0x090A0B0C, back.TextLength);
  EXPECT_TRUE(back.DestAddr == (NetAddr{1, 2, 3, 4}));
  EXPECT_TRUE(back.OrigAddr == (NetAddr{5, 6, 7, 8}));
  EXPECT_EQ(0x0D0E, back.Cost);
  EXPECT_EQ(0x5A, back.MsgAttr);
  EXPECT_EQ(0xA5, back.NetAttr);
  EXPECT_EQ(0x77, back.Reserved);
  EXPECT_EQ(0x11223344u, back.DateWritten);
  EXPECT_EQ(0x55667788u, back.DateArrived);
  EXPECT_EQ("To", back.ToName);
  EXPECT_EQ("From", back.FromName);
  EXPECT_EQ("Subj", back.Subject);
}

TEST(EzyRecordsTest, TextsAreCutToTheirFieldsAndBadLengthsStayInside) {
  EzyHeader h;
  h.ToName = std::string(50, 't');
  h.FromName = std::string(50, 'f');
  h.Subject = std::string(90, 's');
  uint8_t b[kHeaderSize];
  EncodeHeader(h, b);
  // 50 and 90 characters are cut to the field limits, so the length bytes read 35, 35 and 72.
  EXPECT_EQ(35, b[kToNameOffset]);
  EXPECT_EQ(35, b[kFromNameOffset]);
  EXPECT_EQ(72, b[kSubjectOffset]);
  EzyHeader back = DecodeHeader(b);
  EXPECT_EQ(std::string(35, 't'), back.ToName);
  EXPECT_EQ(std::string(35, 'f'), back.FromName);
  EXPECT_EQ(std::string(72, 's'), back.Subject);
  // A length byte of 255 reads no further than the field.
  b[kToNameOffset] = 255;
  b[kSubjectOffset] = 255;
  back = DecodeHeader(b);
  EXPECT_EQ(35u, back.ToName.size());
  EXPECT_EQ(72u, back.Subject.size());
}

TEST(EzyRecordsTest, FastEntryAndRecipientCrc) {
  // "ab" is taken as "A", "B" from 0xFFFFFFFF, not inverted.
  uint32_t ab = Crc32Update(static_cast<uint8_t>('B'),
                            Crc32Update(static_cast<uint8_t>('A'), 0xFFFFFFFFu));
  EXPECT_EQ(ab, RecipientCrc("ab"));
  EXPECT_EQ(ab, RecipientCrc("AB"));
  // With no characters, the start value comes back unchanged.
  EXPECT_EQ(0xFFFFFFFFu, RecipientCrc(""));
  // Only a to z are upper-cased.
  EXPECT_NE(RecipientCrc("\xe4"), RecipientCrc("\xc4"));

  EzyFastEntry e{0xA1B2C3D4u, 0x0203, 0x0405};
  uint8_t b[kFastEntrySize];
  EncodeFastEntry(e, b);
  // The CRC 0xA1B2C3D4 is stored low byte first as D4 C3 B2 A1, followed by area 0x0203 and number
  // 0x0405, each low byte first.
  const uint8_t expect[] = {0xD4, 0xC3, 0xB2, 0xA1, 0x03, 0x02, 0x05, 0x04};
  EXPECT_EQ(std::string(expect, expect + 8), std::string(b, b + 8));
  EzyFastEntry back = DecodeFastEntry(b);
  EXPECT_EQ(e.RecipientCrc, back.RecipientCrc);
  EXPECT_EQ(e.Area, back.Area);
  EXPECT_EQ(e.MsgNum, back.MsgNum);
}

TEST(EzyRecordsTest, PlacesOfAnAreaInTheSharedFiles) {
  // For area 17, a = 16, so the last-read word is 16 + 16/16 + 1 = 18, at byte 36. For area 1000,
  // a = 999, 999 + 62 + 1 = 1062, at byte 2124.
  struct Case {
    uint16_t area;
    int64_t flag, counter, last_read;
  };
  // Last-read words come in groups of 17, the first of each unused.
  const Case cases[] = {
      {1, 0, 0, 2},     {16, 15, 30, 32},   {17, 16, 32, 36},
      {32, 31, 62, 66}, {33, 32, 64, 70}, {1000, 999, 1998, 2124},
  };
  for (const Case& c : cases) {
    // Streaming the area into the message names the failing case.
    EXPECT_EQ(c.flag, ExportFlagOffset(c.area)) << c.area;
    EXPECT_EQ(c.counter, CounterOffset(c.area)) << c.area;
    EXPECT_EQ(c.last_read, LastReadWordOffset(c.area)) << c.area;
  }
}

}  // namespace
}  // namespace ezy
}  // namespace msgbase
