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
  if (!msgbase::OpenRetry(file_, 1)) return false;
  open_ = true;
  Fill();
  return true;
}

void TextReader::Close() {
  if (open_) msgbase::CloseFileRec(file_);
  open_ = false;
  count_ = 0;
  pos_ = 0;
}

void TextReader::Fill() {
  uint32_t got = 0;
  // A failed read counts as the end of the file.
  if (!open_ || !msgbase::ReadBlockRetry(file_, buffer_, kBufferSize, &got)) {
    got = 0;
  }
  count_ = got;
  pos_ = 0;
}

int TextReader::Peek() {
  if (pos_ >= count_) {
    if (count_ == 0) return -1;  // the last fill found nothing
    Fill();
    if (count_ == 0) return -1;
  }
  return buffer_[pos_];
}

int TextReader::Take() {
  int c = Peek();
  if (c >= 0) ++pos_;
  return c;
}

void TextReader::SkipLineEnd() {
  int c = Peek();
  if (c == kLf) {
    Take();
  } else if (c == kCr) {
    Take();
    if (Peek() == kLf) Take();
  }
}

bool TextReader::ReadLine(std::string* line) {
  line->clear();
  bool more = false;
  for (;;) {
    int c = Take();
    if (c < 0) break;
    if (c == kCr) {
      if (Peek() == kLf) Take();
      more = true;
      break;
    }
    if (c == kLf) {
      more = true;
      break;
    }
    if (c == 0 || c == kEndOfFileMark) continue;
    line->push_back(static_cast<char>(c));
    more = true;
    if (line->size() == kMaxLineLength) {
      SkipLineEnd();
      break;
    }
  }
  return more;
}

}  // namespace importer
