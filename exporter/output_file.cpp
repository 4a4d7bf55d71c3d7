#include "exporter/output_file.h"

namespace exporter {

bool OutputFile::Create(const std::string& name) {
  failed_ = false;
  out_.reset();
  msgbase::BindFile(file_, name);
  if (!msgbase::CreateRetry(file_, 1)) return false;
  out_ = std::make_unique<msgbase::BufferedWriter>(file_, kBufferSize);
  return true;
}

bool OutputFile::Write(const std::string& bytes) {
  if (!out_) return false;
  out_->Write(bytes);
  return !out_->failed();
}

bool OutputFile::Close() {
  if (!out_) return false;
  if (out_->Flush() != 0) failed_ = true;
  out_.reset();
  if (msgbase::CloseFileRec(file_) != 0) failed_ = true;
  return !failed_;
}

}  // namespace exporter
