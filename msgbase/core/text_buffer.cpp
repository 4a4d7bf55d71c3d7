#include "msgbase/core/text_buffer.h"

#include <algorithm>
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
  bytes_.clear();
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

uint8_t* TextBuffer::Reserve(size_t n) {
  Clear();
  try {
    // Room for one byte more keeps the storage allocated, so that even an
    // empty text gets a pointer and nullptr means only "no memory".
    bytes_.reserve(n + 1);
    bytes_.resize(n);
  } catch (const std::bad_alloc&) {
    bytes_.clear();
    bytes_.shrink_to_fit();
    return nullptr;
  }
  return bytes_.data();
}

void TextBuffer::Loaded(size_t n, End end) {
  bytes_.resize(std::min(n, bytes_.size()));
  pos_ = 0;
  at_end_ = false;
  SetLimit(end);
}

void TextBuffer::SetLimit(End end) {
  stop_at_nul_ = end == End::kAtNul;
  limit_ = bytes_.size();
  if (stop_at_nul_ && !bytes_.empty()) {
    const void* nul = std::memchr(bytes_.data(), 0, bytes_.size());
    if (nul != nullptr) {
      limit_ = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes_.data());
    }
  }
}

void TextBuffer::Rewind() {
  pos_ = 0;
  at_end_ = false;
}

void TextBuffer::SetPosition(size_t pos) { pos_ = std::min(pos, bytes_.size()); }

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
    out.assign(reinterpret_cast<const char*>(bytes_.data()), limit_);
  }
}

void TextBuffer::Put(const uint8_t* p, size_t n) {
  if (n == 0) return;
  // Over what is there first, then at the end.
  size_t over = std::min(n, bytes_.size() - pos_);
  if (over > 0) {
    std::memcpy(bytes_.data() + pos_, p, over);
    pos_ += over;
    p += over;
    n -= over;
  }
  if (n == 0) return;
  try {
    bytes_.insert(bytes_.end(), p, p + n);
    pos_ = bytes_.size();
  } catch (const std::bad_alloc&) {
    // Characters beyond what memory holds are dropped.
  }
}

}  // namespace msgbase
