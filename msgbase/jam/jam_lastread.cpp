// Last-read records (.jlr): one 16-byte record per user number.
#include "msgbase/jam/jam_msg_base.h"

namespace msgbase {

using namespace jam;

namespace {

// The record number of `user` among the whole records of `bytes`, or -1.
// A cut record at the end does not count.
int64_t FindUser(const std::vector<uint8_t>& bytes, uint32_t user) {
  size_t count = bytes.size() / kLastReadSize;
  for (size_t i = 0; i < count; ++i) {
    if (DecodeLastRead(bytes.data() + i * kLastReadSize).UserId == user) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

}  // namespace

int32_t JamMsgBase::GetLastRead(int32_t user) {
  FlushFirst();
  std::vector<uint8_t> bytes;
  status_ = LoadWholeFile(FileName(kLastReadExt), &bytes);
  if (status_ != 0) return 0;
  int64_t r = FindUser(bytes, static_cast<uint32_t>(user));
  if (r < 0) return 0;
  return static_cast<int32_t>(
      DecodeLastRead(bytes.data() + static_cast<size_t>(r) * kLastReadSize).LastRead);
}

void JamMsgBase::SetLastRead(int32_t user, int32_t number) {
  FileRec f;
  BindFile(f, FileName(kLastReadExt));
  f.mode = platform::kReadWriteDenyNone;
  if (!OpenRetry(f, 1)) {  // a missing file is not made here
    status_ = f.status;
    return;
  }
  std::vector<uint8_t> bytes;
  Status s = ReadToEnd(f, &bytes);
  LastReadRec rec;
  int64_t r = -1;
  if (s == 0) {
    r = FindUser(bytes, static_cast<uint32_t>(user));
    if (r >= 0) {
      rec = DecodeLastRead(bytes.data() + static_cast<size_t>(r) * kLastReadSize);
    } else {
      r = static_cast<int64_t>(bytes.size() / kLastReadSize);
      rec.UserId = static_cast<uint32_t>(user);
      rec.FirstLastRead = static_cast<uint32_t>(number);
    }
    rec.LastRead = static_cast<uint32_t>(number);
    uint8_t out[kLastReadSize];
    EncodeLastRead(rec, out);
    s = SeekRecord(f, r * static_cast<int64_t>(kLastReadSize));
    if (s == 0 && !WriteBlockRetry(f, out, kLastReadSize)) s = f.status;
  }
  Status c = CloseFileRec(f);
  status_ = s != 0 ? s : c;
}

}  // namespace msgbase
