#include "msgbase/fido/fido_msg_base.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/core/line_reader.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/fido/fido_date.h"
#include "msgbase/fido/fido_kludges.h"
#include "msgbase/fido/fido_lastread.h"
#include "platform/dos_file.h"
#include "platform/dos_status.h"

namespace msgbase {

namespace {

// Text positions are the file offsets of the text bytes: the first text
// byte follows the header.
constexpr int64_t kTextStart = static_cast<int64_t>(fido::kHeaderSize);
// Text positions must fit a signed 32-bit number; a longer text is cut.
constexpr size_t kMaxText = static_cast<size_t>(INT32_MAX) - fido::kHeaderSize - 1;
// Lines of a loaded text are examined for address control lines up to
// this many characters; the rest of a longer line is skipped.
constexpr uint16_t kScanLineLimit = 128;
constexpr size_t kReadChunk = 64 * 1024;

const char kLastReadName[] = "lastread";

}  // namespace

// --- the area ---

void FidoMsgBase::SetBasePath(const std::string& path) {
  base_path_ = path;
  if (!base_path_.empty() && base_path_.back() != '\\' && base_path_.back() != '/') {
    base_path_ += '\\';
  }
  listing_.Invalidate();
}

Status FidoMsgBase::OpenBase() { return listing_.Refresh(base_path_); }

Status FidoMsgBase::CloseBase() { return 0; }

Status FidoMsgBase::CreateBase(uint16_t, uint16_t) { return 0; }

// --- setters ---

void FidoMsgBase::SetDestAddr(const NetAddr& addr) {
  dest_ = addr;
  header_.dest_net = addr.Net;
  header_.dest_node = addr.Node;
  if (addr.Point != 0) {
    PutAddressLine(fido::ToptLine(addr.Point));
    wrote_topt_ = true;
  }
  if (orig_.Zone != 0) {
    PutAddressLine(fido::IntlLine(dest_, orig_));
    wrote_intl_ = true;
  }
}

void FidoMsgBase::SetOrigAddr(const NetAddr& addr) {
  orig_ = addr;
  header_.orig_net = addr.Net;
  header_.orig_node = addr.Node;
  if (addr.Point != 0) {
    PutAddressLine(fido::FmptLine(addr.Point));
    wrote_fmpt_ = true;
  }
  if (dest_.Zone != 0) {
    PutAddressLine(fido::IntlLine(dest_, orig_));
    wrote_intl_ = true;
  }
}

void FidoMsgBase::SetFromName(const std::string& name) {
  TextToField(name, fido::kNameLimit + 1, header_.from_name.data());
}

void FidoMsgBase::SetToName(const std::string& name) {
  TextToField(name, fido::kNameLimit + 1, header_.to_name.data());
}

void FidoMsgBase::SetSubject(const std::string& subject) {
  TextToField(subject, fido::kSubjectLimit + 1, header_.subject.data());
}

void FidoMsgBase::SetCost(uint16_t cost) { header_.cost = cost; }

void FidoMsgBase::SetReplyTo(int32_t number) {
  header_.reply_to = static_cast<uint16_t>(number);
}

void FidoMsgBase::SetNextReply(int32_t number) {
  header_.next_reply = static_cast<uint16_t>(number);
}

void FidoMsgBase::SetDateText(const std::string& date) {
  date_text_ = date.substr(0, 8);
  fido::WriteDatePart(date_text_, header_.date_time.data());
}

void FidoMsgBase::SetTimeText(const std::string& time) {
  time_text_ = fido::ZeroFilledTime(time);
  fido::WriteTimePart(time_text_, header_.date_time.data());
}

void FidoMsgBase::SetAttribute(uint16_t bit, bool on) {
  header_.attributes = static_cast<uint16_t>(on ? header_.attributes | bit
                                                : header_.attributes & ~bit);
}

void FidoMsgBase::SetLocalFlag(bool on) { SetAttribute(fido::kAttrLocal, on); }
void FidoMsgBase::SetReceivedFlag(bool on) { SetAttribute(fido::kAttrReceived, on); }
void FidoMsgBase::SetPrivateFlag(bool on) { SetAttribute(fido::kAttrPrivate, on); }
void FidoMsgBase::SetCrashFlag(bool on) { SetAttribute(fido::kAttrCrash, on); }
void FidoMsgBase::SetKillSentFlag(bool on) { SetAttribute(fido::kAttrKillSent, on); }
void FidoMsgBase::SetSentFlag(bool on) { SetAttribute(fido::kAttrSent, on); }
void FidoMsgBase::SetFileAttachFlag(bool on) { SetAttribute(fido::kAttrFileAttach, on); }
void FidoMsgBase::SetReceiptReqFlag(bool on) { SetAttribute(fido::kAttrReceiptReq, on); }
void FidoMsgBase::SetAuditReqFlag(bool on) { SetAttribute(fido::kAttrAuditReq, on); }
void FidoMsgBase::SetIsReceiptFlag(bool on) { SetAttribute(fido::kAttrIsReceipt, on); }
void FidoMsgBase::SetFileReqFlag(bool on) { SetAttribute(fido::kAttrFileRequest, on); }

// --- composing ---

void FidoMsgBase::PutChar(uint8_t c) { PutBytes(&c, 1); }

void FidoMsgBase::PutText(const std::string& text) {
  PutBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void FidoMsgBase::PutBytes(const uint8_t* p, size_t n) {
  // Characters past what a text position can express are dropped.
  size_t room = kMaxText - std::min(kMaxText, text_.position());
  text_.Put(p, std::min(n, room));
}

void FidoMsgBase::PutLine(const std::string& text) {
  switch (fido::KindOfControlLine(text)) {
    case fido::AddressLine::kIntl:
      if (wrote_intl_) return;
      break;
    case fido::AddressLine::kTopt:
      if (wrote_topt_) return;
      break;
    case fido::AddressLine::kFmpt:
      if (wrote_fmpt_) return;
      break;
    case fido::AddressLine::kNone:
      break;
  }
  PutText(text);
  PutChar(kCr);
}

void FidoMsgBase::PutAddressLine(const std::string& line) {
  if (text_.position() > 0 && text_.Last() != kCr) PutChar(kCr);
  PutText(line);
  PutChar(kCr);
}

namespace {

// True when the message file created as `path` (ending in ".msg") has a
// twin whose extension is spelled in another letter case. The number part
// is digits, so its eight spellings are all there is to look at.
bool OtherSpellingExists(const std::string& path) {
  std::string twin = path;
  const size_t ext = twin.size() - 3;
  for (int mask = 1; mask < 8; ++mask) {
    for (int i = 0; i < 3; ++i) {
      char c = path[ext + static_cast<size_t>(i)];
      twin[ext + static_cast<size_t>(i)] = (mask >> i) & 1 ? UpperChar(c) : c;
    }
    if (platform::ExactNameExists(twin)) return true;
  }
  return false;
}

}  // namespace

Status FidoMsgBase::WriteMessage() {
  // The listing stands for the directory as long as nobody else changed
  // it; otherwise it is taken afresh, so that the new number lies above
  // every message present, in whatever case its name is spelled.
  if (!listing_.Current(base_path_)) listing_.Refresh(base_path_);
  header_.date_arrived = NowPacked();
  header_.date_written = fido::PackedFromTexts(date_text_, time_text_);

  // Header, text and the closing zero byte, written in one piece.
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(fido::kHeaderSize + text_.position() + 1);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  fido::EncodeHeader(header_, bytes.data());
  if (text_.position() > 0) {
    std::memcpy(bytes.data() + fido::kHeaderSize, text_.data(), text_.position());
  }
  bytes.back() = 0;

  int64_t number = static_cast<int64_t>(listing_.Highest16()) + 1;
  for (;;) {
    if (number > kHighestNumber) return kStatusNumbersExhausted;
    std::string name = LongToText(static_cast<int32_t>(number)) + ".msg";
    platform::File file;
    // Exclusive: a file of this very name is never replaced. Other
    // spellings of the number are known from the listing.
    Status s = file.CreateNewExact(base_path_ + name);
    if (s == platform::kFileExists) {
      // Another program took the number just now: look again and go on
      // above everything present.
      listing_.Refresh(base_path_);
      number = std::max<int64_t>(number + 1, listing_.Highest16() + 1);
      continue;
    }
    if (s != 0) return s;
    if (OtherSpellingExists(file.path())) {
      // "7.MSG" appeared beside our "7.msg" since the listing was taken:
      // the number is not free after all.
      file.Close();
      platform::DeleteFile(file.path());
      listing_.Refresh(base_path_);
      number = std::max<int64_t>(number + 1, listing_.Highest16() + 1);
      continue;
    }
    s = file.Write(bytes.data(), bytes.size());
    Status close_status = file.Close();
    if (s == 0) s = close_status;
    if (s != 0) {
      // Leave no partial message behind.
      platform::DeleteFile(file.path());
      return s;
    }
    listing_.Add(static_cast<int32_t>(number), name);
    listing_.Restamp(base_path_);
    current_ = static_cast<int32_t>(number);
    return 0;
  }
}

// --- reading the text ---

uint8_t FidoMsgBase::NextChar() { return text_.Next(); }

bool FidoMsgBase::AtTextEnd() { return text_.AtEnd(); }

std::string FidoMsgBase::NextLine(uint16_t max_len) {
  return text_.NextLine(max_len, last_wrapped_, LineReaderRules{true});
}

bool FidoMsgBase::LastLineWrapped() { return last_wrapped_; }

// --- getters ---

std::string FidoMsgBase::GetFromName() {
  return FieldToText(header_.from_name.data(), fido::kNameLimit);
}

std::string FidoMsgBase::GetToName() {
  return FieldToText(header_.to_name.data(), fido::kNameLimit);
}

std::string FidoMsgBase::GetSubject() {
  return FieldToText(header_.subject.data(), fido::kSubjectLimit);
}

uint16_t FidoMsgBase::GetCost() { return header_.cost; }
std::string FidoMsgBase::GetDateText() { return date_text_; }
std::string FidoMsgBase::GetTimeText() { return time_text_; }
int32_t FidoMsgBase::GetReplyTo() { return header_.reply_to; }
int32_t FidoMsgBase::GetNextReply() { return header_.next_reply; }
int32_t FidoMsgBase::CurrentNumber() { return current_; }
void FidoMsgBase::GetOrigAddr(NetAddr& addr) { addr = orig_; }
void FidoMsgBase::GetDestAddr(NetAddr& addr) { addr = dest_; }

bool FidoMsgBase::IsLocal() { return Attribute(fido::kAttrLocal); }
bool FidoMsgBase::IsCrash() { return Attribute(fido::kAttrCrash); }
bool FidoMsgBase::IsKillSent() { return Attribute(fido::kAttrKillSent); }
bool FidoMsgBase::IsSent() { return Attribute(fido::kAttrSent); }
bool FidoMsgBase::IsFileAttach() { return Attribute(fido::kAttrFileAttach); }
bool FidoMsgBase::IsReceiptReq() { return Attribute(fido::kAttrReceiptReq); }
bool FidoMsgBase::IsAuditReq() { return Attribute(fido::kAttrAuditReq); }
bool FidoMsgBase::IsReceipt() { return Attribute(fido::kAttrIsReceipt); }
bool FidoMsgBase::IsFileReq() { return Attribute(fido::kAttrFileRequest); }
bool FidoMsgBase::IsReceived() { return Attribute(fido::kAttrReceived); }
bool FidoMsgBase::IsPrivate() { return Attribute(fido::kAttrPrivate); }

bool FidoMsgBase::IsDeleted() { return !FileExists(MessagePath(current_)); }

bool FidoMsgBase::IsEchoPending() { return true; }

// --- navigation ---

int32_t FidoMsgBase::GetPosition() { return current_; }

void FidoMsgBase::SetPosition(int32_t position) { current_ = position; }

std::string FidoMsgBase::MessagePath(int32_t number) const {
  const std::string* listed = listing_.NameOf(number);
  if (listed != nullptr) return base_path_ + *listed;
  return base_path_ + LongToText(number) + ".msg";
}

void FidoMsgBase::EnsureListing() {
  if (!listing_.valid()) listing_.Refresh(base_path_);
}

Status FidoMsgBase::ReadMessageFile(std::vector<uint8_t>* bytes) {
  FileRec file;
  file.mode = platform::kReadDenyNone;
  BindFile(file, MessagePath(current_));
  if (!OpenRetry(file, 1)) {
    Status s = file.status;
    return (s == kFileNotFound || s == kPathNotFound) ? kStatusMessageMissing : s;
  }
  // The size is a hint: the file is read to its end, however long.
  int64_t hint = FileSizeRecords(file);
  size_t chunk = hint >= 0 && static_cast<uint64_t>(hint) < kMaxText
                     ? static_cast<size_t>(hint) + 1
                     : kReadChunk;
  Status status = 0;
  try {
    size_t limit = kMaxText + fido::kHeaderSize;
    while (bytes->size() < limit) {
      size_t old = bytes->size();
      size_t want = std::min(chunk, limit - old);
      bytes->resize(old + want);
      uint32_t got = 0;
      if (!ReadBlockRetry(file, bytes->data() + old, static_cast<uint32_t>(want), &got)) {
        bytes->resize(old);
        status = file.status;
        break;
      }
      bytes->resize(old + got);
      if (got < want) break;
      chunk = kReadChunk;
    }
  } catch (const std::bad_alloc&) {
    status = kNoMemory;
  }
  CloseFileRec(file);
  return status;
}

void FidoMsgBase::LoadHeader() {
  last_wrapped_ = false;
  wrote_intl_ = wrote_topt_ = wrote_fmpt_ = false;
  std::vector<uint8_t> bytes;
  load_status_ = ReadMessageFile(&bytes);

  header_ = fido::FidoHeader();
  text_.Clear();
  if (load_status_ == 0) {
    header_ = fido::DecodeHeader(bytes.data(), bytes.size());
  }
  dest_ = NetAddr{default_zone_, header_.dest_net, header_.dest_node, 0};
  orig_ = NetAddr{default_zone_, header_.orig_net, header_.orig_node, 0};
  if (load_status_ != 0) return;  // date and time keep their last values

  if (!fido::ParseDateTimeField(header_.date_time.data(), &date_text_,
                                &time_text_)) {
    date_text_ = fido::kFallbackDate;
    time_text_ = fido::kFallbackTime;
  }
  if (bytes.size() > fido::kHeaderSize) {
    text_.Load(bytes.data() + fido::kHeaderSize, bytes.size() - fido::kHeaderSize,
               TextBuffer::End::kAtNul);
  }
  ScanAddressLines();
  text_.Rewind();
  last_wrapped_ = false;
}

void FidoMsgBase::ScanAddressLines() {
  text_.Rewind();
  last_wrapped_ = false;
  while (!text_.AtEnd()) {
    std::string line = NextLine(kScanLineLimit);
    fido::ApplyAddressLine(line, &dest_, &orig_);
    if (last_wrapped_ && !text_.AtEnd()) {
      // Only the start of a line can hold an address; skip the rest.
      while (text_.Next() != kCr && !text_.AtEnd()) {
      }
      last_wrapped_ = false;
    }
  }
}

void FidoMsgBase::RewindText() {
  text_.Rewind();
  last_wrapped_ = false;
}

void FidoMsgBase::StartNewMessage() {
  header_ = fido::FidoHeader();
  text_.Clear();
  dest_ = NetAddr();
  orig_ = NetAddr();
  wrote_intl_ = wrote_topt_ = wrote_fmpt_ = false;
}

void FidoMsgBase::SeekFirst(int32_t number) {
  listing_.Refresh(base_path_);
  current_ = listing_.FirstAtOrAbove(number);
}

void FidoMsgBase::SeekNext() {
  EnsureListing();
  current_ = listing_.FirstAtOrAbove(static_cast<int64_t>(current_) + 1);
}

void FidoMsgBase::SeekPrior() {
  EnsureListing();
  current_ = listing_.LastAtOrBelow(static_cast<int64_t>(current_) - 1);
}

bool FidoMsgBase::SeekFound() { return current_ != 0; }

void FidoMsgBase::FindFirstTo(const std::string& name1, const std::string& name2) {
  wanted1_ = UpperText(name1).substr(0, fido::kNameLimit);
  wanted2_ = UpperText(name2).substr(0, fido::kNameLimit);
  current_ = 0;
  listing_.Refresh(base_path_);
  FindNextTo();
}

void FidoMsgBase::FindNextTo() {
  // The listing of FindFirstTo serves the whole search.
  EnsureListing();
  current_ = listing_.FirstAtOrAbove(static_cast<int64_t>(current_) + 1);
  while (current_ != 0) {
    LoadHeader();
    std::string to = UpperText(GetToName());
    if (!IsReceived() && (to == wanted1_ || to == wanted2_)) return;
    SeekNext();
  }
}

bool FidoMsgBase::FoundTo() { return SeekFound(); }

int32_t FidoMsgBase::HighestNumber() {
  listing_.Refresh(base_path_);
  return listing_.Highest16();
}

void FidoMsgBase::SetMailKind(MailKind) {}

uint16_t FidoMsgBase::AreaNumber() { return 0; }

void FidoMsgBase::RewriteHeader() {
  // Only an existing file is rewritten: a deleted message stays deleted.
  FileRec file;
  file.mode = platform::kReadWriteDenyNone;
  BindFile(file, MessagePath(current_));
  if (!OpenRetry(file, 1)) return;
  uint8_t bytes[fido::kHeaderSize];
  fido::EncodeHeader(header_, bytes);
  if (SeekRecord(file, 0) == 0) WriteBlockRetry(file, bytes, fido::kHeaderSize);
  CloseFileRec(file);
}

void FidoMsgBase::DeleteCurrent() {
  bool current = listing_.Current(base_path_);
  Status s = platform::DeleteFile(MessagePath(current_));
  if (s == 0 || s == platform::kFileNotFound || s == platform::kPathNotFound) {
    listing_.Remove(current_);
    if (current) listing_.Restamp(base_path_);
  }
}

int32_t FidoMsgBase::ActiveCount() {
  listing_.Refresh(base_path_);
  return listing_.Count();
}

int32_t FidoMsgBase::GetLastRead(int32_t user) {
  return fido::ReadLastRead(base_path_ + kLastReadName, user);
}

void FidoMsgBase::SetLastRead(int32_t user, int32_t number) {
  fido::WriteLastRead(base_path_ + kLastReadName, user, number);
}

int32_t FidoMsgBase::GetTextPosition() {
  return static_cast<int32_t>(kTextStart + static_cast<int64_t>(text_.position()));
}

void FidoMsgBase::SetTextPosition(int32_t position) {
  int64_t index = static_cast<int64_t>(position) - kTextStart;
  text_.SetPosition(index < 0 ? 0 : static_cast<size_t>(index));
}

}  // namespace msgbase
