#include "msgbase/core/coding.h"

#include <algorithm>

namespace msgbase {

std::string FieldToText(const uint8_t* field, size_t size) {
  const void* nul = std::memchr(field, 0, size);
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field)
                 : size;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void TextToField(const std::string& s, size_t size, uint8_t* field) {
  if (size == 0) return;
  size_t n = std::min(s.size(), size - 1);
  std::memcpy(field, s.data(), n);
  field[n] = 0;
}

std::string DecodeLengthText(const uint8_t* field, size_t capacity) {
  std::string s;
  DecodeLengthTextInto(field, capacity, &s);
  return s;
}

void DecodeLengthTextInto(const uint8_t* field, size_t capacity, std::string* s) {
  // Emptied and appended to (the field is a record's bytes, never the
  // string's own), which costs less than an assign; the room is kept.
  s->clear();
  s->append(reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], capacity));
}

void EncodeLengthText(uint8_t* field, size_t capacity, const std::string& s) {
  size_t n = std::min({s.size(), capacity, size_t{255}});
  field[0] = static_cast<uint8_t>(n);
  std::memcpy(field + 1, s.data(), n);
}

}  // namespace msgbase
