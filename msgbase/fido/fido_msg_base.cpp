#include "msgbase/fido/fido_msg_base.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/core/line_reader.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/core/write_batch.h"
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
// A message file is read in chunks until its text's closing zero byte
// shows: the first chunk holds a message of ordinary size whole, the
// later ones grow up to kLargestChunk.
constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kLargestChunk = 1024 * 1024;

const char kLastReadName[] = "lastread";

}  // namespace

// --- the area ---

namespace {

// "<number>.msg": the name the driver gives a message file.
std::string MessageFileName(int32_t number) {
  char name[16];
  size_t n = sizeof name;
  name[--n] = 'g';
  name[--n] = 's';
  name[--n] = 'm';
  name[--n] = '.';
  uint32_t v = static_cast<uint32_t>(number);
  do {
    name[--n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return std::string(name + n, sizeof name - n);
}

}  // namespace

FidoMsgBase::~FidoMsgBase() { EndBatch(); }

void FidoMsgBase::SetBasePath(const std::string& path) {
  EndBatch();
  base_path_ = path;
  if (!base_path_.empty() && base_path_.back() != '\\' && base_path_.back() != '/') {
    base_path_ += '\\';
  }
  listing_.Invalidate();
  dir_.Close();
  own_changes_.clear();
  loaded_number_ = 0;
}

Status FidoMsgBase::OpenBase() {
  // No directory is no place to take for the current one.
  if (base_path_.empty()) return kPathNotFound;
  return RefreshListing();
}

Status FidoMsgBase::OpenDirectory() {
  if (dir_.is_open()) return 0;
  Status s = dir_.Open(base_path_);
  if (s != 0) return s == kFileNotFound ? kPathNotFound : s;
  // Without a watch (the system's limit on watches is reached) the change
  // stamp stands in for it.
  dir_.Watch();
  own_changes_.clear();
  return 0;
}

Status FidoMsgBase::RefreshListing() {
  Status s = OpenDirectory();
  if (s != 0) {
    listing_.SetEmpty();
    return s;
  }
  // Whatever the watch reported up to now is in the new listing.
  bool lost = false;
  dir_.TakeChanges(&changes_, &lost);
  own_changes_.clear();
  return listing_.Refresh(dir_);
}

bool FidoMsgBase::ListingCurrent() {
  if (!listing_.valid() || !dir_.is_open()) return false;
  if (!dir_.watching()) return listing_.Current(dir_);
  bool lost = false;
  dir_.TakeChanges(&changes_, &lost);
  bool current = !lost;
  for (const platform::DirChange& change : changes_) {
    if (!own_changes_.empty() && own_changes_.front() == change) {
      own_changes_.pop_front();
    } else if (fido::IsMessageName(change.name)) {
      current = false;  // another program's message
    }
    // Other names (the last-read file, another program's temporary
    // files) are no messages: the listing stays as it is.
  }
  return current;
}

void FidoMsgBase::FreshListing() {
  // Without a watch a stamp cannot tell two changes within one tick of the
  // file system's clock apart: a walk lists afresh.
  if (dir_.watching() && ListingCurrent()) return;
  RefreshListing();
}

void FidoMsgBase::EnsureListing() {
  if (!listing_.valid()) RefreshListing();
}

const std::string* FidoMsgBase::FileNameOf(int32_t number) {
  EnsureListing();
  const std::string* name = listing_.NameOf(number);
  if (name == nullptr && !ListingCurrent()) {
    RefreshListing();
    name = listing_.NameOf(number);
  }
  return name;
}

Status FidoMsgBase::CloseBase() {
  EndBatch();
  return 0;
}

bool FidoMsgBase::LockBase() {
  ++lock_depth_;
  return false;
}

bool FidoMsgBase::UnlockBase() {
  if (lock_depth_ > 0 && --lock_depth_ == 0) EndBatch();
  return false;
}

Status FidoMsgBase::Flush() {
  EndBatch();
  return 0;
}

int32_t FidoMsgBase::GatheredCount() { return static_cast<int32_t>(batch_.size()); }

void FidoMsgBase::EndBatch() {
  if (batch_.empty()) return;
  // Every file of the batch went in whole under its number when it was
  // written: its texts, headers and names are all in place.
  ReachedBatchStep(BatchStep::kTextsWritten);
  ReachedBatchStep(BatchStep::kHeadersWritten);
  ReachedBatchStep(BatchStep::kIndexWritten);
  batch_.clear();
  batch_bytes_ = 0;
}

void FidoMsgBase::DropBatch() {
  // The newest first, so that what a kill leaves is still the area's
  // messages up to some number.
  for (auto it = batch_.rbegin(); it != batch_.rend(); ++it) {
    const std::string name = MessageFileName(*it);
    Status s = dir_.Remove(name);
    if (s == 0 && dir_.watching()) own_changes_.push_back({false, name});
    listing_.Remove(*it);
  }
  if (!dir_.watching()) listing_.Restamp(dir_);
  batch_.clear();
  batch_bytes_ = 0;
}

Status FidoMsgBase::CreateBase(uint16_t, uint16_t) { return 0; }

namespace {

// The zone of the address of a MSGID control line; 0 for other lines and
// an address without a zone.
uint16_t MsgidZone(std::string_view line) {
  if (line.compare(0, 8, "\x01MSGID: ") != 0) return 0;
  NetAddr a;
  const std::string_view word = NthWordView(line.substr(1), 2);
  if (word.find(':') == std::string_view::npos || !ParseNetAddr(word, NetAddr(), &a)) return 0;
  return a.Zone;
}

}  // namespace

// --- setters ---

void FidoMsgBase::SetDestAddr(const NetAddr& addr) {
  dest_ = addr;
  header_.dest_net = addr.Net;
  header_.dest_node = addr.Node;
  if (addr.Point != 0 && !wrote_topt_) {
    PutAddressLine(ToptLine(addr.Point));
    wrote_topt_ = true;
  }
  if (mail_kind_ == NetMail && dest_.Zone != 0 && orig_.Zone != 0 && !wrote_intl_) {
    PutIntlLine();
    wrote_intl_ = true;
  }
}

void FidoMsgBase::SetOrigAddr(const NetAddr& addr) {
  orig_ = addr;
  header_.orig_net = addr.Net;
  header_.orig_node = addr.Node;
  if (addr.Point != 0 && !wrote_fmpt_) {
    PutAddressLine(FmptLine(addr.Point));
    wrote_fmpt_ = true;
  }
  if (mail_kind_ == NetMail && dest_.Zone != 0 && orig_.Zone != 0 && !wrote_intl_) {
    PutIntlLine();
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

void FidoMsgBase::SetDateText(const std::string& date) { PutDateText(date); }

void FidoMsgBase::SetTimeText(const std::string& time) { PutTimeText(time); }

void FidoMsgBase::PutDateText(std::string_view date) {
  date = date.substr(0, 8);
  date_text_.assign(date.data(), date.size());
  fido::WriteDatePart(date_text_, header_.date_time.data());
}

void FidoMsgBase::PutTimeText(std::string_view time) {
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

void FidoMsgBase::PutTextBytes(const char* bytes, size_t n) {
  PutBytes(reinterpret_cast<const uint8_t*>(bytes), n);
}

void FidoMsgBase::PutBytes(const uint8_t* p, size_t n) {
  // Characters past what a text position can express are dropped.
  size_t room = kMaxText - std::min(kMaxText, text_.position());
  text_.Put(p, std::min(n, room));
  text_scanned_ = false;
}

void FidoMsgBase::PutLine(const std::string& text) {
  // One line of each kind: whichever comes first, the caller's line or the
  // address setter's, is the one stored.
  bool* written = nullptr;
  switch (fido::KindOfControlLine(text)) {
    case AddressLine::kIntl:
      // The zones read back are those of the line stored.
      if (!wrote_intl_) fido::ApplyAddressLine(text, &dest_, &orig_);
      written = &wrote_intl_;
      break;
    case AddressLine::kTopt:
      written = &wrote_topt_;
      break;
    case AddressLine::kFmpt:
      written = &wrote_fmpt_;
      break;
    case AddressLine::kNone:
      if (composed_msgid_zone_ == 0 && text.size() >= 8 && std::memcmp(text.data(), "\x01MSGID: ", 8) == 0) {
        // Its zone is read when it is asked for (ComposedZone), or when a
        // later MSGID line might be the one that counts.
        if (msgid_pending_) composed_msgid_zone_ = MsgidZone(pending_msgid_);
        msgid_pending_ = composed_msgid_zone_ == 0;
        if (msgid_pending_) pending_msgid_.assign(text);
      }
      break;
  }
  if (written != nullptr) {
    if (*written) return;
    *written = true;
  }
  PutText(text);
  PutChar(kCr);
}

void FidoMsgBase::PutAddressLine(const std::string& line) {
  if (text_.position() > 0 && text_.Last() != kCr) PutChar(kCr);
  PutText(line);
  PutChar(kCr);
}

void FidoMsgBase::PutIntlLine() {
  // What IntlLine makes, written in place: both nodes, never a point;
  // then the line ends, all of it put at once.
  char line[1 + 6 + 2 * kNetAddrTextMax + 1 + 1];
  char* p = line;
  if (text_.position() > 0 && text_.Last() != kCr) *p++ = static_cast<char>(kCr);
  *p++ = static_cast<char>(kKludgeMark);
  std::memcpy(p, "INTL ", 5);
  p = PutNetAddr(NetAddr{dest_.Zone, dest_.Net, dest_.Node, 0}, p + 5);
  *p++ = ' ';
  p = PutNetAddr(NetAddr{orig_.Zone, orig_.Net, orig_.Node, 0}, p);
  *p++ = static_cast<char>(kCr);
  PutBytes(reinterpret_cast<const uint8_t*>(line), static_cast<size_t>(p - line));
}

Status FidoMsgBase::WriteMessage() {
  loaded_number_ = 0;
  Status s = OpenDirectory();
  if (s != 0) return s;
  header_.date_arrived = NowPacked();
  header_.date_written = fido::PackedFromTexts(date_text_, time_text_);

  // Header, text and the closing zero byte, written in one piece.
  const size_t size = fido::kHeaderSize + text_.position() + 1;
  try {
    if (write_buf_.size() < size) write_buf_.resize(size);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  uint8_t* bytes = write_buf_.data();
  fido::EncodeHeader(header_, bytes);
  if (text_.position() > 0) {
    std::memcpy(bytes + fido::kHeaderSize, text_.data(), text_.position());
  }
  bytes[size - 1] = 0;

  // The listing stands for the directory as long as nobody else changed
  // it; otherwise it is taken afresh, so that the new number lies above
  // every message present, in whatever case its name is spelled. Checked
  // last thing before publishing, so that the window in which a twin made
  // by another program goes unseen is as short as it can be; in a batch,
  // once at its first message.
  const bool gathering = lock_depth_ > 0;
  if ((!gathering || batch_.empty()) && !ListingCurrent()) RefreshListing();
  int64_t number = static_cast<int64_t>(listing_.Highest16()) + 1;
  for (;;) {
    if (number > kHighestNumber) return kStatusNumbersExhausted;
    s = PublishMessage(static_cast<int32_t>(number), bytes, size);
    if (s == kFileExists) {
      // Another program took the number just now: look again and go on
      // above everything present.
      RefreshListing();
      number = std::max<int64_t>(number + 1, listing_.Highest16() + 1);
      continue;
    }
    if (s != 0) {
      // A batch is stored whole or not at all.
      if (gathering) DropBatch();
      return s;
    }
    current_ = static_cast<int32_t>(number);
    if (gathering) {
      batch_.push_back(current_);
      batch_bytes_ += size;
      if (batch_bytes_ >= kBatchBytes) EndBatch();
    }
    return 0;
  }
}

Status FidoMsgBase::PublishMessage(int32_t number, const uint8_t* bytes, size_t size) {
  const std::string name = MessageFileName(number);
  // Exclusive: a file of this very name is never replaced. Other
  // spellings of the number are known from the listing.
  Status s = dir_.Publish(name, bytes, size);
  if (s != 0) return s;
  if (dir_.watching()) own_changes_.push_back({true, name});
  listing_.Add(number, name);
  if (TwinAppeared(name)) {
    // "7.MSG" appeared beside our "7.msg" since the listing was taken: the
    // number is not free after all.
    if (dir_.Remove(name) == 0 && dir_.watching()) {
      own_changes_.push_back({false, name});
    }
    listing_.Remove(number);
    return kFileExists;
  }
  if (!dir_.watching()) listing_.Restamp(dir_);
  return 0;
}

namespace {

// The eight spellings of a message file name's ".msg" ending.
std::string SpellingOf(const std::string& name, int mask) {
  std::string twin = name;
  const size_t ext = twin.size() - 3;
  for (int i = 0; i < 3; ++i) {
    char c = name[ext + static_cast<size_t>(i)];
    twin[ext + static_cast<size_t>(i)] = (mask >> i) & 1 ? UpperChar(c) : c;
  }
  return twin;
}

}  // namespace

bool FidoMsgBase::TwinAppeared(const std::string& name) {
  // With a watch, the listing was proved current just before the file was
  // published (in a batch, before its first file): every twin made before
  // then was seen there.
  if (dir_.watching()) return false;
  // No watch: a stamp cannot tell two changes within one tick of the file
  // system's clock apart. The number part is digits, so the eight
  // spellings of the extension are all there is to look at.
  for (int mask = 1; mask < 8; ++mask) {
    if (dir_.Exists(SpellingOf(name, mask))) return true;
  }
  return false;
}

// --- reading the text ---

uint8_t FidoMsgBase::NextChar() { return text_.Next(); }

bool FidoMsgBase::AtTextEnd() { return text_.AtEnd(); }

std::string FidoMsgBase::NextLine(uint16_t max_len) {
  return text_.NextLine(max_len, last_wrapped_, LineReaderRules{true});
}

void FidoMsgBase::NextLineInto(uint16_t max_len, std::string& line) {
  text_.NextLineInto(max_len, last_wrapped_, line, LineReaderRules{true});
}

bool FidoMsgBase::LastLineWrapped() { return last_wrapped_; }

void FidoMsgBase::ReadWholeText(std::string& text) {
  RewindText();
  text_.CopyReadable(text);
}

// --- getters ---

namespace {

// FieldToText of the first `limit` bytes of a text field, as a view of
// the field itself.
std::string_view FieldView(const uint8_t* field, size_t limit) {
  const void* nul = std::memchr(field, 0, limit);
  const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : limit;
  return std::string_view(reinterpret_cast<const char*>(field), n);
}

}  // namespace

std::string FidoMsgBase::GetFromName() { return std::string(FromNameView()); }

std::string FidoMsgBase::GetToName() { return std::string(ToNameView()); }

std::string FidoMsgBase::GetSubject() { return std::string(SubjectView()); }

std::string_view FidoMsgBase::FromNameView() { return FieldView(header_.from_name.data(), fido::kNameLimit); }

std::string_view FidoMsgBase::ToNameView() { return FieldView(header_.to_name.data(), fido::kNameLimit); }

std::string_view FidoMsgBase::SubjectView() { return FieldView(header_.subject.data(), fido::kSubjectLimit); }

std::string_view FidoMsgBase::DateTextView() { return date_text_; }

std::string_view FidoMsgBase::TimeTextView() { return time_text_; }

uint16_t FidoMsgBase::GetCost() { return header_.cost; }
std::string FidoMsgBase::GetDateText() { return date_text_; }
std::string FidoMsgBase::GetTimeText() { return time_text_; }

namespace {

// Bytes 16-18 of a DateTime field of the usual form: ':' and two digits.
constexpr size_t kSecondsAt = 17;

bool HasSeconds(const uint8_t* field) {
  return field[kSecondsAt - 1] == ':' && field[13] == ':' && field[kSecondsAt] >= '0' &&
         field[kSecondsAt] <= '9' && field[kSecondsAt + 1] >= '0' && field[kSecondsAt + 1] <= '9';
}

}  // namespace

MailKind FidoMsgBase::GetMailKind() {
  if (!text_scanned_) return MailKindOfText(text_.data(), text_.readable_size(), orig_, dest_);
  // What MailKindOfText would find, from the lines LoadHeader looked at.
  if (text_echo_) return EchoMail;
  return text_net_ || orig_.Point != 0 || dest_.Point != 0 ? NetMail : LocalMail;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Sets *s to the n characters at p, over its own characters when it has
// as many already (a date or time text replaced by the next one).
void SetShortText(const char* p, size_t n, std::string* s) {
  if (s->size() != n) s->resize(n);
  std::memcpy(&(*s)[0], p, n);
}
uint16_t TwoDigitValue(const char* p) { return static_cast<uint16_t>((p[0] - '0') * 10 + p[1] - '0'); }
void PutTwoDigits(uint16_t v, char* p) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// DateTimeOfTexts of an "MM-DD-YY" and an "HH:MM" text of digits, which
// is what a field of the usual form reads as; false for other texts.
bool DateTimeOfDigits(const std::string& date, const std::string& time, DateTimeRec* dt) {
  if (date.size() != 8 || time.size() != 5) return false;
  for (size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigit(date[i])) return false;
  }
  for (size_t i : {0, 1, 3, 4}) {
    if (!IsDigit(time[i])) return false;
  }
  const uint16_t yy = TwoDigitValue(&date[6]);
  dt->year = static_cast<uint16_t>(yy + (yy < 80 ? 2000 : 1900));
  dt->month = TwoDigitValue(&date[0]);
  dt->day = TwoDigitValue(&date[3]);
  dt->hour = TwoDigitValue(&time[0]);
  dt->minute = TwoDigitValue(&time[3]);
  dt->second = 0;
  return true;
}

}  // namespace

DateTimeRec FidoMsgBase::GetDateTime() {
  DateTimeRec dt;
  if (!DateTimeOfDigits(date_text_, time_text_, &dt)) dt = DateTimeOfTexts(date_text_, time_text_);
  const uint8_t* field = header_.date_time.data();
  if (HasSeconds(field)) {
    dt.second = static_cast<uint16_t>((field[kSecondsAt] - '0') * 10 + field[kSecondsAt + 1] - '0');
  }
  return dt;
}

void FidoMsgBase::SetDateTime(const DateTimeRec& when) {
  if (when.month < 100 && when.day < 100 && when.hour < 100 && when.minute < 100) {
    // The texts DateTextOf and TimeTextOf give, made in place.
    char date[8] = {0, 0, '-', 0, 0, '-', 0, 0};
    PutTwoDigits(when.month, date);
    PutTwoDigits(when.day, date + 3);
    PutTwoDigits(static_cast<uint16_t>(when.year % 100), date + 6);
    char time[5] = {0, 0, ':', 0, 0};
    PutTwoDigits(when.hour, time);
    PutTwoDigits(when.minute, time + 3);
    SetShortText(date, sizeof date, &date_text_);
    SetShortText(time, sizeof time, &time_text_);
    fido::WriteDateTimeParts(date, time, header_.date_time.data());
  } else {
    MsgBase::SetDateTime(when);
  }
  uint8_t* field = header_.date_time.data();
  if (HasSeconds(field) && when.second < 60) {
    field[kSecondsAt] = static_cast<uint8_t>('0' + when.second / 10);
    field[kSecondsAt + 1] = static_cast<uint8_t>('0' + when.second % 10);
  }
}
int32_t FidoMsgBase::GetReplyTo() { return header_.reply_to; }
int32_t FidoMsgBase::GetNextReply() { return header_.next_reply; }
int32_t FidoMsgBase::CurrentNumber() { return current_; }
// A message being composed shows the zones it will be read back with:
// without an INTL line, those of its MSGID line or the default zone.
uint16_t FidoMsgBase::ComposedZone(uint16_t zone) {
  if (loaded_number_ != 0 || wrote_intl_) return zone;
  if (msgid_pending_) {
    composed_msgid_zone_ = MsgidZone(pending_msgid_);
    msgid_pending_ = false;
  }
  return composed_msgid_zone_ != 0 ? composed_msgid_zone_ : default_zone_;
}

void FidoMsgBase::GetOrigAddr(NetAddr& addr) {
  addr = orig_;
  addr.Zone = ComposedZone(orig_.Zone);
}

void FidoMsgBase::GetDestAddr(NetAddr& addr) {
  addr = dest_;
  addr.Zone = ComposedZone(dest_.Zone);
}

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

bool FidoMsgBase::IsDeleted() {
  EndBatch();
  if (current_ != 0 && current_ == loaded_number_) {
    return load_status_ == kStatusMessageMissing;
  }
  const std::string* name = FileNameOf(current_);
  return name == nullptr || !dir_.Exists(*name);
}

bool FidoMsgBase::IsEchoPending() { return true; }

// --- navigation ---

int32_t FidoMsgBase::GetPosition() { return current_; }

void FidoMsgBase::SetPosition(int32_t position) { current_ = position; }

Status FidoMsgBase::ReadMessageFile(size_t* used) {
  *used = 0;
  const std::string* name = FileNameOf(current_);
  if (name == nullptr) return kStatusMessageMissing;
  // One File for every read, so that the room of its name is kept; closed
  // on every way out.
  platform::File& file = read_file_;
  struct Closer {
    platform::File& file;
    ~Closer() {
      if (file.is_open()) file.Close();
    }
  } closer{file};
  Status s = dir_.OpenFile(*name, platform::kReadDenyNone, &file);
  if (s == kFileNotFound && !ListingCurrent()) {
    // Renamed or deleted since the listing was taken: look again.
    RefreshListing();
    name = listing_.NameOf(current_);
    s = name == nullptr ? kFileNotFound
                        : dir_.OpenFile(*name, platform::kReadDenyNone, &file);
  }
  // A link that leads nowhere stands where the message should be: the
  // message is there but cannot be read.
  if ((s == kFileNotFound || s == kPathNotFound) && name != nullptr && dir_.Exists(*name)) {
    return kAccessDenied;
  }
  if (s == kFileNotFound || s == kPathNotFound) return kStatusMessageMissing;
  if (s != 0) return s;

  // Chunk by chunk until the text's zero byte or the end of the file, so
  // that memory follows the text, not the file: a huge or sparse file
  // whose text ends early costs one chunk.
  const size_t limit = kMaxText + fido::kHeaderSize;
  size_t chunk = kFirstChunk;
  try {
    while (*used < limit) {
      const size_t want = std::min(chunk, limit - *used);
      if (read_buf_.size() < *used + want) read_buf_.resize(*used + want);
      size_t got = 0;
      s = file.ReadSome(read_buf_.data() + *used, want, &got);
      if (s != 0) return s;
      const size_t from = std::max(*used, fido::kHeaderSize);
      *used += got;
      if (got < want) break;  // the end of the file
      if (from < *used && std::memchr(read_buf_.data() + from, 0, *used - from) != nullptr) {
        break;
      }
      chunk = std::min(chunk * 2, kLargestChunk);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // A file that ends inside the header is no message.
  if (*used < fido::kHeaderSize) return kStatusMessageDamaged;
  return 0;
}

void FidoMsgBase::LoadHeader() {
  EndBatch();
  last_wrapped_ = false;
  wrote_intl_ = wrote_topt_ = wrote_fmpt_ = false;
  size_t used = 0;
  load_status_ = ReadMessageFile(&used);
  loaded_number_ = current_;

  header_ = fido::FidoHeader();
  text_.Clear();
  text_scanned_ = false;
  if (load_status_ == 0) {
    header_ = fido::DecodeHeader(read_buf_.data(), used);
  }
  dest_ = NetAddr{default_zone_, header_.dest_net, header_.dest_node, 0};
  orig_ = NetAddr{default_zone_, header_.orig_net, header_.orig_node, 0};
  if (load_status_ != 0) return;  // date and time keep their last values

  // A blank date text leaves the date to the binary stamp.
  const uint8_t* field = header_.date_time.data();
  if (fido::IsBlankDateField(field)
          ? !fido::DateFromStamp(header_.date_written, &date_text_, &time_text_)
          : !fido::ParseDateTimeField(field, &date_text_, &time_text_)) {
    date_text_ = fido::kFallbackDate;
    time_text_ = fido::kFallbackTime;
  }
  // The text up to its zero byte; what follows it was not read, or is
  // never looked at.
  if (used > fido::kHeaderSize) {
    text_.Load(read_buf_.data() + fido::kHeaderSize, used - fido::kHeaderSize,
               TextBuffer::End::kAtNul);
  }
  ScanLoadedText();
  text_.Rewind();
  last_wrapped_ = false;
}

namespace {

// Whether the n bytes at p begin with `prefix`.
bool StartsWith(const uint8_t* p, size_t n, std::string_view prefix) {
  return n >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

}  // namespace

void FidoMsgBase::ScanLoadedText() {
  // From line start to line start: a plain line is passed over in one
  // run; only a line that begins as an address or MSGID line is read as
  // the programs read it (cut at kScanLineLimit) and examined. A line end
  // is a carriage return, a line feed, or both. The MSGID lines matter
  // only when no INTL line is found: they are read at the end.
  const uint8_t* const p = text_.data();
  const size_t n = text_.readable_size();
  // Most texts end their lines with carriage returns alone: then the
  // next one ends the line.
  const bool line_feeds = std::memchr(p, kLf, n) != nullptr;
  auto line_length = [p, n, line_feeds](size_t pos) {
    if (line_feeds) return PlainRunLength(p + pos, n - pos);
    const void* cr = std::memchr(p + pos, kCr, n - pos);
    return cr == nullptr ? n - pos : static_cast<size_t>(static_cast<const uint8_t*>(cr) - (p + pos));
  };
  bool intl = false;
  size_t first_msgid = n;  // where the first MSGID line starts
  text_echo_ = false;
  text_net_ = false;
  for (size_t pos = 0; pos < n;) {
    const uint8_t* const start = p + pos;
    const size_t left = n - pos;
    AddressLine kind = AddressLine::kNone;
    switch (start[0]) {
      case 'S':
        if (StartsWith(start, left, "SEEN-BY: ")) text_echo_ = true;
        break;
      case ' ':
        if (StartsWith(start, left, " * Origin: ")) text_echo_ = true;
        break;
      case kKludgeMark:
        kind = fido::KindOfLineStart(start, left);
        if (kind != AddressLine::kNone && left > 5 && start[5] == ' ' &&
            std::memcmp(start + 1, kind == AddressLine::kIntl   ? "INTL"
                                   : kind == AddressLine::kTopt ? "TOPT"
                                                                : "FMPT",
                        4) == 0) {
          text_net_ = true;
        }
        if (first_msgid == n && StartsWith(start, left, "\x01MSGID: ")) first_msgid = pos;
        break;
      case 'I': case 'i': case 'T': case 't': case 'F': case 'f':
        kind = fido::KindOfLineStart(start, left);
        break;
      default:
        break;
    }
    const size_t length = line_length(pos);
    if (kind != AddressLine::kNone) {
      const std::string_view line = ScannedLine(pos, length);
      if (fido::KindOfControlLine(line) == AddressLine::kIntl) intl = true;
      fido::ApplyAddressLine(line, &dest_, &orig_);
    }
    pos += length;
    if (pos < n) pos += p[pos] == kCr && pos + 1 < n && p[pos + 1] == kLf ? 2 : 1;
  }
  if (!intl) {
    const uint16_t zone = MsgidZoneFrom(first_msgid);
    if (zone != 0) dest_.Zone = orig_.Zone = zone;
  }
  text_scanned_ = true;
}

std::string_view FidoMsgBase::ScannedLine(size_t pos, size_t length) {
  // Shorter than the limit, the line is its bytes as they stand.
  if (length < kScanLineLimit) {
    return std::string_view(reinterpret_cast<const char*>(text_.data()) + pos, length);
  }
  text_.Rewind();
  text_.SetPosition(pos);
  last_wrapped_ = false;
  NextLineInto(kScanLineLimit, scan_line_);
  return scan_line_;
}

uint16_t FidoMsgBase::MsgidZoneFrom(size_t pos) {
  const uint8_t* const p = text_.data();
  const size_t n = text_.readable_size();
  while (pos < n) {
    const size_t length = PlainRunLength(p + pos, n - pos);
    if (StartsWith(p + pos, n - pos, "\x01MSGID: ")) {
      const uint16_t zone = MsgidZone(ScannedLine(pos, length));
      if (zone != 0) return zone;
    }
    pos += length;
    if (pos < n) pos += p[pos] == kCr && pos + 1 < n && p[pos + 1] == kLf ? 2 : 1;
  }
  return 0;
}

void FidoMsgBase::RewindText() {
  text_.Rewind();
  last_wrapped_ = false;
}

void FidoMsgBase::StartNewMessage() {
  loaded_number_ = 0;
  header_ = fido::FidoHeader();
  text_.Clear();
  text_scanned_ = false;
  dest_ = NetAddr();
  orig_ = NetAddr();
  wrote_intl_ = wrote_topt_ = wrote_fmpt_ = false;
  composed_msgid_zone_ = 0;
  msgid_pending_ = false;
}

void FidoMsgBase::SeekFirst(int32_t number) {
  EndBatch();
  FreshListing();
  current_ = listing_.FirstAtOrAbove(number);
}

void FidoMsgBase::SeekNext() {
  EndBatch();
  EnsureListing();
  current_ = listing_.FirstAtOrAbove(static_cast<int64_t>(current_) + 1);
}

void FidoMsgBase::SeekPrior() {
  EndBatch();
  EnsureListing();
  current_ = listing_.LastAtOrBelow(static_cast<int64_t>(current_) - 1);
}

bool FidoMsgBase::SeekFound() { return current_ != 0; }

void FidoMsgBase::FindFirstTo(const std::string& name1, const std::string& name2) {
  EndBatch();
  wanted1_ = UpperText(name1).substr(0, fido::kNameLimit);
  wanted2_ = UpperText(name2).substr(0, fido::kNameLimit);
  current_ = 0;
  FreshListing();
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
  EndBatch();
  FreshListing();
  return listing_.Highest16();
}

void FidoMsgBase::SetMailKind(MailKind kind) { mail_kind_ = kind; }

uint16_t FidoMsgBase::AreaNumber() { return 0; }

void FidoMsgBase::RewriteHeader() {
  EndBatch();
  // Only an existing file is rewritten: a deleted message stays deleted.
  const std::string* name = FileNameOf(current_);
  if (name == nullptr) return;
  platform::File file;
  if (dir_.OpenFile(*name, platform::kReadWriteDenyNone, &file) != 0) return;
  uint8_t bytes[fido::kHeaderSize];
  fido::EncodeHeader(header_, bytes);
  if (file.Seek(0) == 0) file.Write(bytes, fido::kHeaderSize);
}

void FidoMsgBase::DeleteCurrent() {
  EndBatch();
  const std::string* listed = FileNameOf(current_);
  if (listed == nullptr) return;  // no file: nothing to do
  const std::string name = *listed;
  const bool current = !dir_.watching() && listing_.Current(dir_);
  Status s = dir_.Remove(name);
  if (s == 0 && dir_.watching()) own_changes_.push_back({false, name});
  if (s == 0 || s == platform::kFileNotFound || s == platform::kPathNotFound) {
    listing_.Remove(current_);
    if (current) listing_.Restamp(dir_);
    if (loaded_number_ == current_) loaded_number_ = 0;
  }
}

int32_t FidoMsgBase::ActiveCount() {
  EndBatch();
  FreshListing();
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
