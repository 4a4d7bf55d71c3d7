// Last-read numbers: "lastread.bbs" holds one 400-byte record per user,
// one 16-bit number per board.
#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_settings.h"

namespace msgbase {

// A set last-read directory replaces the base directory, with a separator added when it has none.
std::string HudsonMsgBase::LastReadPath() const {
  std::string dir = dir_;
  if (!g_hudson_last_read_dir.empty()) {
    dir = g_hudson_last_read_dir;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  }
  return dir + "lastread.bbs";
}

int32_t HudsonMsgBase::GetLastRead(int32_t user) {
  if (user < 0 || !BoardValid()) return 0;
  FlushGathered();
  const std::string name = LastReadPath();
  // Users count from 0: user 3's record starts at byte 1200.
  const int64_t offset = static_cast<int64_t>(user) * static_cast<int64_t>(hudson::kLastReadSize);
  // A user whose record lies past the end of the file reads as 0 on every board.
  if (FileSizeOf(name) < offset + static_cast<int64_t>(hudson::kLastReadSize)) return 0;
  uint8_t rec[hudson::kLastReadSize];
  if (ReadFileAt(name, rec, sizeof rec, offset) != 0) return 0;
  // Board n's number lies at byte 2*(n-1) of the record, so board 7's is at byte 12.
  return DecodeU16(rec + 2 * (board_ - 1));
}

void HudsonMsgBase::SetLastRead(int32_t user, int32_t number) {
  if (user < 0 || !BoardValid()) return;
  FlushGathered();
  const std::string name = LastReadPath();
  const int64_t offset = static_cast<int64_t>(user) * static_cast<int64_t>(hudson::kLastReadSize);
  const int64_t end = offset + static_cast<int64_t>(hudson::kLastReadSize);
  // The file is grown to hold this user's whole record. The record is then read, changed and
  // written back, so the numbers of the other boards are kept.
  if (FileSizeOf(name) < end && ExtendFile(name, end) != 0) return;
  uint8_t rec[hudson::kLastReadSize] = {};
  if (ReadFileAt(name, rec, sizeof rec, offset) != 0) return;
  // Only the low 16 bits of the number are stored.
  EncodeU16(rec + 2 * (board_ - 1), static_cast<uint16_t>(number));
  WriteFileAt(name, rec, sizeof rec, offset);
}

}  // namespace msgbase
