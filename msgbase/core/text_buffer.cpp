#include "msgbase/core/text_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace msgbase {

namespace {

// The buffer seen by the line reader: a span, read inline.
class BufferSource {
 public:
  explicit BufferSource(TextBuffer& text) : text_(text) {}
  bool AtEnd() { return text_.AtEnd(); }
  uint8_t Next() { return text_.Next(); }
  int64_t Tell() { return static_cast<int64_t>(text_.position()); }
  void Seek(int64_t pos) { text_.SetPosition(static_cast<size_t>(pos)); }
  bool CrBefore(int64_t pos) {
    return pos > 0 && static_cast<size_t>(pos) <= text_.size() && text_.data()[pos - 1] == kCr;
  }
  // Up to the readable end; a NUL inside stops the reader's run, which
  // leaves it to Next.
  size_t Run(const uint8_t** p) {
    const size_t pos = text_.position();
    const size_t end = text_.readable_size();
    if (pos >= end) return 0;
    *p = text_.data() + pos;
    return end - pos;
  }
  void Skip(size_t n) { text_.SetPosition(text_.position() + n); }

 private:
  TextBuffer& text_;
};

}  // namespace

void TextBuffer::Clear() {
  size_ = 0;
  pos_ = 0;
  limit_ = 0;
  stop_at_nul_ = false;
  at_end_ = false;
}

bool TextBuffer::Load(const uint8_t* bytes, size_t n, End end) {
  uint8_t* room = Reserve(n);
  if (room == nullptr) return false;
  if (n > 0) std::memcpy(room, bytes, n);
  Loaded(n, end);
  return true;
}

bool TextBuffer::Grow(size_t need) {
  if (need <= capacity_) return true;
  const size_t capacity = std::max(need, capacity_ * 2);
  uint8_t* bytes = new (std::nothrow) uint8_t[capacity];
  if (bytes == nullptr) return false;
  if (size_ > 0) std::memcpy(bytes, bytes_.get(), size_);
  bytes_.reset(bytes);
  capacity_ = capacity;
  return true;
}

uint8_t* TextBuffer::Reserve(size_t n) {
  Clear();
  // Room for one byte more keeps storage allocated, so that even an empty
  // text gets a pointer and nullptr means only "no memory".
  if (n == SIZE_MAX || !Grow(n + 1)) {
    bytes_.reset();
    capacity_ = 0;
    return nullptr;
  }
  size_ = n;
  return bytes_.get();
}

void TextBuffer::Loaded(size_t n, End end) {
  size_ = std::min(n, size_);
  pos_ = 0;
  at_end_ = false;
  SetLimit(end);
}

void TextBuffer::SetLimit(End end) {
  stop_at_nul_ = end == End::kAtNul;
  limit_ = size_;
  if (stop_at_nul_ && size_ > 0) {
    const void* nul = std::memchr(bytes_.get(), 0, size_);
    if (nul != nullptr) {
      limit_ = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes_.get());
    }
  }
}

void TextBuffer::Rewind() {
  pos_ = 0;
  at_end_ = false;
}

void TextBuffer::SetPosition(size_t pos) { pos_ = std::min(pos, size_); }

std::string TextBuffer::NextLine(uint16_t max_len, bool& wrapped,
                                 LineReaderRules rules) {
  BufferSource source(*this);
  return ReadWrappedLine(source, max_len, wrapped, rules);
}

void TextBuffer::NextLineInto(uint16_t max_len, bool& wrapped, std::string& line,
                              LineReaderRules rules) {
  BufferSource source(*this);
  ReadWrappedLineInto(source, max_len, wrapped, line, rules);
}

void TextBuffer::CopyReadable(std::string& out) const {
  if (limit_ == 0) {
    out.clear();
  } else {
    out.clear();
    out.append(reinterpret_cast<const char*>(bytes_.get()), limit_);
  }
}

void TextBuffer::Put(const uint8_t* p, size_t n) {
  if (n == 0) return;
  // Over what is there first, then at the end.
  size_t over = std::min(n, size_ - pos_);
  if (over > 0) {
    std::memcpy(bytes_.get() + pos_, p, over);
    pos_ += over;
    p += over;
    n -= over;
  }
  if (n == 0) return;
  // Characters beyond what memory holds are dropped.
  if (n > SIZE_MAX - size_ || !Grow(size_ + n)) return;
  std::memcpy(bytes_.get() + size_, p, n);
  size_ += n;
  pos_ = size_;
}

}  // namespace msgbase
