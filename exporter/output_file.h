// The exporter's output file. The export is written into a new file beside
// the output and renamed over it only when the export ends, so that an
// existing output is never lost to a failure: until Commit the old file
// is untouched, and Discard removes the new one. A device or a pipe is
// written directly.
//
// Writes go through a buffer. The first failed write is remembered and
// nothing more is written after it: Write reports it, so that the export
// stops there, and Close reports it again.
#ifndef EXPORTER_OUTPUT_FILE_H_
#define EXPORTER_OUTPUT_FILE_H_

#include <memory>
#include <string>

#include "msgbase/core/buffered_file.h"
#include "msgbase/core/file_helpers.h"

namespace exporter {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Discards a file that was neither committed nor discarded.
  ~OutputFile();

  // Creates the new file beside `name` (an existing file of that name, in
  // any letter case, is the one that will be replaced). False when the
  // directory does not exist or takes no new file.
  bool Create(const std::string& name);
  // Queues the bytes; they reach the file when the buffer is full or at
  // Close. False once a write to the file has failed (this one or an
  // earlier one); nothing more is written then.
  bool Write(const std::string& bytes);
  // Writes what is queued and closes; false when any write or the close
  // failed.
  bool Close();
  // Closes, then puts the new file in the place of the output: false (and
  // the new file removed) when a write, the close or the rename failed.
  bool Commit();
  // Closes and removes the new file; the output stays as it was.
  void Discard();

  // What the first failure reported (0 when none did).
  msgbase::Status status() const { return status_; }
  // The name of the new file while it exists (empty otherwise).
  const std::string& temporary_name() const { return temp_name_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  msgbase::FileRec file_;
  std::unique_ptr<msgbase::BufferedWriter> out_;  // while the file is open
  bool failed_ = false;
  msgbase::Status status_ = 0;
  std::string final_name_;  // where the export goes, as found on disk
  std::string temp_name_;
  bool direct_ = false;  // a device or pipe, written without a new file
};

}  // namespace exporter

#endif  // EXPORTER_OUTPUT_FILE_H_
