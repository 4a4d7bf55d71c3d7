// The reading half of EzyMsgBase: seeks, loading headers and texts, and
// the recipient search.
#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/ezy/ezy_msg_base.h"

namespace msgbase {
namespace {

const FlagBit kMsgAttrFlags[] = {
    {kFlagLocal, ezy::kMsgAttrLocal},
    {kFlagReceived, ezy::kMsgAttrReceived},
    {kFlagPrivate, ezy::kMsgAttrPrivate},
};

const FlagBit kNetAttrFlags[] = {
    {kFlagKillSent, ezy::kNetAttrKillSent},
    {kFlagSent, ezy::kNetAttrSent},
    {kFlagFileAttach, ezy::kNetAttrFileAttach},
    {kFlagCrash, ezy::kNetAttrCrash},
    {kFlagFileReq, ezy::kNetAttrFileReq},
    {kFlagReceiptReq, ezy::kNetAttrReceiptReq},
    {kFlagIsReceipt, ezy::kNetAttrIsReceipt},
};

constexpr uint8_t kPendingBits =
    ezy::kMsgAttrNetPending | ezy::kMsgAttrEchoPending;

}  // namespace

void EzyMsgBase::SeekFirst(int32_t number) {
  current_ = (number < 1 ? 1 : number) - 1;
  SeekNext();
}

void EzyMsgBase::SeekNext() {
  found_ = true;
  if (current_ >= 0 && RecordCount() > current_) {
    ++current_;
  } else {
    found_ = false;
  }
}

void EzyMsgBase::SeekPrior() {
  if (current_ > 0) --current_;
  found_ = current_ > 0 && current_ <= RecordCount();
}

void EzyMsgBase::LoadHeader() {
  HeaderMsgBase::StartNewMessage();
  ForgetLoaded();
  if (current_ <= 0 || current_ > RecordCount()) {
    load_status_ = kStatusMessageMissing;
    return;
  }
  uint8_t bytes[ezy::kHeaderSize];
  if (SeekRecord(header_file_, current_ - 1) != kOk ||
      !ReadBlockRetry(header_file_, bytes, 1)) {
    status_ = header_file_.status != kOk ? header_file_.status : kShortRead;
    load_status_ = status_;
    return;
  }
  ezy::EzyHeader h = ezy::DecodeHeader(bytes);
  int64_t text_size = FileSizeRecords(text_file_);
  if (h.TextStart < 0 || h.TextLength < 0 || text_size < 0 ||
      static_cast<int64_t>(h.TextStart) + h.TextLength > text_size) {
    status_ = kStatusTextOutOfRange;
    load_status_ = kStatusMessageDamaged;
    return;
  }
  record_ = h;
  loaded_ = current_;
  ShowRecord();
}

void EzyMsgBase::ShowRecord() {
  header_.from = record_.FromName;
  header_.to = record_.ToName;
  header_.subject = record_.Subject;
  header_.orig = record_.OrigAddr;
  header_.dest = record_.DestAddr;
  header_.cost = record_.Cost;
  header_.reply_to = record_.ReplyTo;
  header_.next_reply = record_.NextReply;
  header_.flags = FlagsFromBits(record_.MsgAttr, kMsgAttrFlags) |
                  FlagsFromBits(record_.NetAttr, kNetAttrFlags);
  header_.deleted = (record_.MsgAttr & ezy::kMsgAttrDeleted) != 0;
  pending_bits_ = record_.MsgAttr & kPendingBits;
  header_.date_text = PackedToDateText(record_.DateWritten);
  header_.time_text = PackedToTimeText(record_.DateWritten).substr(0, 5);
  loaded_date_text_ = header_.date_text;
  loaded_time_text_ = header_.time_text;
}

ezy::EzyHeader EzyMsgBase::RecordFromHeader() const {
  ezy::EzyHeader h = record_;
  h.FromName = header_.from;
  h.ToName = header_.to;
  h.Subject = header_.subject;
  h.OrigAddr = header_.orig;
  h.DestAddr = header_.dest;
  h.Cost = header_.cost;
  h.ReplyTo = static_cast<uint16_t>(header_.reply_to);
  h.NextReply = static_cast<uint16_t>(header_.next_reply);
  // Bits the driver does not know are kept as they were.
  uint32_t msg_others = record_.MsgAttr & ~(kPendingBits | ezy::kMsgAttrDeleted);
  if (header_.deleted) msg_others |= ezy::kMsgAttrDeleted;
  msg_others |= pending_bits_;
  h.MsgAttr = static_cast<uint8_t>(
      BitsFromFlags(header_.flags, kMsgAttrFlags, msg_others));
  h.NetAttr = static_cast<uint8_t>(
      BitsFromFlags(header_.flags, kNetAttrFlags, record_.NetAttr));
  if (loaded_ == 0 || header_.date_text != loaded_date_text_ ||
      header_.time_text != loaded_time_text_) {
    // Two-digit pieces; a year up to 79 is in 2000 to 2079.
    auto piece = [](const std::string& s, size_t at) {
      return static_cast<uint16_t>(
          TextToLong(at < s.size() ? s.substr(at, 2) : std::string()));
    };
    DateTimeRec dt;
    uint16_t yy = piece(header_.date_text, 6);
    dt.year = static_cast<uint16_t>(yy + (yy <= 79 ? 2000 : 1900));
    dt.month = piece(header_.date_text, 0);
    dt.day = piece(header_.date_text, 3);
    dt.hour = piece(header_.time_text, 0);
    dt.minute = piece(header_.time_text, 3);
    h.DateWritten = PackDateTime(dt);
    h.DateArrived = h.DateWritten;
  }
  return h;
}

void EzyMsgBase::RewindText() {
  if (!text_loaded_) LoadText();
  HeaderMsgBase::RewindText();
}

void EzyMsgBase::LoadText() {
  text_loaded_ = true;
  text_.Clear();
  if (loaded_ == 0 || loaded_ != current_) return;
  // LoadHeader checked that the text lies inside the text file.
  size_t length = static_cast<size_t>(record_.TextLength);
  if (length == 0) return;
  uint8_t* buf = text_.Reserve(length);
  if (buf == nullptr) {
    status_ = kNoMemory;
    return;
  }
  uint32_t got = 0;
  if (SeekRecord(text_file_, record_.TextStart) != kOk ||
      !ReadBlockRetry(text_file_, buf, static_cast<uint32_t>(length), &got)) {
    status_ = text_file_.status;
    got = 0;
  }
  text_.Loaded(got, TextBuffer::End::kAtNul);
}

void EzyMsgBase::FindFirstTo(const std::string& name1, const std::string& name2) {
  search1_ = UpperText(name1).substr(0, ezy::kNameLimit);
  search2_ = UpperText(name2).substr(0, ezy::kNameLimit);
  current_ = 0;
  FindNextTo();
}

void EzyMsgBase::FindNextTo() {
  for (SeekFirst(current_ + 1); found_; SeekNext()) {
    LoadHeader();
    if (load_status_ != kOk || IsReceived()) continue;
    std::string to = UpperText(header_.to);
    if (to == search1_ || to == search2_) return;
  }
}

}  // namespace msgbase
