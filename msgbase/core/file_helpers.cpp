// Retrying file access, bounded locking and whole-file operations.
#include "msgbase/core/file_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "platform/clock.h"
#include "platform/dos_path.h"

namespace msgbase {

uint32_t g_retry_pause_ms = 100;

namespace {

// Zero bytes that ExtendFile writes, one block at a time.
constexpr uint32_t kZeroBlockSize = 8000;

// What the drivers see: a sharing conflict reads as "access denied", as it
// did on DOS.
Status Visible(platform::Status s) {
  return s == platform::kSharingViolation ? kAccessDenied : s;
}

// Runs `attempt` until it gives anything but a sharing conflict, at most
// kRetryCount times, pausing g_retry_pause_ms between attempts. Plain permission
// errors come back as 5 at once: retrying cannot change them.
template <typename Attempt>
Status WithRetry(Attempt attempt) {
  platform::Status s = platform::kSharingViolation;
  for (int n = 1; n <= kRetryCount; ++n) {
    s = attempt();
    if (s != platform::kSharingViolation) break;
    if (n < kRetryCount) platform::SleepMs(g_retry_pause_ms);
  }
  return Visible(s);
}

uint32_t RecordSize(const FileRec& f) {
  return f.record_size == 0 ? 1 : f.record_size;
}

// Opens an existing file with the object's mode, or creates it.
bool OpenOrCreate(FileRec& f) {
  return FileExists(f.name) ? OpenRetry(f, 1) : CreateRetry(f, 1);
}

}  // namespace

bool BindFile(FileRec& f, const std::string& name) {
  f.name = name;
  f.status = 0;
  return true;
}

bool OpenRetry(FileRec& f, uint32_t record_size) {
  f.record_size = record_size;
  f.status = WithRetry([&] { return f.handle.Open(f.name, f.mode); });
  return f.status == 0;
}

bool CreateRetry(FileRec& f, uint32_t record_size) {
  f.record_size = record_size;
  f.status = WithRetry([&] { return f.handle.Create(f.name); });
  return f.status == 0;
}

bool ReadBlockRetry(FileRec& f, void* buf, uint32_t count, uint32_t* got) {
  const uint64_t rs = RecordSize(f);
  const uint64_t want = static_cast<uint64_t>(count) * rs;
  size_t bytes = 0;
  if (got != nullptr) *got = 0;
  Status s = WithRetry([&] { return f.handle.Read(buf, want, &bytes); });
  if (s == 0) {
    if (got != nullptr) {
      *got = static_cast<uint32_t>(bytes / rs);
    } else if (bytes < want) {
      s = kShortRead;
    }
  }
  f.status = s;
  return s == 0;
}

bool WriteBlockRetry(FileRec& f, const void* buf, uint32_t count) {
  const uint64_t want = static_cast<uint64_t>(count) * RecordSize(f);
  f.status = WithRetry([&] { return f.handle.Write(buf, want); });
  return f.status == 0;
}

bool ReadBlockAtRetry(FileRec& f, int64_t record, void* buf, uint32_t count,
                      uint32_t* got) {
  const int64_t rs = static_cast<int64_t>(RecordSize(f));
  if (got != nullptr) *got = 0;
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / rs) {
    f.status = kAccessDenied;  // no such position
    return false;
  }
  const uint64_t want = static_cast<uint64_t>(count) * static_cast<uint64_t>(rs);
  size_t bytes = 0;
  Status s = WithRetry([&] { return f.handle.ReadAt(record * rs, buf, want, &bytes); });
  if (s == 0) {
    if (got != nullptr) {
      *got = static_cast<uint32_t>(bytes / static_cast<uint64_t>(rs));
    } else if (bytes < want) {
      s = kShortRead;
    }
  }
  f.status = s;
  return s == 0;
}

bool WriteBlockAtRetry(FileRec& f, int64_t record, const void* buf, uint32_t count) {
  const int64_t rs = static_cast<int64_t>(RecordSize(f));
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / rs) {
    f.status = kAccessDenied;
    return false;
  }
  const uint64_t want = static_cast<uint64_t>(count) * static_cast<uint64_t>(rs);
  f.status = WithRetry([&] { return f.handle.WriteAt(record * rs, buf, want); });
  return f.status == 0;
}

Status CloseFileRec(FileRec& f) { return Visible(f.handle.Close()); }

Status SeekRecord(FileRec& f, int64_t record) {
  const int64_t rs = RecordSize(f);
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / rs) {
    return kAccessDenied;  // no such position
  }
  return Visible(f.handle.Seek(record * rs));
}

Status SeekToEnd(FileRec& f) {
  int64_t pos = 0;
  return Visible(f.handle.SeekEnd(&pos));
}

int64_t FilePosRecords(const FileRec& f) {
  int64_t pos = 0;
  if (f.handle.Tell(&pos) != platform::kOk) return -1;
  return pos / RecordSize(f);
}

int64_t FileSizeRecords(const FileRec& f) {
  int64_t size = 0;
  if (f.handle.Size(&size) != platform::kOk) return -1;
  return size / RecordSize(f);
}

Status TruncateHere(FileRec& f) { return Visible(f.handle.Truncate()); }

Status LockRange(FileRec& f, int64_t start, int64_t length) {
  platform::Status s = f.handle.Lock(start, length);
  return s == platform::kInvalidFunction ? 0 : Visible(s);
}

Status UnlockRange(FileRec& f, int64_t start, int64_t length) {
  platform::Status s = f.handle.Unlock(start, length);
  return s == platform::kInvalidFunction ? 0 : Visible(s);
}

// Another process holding the range is waited for; the pause follows every
// failed attempt, the last one included, so the whole wait is
// kRetryCount * g_retry_pause_ms.
Status LockRangeRetry(FileRec& f, int64_t start, int64_t length) {
  Status s = kLockViolation;
  for (int left = kRetryCount; left > 0 && s == kLockViolation; --left) {
    s = LockRange(f, start, length);
    if (s == kLockViolation) platform::SleepMs(g_retry_pause_ms);
  }
  return s;
}

void CommitFile(FileRec& f) { f.handle.Sync(); }

bool FileExists(const std::string& name) {
  platform::DirEntry e;
  return platform::GetEntry(name, &e) == platform::kOk &&
         (e.attr & (platform::kAttrDirectory | platform::kAttrSystem)) == 0;
}

int64_t FileSizeOf(const std::string& name) {
  platform::DirEntry e;
  return platform::GetEntry(name, &e) == platform::kOk ? e.size : -1;
}

Status ReadFileAt(const std::string& name, void* buf, uint32_t count,
                  int64_t offset) {
  if (!FileExists(name)) return kStatusNoSuchFile;
  FileRec f;
  BindFile(f, name);
  f.mode = platform::kReadDenyNone;
  if (!OpenRetry(f, 1)) return f.status;
  Status s = SeekRecord(f, offset);
  uint32_t got = 0;
  if (s == 0 && !ReadBlockRetry(f, buf, count, &got)) s = f.status;
  Status c = CloseFileRec(f);
  return s != 0 ? s : c;
}

Status WriteFileAt(const std::string& name, const void* buf, uint32_t count,
                   int64_t offset) {
  FileRec f;
  BindFile(f, name);
  f.mode = platform::kReadWriteDenyNone;
  if (!OpenOrCreate(f)) return f.status;
  Status s = SeekRecord(f, offset);
  if (s == 0 && count > 0 && !WriteBlockRetry(f, buf, count)) s = f.status;
  Status c = CloseFileRec(f);
  return s != 0 ? s : c;
}

Status ExtendFile(const std::string& name, int64_t size) {
  static const char kZeros[kZeroBlockSize] = {};
  FileRec f;
  BindFile(f, name);
  f.mode = platform::kReadWriteDenyNone;
  if (!OpenOrCreate(f)) return f.status;
  int64_t have = 0;
  Status s = Visible(f.handle.SeekEnd(&have));
  while (s == 0 && have < size && size - have > kZeroBlockSize) {
    if (!WriteBlockRetry(f, kZeros, kZeroBlockSize)) s = f.status;
    have += kZeroBlockSize;
  }
  if (s == 0 && have < size) {
    if (!WriteBlockRetry(f, kZeros, static_cast<uint32_t>(size - have))) {
      s = f.status;
    }
  }
  Status c = CloseFileRec(f);
  return s != 0 ? s : c;
}

Status ReadToEnd(FileRec& f, std::vector<uint8_t>* bytes, size_t nul_from) {
  constexpr size_t kBlock = 64 * 1024;
  const uint32_t saved = f.record_size;
  f.record_size = 1;
  // The first block is the size the file claims, so that a file that does
  // not grow meanwhile is read in one call and found at its end by one
  // more.
  int64_t hint = FileSizeRecords(f) - FilePosRecords(f);
  size_t chunk = hint > 0 && static_cast<uint64_t>(hint) < UINT32_MAX - 1
                     ? static_cast<size_t>(hint) + 1
                     : kBlock;
  if (nul_from != SIZE_MAX) chunk = std::min(chunk, kBlock);
  Status status = 0;
  try {
    for (;;) {
      size_t old = bytes->size();
      bytes->resize(old + chunk);
      uint32_t got = 0;
      if (!ReadBlockRetry(f, bytes->data() + old, static_cast<uint32_t>(chunk), &got)) {
        bytes->resize(old);
        status = f.status;
        break;
      }
      bytes->resize(old + got);
      if (got < chunk) break;
      if (nul_from < bytes->size()) {
        size_t from = std::max(nul_from, old);
        if (std::memchr(bytes->data() + from, 0, bytes->size() - from) != nullptr) break;
      }
      chunk = kBlock;
    }
  } catch (const std::bad_alloc&) {
    status = kNoMemory;
  }
  f.record_size = saved;
  return status;
}

Status LoadWholeFile(const std::string& name, std::vector<uint8_t>* bytes) {
  FileRec f;
  BindFile(f, name);
  f.mode = platform::kReadDenyNone;
  if (!OpenRetry(f, 1)) return f.status;
  Status s = ReadToEnd(f, bytes);
  Status c = CloseFileRec(f);
  return s != 0 ? s : c;
}

// The directory keeps the caller's separator style: "C:\WORK" gets a '\',
// everything else a '/'.
std::string TempFileName(const std::string& dir) {
  std::string d = dir;
  if (!d.empty() && d.back() != '/' && d.back() != '\\') {
    bool backslashes = d.find('\\') != std::string::npos &&
                       d.find('/') == std::string::npos;
    d += backslashes ? '\\' : '/';
  }
  std::string name;
  if (platform::CreateUniqueFile(d, &name) != platform::kOk) return "";
  if (platform::DeleteFile(d + name) != platform::kOk) return "";
  return d + name;
}

}  // namespace msgbase
