// TextBuffer: the text of one message in memory, whole, with one cursor for
// reading and composing. Every driver keeps the text of the message in hand
// here: it loads a stored text whole, the readers walk it, and a new text
// is composed in it and written in one piece.
//
// Reading follows NextChar's rules: Next gives the character at the cursor
// and advances; once no character is left it gives 0 and AtEnd turns true
// (AtEnd is a flag set by reading past the end, not a test of the cursor).
// Where the text ends is the format's choice, made when the text is
// loaded: after its stored length, or at its first NUL.
//
// Composing puts characters at the cursor: over what is there, or at the
// end. Bytes move in spans (bulk appends, memchr), never one call per
// character through a virtual operation.
#ifndef MSGBASE_CORE_TEXT_BUFFER_H_
#define MSGBASE_CORE_TEXT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>

#include "msgbase/core/line_reader.h"

namespace msgbase {

class TextBuffer {
 public:
  // Where a loaded text ends for the reader.
  enum class End : uint8_t {
    kAtLength,  // after its last byte; NULs inside are read (and dropped
                // by the line reader)
    kAtNul,     // at its first NUL byte, or after its last byte
  };

  // Empty, cursor at 0, nothing to read.
  void Clear();

  // --- loading ---
  // Takes `n` bytes as the stored text; the cursor goes to its start. False
  // (and an empty text) when memory runs out.
  bool Load(const uint8_t* bytes, size_t n, End end);
  // Room for `n` bytes to be filled in place by the caller (a file read),
  // then Loaded with the count that arrived; nullptr only when memory runs
  // out (an empty text gets a pointer too). The room is not cleared first:
  // only the bytes Loaded counts are the text.
  uint8_t* Reserve(size_t n);
  void Loaded(size_t n, End end);

  // --- reading ---
  uint8_t Next() {
    if (pos_ < limit_ && !(stop_at_nul_ && bytes_[pos_] == 0)) return bytes_[pos_++];
    at_end_ = true;
    return 0;
  }
  bool AtEnd() const { return at_end_; }
  // Cursor to the start, AtEnd false.
  void Rewind();
  // The cursor as an offset into the text.
  size_t position() const { return pos_; }
  // Moves the cursor, at most to the end of what the buffer holds.
  void SetPosition(size_t pos);
  // The wrapped-line reader (line_reader.h) on the text in memory.
  std::string NextLine(uint16_t max_len, bool& wrapped,
                       LineReaderRules rules = LineReaderRules());
  void NextLineInto(uint16_t max_len, bool& wrapped, std::string& line,
                    LineReaderRules rules = LineReaderRules());
  // Where the readable text ends: its length, or the offset of its first
  // NUL.
  size_t readable_size() const { return limit_; }
  // The readable text, whole, into `out`; the cursor does not move.
  void CopyReadable(std::string& out) const;

  // --- composing ---
  // Puts characters at the cursor, over what is there or at the end; a
  // character that memory cannot hold is dropped. The composed text is
  // everything before the cursor.
  void Put(uint8_t c) { Put(&c, 1); }
  void Put(const uint8_t* p, size_t n);
  void Put(const std::string& s) {
    Put(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  // The byte before the cursor, 0 at the start.
  uint8_t Last() const { return pos_ > 0 ? bytes_[pos_ - 1] : 0; }

  // --- the bytes ---
  // Never null, also before any room was taken, so that it can be given
  // to memchr and memcpy with a size of 0.
  const uint8_t* data() const { return bytes_ ? bytes_.get() : &kNoBytes; }
  // Everything the buffer holds (a loaded text whole, or what was
  // composed, also past the cursor when it was moved back).
  size_t size() const { return size_; }

 private:
  void SetLimit(End end);
  // Storage for at least `need` bytes, the held ones kept; false when
  // memory runs out.
  bool Grow(size_t need);

  // The storage is kept from message to message and grows by doubling;
  // bytes are written once, where they arrive, never cleared first.
  std::unique_ptr<uint8_t[]> bytes_;
  static constexpr uint8_t kNoBytes = 0;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t pos_ = 0;
  size_t limit_ = 0;       // reading stops here
  bool stop_at_nul_ = false;
  bool at_end_ = false;
};

}  // namespace msgbase

#endif  // MSGBASE_CORE_TEXT_BUFFER_H_
