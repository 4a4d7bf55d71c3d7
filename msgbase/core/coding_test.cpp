/*
 * Tests of the field codecs and ByteReader, mostly as tables of cases. Each case writes into a
 * 6-byte field filled with 0xEE first, so any byte a writer should leave alone shows up if it
 * changes. The ByteReader cases check that every overlong read, skip or seek fails and reads
 * nothing past the end.
 */
#include "msgbase/core/coding.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace msgbase {
namespace {

TEST(IntegerFieldTest, SignedAndUnsignedShareTheirBytes) {
  uint8_t b[4];
  // -2 is 0xFFFE in 16 bits, stored low byte first as FE FF, and reads back the same as signed or
  // unsigned.
  EncodeI16(b, -2);
  EXPECT_EQ(0xFE, b[0]);
  EXPECT_EQ(0xFF, b[1]);
  EXPECT_EQ(-2, DecodeI16(b));
  EXPECT_EQ(0xFFFEu, DecodeU16(b));
  EncodeI32(b, -65536);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0xFF, 0xFF}), std::vector<uint8_t>(b, b + 4));
  EXPECT_EQ(-65536, DecodeI32(b));
  EncodeU32Be(b, 0x01020304u);
  EXPECT_EQ(1, b[0]);
  EXPECT_EQ(0x01020304u, DecodeU32Be(b));
  EXPECT_EQ(0x04030201u, DecodeU32(b));
}

// The date word first, then the time word, each low byte first.
TEST(IntegerFieldTest, DateTimeWordsKeepTheDateWordFirst) {
  uint8_t b[4];
  EncodeDateTimeWords(b, 0x5C48A500u);  // 2026-02-08 20:40
  // 0x5C48A500 splits into the date word 0x5C48, stored as 48 5C, then the time word 0xA500,
  // stored as 00 A5.
  EXPECT_EQ((std::vector<uint8_t>{0x48, 0x5C, 0x00, 0xA5}), std::vector<uint8_t>(b, b + 4));
  EXPECT_EQ(0x5C48A500u, DecodeDateTimeWords(b));
}

TEST(FieldTest, FieldToText) {
  const uint8_t full[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ("ABCD", FieldToText(full, 4));
  EXPECT_EQ("AB", FieldToText(full, 2));
  // The text ends at the first NUL, whatever follows it, and a size of 0 gives an empty string.
  const uint8_t early[6] = {'A', 'B', 0, 'C', 0, 'D'};
  EXPECT_EQ("AB", FieldToText(early, 6));
  EXPECT_EQ("", FieldToText(early, 0));
  const uint8_t high[3] = {0xE4, 0x01, 0};
  EXPECT_EQ("\xE4\x01", FieldToText(high, 3));
}

TEST(FieldTest, TextToFieldWritesOnlyWhatItMust) {
  // Each row writes at most size-1 characters and a NUL, so "ABC" in 3 bytes becomes A B NUL; size
  // 1 holds only the NUL, and size 0 writes nothing.
  const struct {
    const char* s;
    uint8_t size;
    std::vector<uint8_t> after;  // a field of 6 bytes all 0xEE before
  } cases[] = {
      {"ABC", 3, {'A', 'B', 0, 0xEE, 0xEE, 0xEE}},
      {"AB", 5, {'A', 'B', 0, 0xEE, 0xEE, 0xEE}},
      {"AB", 3, {'A', 'B', 0, 0xEE, 0xEE, 0xEE}},
      {"", 4, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"ABCDEFGH", 6, {'A', 'B', 'C', 'D', 'E', 0}},
      {"ABC", 1, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"ABC", 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> field(6, 0xEE);
    TextToField(c.s, c.size, field.data());
    EXPECT_EQ(c.after, field) << '"' << c.s << "\" " << int{c.size};
  }
}

TEST(FieldTest, RoundTripThroughFullField) {
  uint8_t field[36];
  std::string name(40, 'n');
  TextToField(name, sizeof field, field);
  // 40 characters in a 36-byte field keep 35, since the last byte holds the NUL.
  EXPECT_EQ(std::string(35, 'n'), FieldToText(field, sizeof field));
}

TEST(LengthTextTest, ReadsAndWritesALengthByteAndItsCharacters) {
  // The length byte comes first, so capacity 5 fills all 6 bytes: "ABCDEFG" becomes length 5 and
  // ABCDE, and capacity 0 writes only a zero length.
  const struct {
    const char* s;
    size_t capacity;
    std::vector<uint8_t> after;  // a field of 6 bytes all 0xEE before
  } cases[] = {
      {"AB", 5, {2, 'A', 'B', 0xEE, 0xEE, 0xEE}},
      {"", 5, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"ABCDEFG", 5, {5, 'A', 'B', 'C', 'D', 'E'}},
      {"ABC", 0, {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> field(6, 0xEE);
    EncodeLengthText(field.data(), c.capacity, c.s);
    EXPECT_EQ(c.after, field) << '"' << c.s << "\" " << c.capacity;
  }
}

TEST(LengthTextTest, ALengthByteAboveTheCapacityIsClipped) {
  const uint8_t field[6] = {200, 'a', 'b', 'c', 'd', 'e'};
  // A length byte of 200 reads as the capacity, 5 or 2.
  EXPECT_EQ("abcde", DecodeLengthText(field, 5));
  EXPECT_EQ("ab", DecodeLengthText(field, 2));
  const uint8_t short_one[6] = {1, 'x', 'y', 0, 0, 0};
  // A smaller length byte wins over the characters after it, so only x is read.
  EXPECT_EQ("x", DecodeLengthText(short_one, 5));
}

TEST(LengthTextTest, LongTextsStopAt255) {
  std::vector<uint8_t> field(300, 0);
  // A capacity of 299 is more than one length byte can count, so the 280 characters are cut to
  // 255.
  EncodeLengthText(field.data(), 299, std::string(280, 'q'));
  EXPECT_EQ(255, field[0]);
  EXPECT_EQ(std::string(255, 'q'), DecodeLengthText(field.data(), 299));
}

TEST(ByteReaderTest, ReadsFieldsInOrder) {
  const uint8_t bytes[] = {7, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'h', 'i'};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_EQ(7, r.U8());
  EXPECT_EQ(0x1234, r.U16());
  EXPECT_EQ(0x12345678u, r.U32());
  EXPECT_EQ("hi", r.Bytes(2));
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(0u, r.remaining());
}

TEST(ByteReaderTest, NothingIsReadPastTheEnd) {
  const uint8_t bytes[] = {1, 2, 3};
  {
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(0x0201, r.U16());
    EXPECT_EQ(0u, r.U32());  // one byte left: the read fails
    EXPECT_FALSE(r.ok());
    // A failed read moves the reader to the end, so every read after it gives 0.
    EXPECT_EQ(0u, r.remaining());
    EXPECT_EQ(0, r.U8());
  }
  {
    ByteReader r(bytes, sizeof bytes);
    // A length far past the end gives nullptr and fails, and never points beyond the data.
    EXPECT_EQ(nullptr, r.Take(0xFFFFFFFFu));
    EXPECT_FALSE(r.ok());
  }
  {
    ByteReader r(bytes, sizeof bytes);
    // SIZE_MAX is compared with what remains, so the position never wraps.
    EXPECT_FALSE(r.Skip(SIZE_MAX));
    EXPECT_FALSE(r.ok());
  }
  {
    ByteReader r(bytes, sizeof bytes);
    // Seeking to the size itself is allowed; one past it fails.
    EXPECT_TRUE(r.Seek(3));
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.Seek(4));
    EXPECT_FALSE(r.ok());
  }
  {
    ByteReader r(bytes, sizeof bytes);
    r.Skip(1);
    EXPECT_EQ(std::string("\x02\x03", 2), r.Bytes(1000));  // what is there
    EXPECT_FALSE(r.ok());
  }
}

}  // namespace
}  // namespace msgbase
