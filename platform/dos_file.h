// An open file with the access-and-sharing byte of DOS, on POSIX.
//
// Names accept '\' and '/' as separators and are looked up without regard to
// ASCII case (see dos_path.h). Byte-range locks are open-file-description
// locks, so they exclude other processes and other descriptors of this one.
// A deny-write open (mode 0x22) holds an exclusive lock on a byte far beyond
// any file's data, so two deny-write writers exclude each other; deny-none
// opens are not affected.
#ifndef PLATFORM_DOS_FILE_H_
#define PLATFORM_DOS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_status.h"

namespace platform {

// Access-and-sharing bytes the toolkit uses.
constexpr uint8_t kReadDenyNone = 0x40;
constexpr uint8_t kReadWriteDenyNone = 0x42;
constexpr uint8_t kReadWriteDenyWrite = 0x22;

class File {
 public:
  File() = default;
  ~File();  // closes an open file, errors ignored
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing file with a DOS access-and-sharing byte. A sharing
  // conflict with a deny-write holder gives kSharingViolation; a missing
  // file kFileNotFound, a missing directory kPathNotFound; no permission
  // kAccessDenied.
  Status Open(const std::string& name, uint8_t mode);
  // Opens an existing file for appending, sharing it with everybody: every
  // Write lands at the end of the file as it is at that moment (O_APPEND),
  // so writers in several processes never overwrite each other's records.
  Status OpenAppend(const std::string& name);
  // Creates the file, or truncates it when it exists (in any letter case),
  // for reading and writing.
  Status Create(const std::string& name);
  // Creates a new file for reading and writing; kFileExists when a file of
  // that name exists in any letter case. Never replaces anything.
  Status CreateNew(const std::string& name);
  // Like CreateNew, but looks for no other spelling of the last part: only
  // a file of exactly this name gives kFileExists. For callers that already
  // know the directory's names in every case (the *.MSG listing), since the
  // search for other spellings reads the whole directory.
  Status CreateNewExact(const std::string& name);
  Status Close();

  // Reads up to n bytes at the current position; *got receives the count.
  Status Read(void* buf, size_t n, size_t* got);
  // One read of up to n bytes: fewer than n only at the end of the file
  // (for an ordinary file), so a caller that sized its buffer by the file
  // needs no second call to learn that the file ended.
  Status ReadSome(void* buf, size_t n, size_t* got);
  // Writes n bytes; a short write (disk full) is kShortWrite.
  Status Write(const void* buf, size_t n);
  // Read and Write at an offset, leaving the current position alone (one
  // call each, for records read and written at known places).
  Status ReadAt(int64_t offset, void* buf, size_t n, size_t* got);
  Status WriteAt(int64_t offset, const void* buf, size_t n);
  Status Seek(int64_t pos);
  Status SeekEnd(int64_t* pos);  // to the end; *pos receives the size
  Status Tell(int64_t* pos) const;
  Status Size(int64_t* size) const;
  // Cuts the file at the current position.
  Status Truncate();
  // Forces the file's data to disk.
  Status Sync();

  // One attempt at a byte-range lock. kLockViolation when another holder
  // has an overlapping lock; kInvalidFunction when the file system offers
  // no locking at all.
  Status Lock(int64_t start, int64_t length);
  Status Unlock(int64_t start, int64_t length);

  bool is_open() const { return fd_ >= 0; }
  // The name on disk, as resolved at open or create.
  const std::string& path() const { return path_; }

 private:
  friend class Directory;  // opens files relative to an open directory
  Status AdoptNew(int fd, const std::string& path, uint8_t mode);
  // The same for the file `name` in the directory `dir` (ending in '/'),
  // the path made in the File's own string.
  Status AdoptNew(int fd, const std::string& dir, const std::string& name, uint8_t mode);

  int fd_ = -1;
  std::string path_;
};

// Deletes a file (found case-insensitively).
Status DeleteFile(const std::string& name);

// Creates a new empty file with a unique name in `dir` (empty: the current
// directory; otherwise `dir` ends in a separator). The file is made
// exclusively, never by guessing a free name. *name receives only the
// generated file name, without the directory.
Status CreateUniqueFile(const std::string& dir, std::string* name);

}  // namespace platform

#endif  // PLATFORM_DOS_FILE_H_
