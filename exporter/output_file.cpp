#include "exporter/output_file.h"

namespace exporter {

bool OutputFile::Create(const std::string& name) {
  failed_ = false;
  buffer_.clear();
  return file_.Create(name) == platform::kOk;
}

void OutputFile::Write(const std::string& bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) Flush();
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  if (file_.Write(buffer_.data(), buffer_.size()) != platform::kOk) {
    failed_ = true;
  }
  buffer_.clear();
}

bool OutputFile::Close() {
  Flush();
  if (file_.Close() != platform::kOk) failed_ = true;
  return !failed_;
}

}  // namespace exporter
