// Reads a text file line by line through a 1024-byte buffer.
//
// A line ends at a carriage return, at a line feed, or at the pair CR LF
// (one line end). A line is cut after 255 characters and the rest comes as
// the next line; a line end that directly follows such a cut belongs to
// the cut line. The end-of-file mark (26) and NUL bytes are dropped. A
// last line without a line end is a line like the others.
#ifndef IMPORTER_TEXT_READER_H_
#define IMPORTER_TEXT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <memory>

#include "msgbase/core/buffered_file.h"
#include "msgbase/core/file_helpers.h"

namespace importer {

constexpr size_t kMaxLineLength = 255;

class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // Opens the file read-only, sharing it with everybody (mode 0x40); false
  // when it cannot be opened.
  bool Open(const std::string& name);
  // The next line, without its line end. False, with an empty line, once
  // the file is used up.
  bool ReadLine(std::string* line);
  void Close();

 private:
  static constexpr size_t kBufferSize = 1024;

  // Consumes one line end (CR, LF or CR LF) if one comes next.
  void SkipLineEnd();

  msgbase::FileRec file_;
  // Present while the file is open; a failed read counts as its end.
  std::unique_ptr<msgbase::BufferedReader> in_;
};

}  // namespace importer

#endif  // IMPORTER_TEXT_READER_H_
