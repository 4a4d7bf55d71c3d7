#include "msgbase/hudson/hudson_msg_base.h"

#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/hudson/hudson_io.h"
#include "platform/dos_file.h"

namespace msgbase {

using hudson::HudsonInfo;

namespace {

// Names the driver spells; found in any letter case, created in lower case.
const char* const kFileNames[] = {"msgidx.bbs", "msgtoidx.bbs", "msghdr.bbs",
                                  "msgtxt.bbs", "msginfo.bbs"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

HudsonMsgBase::HudsonMsgBase()
    : HeaderMsgBase(Profile()), to_window_(100 * hudson::kToEntrySize) {}

HudsonMsgBase::~HudsonMsgBase() {
  // Gathered messages are written before the lock goes with the files.
  if (open_ && !closed_) WriteBatch();
  CloseFiles();
}

HeaderProfile HudsonMsgBase::Profile() {
  HeaderProfile p;
  p.from_limit = hudson::kNameLimit;
  p.to_limit = hudson::kNameLimit;
  p.subject_limit = hudson::kSubjectLimit;
  p.reply_bits = 16;
  return p;
}

void HudsonMsgBase::SetBasePath(const std::string& path) {
  board_ = 0;
  if (path.size() >= 3 && IsDigit(path[0]) && IsDigit(path[1]) && IsDigit(path[2])) {
    board_ = (path[0] - '0') * 100 + (path[1] - '0') * 10 + (path[2] - '0');
  }
  dir_ = path.size() >= 3 ? path.substr(3) : std::string();
  if (!dir_.empty() && dir_.back() != '/' && dir_.back() != '\\') dir_ += '/';
  for (int i = 0; i < kFileCount; ++i) {
    files_[i].record_size = 1;
    BindFile(files_[i], FilePath(static_cast<FileId>(i)));
  }
}

std::string HudsonMsgBase::FilePath(FileId id) const { return dir_ + kFileNames[id]; }

Status HudsonMsgBase::OpenBase() {
  if (open_) return closed_ ? 1 : 0;
  if (!BoardValid()) return kStatusAreaOutOfRange;
  if (dir_.empty()) return kPathNotFound;
  // No base yet, or one whose making was cut short: only a writer makes
  // it (CreateBase), a reader finds nothing here.
  BaseState state = CheckFiles();
  if (state == BaseState::kMissing || state == BaseState::kUnfinished) return kFileNotFound;
  bool all_present = true;
  for (int i = 0; i < kFileCount; ++i) {
    if (!FileExists(FilePath(static_cast<FileId>(i)))) all_present = false;
  }
  if (state != BaseState::kReady && !all_present) return kStatusBaseInconsistent;

  Status status = 0;
  for (FileId id : {kIdx, kToIdx, kTxt, kHdr, kInfo}) {
    files_[id].mode = platform::kReadWriteDenyNone;
    if (!OpenRetry(files_[id], 1)) status = files_[id].status;
  }
  damaged_ = false;
  if (status == 0 && state != BaseState::kReady) {
    // Files that disagree otherwise than a store under way leaves them may
    // be another program's doing: look again under the base lock, when no
    // store is under way.
    status = LockRangeRetry(files_[kInfo], hudson::kLockOffset, 1);
    if (status == 0) {
      // Still so: damage. What can be read is read; nothing is stored.
      damaged_ = CheckFiles() != BaseState::kReady;
      UnlockRange(files_[kInfo], hudson::kLockOffset, 1);
    }
  }
  if (status == 0 && ReadInfo(&info_) != 0) {
    // Counters that cannot be read are made up from the headers below.
    if (damaged_) info_ = HudsonInfo();
    else status = 1;
  }
  if (status != 0) {
    CloseFiles();
    return status;
  }
  // Messages a killed writer stored without counting them; only the
  // cached counters learn of them here, the next writer stores them.
  int64_t messages = 0;
  if (MessageCount(&messages) == 0) CountUncounted(messages, &info_);
  open_ = true;
  return 0;
}

void HudsonMsgBase::CloseFiles() {
  for (FileRec& f : files_) {
    if (f.handle.is_open()) CloseFileRec(f);
  }
}

Status HudsonMsgBase::CloseBase() {
  if (!open_ || closed_) return 0;
  // Messages gathered under the lock are written first; when they cannot
  // be, closing says so.
  Status status = WriteBatch();
  if (locked_) UnlockBase();
  for (FileId id : {kIdx, kToIdx, kTxt, kHdr, kInfo}) {
    Status s = CloseFileRec(files_[id]);
    if (status == 0) status = s;
  }
  closed_ = true;
  return status;
}

Status HudsonMsgBase::ReadInfo(HudsonInfo* info) {
  FileRec& f = files_[kInfo];
  uint8_t bytes[hudson::kInfoSize];
  size_t got = 0;
  Status s = hudson::ReadAt(f, 0, bytes, sizeof bytes, &got);
  if (s == 0 && got != sizeof bytes) s = kShortRead;
  if (s == 0) *info = hudson::DecodeInfo(bytes);
  return s;
}

Status HudsonMsgBase::WriteInfo(const HudsonInfo& info) {
  FileRec& f = files_[kInfo];
  uint8_t bytes[hudson::kInfoSize];
  hudson::EncodeInfo(info, bytes);
  return hudson::WriteAt(f, 0, bytes, sizeof bytes);
}

int32_t HudsonMsgBase::ActiveCount() {
  if (!open_ || closed_) return 0;
  FlushGathered();
  HudsonInfo info;
  Status s = ReadInfo(&info);
  if (s != 0) {
    last_status_ = s;
    return 0;
  }
  return info.active;
}

void HudsonMsgBase::ScanBoardHighs(uint16_t highs[hudson::kBoardCount]) {
  for (int b = 0; b < hudson::kBoardCount; ++b) highs[b] = 0;
  if (!open_ || closed_) return;
  FlushGathered();
  hudson::IndexWindow window;
  hudson::HudsonIndexEntry e;
  Status s = 0;
  for (int64_t pos = 0; window.At(files_[kIdx], pos, false, &e, &s); ++pos) {
    if (e.number == hudson::kDeletedNumber || e.board < 1 || e.board > hudson::kBoardCount) {
      continue;
    }
    if (e.number > highs[e.board - 1]) highs[e.board - 1] = e.number;
  }
  if (s != 0) last_status_ = s;
}

}  // namespace msgbase
