#include "msgbase/ezy/ezy_msg_base.h"

#include "msgbase/ezy/ezy_lastread.h"
#include "msgbase/ezy/ezy_shared.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace msgbase {
namespace {

HeaderProfile EzyProfile() {
  HeaderProfile p;
  p.from_limit = ezy::kNameLimit;
  p.to_limit = ezy::kNameLimit;
  p.subject_limit = ezy::kSubjectLimit;
  p.flags = kAllFlags & ~kFlagAuditReq;  // the format has no such bit
  p.cost = true;
  p.reply_bits = 16;
  // A DOS stamp.
  p.first_year = 1980;
  p.last_year = 2107;
  p.second_step = 2;
  return p;
}

// Creates `name` empty unless it exists; an existing file is kept.
// `*made` tells whether this call made it.
Status CreateAreaFile(const std::string& name, bool* made) {
  platform::File f;
  *made = false;
  Status s = f.CreateNew(name);
  // Made meanwhile by another program, unless what stands there is no
  // file (a folder, a link to nowhere).
  if (s == kFileExists) return FileExists(name) ? kOk : kAccessDenied;
  if (s != kOk) return s;
  *made = true;
  return f.Close();
}

}  // namespace

EzyMsgBase::EzyMsgBase() : HeaderMsgBase(EzyProfile()) {}

EzyMsgBase::~EzyMsgBase() { CloseBase(); }

void EzyMsgBase::SetBasePath(const std::string& path) {
  names_ = ezy::NameArea(path);
}

Status EzyMsgBase::NameStatus() const {
  if (!names_.valid) return kStatusAreaOutOfRange;
  // No directory is no place to take for the current one.
  if (names_.base_dir.empty()) return kPathNotFound;
  return kOk;
}

bool EzyMsgBase::BaseExists() {
  if (NameStatus() != kOk) return false;
  int64_t headers = FileSizeOf(names_.header_file);
  int64_t texts = FileSizeOf(names_.text_file);
  if (headers >= 0 && texts >= 0) {
    // Both files of the area, holding nothing, without the shared files
    // beside them: a making cut short, which CreateBase finishes.
    if (headers == 0 && texts == 0 && !ezy::SharedFilesExist(names_.base_dir)) return false;
    return true;
  }
  // One file alone that holds something is a damaged area, which OpenBase
  // refuses; one empty file alone is an area whose making was cut short.
  return headers > 0 || texts > 0;
}

Status EzyMsgBase::CreateBase(uint16_t /*max_msgs*/, uint16_t /*days*/) {
  Status s = NameStatus();
  if (s != kOk) return s;
  // The base directory must exist; the area's folder in it (spelled in
  // lower case) is made here when it is missing, and taken away again
  // when the area's files cannot be made in it.
  platform::DirEntry folder;
  const bool had_folder = platform::GetEntry(names_.area_dir, &folder) == kOk;
  s = platform::MakeDirectory(names_.area_dir);
  if (s != kOk) return s;
  bool made_header = false, made_text = false;
  s = CreateAreaFile(names_.header_file, &made_header);
  if (s == kOk) s = CreateAreaFile(names_.text_file, &made_text);
  if (s != kOk) {
    if (made_header) platform::DeleteFile(names_.header_file);
    if (!had_folder) platform::RemoveDirectory(names_.area_dir);
    return s;
  }
  // The shared files are a help for other programs; their errors do not
  // make the area unusable.
  ezy::CreateSharedFiles(names_.base_dir);
  return kOk;
}

Status EzyMsgBase::OpenBase() {
  CloseBase();
  Status name_status = NameStatus();
  if (name_status != kOk) return name_status;
  // A missing area is made by CreateBase only; the opens below fail.
  bool has_header = FileExists(names_.header_file);
  bool has_text = FileExists(names_.text_file);
  if (has_header != has_text) return kStatusAreaHalfMissing;
  BindFile(header_file_, names_.header_file);
  header_file_.mode = platform::kReadWriteDenyNone;
  BindFile(text_file_, names_.text_file);
  text_file_.mode = platform::kReadDenyNone;
  Status s = kOk;
  if (!OpenRetry(header_file_, ezy::kHeaderSize)) {
    s = header_file_.status;
  } else if (!OpenRetry(text_file_, 1)) {
    s = text_file_.status;
  }
  if (s != kOk) CloseBase();
  current_ = 0;
  found_ = false;
  ForgetLoaded();
  return s;
}

Status EzyMsgBase::CloseBase() {
  UnlockBase();
  DropWindows();
  known_records_ = 0;
  known_text_size_ = 0;
  if (header_file_.handle.is_open()) CloseFileRec(header_file_);
  if (text_file_.handle.is_open()) CloseFileRec(text_file_);
  return kOk;
}

void EzyMsgBase::SetEchoPending(bool on) {
  uint8_t bit = mail_kind_ == NetMail    ? ezy::kMsgAttrNetPending
                : mail_kind_ == EchoMail ? ezy::kMsgAttrEchoPending
                                         : 0;
  pending_bits_ = on ? pending_bits_ | bit : pending_bits_ & ~bit;
}

bool EzyMsgBase::IsEchoPending() {
  if (mail_kind_ == NetMail) return pending_bits_ & ezy::kMsgAttrNetPending;
  if (mail_kind_ == EchoMail) return pending_bits_ & ezy::kMsgAttrEchoPending;
  return false;
}

MailKind EzyMsgBase::GetMailKind() {
  if (pending_bits_ & ezy::kMsgAttrNetPending) return NetMail;
  if (pending_bits_ & ezy::kMsgAttrEchoPending) return EchoMail;
  if (!text_loaded_) LoadText();
  return ezy::KindOfText(text_.data(), text_.readable_size(), header_.orig, header_.dest);
}

bool EzyMsgBase::IsNetmail() const {
  return mail_kind_ == NetMail || (record_.MsgAttr & ezy::kMsgAttrNetPending) != 0;
}

void EzyMsgBase::StartNewMessage() {
  HeaderMsgBase::StartNewMessage();
  ForgetLoaded();
  kludge_starts_.clear();
  plain_marks_ = false;
}

void EzyMsgBase::ForgetLoaded() {
  record_ = ezy::EzyHeaderFields();
  loaded_ = 0;
  text_loaded_ = false;
  pending_bits_ = 0;
  load_status_ = 0;
  loaded_texts_stamped_ = false;
  loaded_date_text_.clear();
  loaded_time_text_.clear();
}

int32_t EzyMsgBase::RecordCount() {
  if (!header_file_.handle.is_open()) return 0;
  int64_t n = FileSizeRecords(header_file_);
  if (n < 0) return 0;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool EzyMsgBase::HasRecord(int32_t number) {
  if (number <= 0) return false;
  if (number <= known_records_) return true;
  known_records_ = RecordCount();
  return number <= known_records_;
}

void EzyMsgBase::DropWindows() {
  header_window_.clear();
  window_first_ = 0;
  text_window_.clear();
  text_window_start_ = 0;
}

bool EzyMsgBase::LockBase() {
  if (locked_) return true;
  if (!header_file_.handle.is_open()) return false;
  BindFile(locked_writer_, names_.text_file);
  locked_writer_.mode = platform::kReadWriteDenyWrite;
  if (!OpenRetry(locked_writer_, 1)) return false;
  const int64_t records = FileSizeRecords(header_file_);
  if (records >= 0) SettleShared(records);
  locked_sizes_known_ = false;  // the first write asks the files
  locked_ = true;
  return true;
}

bool EzyMsgBase::UnlockBase() {
  Flush();
  if (!locked_) return false;
  locked_ = false;
  CloseFileRec(locked_writer_);
  return true;
}

int32_t EzyMsgBase::HighestNumber() {
  Flush();
  if (header_file_.handle.is_open()) return known_records_ = RecordCount();
  int64_t size = FileSizeOf(names_.header_file);
  if (size < 0) return 0;
  return static_cast<int32_t>(size / static_cast<int64_t>(ezy::kHeaderSize));
}

int32_t EzyMsgBase::GetLastRead(int32_t user) {
  Flush();
  return ezy::ReadLastRead(names_.area, user);
}

void EzyMsgBase::SetLastRead(int32_t user, int32_t number) {
  ezy::WriteLastRead(names_.area, user, number);
}

}  // namespace msgbase
