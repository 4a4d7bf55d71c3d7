// Writing: composing a message, storing it, rewriting a stored header and
// deleting a message.
#include <limits>

#include "msgbase/core/coding.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/jam/jam_control_lines.h"
#include "msgbase/jam/jam_msg_base.h"

namespace msgbase {

using namespace jam;

namespace {

constexpr int64_t kLookupMargin = 30;
constexpr int64_t kMaxFileSize = std::numeric_limits<uint32_t>::max();

uint32_t KindBit(MailKind kind) {
  switch (kind) {
    case LocalMail:
      return kAttrTypeLocal;
    case EchoMail:
      return kAttrTypeEcho;
    case NetMail:
      return kAttrTypeNet;
  }
  return 0;
}

}  // namespace

void JamMsgBase::StartNewMessage() {
  HeaderMsgBase::StartNewMessage();
  kludges_.clear();
  msgid_crc_ = kNoCrc;
  reply_crc_ = kNoCrc;
  stored_ = jam::MessageHeader();
  now_texts_.Get(&header_.date_text, &header_.time_text);
  header_.echo_pending = true;
}

void JamMsgBase::PutKludgeLine(const std::string& line) {
  KludgeSubfield k = ParseKludgeLine(line);
  // An address line only fills in the addresses; the reader makes it
  // again from them.
  if (k.address != AddressLine::kNone) {
    ApplyAddressLine(k.address, k.address_data, &header_.orig, &header_.dest, &intl_parsers_);
    return;
  }
  if (k.is_msgid) msgid_crc_ = JamNameCrc(k.subfield.data);
  if (k.is_reply) reply_crc_ = JamNameCrc(k.subfield.data);
  kludges_.push_back(std::move(k.subfield));
}

jam::MessageHeader JamMsgBase::ComposeHeader() {
  jam::MessageHeader h;
  h.MsgIdCrc = msgid_crc_;
  h.ReplyCrc = reply_crc_;
  h.ReplyTo = static_cast<uint32_t>(header_.reply_to);
  h.NextReply = static_cast<uint32_t>(header_.next_reply);
  h.WrittenTime = header_.written_full
                      ? static_cast<uint32_t>(DateTimeToUnix(header_.written))
                      : written_seconds_.Of(header_.date_text, header_.time_text);
  h.StoredTime = static_cast<uint32_t>(PackedToUnix(NowPacked()));
  h.Attributes = BitsFromFlags(header_.flags, kFlagBits) | KindBit(mail_kind_);
  h.Cost = header_.cost;
  return h;
}

void JamMsgBase::TakeControlSubfields() {
  seen_by_.clear();
  size_t kept = TakeSeenByLines(text_.data(), text_.position(), &seen_by_);
  text_.SetPosition(kept);
  control_.clear();
  bool placed = false;
  for (const Subfield& sf : kludges_) {
    if (!placed && sf.id == kSfPath) {
      for (const std::string& data : seen_by_) control_.push_back({kSfSeenBy, &data});
      placed = true;
    }
    control_.push_back({sf.id, &sf.data});
  }
  if (!placed) {
    for (const std::string& data : seen_by_) control_.push_back({kSfSeenBy, &data});
  }
}

Status JamMsgBase::WriteMessage() {
  // The text is stored as it was put, its last line ended or not.
  TakeControlSubfields();

  jam::MessageHeader h = ComposeHeader();
  fixed_.clear();
  if (!header_.to.empty()) fixed_.push_back({kSfReceiverName, &header_.to});
  if (!header_.from.empty()) fixed_.push_back({kSfSenderName, &header_.from});
  if (!header_.subject.empty()) {
    // Every reader knows the subject subfield, also for a file request or
    // attach, whose subject names the files; a request keeps its own too.
    fixed_.push_back({kSfSubject, &header_.subject});
    if (h.Attributes & kAttrFileRequest) fixed_.push_back({kSfFileRequest, &header_.subject});
  }
  const NetAddr none;
  if (header_.dest != none) fixed_.push_back({kSfDestAddr, &dest_format_.Format(header_.dest)});
  if (header_.orig != none) fixed_.push_back({kSfOrigAddr, &orig_format_.Format(header_.orig)});
  // The record: the fixed part, filled in when the message is stored,
  // then the subfields.
  record_.assign(kMsgHeaderSize, '\0');
  EncodeInOrder(control_, fixed_, &record_);
  h.SubfieldLen = static_cast<uint32_t>(record_.size() - kMsgHeaderSize);

  if (!open_) return kInvalidHandle;
  Status s = 0;
  if (!LockBase()) {
    s = kAccessDenied;
  } else {
    s = StoreLocked(&h);
  }
  UnlockBase();
  return s;
}

Status JamMsgBase::StoreLocked(jam::MessageHeader* h) {
  // Exact: the lock is held.
  const int64_t jdt_size = jdt_.Size(false);
  const int64_t jhr_size = jhr_.Size(false);
  const int64_t jdx_size = jdx_.Size(false);
  if (jdt_size < 0 || jhr_size < 0 || jdx_size < 0) return kAccessDenied;
  const int64_t entry = jdx_size / static_cast<int64_t>(kIndexEntrySize);
  const int64_t number = static_cast<int64_t>(base_.BaseMsgNum) + entry;
  if (number > kLastNumber) return kStatusNumbersExhausted;
  const size_t text_len = text_.position();
  const size_t header_len = record_.size();
  if (jdt_size + static_cast<int64_t>(text_len) > kMaxFileSize ||
      jhr_size + static_cast<int64_t>(header_len) > kMaxFileSize) {
    return kStatusTextFileFull;
  }

  h->TextOffset = static_cast<uint32_t>(jdt_size);
  h->TextLength = static_cast<uint32_t>(text_len);
  h->MsgNum = static_cast<uint32_t>(number);
  EncodeMsgHeader(*h, reinterpret_cast<uint8_t*>(&record_[0]));
  IndexEntry e;
  e.ToNameCrc = JamNameCrc(header_.to);
  e.HeaderOffset = static_cast<uint32_t>(jhr_size);
  uint8_t entry_bytes[kIndexEntrySize];
  EncodeIndexEntry(e, entry_bytes);

  // Text, header, then the index entry: until the entry is there, nothing
  // leads to the rest.
  Status s = jdt_.WriteAt(jdt_size, text_.data(), text_len);
  if (s == 0) s = jhr_.WriteAt(jhr_size, record_.data(), record_.size());
  if (s == 0) {
    s = jdx_.WriteAt(entry * static_cast<int64_t>(kIndexEntrySize), entry_bytes,
                     sizeof entry_bytes);
  }
  if (s != 0) {
    jdx_.CutTo(jdx_size);
    jhr_.CutTo(jhr_size);
    jdt_.CutTo(jdt_size);
    index_.Clear();
    status_ = s;
    return s;
  }
  base_.ActiveMsgs += 1;
  base_.ModCounter += 1;
  index_.Store(entry, e);
  stored_ = *h;
  loaded_number_ = static_cast<int32_t>(number);
  current_ = loaded_number_;
  status_ = 0;
  return 0;
}

void JamMsgBase::RewriteHeader() {
  if (!open_ || load_status_ != 0 || loaded_number_ == 0) return;
  if (!LockBase()) {
    if (status_ == 0) status_ = kAccessDenied;
    UnlockBase();
    return;
  }
  // The stored header as it is now, then the fields the setters change.
  jam::MessageHeader keep = stored_;
  uint32_t offset = 0;
  Status s = ReadHeader(loaded_number_, kLookupMargin, &offset, &subfields_);
  if (s == 0) {
    jam::MessageHeader h = stored_;
    h.Attributes = BitsFromFlags(header_.flags, kFlagBits, h.Attributes);
    h.ReplyTo = static_cast<uint32_t>(header_.reply_to);
    h.NextReply = static_cast<uint32_t>(header_.next_reply);
    h.Cost = header_.cost;
    uint8_t record[kMsgHeaderSize];
    EncodeMsgHeader(h, record);
    s = jhr_.WriteAt(offset, record, sizeof record);
    if (s == 0) keep = h;
  }
  stored_ = keep;
  status_ = s;
  UnlockBase();
}

void JamMsgBase::DeleteCurrent() {
  if (!open_ || load_status_ != 0 || loaded_number_ == 0 || header_.deleted) return;
  if (!LockBase()) {
    UnlockBase();
    return;
  }
  uint32_t offset = 0;
  jam::MessageHeader keep = stored_;
  Status s = ReadHeader(loaded_number_, kLookupMargin, &offset, &subfields_);
  if (s == 0 && (stored_.Attributes & kAttrDeleted) == 0) {
    // The header is marked first: an entry never leads to a live-looking
    // header of a deleted message for long, and the entry goes last.
    stored_.Attributes |= kAttrDeleted;
    uint8_t attr[4];
    EncodeU32(attr, stored_.Attributes);
    s = jhr_.WriteAt(static_cast<int64_t>(offset) + kAttributesOffset, attr, sizeof attr);
    IndexEntry unused;
    uint8_t entry_bytes[kIndexEntrySize];
    EncodeIndexEntry(unused, entry_bytes);
    int64_t k = static_cast<int64_t>(loaded_number_) - base_.BaseMsgNum;
    if (s == 0) {
      s = jdx_.WriteAt(k * static_cast<int64_t>(kIndexEntrySize), entry_bytes,
                       sizeof entry_bytes);
      if (s != 0) {  // the message stays: its header is live again
        EncodeU32(attr, keep.Attributes);
        jhr_.WriteAt(static_cast<int64_t>(offset) + kAttributesOffset, attr, sizeof attr);
      }
    }
    if (s == 0) {
      index_.Store(k, unused);
      if (base_.ActiveMsgs > 0) base_.ActiveMsgs -= 1;
      base_.ModCounter += 1;
      header_.deleted = true;
      keep = stored_;
    }
  }
  stored_ = keep;
  status_ = s;
  UnlockBase();
}

}  // namespace msgbase
