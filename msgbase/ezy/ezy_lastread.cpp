/*
 * Reads and writes one user's last-read word for an area in the shared last-read file, opening and
 * closing the file on each call. A word's offset is the area's word offset plus the user index
 * times the record size setting; reading returns 0 on any failure, and writing locks just that
 * word's two bytes.
 */
#include "msgbase/ezy/ezy_lastread.h"

#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/core/range_lock.h"
#include "msgbase/ezy/ezy_records.h"

namespace msgbase {

std::string g_ezy_last_read_dir;
uint16_t g_ezy_last_read_record_size = 0;

namespace ezy {
namespace {

// Byte offset of the user's word of `area`; -1 for a negative user.
int64_t WordOffset(uint16_t area, int32_t user) {
  if (user < 0) return -1;
  return LastReadWordOffset(area) +
         static_cast<int64_t>(user) * g_ezy_last_read_record_size;
}

}  // namespace

std::string LastReadPath() {
  std::string dir = g_ezy_last_read_dir;
  // A separator is added only when the directory lacks one, with either slash accepted; an empty
  // directory stays empty, so the name is relative.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir + "lastcomb.bbs";
}

int32_t ReadLastRead(uint16_t area, int32_t user) {
  int64_t offset = WordOffset(area, user);
  if (offset < 0) return 0;
  FileRec f;
  BindFile(f, LastReadPath());
  f.mode = platform::kReadDenyNone;
  if (!OpenRetry(f, 1)) return 0;
  uint8_t word[2] = {0, 0};
  uint32_t got = 0;
  bool read = SeekRecord(f, offset) == kOk && ReadBlockRetry(f, word, 2, &got);
  CloseFileRec(f);
  if (!read || got != 2) return 0;
  uint16_t stored = DecodeU16(word);
  // The word holds the number plus 1, so 0 means nothing read and a stored 6 returns 5.
  return stored == 0 ? 0 : stored - 1;
}

void WriteLastRead(uint16_t area, int32_t user, int32_t number) {
  int64_t offset = WordOffset(area, user);
  if (offset < 0) return;
  FileRec f;
  BindFile(f, LastReadPath());
  f.mode = platform::kReadWriteDenyNone;
  if (!OpenRetry(f, 1)) return;
  {
    RangeLock lock;
    if (lock.Acquire(f, offset, 2) == kOk && SeekRecord(f, offset) == kOk) {
      uint8_t word[2];
      // Adding in uint32_t wraps instead of overflowing; the uint16_t cast keeps the low bits, so
      // 65535 is stored as 0 and later reads back as nothing read.
      EncodeU16(word, static_cast<uint16_t>(static_cast<uint32_t>(number) + 1u));
      WriteBlockRetry(f, word, 2);
    }
  }
  CloseFileRec(f);
}

}  // namespace ezy
}  // namespace msgbase
