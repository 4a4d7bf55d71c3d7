// Last-read records of SquishMsgBase: the .sql file holds one 32-bit
// number per user, user u at offset 4 * u; a missing file or record reads
// as 0.
#include "msgbase/core/coding.h"
#include "msgbase/squish/squish_msg_base.h"
#include "msgbase/squish/squish_path.h"

namespace msgbase {

namespace {

constexpr int64_t kRecordSize = 4;

}  // namespace

int32_t SquishMsgBase::GetLastRead(int32_t user) {
  Flush();
  if (user < 0) return 0;
  const std::string name = base_name_ + squish::kLastReadExt;
  const int64_t offset = kRecordSize * user;
  if (FileSizeOf(name) < offset + kRecordSize) return 0;
  uint8_t b[kRecordSize] = {};
  if (ReadFileAt(name, b, kRecordSize, offset) != 0) return 0;
  return DecodeI32(b);
}

void SquishMsgBase::SetLastRead(int32_t user, int32_t number) {
  if (user < 0) return;
  const std::string name = base_name_ + squish::kLastReadExt;
  const int64_t offset = kRecordSize * user;
  if (FileSizeOf(name) < offset + kRecordSize) {
    Status s = ExtendFile(name, offset + kRecordSize);
    if (s != 0) {
      last_status_ = s;
      return;
    }
  }
  uint8_t b[kRecordSize];
  EncodeI32(b, number);
  Status s = WriteFileAt(name, b, kRecordSize, offset);
  if (s != 0) last_status_ = s;
}

}  // namespace msgbase
