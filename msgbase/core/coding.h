// Fields of the on-disk records, read and written byte by byte at explicit
// offsets: little-endian (and a few big-endian) integers, fixed text
// fields ended by a NUL, and text fields led by a length byte.
//
// ByteReader walks a record or a whole file image without ever reading
// past its end: a read that does not fit yields zeros and marks the reader
// failed, so a hostile length or offset shows as a failed reader instead of
// a read out of bounds.
#ifndef MSGBASE_CORE_CODING_H_
#define MSGBASE_CORE_CODING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace msgbase {

inline uint16_t DecodeU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t DecodeI16(const uint8_t* p) {
  return static_cast<int16_t>(DecodeU16(p));
}
inline int32_t DecodeI32(const uint8_t* p) {
  return static_cast<int32_t>(DecodeU32(p));
}
inline uint32_t DecodeU32Be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void EncodeU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void EncodeI16(uint8_t* p, int16_t v) {
  EncodeU16(p, static_cast<uint16_t>(v));
}
inline void EncodeI32(uint8_t* p, int32_t v) {
  EncodeU32(p, static_cast<uint32_t>(v));
}
inline void EncodeU32Be(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A DOS packed date-time (date in the high 16 bits, time in the low) as
// the message headers keep it: the date word, then the time word, each
// little-endian.
inline uint32_t DecodeDateTimeWords(const uint8_t* p) {
  return (static_cast<uint32_t>(DecodeU16(p)) << 16) | DecodeU16(p + 2);
}
inline void EncodeDateTimeWords(uint8_t* p, uint32_t packed) {
  EncodeU16(p, static_cast<uint16_t>(packed >> 16));
  EncodeU16(p + 2, static_cast<uint16_t>(packed));
}

// A fixed text field of `size` bytes: the characters up to the first NUL,
// or all `size` bytes when there is none.
std::string FieldToText(const uint8_t* field, size_t size);
// Writes s and a NUL when it fits in `size` bytes, else its first size-1
// characters and a NUL in the last byte. The rest of the field is left as
// it was (callers that want it zeroed clear the record first); a field of
// size 0 is not written.
void TextToField(const std::string& s, size_t size, uint8_t* field);

// A text field led by its length: one length byte, then room for
// `capacity` characters (the field is capacity + 1 bytes). A length byte
// above the capacity reads as the capacity.
std::string DecodeLengthText(const uint8_t* field, size_t capacity);
// The same into `s`, whose storage is kept.
void DecodeLengthTextInto(const uint8_t* field, size_t capacity, std::string* s);
// Writes the length byte and the characters, cut to the capacity (at most
// 255); the bytes after them are left as they were.
void EncodeLengthText(uint8_t* field, size_t capacity, const std::string& s);

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // False once any read, skip or seek did not fit.
  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  size_t size() const { return size_; }

  // Moves to an absolute position; a position past the end fails and
  // leaves the reader at the end.
  bool Seek(size_t pos) {
    if (pos > size_) return Fail();
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (n > remaining()) return Fail();
    pos_ += n;
    return true;
  }
  // The next n bytes, or nullptr when fewer are left (the reader fails and
  // moves to the end).
  const uint8_t* Take(size_t n) {
    if (n > remaining()) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? DecodeU16(p) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? DecodeU32(p) : 0;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  // n bytes as a byte string; fewer are taken when fewer are left.
  std::string Bytes(size_t n) {
    bool fits = n <= remaining();
    if (!fits) n = remaining();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    if (!fits) Fail();
    return s;
  }

 private:
  bool Fail() {
    ok_ = false;
    pos_ = size_;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace msgbase

#endif  // MSGBASE_CORE_CODING_H_
