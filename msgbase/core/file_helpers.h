// File access for the drivers: opens, reads and writes that retry while
// another program's deny-write open is in the way, bounded byte-range lock
// attempts, and one-call operations on whole named files.
//
// Every status is 0 on success or a DOS code: 2 not found, 3 path not
// found, 4 too many open files, 5 access denied or sharing conflict,
// 6 invalid handle, 33 lock violation, 100 short read, 101 short write.
#ifndef MSGBASE_CORE_FILE_HELPERS_H_
#define MSGBASE_CORE_FILE_HELPERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/status.h"
#include "platform/dos_file.h"

namespace msgbase {

// Attempts of every retrying operation.
constexpr int kRetryCount = 150;
// Pause between attempts, in milliseconds: after each failed lock attempt,
// and between open attempts that met another program's deny-write open.
// Tests lower it.
extern uint32_t g_retry_pause_ms;

// A file object: name, open mode and record size. Block counts, positions
// and sizes count in records.
struct FileRec {
  std::string name;
  uint8_t mode = platform::kReadWriteDenyNone;
  uint32_t record_size = 1;
  platform::File handle;
  // Final status of the most recent BindFile, OpenRetry, CreateRetry,
  // ReadBlockRetry or WriteBlockRetry on this file; the Boolean results
  // of those say only whether it is 0.
  Status status = 0;
};

// Binds the object to a name without touching the disk.
bool BindFile(FileRec& f, const std::string& name);
// Opens the existing file with f.mode. A sharing conflict is retried up to
// kRetryCount attempts, g_retry_pause_ms apart; any other failure (a permission
// error included) ends at once.
bool OpenRetry(FileRec& f, uint32_t record_size);
// Creates (or truncates) the file for reading and writing; an existing
// file of the name in another letter case is the one truncated.
bool CreateRetry(FileRec& f, uint32_t record_size);
// Reads `count` records. With `got`, a short read is no error and *got
// receives the records read; without it a short read is status 100.
bool ReadBlockRetry(FileRec& f, void* buf, uint32_t count,
                    uint32_t* got = nullptr);
// Writes `count` records; a short write is status 101.
bool WriteBlockRetry(FileRec& f, const void* buf, uint32_t count);

// ReadBlockRetry and WriteBlockRetry at record `record`, in one call,
// leaving the file position alone.
bool ReadBlockAtRetry(FileRec& f, int64_t record, void* buf, uint32_t count,
                      uint32_t* got = nullptr);
bool WriteBlockAtRetry(FileRec& f, int64_t record, const void* buf, uint32_t count);

Status CloseFileRec(FileRec& f);
Status SeekRecord(FileRec& f, int64_t record);
Status SeekToEnd(FileRec& f);
int64_t FilePosRecords(const FileRec& f);   // -1 on error
int64_t FileSizeRecords(const FileRec& f);  // -1 on error
// Cuts the file at the current position.
Status TruncateHere(FileRec& f);

// One lock attempt on `length` bytes from byte `start`. A system without
// locking counts as success; 33 when another holder has the range.
Status LockRange(FileRec& f, int64_t start, int64_t length);
Status UnlockRange(FileRec& f, int64_t start, int64_t length);
// LockRange up to kRetryCount attempts while the range is held by others,
// pausing g_retry_pause_ms after each failed attempt. Leaves f.status alone.
Status LockRangeRetry(FileRec& f, int64_t start, int64_t length);
// Forces the file's data to disk; errors are ignored.
void CommitFile(FileRec& f);

// True when the named regular file exists (name looked up without regard
// to case, no wildcards); directories do not count.
bool FileExists(const std::string& name);
// Size in bytes of the named file or directory entry; -1 when missing.
int64_t FileSizeOf(const std::string& name);
// Reads up to `count` bytes at `offset` of the named file; reaching the end
// of the file is no error (the rest of the buffer keeps its content). 8888
// when the file does not exist.
Status ReadFileAt(const std::string& name, void* buf, uint32_t count,
                  int64_t offset = 0);
// Reads an open file from its current position to its end, however long
// (its size is only a hint), appending to *bytes. With `nul_from`, reading
// stops at the end of the block in which a NUL byte at or after that
// offset of *bytes was read, so a text ended by a NUL costs memory for the
// text, not for the file. 8 when memory runs out (*bytes keeps what
// fitted), else 0 or the read's status.
Status ReadToEnd(FileRec& f, std::vector<uint8_t>* bytes,
                 size_t nul_from = SIZE_MAX);
// Opens the named file read-only, sharing it with everybody, and reads it
// whole with ReadToEnd.
Status LoadWholeFile(const std::string& name, std::vector<uint8_t>* bytes);
// Writes `count` bytes at `offset`, creating the file when missing.
Status WriteFileAt(const std::string& name, const void* buf, uint32_t count,
                   int64_t offset = 0);
// Grows the named file (created when missing) with zero bytes to `size`;
// never shortens it.
Status ExtendFile(const std::string& name, int64_t size);
// A name for a temporary file in `dir` (empty: the current directory),
// unique at the moment it is chosen; empty on failure. The file itself is
// made exclusively and deleted again before the name is returned.
std::string TempFileName(const std::string& dir);

}  // namespace msgbase

#endif  // MSGBASE_CORE_FILE_HELPERS_H_
