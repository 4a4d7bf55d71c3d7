// The exporter's output file: written through a buffer. The first failed
// write is remembered and nothing more is written after it: Write reports
// it, so that the export stops there, and Close reports it again.
#ifndef EXPORTER_OUTPUT_FILE_H_
#define EXPORTER_OUTPUT_FILE_H_

#include <memory>
#include <string>

#include "msgbase/core/buffered_file.h"
#include "msgbase/core/file_helpers.h"

namespace exporter {

class OutputFile {
 public:
  // Creates the file (an existing one is replaced), named as given.
  bool Create(const std::string& name);
  // Queues the bytes; they reach the file when the buffer is full or at
  // Close. False once a write to the file has failed (this one or an
  // earlier one); nothing more is written then.
  bool Write(const std::string& bytes);
  // Writes what is queued and closes; false when any write or the close
  // failed.
  bool Close();

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  msgbase::FileRec file_;
  std::unique_ptr<msgbase::BufferedWriter> out_;  // while the file is open
  bool failed_ = false;
};

}  // namespace exporter

#endif  // EXPORTER_OUTPUT_FILE_H_
