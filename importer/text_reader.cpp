/*
 * Splits a text file into lines through a buffered reader. It takes one byte at a time and peeks
 * one ahead, so that CR LF becomes a single line end.
 */
#include "importer/text_reader.h"

#include "platform/dos_file.h"

namespace importer {

namespace {

constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kEndOfFileMark = 26;

}  // namespace

TextReader::~TextReader() { Close(); }

bool TextReader::Open(const std::string& name) {
  Close();
  msgbase::BindFile(file_, name);
  file_.mode = platform::kReadDenyNone;
  // On failure in_ stays empty, so ReadLine then returns false at once.
  if (!msgbase::OpenRetry(file_, 1)) return false;
  in_ = std::make_unique<msgbase::BufferedReader>(file_, kBufferSize);
  return true;
}

void TextReader::Close() {
  if (in_) msgbase::CloseFileRec(file_);
  in_.reset();
}

void TextReader::SkipLineEnd() {
  int c = in_->Peek();
  if (c == kLf) {
    in_->Take();
  } else if (c == kCr) {
    in_->Take();
    if (in_->Peek() == kLf) in_->Take();
  }
}

bool TextReader::ReadLine(std::string* line) {
  line->clear();
  if (!in_) return false;
  bool more = false;
  for (;;) {
    int c = in_->Take();
    if (c < 0) break;
    if (c == kCr) {
      if (in_->Peek() == kLf) in_->Take();
      more = true;
      break;
    }
    if (c == kLf) {
      more = true;
      break;
    }
    // Dropped bytes do not set more, so a mark alone after the last line end yields no extra line.
    if (c == 0 || c == kEndOfFileMark) continue;
    line->push_back(static_cast<char>(c));
    more = true;
    // At 255 characters, a line end that follows directly is consumed here, so it does not become
    // an extra empty line.
    if (line->size() == kMaxLineLength) {
      SkipLineEnd();
      break;
    }
  }
  return more;
}

}  // namespace importer
