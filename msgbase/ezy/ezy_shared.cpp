/*
 * Creates and updates the base-wide files of an Ezy base: fast index, export flags and per-area
 * counters. Fast-index writes open the file for append and add all their bytes in a single write.
 * Flag and counter changes go through UpdateLocked, which opens shared, locks just the bytes, then
 * reads, changes and writes them back. The two readers open shared, read without locking and leave
 * the files unchanged.
 */
#include "msgbase/ezy/ezy_shared.h"

#include <vector>

#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/core/range_lock.h"
#include "msgbase/ezy/ezy_area.h"
#include "platform/dos_file.h"

namespace msgbase {
namespace ezy {
namespace {

// Creates `name` with `size` zero bytes unless a file of that name exists
// in any letter case.
Status CreateIfMissing(const std::string& name, size_t size) {
  // An existing file of any letter case is kept as is, so a base with upper-case names gets no
  // lower-case copy.
  if (FileExists(name)) return kOk;
  platform::File f;
  Status s = f.CreateNew(name);
  // CreateNew fails if the file appeared after the FileExists check; that counts as success, and
  // the other program's file is left alone.
  if (s == kFileExists) return kOk;  // another program was quicker
  if (s != kOk) return s;
  // The fast index is created with size 0, so no write happens for it.
  if (size > 0) {
    std::vector<uint8_t> zeros(size, 0);
    s = f.Write(zeros.data(), zeros.size());
  }
  Status c = f.Close();
  // A write failure is reported in preference to the close status, but the file is closed in
  // either case.
  return s != kOk ? s : c;
}

// Reads `n` bytes at `offset` (missing bytes read as 0), lets `update`
// change them, and writes them back, all under a lock on those bytes.
template <typename Update>
Status UpdateLocked(const std::string& name, int64_t offset, uint32_t n,
                    Update update) {
  FileRec f;
  BindFile(f, name);
  f.mode = platform::kReadWriteDenyNone;
  // Record size 1 makes `offset` and `n` byte counts for the seeks, reads and lock below.
  if (!OpenRetry(f, 1)) return f.status;
  Status s;
  {
    // The inner scope ends the lock's lifetime before CloseFileRec, so the bytes are released
    // while the file is still open.
    RangeLock lock;
    s = lock.Acquire(f, offset, n);
    if (s == kOk) {
      // `n` is at most 4 (callers pass 1 or 2); the zeros stand for bytes beyond the end of the
      // file when the read comes up short, and the write-back then extends the file.
      uint8_t bytes[4] = {0, 0, 0, 0};
      uint32_t got = 0;
      s = SeekRecord(f, offset);
      if (s == kOk && ReadBlockRetry(f, bytes, n, &got)) {
        update(bytes);
        // The read moved the file position, so the seek back is needed for the write to replace
        // the same bytes.
        s = SeekRecord(f, offset);
        if (s == kOk && !WriteBlockRetry(f, bytes, n)) s = f.status;
      } else if (s == kOk) {
        s = f.status;
      }
    }
  }
  Status c = CloseFileRec(f);
  return s != kOk ? s : c;
}

}  // namespace

Status CreateSharedFiles(const std::string& base_dir) {
  Status first = CreateIfMissing(FastIndexPath(base_dir), 0);
  Status s = CreateIfMissing(ExportFlagsPath(base_dir), kExportFlagsSize);
  // A failure does not stop the remaining files from being created; only the first failing status
  // is returned.
  if (first == kOk) first = s;
  s = CreateIfMissing(CountersPath(base_dir), kCountersSize);
  if (first == kOk) first = s;
  return first;
}

Status AppendFastEntry(const std::string& base_dir, const EzyFastEntry& entry) {
  uint8_t bytes[kFastEntrySize];
  EncodeFastEntry(entry, bytes);
  return AppendFastEntries(base_dir, bytes, sizeof bytes);
}

Status AppendFastEntries(const std::string& base_dir, const uint8_t* bytes,
                         size_t size) {
  // An empty batch, such as a SettleShared pass that found nothing to add, does not even open the
  // file.
  if (size == 0) return kOk;
  platform::File f;
  Status s = f.OpenAppend(FastIndexPath(base_dir));
  if (s != kOk) return s;
  s = f.Write(bytes, size);
  Status c = f.Close();
  return s != kOk ? s : c;
}

Status SetExportFlag(const std::string& base_dir, uint16_t area) {
  return UpdateLocked(ExportFlagsPath(base_dir), ExportFlagOffset(area), 1,
                      [](uint8_t* b) { b[0] = 1; });
}

Status BumpCounter(const std::string& base_dir, uint16_t area, uint16_t by) {
  return UpdateLocked(CountersPath(base_dir), CounterOffset(area), 2,
                      [by](uint8_t* b) {
                        // The addition wraps at 16 bits: a word of 0xFFFF bumped by 1 becomes 0.
                        EncodeU16(b, static_cast<uint16_t>(DecodeU16(b) + by));
                      });
}

Status ReadCounter(const std::string& base_dir, uint16_t area, uint16_t* count) {
  *count = 0;
  FileRec f;
  BindFile(f, CountersPath(base_dir));
  f.mode = platform::kReadDenyNone;
  if (!OpenRetry(f, 1)) return f.status;
  uint8_t bytes[2] = {0, 0};
  uint32_t got = 0;
  // The offset is in bytes because the record size is 1. A short read keeps the zeros, so an area
  // beyond the file's end reads as 0.
  Status s = ReadBlockAtRetry(f, CounterOffset(area), bytes, 2, &got) ? kOk : f.status;
  if (s == kOk) *count = DecodeU16(bytes);
  Status c = CloseFileRec(f);
  return s != kOk ? s : c;
}

Status HighestFastNumber(const std::string& base_dir, uint16_t area,
                         uint16_t* number) {
  *number = 0;
  FileRec f;
  BindFile(f, FastIndexPath(base_dir));
  f.mode = platform::kReadDenyNone;
  // Record size 8 makes positions and counts below whole entries.
  if (!OpenRetry(f, kFastEntrySize)) return f.status;
  constexpr uint32_t kChunk = 4096;  // entries read at once
  std::vector<uint8_t> bytes(kChunk * kFastEntrySize);
  Status s = kOk;
  // `at` counts entries, so each pass reads up to 4096 entries, 32768 bytes.
  for (int64_t at = 0;; at += kChunk) {
    uint32_t got = 0;
    if (!ReadBlockAtRetry(f, at, bytes.data(), kChunk, &got)) {
      s = f.status;
      break;
    }
    for (uint32_t i = 0; i < got; ++i) {
      const EzyFastEntry e = DecodeFastEntry(bytes.data() + i * kFastEntrySize);
      // MsgNum holds only the low 16 bits, so the highest is taken among those.
      if (e.Area == area && e.MsgNum > *number) *number = e.MsgNum;
    }
    // A chunk shorter than asked for is the end of the file; a file whose size is an exact
    // multiple of 4096 entries takes one more read, which returns 0.
    if (got < kChunk) break;
  }
  Status c = CloseFileRec(f);
  return s != kOk ? s : c;
}

}  // namespace ezy
}  // namespace msgbase
