// Writing: composing a message, storing it, rewriting a stored header and
// deleting a message.
#include <algorithm>
#include <cstring>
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

// Makes the next bytes added to `run` lie at `at` in the file: the first
// bytes of a batch begin the run there, later ones follow those before
// (with zeros between, as a write past the end would leave).
void MoveRunTo(AppendRun* run, int64_t at) {
  if (run->empty()) run->Begin(at);
  if (at > run->end()) run->Grow(static_cast<size_t>(at - run->end()));
}

}  // namespace

void JamMsgBase::StartNewMessage() {
  HeaderMsgBase::StartNewMessage();
  kludge_count_ = 0;
  msgid_crc_ = kNoCrc;
  reply_crc_ = kNoCrc;
  stored_ = jam::MessageHeader();
  now_texts_.Get(&header_.date_text, &header_.time_text);
  header_.echo_pending = true;
}

void JamMsgBase::PutKludgeLine(const std::string& line) {
  // An address line that has nothing left to fill in is passed over
  // before its data is taken apart.
  switch (AddressLineKind(line)) {
    case AddressLine::kIntl:
      if (!LacksNode(header_.orig) && !LacksNode(header_.dest)) return;
      break;
    case AddressLine::kTopt:
      if (header_.dest.Point != 0) return;
      break;
    case AddressLine::kFmpt:
      if (header_.orig.Point != 0) return;
      break;
    case AddressLine::kNone:
      break;
  }
  KludgeSubfield& k = parsed_kludge_;
  ParseKludgeLine(line, &k);
  // An address line only fills in the addresses; the reader makes it
  // again from them.
  if (k.address != AddressLine::kNone) {
    ApplyAddressLine(k.address, k.address_data, &header_.orig, &header_.dest, &intl_parsers_);
    return;
  }
  if (k.is_msgid) msgid_crc_ = JamNameCrc(k.subfield.data);
  if (k.is_reply) reply_crc_ = JamNameCrc(k.subfield.data);
  // Into the room an earlier message's line left.
  if (kludge_count_ == kludges_.size()) kludges_.emplace_back();
  Subfield& sf = kludges_[kludge_count_++];
  sf.id = k.subfield.id;
  sf.data.swap(k.subfield.data);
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
  h.StoredTime = now_seconds_.Get();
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
  for (size_t i = 0; i < kludge_count_; ++i) {
    const Subfield& sf = kludges_[i];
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
  // The record, the fixed part and then the subfields, is laid out when
  // the message is stored (EncodeRecord).
  h.SubfieldLen = static_cast<uint32_t>(SubfieldsSize(control_) + SubfieldsSize(fixed_));

  if (!open_) return kInvalidHandle;
  if (Gathering()) return StoreLocked(&h, true);
  Status s = 0;
  if (!LockBase()) {
    s = kAccessDenied;
  } else {
    s = StoreLocked(&h, false);
  }
  UnlockBase();
  return s;
}

Status JamMsgBase::StoreLocked(jam::MessageHeader* h, bool gather) {
  // Exact: the lock is held.
  const int64_t jdt_size = jdt_.Size(false);
  const int64_t jhr_size = jhr_.Size(false);
  const int64_t jdx_size = jdx_.Size(false);
  if (jdt_size < 0 || jhr_size < 0 || jdx_size < 0) return kAccessDenied;
  // Never where a text an old header points at was: past the end of the
  // file and past those texts (a .jdt cut short leaves headers pointing
  // beyond its end).
  // Headers likewise: never over one an entry leads to.
  if (text_floor_ < 0) {
    Status damage = FindFloors();
    if (damage != 0) {
      text_floor_ = -1;
      return damage;
    }
  }
  if (gather && gathered_ == 0) BeginBatch(jdt_size, jhr_size, jdx_size);
  // The ends the files have with the gathered messages in them.
  const int64_t jdt_end = gather && !jdt_run_.empty() ? jdt_run_.end() : jdt_size;
  const int64_t jhr_end = gather && !jhr_run_.empty() ? jhr_run_.end() : jhr_size;
  const int64_t entry = (gather ? jdx_run_.end() : jdx_size) / static_cast<int64_t>(kIndexEntrySize);
  const int64_t number = static_cast<int64_t>(base_.BaseMsgNum) + entry;
  if (number > kLastNumber) return kStatusNumbersExhausted;
  const size_t text_len = text_.position();
  const size_t header_len = kMsgHeaderSize + h->SubfieldLen;
  const int64_t text_at = std::max(jdt_end, text_floor_);
  const int64_t header_at = std::max(jhr_end, header_floor_);
  if (text_at + static_cast<int64_t>(text_len) > kMaxFileSize ||
      header_at + static_cast<int64_t>(header_len) > kMaxFileSize) {
    return kStatusTextFileFull;
  }

  // An empty text has no bytes to keep apart: it stays inside the file.
  h->TextOffset = static_cast<uint32_t>(text_len == 0 ? jdt_end : text_at);
  h->TextLength = static_cast<uint32_t>(text_len);
  h->MsgNum = static_cast<uint32_t>(number);
  IndexEntry e;
  if (header_.to != to_name_) {
    to_name_ = header_.to;
    to_name_crc_ = JamNameCrc(to_name_);
  }
  e.ToNameCrc = to_name_crc_;
  e.HeaderOffset = static_cast<uint32_t>(header_at);
  Status s = 0;
  if (gather) {
    if (text_len > 0) {
      MoveRunTo(&jdt_run_, text_at);
      jdt_run_.Add(text_.data(), text_len);
    }
    MoveRunTo(&jhr_run_, header_at);
    const size_t record_at = jhr_run_.Grow(header_len);
    EncodeRecord(*h, jhr_run_.data() + record_at);
    const size_t entry_at = jdx_run_.Grow(kIndexEntrySize);
    EncodeIndexEntry(e, jdx_run_.data() + entry_at);
    ++gathered_;
  } else {
    record_.resize(header_len);
    EncodeRecord(*h, record_.data());
    uint8_t entry_bytes[kIndexEntrySize];
    EncodeIndexEntry(e, entry_bytes);
    // Text, header, then the index entry: until the entry is there,
    // nothing leads to the rest.
    s = jdt_.WriteAt(text_at, text_.data(), text_len);
    if (s == 0) s = jhr_.WriteAt(header_at, record_.data(), record_.size());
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
  }
  base_.ActiveMsgs += 1;
  base_.ModCounter += 1;
  if (text_len > 0) text_floor_ = text_at + static_cast<int64_t>(text_len);
  header_floor_ = header_at + static_cast<int64_t>(header_len);
  index_.Store(entry, e);
  stored_ = *h;
  loaded_number_ = static_cast<int32_t>(number);
  have_loaded_ = true;
  current_ = loaded_number_;
  status_ = 0;
  if (gather && jdt_run_.size() + jhr_run_.size() + jdx_run_.size() >= kBatchBytes) {
    return WriteBatch();
  }
  return 0;
}

void JamMsgBase::EncodeRecord(const jam::MessageHeader& h, uint8_t* out) const {
  EncodeMsgHeader(h, out);
  EncodeInOrder(control_, fixed_, out + kMsgHeaderSize);
}

// The headers are read from the one the last live entry leads to up to
// the end of the .jhr: texts are appended in the order of their headers,
// so the texts of earlier headers end before. Headers after it are those
// of deleted messages and of stores cut short before their index entry.
// The header the last live entry leads to, and its text, must be there
// whole: a .jhr or .jdt cut short of them is damaged, and nothing is
// stored. A new header or text would fill in what is missing of the old
// ones, which would then read as whole messages. A store cut short never
// leaves that: it writes the text, then the header, then the entry.
Status JamMsgBase::FindFloors() {
  const int64_t entries = jdx_.Size(false) / static_cast<int64_t>(kIndexEntrySize);
  int64_t at = kBaseHeaderSize;
  int64_t live = -1;  // the header the last live entry leads to
  for (int64_t k = entries - 1; k >= 0 && k >= entries - IndexWindow::kWindowEntries; --k) {
    IndexEntry e;
    if (index_.Lookup(jdx_, k, IndexWindow::kWindowEntries, &e) != 0) break;
    if (!e.unused()) {
      live = e.HeaderOffset;
      at = std::max<int64_t>(at, live);
      break;
    }
  }
  const int64_t jhr_size = jhr_.Size(false);
  const int64_t jdt_size = jdt_.Size(true);
  text_floor_ = 0;
  header_floor_ = std::max(at, jhr_size);
  while (at < jhr_size) {
    const uint8_t* p = nullptr;
    size_t got = 0;
    MessageHeader h;
    Status s = jhr_.View(at, kMsgHeaderSize, &p, &got);
    if (s != 0) return s;
    // The live one cut short is damage; one after it cut short or damaged
    // is what a store cut short left: nothing leads to it.
    if (got < kMsgHeaderSize && at == live) return kStatusBaseInconsistent;
    if (got < kMsgHeaderSize || !DecodeMsgHeader(p, &h)) break;
    const int64_t text_end = static_cast<int64_t>(h.TextOffset) + h.TextLength;
    text_floor_ = std::max(text_floor_, text_end);
    const int64_t end = at + static_cast<int64_t>(kMsgHeaderSize) + h.SubfieldLen;
    if (at == live && (end > jhr_size || text_end > jdt_size)) return kStatusBaseInconsistent;
    header_floor_ = std::max(header_floor_, end);
    at = end;
  }
  if (live >= jhr_size) return kStatusBaseInconsistent;
  return 0;
}

void JamMsgBase::RewriteHeader() {
  if (!FlushFirst()) return;
  if (!open_ || load_status_ != 0 || !have_loaded_) return;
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
  if (!FlushFirst()) return;
  if (!open_ || load_status_ != 0 || !have_loaded_ || header_.deleted) return;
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
