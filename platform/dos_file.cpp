// Files with DOS open modes, byte-range locks and unique names on POSIX.
//
// Sharing modes: the access-and-sharing byte holds the access in bits 0-2
// (0 read, 1 write, 2 read and write) and the sharing in bits 4-6 (0
// compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none).
// POSIX has no sharing modes, so a deny-write (or deny-all) open takes an
// open-file-description lock on a single byte far beyond any data, at
// kShareLockOffset: exclusive for a writable open, shared for a read-only
// one. A second deny-write open of the same file by anybody then meets the
// lock and fails with kSharingViolation. Deny-none opens take nothing, so
// they are never refused. The lock dies with the descriptor.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/dos_path.h"

namespace platform {

namespace {

// Far beyond every file's data and every lock range the drivers take.
constexpr off_t kShareLockOffset = 0x7FFFFFFFFFFFFFFE;

int AccessFlags(uint8_t mode) {
  switch (mode & 0x07) {
    case 0:
      return O_RDONLY;
    case 1:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

bool DeniesWrite(uint8_t mode) {
  uint8_t share = (mode >> 4) & 0x07;
  return share == 1 || share == 2;
}

// One attempt at an OFD lock of the given type; 0 or errno.
int SetLock(int fd, short type, off_t start, off_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  while (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int OpenNoIntr(const std::string& path, int flags, mode_t perm = 0666) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The access mode the descriptor was opened with.
bool IsReadOnly(int fd) {
  int fl = fcntl(fd, F_GETFL);
  return fl >= 0 && (fl & O_ACCMODE) == O_RDONLY;
}

}  // namespace

File::~File() {
  if (fd_ >= 0) close(fd_);
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

Status File::AdoptNew(int fd, const std::string& path, uint8_t mode) {
  return AdoptNew(fd, path, std::string(), mode);
}

Status File::AdoptNew(int fd, const std::string& dir, const std::string& name, uint8_t mode) {
  if (DeniesWrite(mode)) {
    short type = (mode & 0x07) == 0 ? F_RDLCK : F_WRLCK;
    int err = SetLock(fd, type, kShareLockOffset, 1);
    // ENOLCK: no locking on this file system, so nobody can hold the byte
    // either and the open goes ahead.
    if (err != 0 && err != ENOLCK) {
      close(fd);
      if (err == EAGAIN || err == EACCES) return kSharingViolation;
      return StatusFromErrno(err);
    }
  }
  fd_ = fd;
  // Emptied and appended to: the room of a File used again is kept.
  path_.clear();
  path_.append(dir).append(name);
  return kOk;
}

Status File::Open(const std::string& name, uint8_t mode) {
  if (fd_ >= 0) Close();
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s != kOk) return s;
  int fd = OpenNoIntr(path, AccessFlags(mode));
  if (fd < 0) return StatusFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);  // a directory opens read-only on POSIX, never on DOS
    return kAccessDenied;
  }
  return AdoptNew(fd, path, mode);
}

Status File::OpenAppend(const std::string& name) {
  if (fd_ >= 0) Close();
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s != kOk) return s;
  int fd = OpenNoIntr(path, O_WRONLY | O_APPEND);
  if (fd < 0) return StatusFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  return AdoptNew(fd, path, kReadWriteDenyNone);
}

Status File::Create(const std::string& name) {
  if (fd_ >= 0) Close();
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s != kOk && s != kFileNotFound) return s;
  // An existing file in another letter case was resolved to its own
  // spelling, so it is truncated rather than doubled.
  int fd = OpenNoIntr(path, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return StatusFromErrno(errno);
  return AdoptNew(fd, path, kReadWriteDenyNone);
}

Status File::CreateNew(const std::string& name) {
  if (fd_ >= 0) Close();
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s == kOk) return kFileExists;
  if (s != kFileNotFound) return s;
  int fd = OpenNoIntr(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return StatusFromErrno(errno);
  return AdoptNew(fd, path, kReadWriteDenyNone);
}

Status File::CreateNewExact(const std::string& name) {
  if (fd_ >= 0) Close();
  std::string path = NativeSeparators(name);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string dir;
    Status s = ResolvePath(path.substr(0, slash), &dir);
    if (s == kFileNotFound) return kPathNotFound;
    if (s != kOk) return s;
    path = dir + path.substr(slash);
  }
  int fd = OpenNoIntr(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return errno == EEXIST ? kFileExists : StatusFromErrno(errno);
  return AdoptNew(fd, path, kReadWriteDenyNone);
}

Status File::Close() {
  if (fd_ < 0) return kInvalidHandle;
  int rc = close(fd_);
  int err = errno;
  fd_ = -1;
  // EINTR on close still releases the descriptor on Linux.
  return (rc == 0 || err == EINTR) ? kOk : StatusFromErrno(err);
}

Status File::Read(void* buf, size_t n, size_t* got) {
  *got = 0;
  char* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = read(fd_, p + *got, n - *got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return kOk;
}

Status File::ReadSome(void* buf, size_t n, size_t* got) {
  *got = 0;
  for (;;) {
    ssize_t r = read(fd_, buf, n);
    if (r >= 0) {
      *got = static_cast<size_t>(r);
      return kOk;
    }
    if (errno != EINTR) return StatusFromErrno(errno);
  }
}

Status File::Write(const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = write(fd_, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (r == 0) return kShortWrite;
    done += static_cast<size_t>(r);
  }
  return kOk;
}

Status File::ReadAt(int64_t offset, void* buf, size_t n, size_t* got) {
  *got = 0;
  char* p = static_cast<char*>(buf);
  while (*got < n) {
    ssize_t r = pread(fd_, p + *got, n - *got, static_cast<off_t>(offset) + static_cast<off_t>(*got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (r == 0) break;
    *got += static_cast<size_t>(r);
  }
  return kOk;
}

Status File::WriteAt(int64_t offset, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pwrite(fd_, p + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (r == 0) return kShortWrite;
    done += static_cast<size_t>(r);
  }
  return kOk;
}

Status File::Seek(int64_t pos) {
  if (lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return StatusFromErrno(errno);
  return kOk;
}

Status File::SeekEnd(int64_t* pos) {
  off_t r = lseek(fd_, 0, SEEK_END);
  if (r < 0) return StatusFromErrno(errno);
  *pos = r;
  return kOk;
}

Status File::Tell(int64_t* pos) const {
  off_t r = lseek(fd_, 0, SEEK_CUR);
  if (r < 0) return StatusFromErrno(errno);
  *pos = r;
  return kOk;
}

Status File::Size(int64_t* size) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return StatusFromErrno(errno);
  *size = st.st_size;
  return kOk;
}

Status File::Truncate() {
  off_t here = lseek(fd_, 0, SEEK_CUR);
  if (here < 0) return StatusFromErrno(errno);
  while (ftruncate(fd_, here) != 0) {
    if (errno != EINTR) return StatusFromErrno(errno);
  }
  return kOk;
}

Status File::Sync() {
  if (fdatasync(fd_) != 0) return StatusFromErrno(errno);
  return kOk;
}

// A read-only descriptor cannot hold a write lock, so it takes a read lock:
// that still keeps every writer's lock off the range.
Status File::Lock(int64_t start, int64_t length) {
  if (fd_ < 0) return kInvalidHandle;
  if (start < 0 || length < 0) return StatusFromErrno(EINVAL);
  if (length == 0) return kOk;  // POSIX would read 0 as "to the end and beyond"
  short type = IsReadOnly(fd_) ? F_RDLCK : F_WRLCK;
  int err = SetLock(fd_, type, static_cast<off_t>(start), static_cast<off_t>(length));
  if (err == 0) return kOk;
  if (err == EAGAIN || err == EACCES) return kLockViolation;
  if (err == ENOLCK) return kInvalidFunction;
  return StatusFromErrno(err);
}

Status File::Unlock(int64_t start, int64_t length) {
  if (fd_ < 0) return kInvalidHandle;
  if (start < 0 || length < 0) return StatusFromErrno(EINVAL);
  if (length == 0) return kOk;
  int err = SetLock(fd_, F_UNLCK, static_cast<off_t>(start), static_cast<off_t>(length));
  if (err == 0) return kOk;
  if (err == ENOLCK) return kInvalidFunction;
  return StatusFromErrno(err);
}

Status DeleteFile(const std::string& name) {
  std::string path;
  Status s = ResolvePath(name, &path);
  if (s != kOk) return s;
  if (unlink(path.c_str()) != 0) return StatusFromErrno(errno);
  return kOk;
}

// Names are eight lower-case letters and digits, made with O_EXCL so that a
// name is ours only once the file exists. A candidate that already exists
// in another letter case is skipped too: a later case-insensitive open of
// the name must not land on somebody else's file.
Status CreateUniqueFile(const std::string& dir, std::string* name) {
  static std::mt19937_64 rng{std::random_device{}() ^
                             (static_cast<uint64_t>(getpid()) << 32)};
  static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string base = NativeSeparators(dir);
  if (!base.empty() && base.back() != '/') base += '/';
  std::string resolved_dir;
  if (!base.empty()) {
    Status s = ResolvePath(base, &resolved_dir);
    if (s != kOk) return s == kFileNotFound ? kPathNotFound : s;
    if (resolved_dir.back() != '/') resolved_dir += '/';
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate(8, '0');
    for (char& c : candidate) c = kChars[rng() % (sizeof kChars - 1)];
    std::string existing;
    Status s = ResolvePath(resolved_dir + candidate, &existing);
    if (s == kOk) continue;
    if (s != kFileNotFound) return s;
    int fd = OpenNoIntr(resolved_dir + candidate, O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return StatusFromErrno(errno);
    }
    close(fd);
    *name = candidate;
    return kOk;
  }
  return kAccessDenied;
}

}  // namespace platform
