#include "exporter/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/dos_path.h"

namespace exporter {

namespace {

// The file the output name stands for: an existing file in any letter
// case, followed through symbolic links, so that the rename replaces the
// file the user sees rather than the link.
std::string FinalName(const std::string& name) {
  std::string path;
  if (platform::ResolvePath(name, &path) == platform::kOk) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) != nullptr) return real;
    return path;
  }
  return path.empty() ? platform::NativeSeparators(name) : path;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Create(const std::string& name) {
  Discard();
  failed_ = false;
  status_ = 0;
  final_name_ = FinalName(name);
  // A device or a pipe (/dev/stdout, a FIFO) is written as it is: there is
  // nothing to replace, and no new file belongs beside it.
  struct stat existing;
  if (stat(final_name_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    msgbase::BindFile(file_, final_name_);
    if (!msgbase::CreateRetry(file_, 1)) {
      status_ = file_.status;
      return false;
    }
    direct_ = true;
    out_ = std::make_unique<msgbase::BufferedWriter>(file_, kBufferSize);
    return true;
  }
  direct_ = false;
  const size_t slash = final_name_.find_last_of('/');
  const std::string dir =
      slash == std::string::npos ? std::string() : final_name_.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? final_name_ : final_name_.substr(slash + 1);
  // A hidden name beside the output, unique to this process and attempt.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = dir + "." + base + "." + std::to_string(getpid()) +
                             "." + std::to_string(attempt) + ".tmp";
    msgbase::BindFile(file_, temp);
    file_.record_size = 1;
    file_.status = file_.handle.CreateNewExact(temp);
    if (file_.status == platform::kFileExists) continue;
    if (file_.status != platform::kOk) {
      status_ = file_.status;
      return false;
    }
    temp_name_ = temp;
    out_ = std::make_unique<msgbase::BufferedWriter>(file_, kBufferSize);
    return true;
  }
  return false;
}

bool OutputFile::Write(const std::string& bytes) {
  if (!out_) return false;
  out_->Write(bytes);
  if (out_->failed() && status_ == 0) status_ = out_->status();
  return !out_->failed();
}

bool OutputFile::Close() {
  if (!out_) return !failed_ && (direct_ || !temp_name_.empty());
  if (msgbase::Status s = out_->Flush(); s != 0) {
    failed_ = true;
    if (status_ == 0) status_ = s;
  }
  out_.reset();
  if (msgbase::Status s = msgbase::CloseFileRec(file_); s != 0) {
    failed_ = true;
    if (status_ == 0) status_ = s;
  }
  return !failed_;
}

bool OutputFile::Commit() {
  if (direct_) return Close();
  if (temp_name_.empty()) return false;
  if (!Close()) {
    Discard();
    return false;
  }
  // The new file takes the old one's permissions.
  struct stat old_file;
  if (stat(final_name_.c_str(), &old_file) == 0) {
    chmod(temp_name_.c_str(), old_file.st_mode & 07777);
  }
  if (std::rename(temp_name_.c_str(), final_name_.c_str()) != 0) {
    status_ = platform::StatusFromErrno(errno);
    Discard();
    return false;
  }
  temp_name_.clear();
  return true;
}

void OutputFile::Discard() {
  if (out_) {
    out_.reset();
    msgbase::CloseFileRec(file_);
  }
  if (!temp_name_.empty()) {
    std::remove(temp_name_.c_str());
    temp_name_.clear();
  }
}

}  // namespace exporter
