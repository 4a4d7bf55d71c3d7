// The exporter's output file: written through a buffer, with every write
// error remembered until the file is closed, so that one failed write does
// not stop the export but still fails the run.
#ifndef EXPORTER_OUTPUT_FILE_H_
#define EXPORTER_OUTPUT_FILE_H_

#include <string>

#include "platform/dos_file.h"

namespace exporter {

class OutputFile {
 public:
  // Creates the file (an existing one is replaced), named as given.
  bool Create(const std::string& name);
  // Queues the bytes; they reach the file when the buffer is full or at
  // Close. Failures are remembered, not reported.
  void Write(const std::string& bytes);
  // Writes what is queued and closes; false when any write or the close
  // failed.
  bool Close();

 private:
  void Flush();

  static constexpr size_t kBufferSize = 64 * 1024;
  platform::File file_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace exporter

#endif  // EXPORTER_OUTPUT_FILE_H_
