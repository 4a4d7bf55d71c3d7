// Directories held open: relative opens, one-pass listings with the entry
// types the directory itself reports, publishing by link, and change
// watches through inotify.
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <atomic>
#include <random>

namespace platform {

namespace {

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

int OpenAtNoIntr(int dir, const char* name, int flags, mode_t perm = 0666) {
  int fd;
  do {
    fd = openat(dir, name, flags | O_CLOEXEC, perm);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all n bytes; 0 or errno (ENOSPC for a write that makes no
// progress).
int WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < n) {
    ssize_t r = write(fd, p + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return ENOSPC;
    done += static_cast<size_t>(r);
  }
  return 0;
}

// The name changes a watch reports; the rest tells that the watch itself
// is no longer to be trusted.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;
constexpr uint32_t kWatchLost =
    IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF;

std::atomic<bool> watches_available{true};

// "/proc/self/fd/<fd>", the name through which a descriptor's file can be
// reached, written into `out` (room for 32 bytes) with its NUL.
void DescriptorName(int fd, char* out) {
  static const char kPrefix[] = "/proc/self/fd/";
  std::memcpy(out, kPrefix, sizeof kPrefix - 1);
  char digits[12];
  size_t n = 0;
  unsigned v = static_cast<unsigned>(fd);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char* p = out + sizeof kPrefix - 1;
  while (n > 0) *p++ = digits[--n];
  *p = '\0';
}

}  // namespace

Directory::~Directory() { Close(); }

void Directory::Close() {
  if (fd_ >= 0) close(fd_);
  if (watch_fd_ >= 0) close(watch_fd_);
  fd_ = -1;
  watch_fd_ = -1;
  path_.clear();
}

Status Directory::Open(const std::string& name) {
  Close();
  std::string native = NativeSeparators(name);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  std::string resolved;
  if (!native.empty()) {
    Status s = ResolvePath(native, &resolved);
    if (s == kFileNotFound) return kPathNotFound;
    if (s != kOk) return s;
  }
  int fd = OpenAtNoIntr(AT_FDCWD, resolved.empty() ? "." : resolved.c_str(),
                        O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? kPathNotFound
                                                  : StatusFromErrno(errno);
  }
  fd_ = fd;
  path_ = resolved;
  if (!path_.empty() && path_.back() != '/') path_ += '/';
  return kOk;
}

Status Directory::ListFiles(std::vector<std::string>* names, bool all_kinds) {
  names->clear();
  if (fd_ < 0) return kInvalidHandle;
  CountListing();
  int fd = OpenAtNoIntr(fd_, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return StatusFromErrno(errno);
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    int err = errno;
    close(fd);
    return StatusFromErrno(err);
  }
  errno = 0;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    bool file = all_kinds || e->d_type == DT_REG;
    if (!file && (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)) {
      // The directory does not tell, or the entry is a link: ask about
      // what it names.
      struct stat st;
      file = fstatat(fd_, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    if (file) names->push_back(e->d_name);
    errno = 0;
  }
  int err = errno;
  closedir(d);
  return err == 0 ? kOk : StatusFromErrno(err);
}

Status Directory::Stamp(DirStamp* stamp) const {
  *stamp = DirStamp();
  struct stat st;
  if (fd_ < 0) return kInvalidHandle;
  if (fstat(fd_, &st) != 0) return StatusFromErrno(errno);
  stamp->mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp->size = static_cast<int64_t>(st.st_size);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  return kOk;
}

bool Directory::Exists(const std::string& name) const {
  struct stat st;
  return fd_ >= 0 && fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Status Directory::OpenFile(const std::string& name, uint8_t mode,
                           File* file) const {
  if (file->is_open()) file->Close();
  if (fd_ < 0) return kInvalidHandle;
  // Never waits for a writer of a FIFO; only an ordinary file opens.
  int fd = OpenAtNoIntr(fd_, name.c_str(), AccessFlags(mode) | O_NONBLOCK);
  if (fd < 0) return StatusFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  // Opened with no other flag that F_SETFL changes: clearing them all
  // clears O_NONBLOCK alone, without asking for the flags first.
  fcntl(fd, F_SETFL, 0);
  return file->AdoptNew(fd, path_, name, mode);
}

Status Directory::Remove(const std::string& name) {
  if (fd_ < 0) return kInvalidHandle;
  if (unlinkat(fd_, name.c_str(), 0) != 0) return StatusFromErrno(errno);
  return kOk;
}

Status Directory::Publish(const std::string& name, const void* data,
                          size_t n) {
  if (fd_ < 0) return kInvalidHandle;
  bool unsupported = named_temporaries_;
  if (!unsupported) {
    Status s = PublishUnnamed(name, data, n, &unsupported);
    if (!unsupported) return s;
  }
  return PublishViaTemporary(name, data, n);
}

// The file is made without a name (O_TMPFILE), filled, and linked to its
// name; until the link it is nobody's to see, and a crash leaves nothing.
Status Directory::PublishUnnamed(const std::string& name, const void* data,
                                 size_t n, bool* unsupported) {
  int fd = OpenAtNoIntr(fd_, ".", O_TMPFILE | O_WRONLY);
  if (fd < 0) {
    // EOPNOTSUPP: the file system has no unnamed files; EISDIR: the kernel
    // does not know the flag.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      *unsupported = true;
      return kOk;
    }
    return StatusFromErrno(errno);
  }
  int err = WriteAll(fd, data, n);
  if (err != 0) {
    close(fd);
    return StatusFromErrno(err);
  }
  char proc_name[32];
  DescriptorName(fd, proc_name);
  int rc = linkat(AT_FDCWD, proc_name, fd_, name.c_str(), AT_SYMLINK_FOLLOW);
  if (rc != 0 && errno == ENOENT) {
    // No /proc: linking the descriptor itself needs a privilege, which
    // may be there.
    rc = linkat(fd, "", fd_, name.c_str(), AT_EMPTY_PATH);
  }
  err = rc == 0 ? 0 : errno;
  close(fd);  // the data is written; the file is published or dropped
  if (err == 0) return kOk;
  if (err == EEXIST) return kFileExists;
  if (err == ENOENT || err == EPERM || err == EOPNOTSUPP || err == EXDEV) {
    *unsupported = true;
    return kOk;
  }
  return StatusFromErrno(err);
}

// The file is filled under a hidden temporary name ("." + name + "." and
// six random characters), then linked to its name, or renamed to it where
// the file system has no links; never over an existing file. A crash
// leaves at most the hidden temporary file.
Status Directory::PublishViaTemporary(const std::string& name,
                                      const void* data, size_t n) {
  static std::mt19937_64 rng{std::random_device{}() ^
                             (static_cast<uint64_t>(getpid()) << 32)};
  static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = "." + name + ".";
    for (int i = 0; i < 6; ++i) temp += kChars[rng() % (sizeof kChars - 1)];
    fd = OpenAtNoIntr(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0 && errno != EEXIST) return StatusFromErrno(errno);
  }
  if (fd < 0) return kAccessDenied;
  int err = WriteAll(fd, data, n);
  if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0) {
    if (linkat(fd_, temp.c_str(), fd_, name.c_str(), 0) != 0) {
      err = errno;
      if (err == EPERM || err == EOPNOTSUPP) {
        err = renameat2(fd_, temp.c_str(), fd_, name.c_str(), RENAME_NOREPLACE) == 0
                  ? 0
                  : errno;
        if (err == 0) return kOk;  // the temporary name went with it
      }
    }
  }
  unlinkat(fd_, temp.c_str(), 0);
  if (err == EEXIST) return kFileExists;
  return StatusFromErrno(err);
}

Status Directory::Watch() {
  if (fd_ < 0) return kInvalidHandle;
  if (watch_fd_ >= 0) return kOk;
  if (!watches_available.load()) return kTooManyOpenFiles;
  int w = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (w < 0) return StatusFromErrno(errno);
  // The open directory itself, through its descriptor's name in /proc;
  // else the name it was opened by.
  char proc_name[32];
  DescriptorName(fd_, proc_name);
  if (inotify_add_watch(w, proc_name, kWatchMask) < 0 &&
      inotify_add_watch(w, path_.empty() ? "." : path_.c_str(), kWatchMask) < 0) {
    int err = errno;
    close(w);
    return StatusFromErrno(err);
  }
  watch_fd_ = w;
  return kOk;
}

void Directory::TakeChanges(std::vector<DirChange>* changes, bool* lost) {
  changes->clear();
  *lost = watch_fd_ < 0;
  if (watch_fd_ < 0) return;
  constexpr size_t kEventMax = sizeof(struct inotify_event) + NAME_MAX + 1;
  alignas(struct inotify_event) char buf[16 * kEventMax];
  for (;;) {
    ssize_t r = read(watch_fd_, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) *lost = true;
      return;
    }
    size_t got = static_cast<size_t>(r);
    size_t pos = 0;
    while (pos + sizeof(struct inotify_event) <= got) {
      struct inotify_event ev;
      std::memcpy(&ev, buf + pos, sizeof ev);
      size_t next = pos + sizeof ev + ev.len;
      if (next > got) {
        *lost = true;
        return;
      }
      if ((ev.mask & kWatchLost) != 0) *lost = true;
      if ((ev.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) != 0) {
        // Made in place at the end of the list.
        DirChange& c = changes->emplace_back();
        c.added = (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        c.name.assign(buf + pos + sizeof ev, strnlen(buf + pos + sizeof ev, ev.len));
      }
      pos = next;
    }
    // A read that left room for another event took everything queued.
    if (got + kEventMax <= sizeof buf) return;
  }
}

void SetWatchesAvailable(bool available) { watches_available.store(available); }

}  // namespace platform
