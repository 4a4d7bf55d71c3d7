#include "msgbase/jam/jam_msg_base.h"

#include <vector>


namespace msgbase {

using namespace jam;

HeaderProfile JamMsgBase::Profile() {
  HeaderProfile p;
  p.from_limit = 65;
  p.to_limit = 65;
  p.subject_limit = 100;
  p.flags = kAllFlags & ~kFlagIsReceipt;
  p.cost = true;
  p.reply_bits = 32;
  // Seconds since 1970 in 32 bits, up to early 2106.
  p.first_year = 1970;
  p.last_year = 2105;
  p.second_step = 1;
  return p;
}

namespace {
LineReaderRules JamLineRules() {
  LineReaderRules r;
  r.wrapped_at_end = true;
  return r;
}
}  // namespace

JamMsgBase::JamMsgBase()
    : HeaderMsgBase(Profile(), 0, JamLineRules()) {}

JamMsgBase::~JamMsgBase() {
  WriteBatch();
  ReleaseLock();
}

void JamMsgBase::SetBasePath(const std::string& path) { base_path_ = path; }

Status JamMsgBase::OpenBase() {
  CloseBase();
  if (!PathNamesFile()) return status_ = kPathNotFound;
  lock_depth_ = 0;
  current_ = 0;
  loaded_number_ = 0;
  have_loaded_ = false;
  counted_ = Counted();
  index_.Clear();
  JamFile* files[3] = {&jhr_, &jdt_, &jdx_};
  const char* exts[3] = {kHeaderExt, kTextExt, kIndexExt};
  Status s = 0;
  for (int i = 0; i < 3 && s == 0; ++i) {
    FileRec& f = files[i]->rec();
    files[i]->Forget();
    BindFile(f, FileName(exts[i]));
    f.mode = platform::kReadWriteDenyNone;
    if (!OpenRetry(f, 1)) s = f.status;
    // The base header, whole: another writer's lock on byte 0 does not
    // keep a reader out on this system.
    if (i == 0 && s == 0) s = ReadBaseHeader();
  }
  if (s != 0) {
    for (JamFile* f : files) CloseFileRec(f->rec());
    status_ = s;
    return s;
  }
  // Numbers a cursor cannot stand on would hide their messages: such an
  // area is refused.
  const int64_t entries = jdx_.Size(true) / static_cast<int64_t>(kIndexEntrySize);
  if (entries > 0 && static_cast<int64_t>(base_.BaseMsgNum) + entries - 1 > kLastNumber) {
    for (JamFile* f : files) CloseFileRec(f->rec());
    status_ = kStatusNumbersExhausted;
    return status_;
  }
  open_ = true;
  status_ = 0;
  return 0;
}

Status JamMsgBase::CloseBase() {
  if (!open_) return 0;
  Status first = WriteBatch();
  ReleaseLock();
  lock_depth_ = 0;
  for (JamFile* f : {&jhr_, &jdt_, &jdx_}) {
    f->Forget();
    Status s = CloseFileRec(f->rec());
    if (first == 0) first = s;
  }
  open_ = false;
  return first;
}

Status JamMsgBase::DamageStatus() {
  if (!open_) return kInvalidHandle;
  if (!FlushFirst()) return status_;
  Status s = FindFloors();
  text_floor_ = -1;  // looked at again under the lock
  return s;
}

}  // namespace msgbase
