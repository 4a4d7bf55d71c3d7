// A file-size limit (ulimit -f) reached by a write: by default the system
// ends the program with SIGXFSZ, before it can say anything. The programs
// ignore that signal instead, so the write fails like a write to a full
// disk and they end with their documented error status.
#ifndef CLI_FILE_SIZE_LIMIT_H_
#define CLI_FILE_SIZE_LIMIT_H_

namespace cli {

void TreatFileSizeLimitAsFullDisk();

}  // namespace cli

#endif  // CLI_FILE_SIZE_LIMIT_H_
