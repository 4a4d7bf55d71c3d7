// The reading half of EzyMsgBase: seeks, loading headers and texts, and
// the recipient search.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/ezy/ezy_address_lines.h"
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

// Two digits of `v`, which is below 100, at `p`.
void PutTwoDigits(char* p, uint32_t v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// "MM-DD-YY" and "HH:MM" of a DOS stamp's parts (every part of a stamp but
// the year is below 100).
struct StampTexts {
  char date[8] = {0, 0, '-', 0, 0, '-', 0, 0};
  char time[5] = {0, 0, ':', 0, 0};

  explicit StampTexts(const DateTimeRec& dt) {
    PutTwoDigits(date, dt.month);
    PutTwoDigits(date + 3, dt.day);
    PutTwoDigits(date + 6, dt.year % 100u);
    PutTwoDigits(time, dt.hour);
    PutTwoDigits(time + 3, dt.minute);
  }
  bool Same(const std::string& date_text, const std::string& time_text) const {
    return std::string_view(date_text) == std::string_view(date, sizeof date) &&
           std::string_view(time_text) == std::string_view(time, sizeof time);
  }
};

// Records in the header window, bytes in the text window.
constexpr int32_t kWindowRecords = 256;
constexpr size_t kTextWindow = 64 * 1024;

}  // namespace

void EzyMsgBase::SeekFirst(int32_t number) {
  Flush();
  DropWindows();
  current_ = (number < 1 ? 1 : number) - 1;
  SeekNext();
}

void EzyMsgBase::SeekNext() {
  Flush();
  found_ = true;
  if (current_ >= 0 && HasRecord(current_ + 1)) {
    ++current_;
  } else {
    found_ = false;
  }
}

void EzyMsgBase::SeekPrior() {
  Flush();
  if (current_ > 0) --current_;
  found_ = HasRecord(current_);
}

void EzyMsgBase::LoadHeader() {
  Flush();
  HeaderMsgBase::StartNewMessage();
  ForgetLoaded();
  if (!HasRecord(current_)) {
    load_status_ = kStatusMessageMissing;
    return;
  }
  const uint8_t* const bytes = RecordBytes(current_ - 1);
  if (bytes == nullptr) {
    load_status_ = status_;
    return;
  }
  // Decoded from the header window, which nothing below moves: the fields
  // into the record in hand, the texts once the text is found whole.
  ezy::EzyHeaderFields& h = record_;
  ezy::DecodeHeaderFields(bytes, &h);
  const int64_t text_end = static_cast<int64_t>(h.TextStart) + h.TextLength;
  if (text_end > known_text_size_) {
    int64_t size = FileSizeRecords(text_file_);
    if (size >= 0) known_text_size_ = size;
  }
  if (h.TextStart < 0 || h.TextLength < 0 || text_end > known_text_size_ ||
      TextEndLost(h.TextStart, h.TextLength)) {
    record_ = ezy::EzyHeaderFields();
    status_ = kStatusTextOutOfRange;
    load_status_ = kStatusMessageDamaged;
    return;
  }
  loaded_ = current_;
  // The texts go to the header in hand alone: a record made from it takes
  // them from there, never from record_.
  ezy::DecodeHeaderTexts(bytes, &header_.to, &header_.from, &header_.subject);
  ShowRecord();
}

void EzyMsgBase::ShowRecord() {
  header_.orig = record_.OrigAddr;
  header_.dest = record_.DestAddr;
  header_.cost = record_.Cost;
  header_.reply_to = record_.ReplyTo;
  header_.next_reply = record_.NextReply;
  header_.flags = FlagsFromBits(record_.MsgAttr, kMsgAttrFlags) |
                  FlagsFromBits(record_.NetAttr, kNetAttrFlags);
  header_.deleted = (record_.MsgAttr & ezy::kMsgAttrDeleted) != 0;
  pending_bits_ = record_.MsgAttr & kPendingBits;
  header_.written = UnpackDateTime(record_.DateWritten);
  const StampTexts stamp(header_.written);
  // Emptied and appended to, which keeps their storage at less cost than
  // an assign.
  header_.date_text.clear();
  header_.date_text.append(stamp.date, sizeof stamp.date);
  header_.time_text.clear();
  header_.time_text.append(stamp.time, sizeof stamp.time);
  header_.written_full = true;
  // The texts loaded are the stamp's, made again should a rewrite need
  // them.
  loaded_texts_stamped_ = true;
}

void EzyMsgBase::NoteLoadedDateTexts() {
  // Texts that are the stored stamp's need no copy; texts of other
  // lengths (a time with seconds) are not.
  loaded_texts_stamped_ =
      header_.date_text.size() == sizeof StampTexts::date &&
      header_.time_text.size() == sizeof StampTexts::time &&
      StampTexts(UnpackDateTime(record_.DateWritten)).Same(header_.date_text, header_.time_text);
  if (loaded_texts_stamped_) return;
  loaded_date_text_ = header_.date_text;
  loaded_time_text_ = header_.time_text;
}

bool EzyMsgBase::DateTextsChanged() const {
  if (loaded_texts_stamped_)
    return !StampTexts(UnpackDateTime(record_.DateWritten)).Same(header_.date_text, header_.time_text);
  return header_.date_text != loaded_date_text_ || header_.time_text != loaded_time_text_;
}

ezy::EzyHeaderFields EzyMsgBase::RecordFromHeader() const {
  // The texts are header_'s, encoded from there.
  ezy::EzyHeaderFields h = record_;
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
  if (loaded_ == 0 && header_.written_full) {
    h.DateWritten = PackDateTime(header_.written);
    h.DateArrived = h.DateWritten;
  } else if (loaded_ == 0 || DateTextsChanged()) {
    // Two-digit pieces; a year up to 79 is in 2000 to 2079.
    auto piece = [](const std::string& s, size_t at) {
      return static_cast<uint16_t>(
          at < s.size() ? TextToLong(std::string_view(s).substr(at, 2)) : 0);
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
  Flush();  // the message may be one still gathered
  text_loaded_ = true;
  plain_marks_ = true;  // a loaded text may be stored again
  text_.Clear();
  if (loaded_ == 0 || loaded_ != current_) return;
  // LoadHeader checked that the text lies inside the text file.
  size_t length = static_cast<size_t>(record_.TextLength);
  // With the control lines asked for, the lines the header stands for go
  // before the text: room is left for all of them, and the text is read
  // in after it.
  std::string lines;
  if (kludges_in_text_ && IsNetmail()) {
    const bool none[ezy::kAddressLineKinds] = {};
    lines = ezy::MadeAddressLines(header_.dest, header_.orig, none);
  }
  const size_t room = lines.size();
  uint8_t* buf = text_.Reserve(room + length);
  if (buf == nullptr) {
    status_ = kNoMemory;
    return;
  }
  size_t got = length == 0 ? 0 : ReadText(record_.TextStart, length, buf + room);
  if (room > 0) got = PrependAddressLines(buf, room, got, &lines);
  text_.Loaded(got, TextBuffer::End::kAtNul);
}

size_t EzyMsgBase::PrependAddressLines(uint8_t* buf, size_t room, size_t got,
                                      std::string* lines) {
  // Every line is given once: a kind the text holds already is left out.
  // The text is read up to its first NUL, as it will be.
  const uint8_t* text = buf + room;
  const void* nul = std::memchr(text, 0, got);
  const size_t readable =
      nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : got;
  bool held[ezy::kAddressLineKinds] = {};
  bool any_held = false;
  ezy::FindAddressLines(text, readable, &spans_);
  for (const ezy::AddressLineSpan& span : spans_) {
    held[static_cast<size_t>(span.kind)] = true;
    any_held = true;
  }
  if (any_held) *lines = ezy::MadeAddressLines(header_.dest, header_.orig, held);
  // The lines end just before the text; whatever room they leave is
  // closed up. With lines before it the text is held up to its first NUL;
  // without, whole, as when no lines are asked for.
  const size_t kept = lines->empty() ? got : readable;
  const size_t gap = room - lines->size();
  std::memcpy(buf + gap, lines->data(), lines->size());
  if (gap > 0) std::memmove(buf, buf + gap, lines->size() + kept);
  return lines->size() + kept;
}

const uint8_t* EzyMsgBase::RecordBytes(int32_t index) {
  const int32_t held = static_cast<int32_t>(header_window_.size() / ezy::kHeaderSize);
  if (index < window_first_ || index >= window_first_ + held) {
    // Forward walks read ahead, backward walks behind.
    int32_t first = index;
    if (held > 0 && index < window_first_)
      first = index >= kWindowRecords - 1 ? index - (kWindowRecords - 1) : 0;
    header_window_.resize(static_cast<size_t>(kWindowRecords) * ezy::kHeaderSize);
    uint32_t got = 0;
    if (SeekRecord(header_file_, first) != kOk ||
        !ReadBlockRetry(header_file_, header_window_.data(), kWindowRecords, &got)) {
      status_ = header_file_.status != kOk ? header_file_.status : kAccessDenied;
      got = 0;
    }
    header_window_.resize(static_cast<size_t>(got) * ezy::kHeaderSize);
    window_first_ = first;
    if (index < first || index >= first + static_cast<int32_t>(got)) {
      if (status_ == kOk) status_ = kShortRead;
      return nullptr;
    }
  }
  return header_window_.data() + static_cast<size_t>(index - window_first_) * ezy::kHeaderSize;
}

bool EzyMsgBase::TextEndLost(int64_t start, int64_t length) {
  if (length <= 0) return false;
  // Read through the window from the text's start, where the text itself
  // is read next.
  const int64_t window_end = text_window_start_ + static_cast<int64_t>(text_window_.size());
  if (length < static_cast<int64_t>(kTextWindow) &&
      (start < text_window_start_ || start + length > window_end))
    ReadText(start, 0, nullptr);
  const int64_t at = start + length - 1;
  if (at >= text_window_start_ &&
      at < text_window_start_ + static_cast<int64_t>(text_window_.size()))
    return text_window_[static_cast<size_t>(at - text_window_start_)] == ezy::kLostTextByte;
  uint8_t last = 0;
  return ReadText(at, 1, &last) == 1 && last == ezy::kLostTextByte;
}

size_t EzyMsgBase::ReadText(int64_t start, size_t length, uint8_t* dest) {
  uint32_t got = 0;
  if (length >= kTextWindow) {
    if (SeekRecord(text_file_, start) != kOk ||
        !ReadBlockRetry(text_file_, dest, static_cast<uint32_t>(length), &got)) {
      status_ = text_file_.status;
      return 0;
    }
    return got;
  }
  const int64_t held = static_cast<int64_t>(text_window_.size());
  if (start < text_window_start_ ||
      start + static_cast<int64_t>(length) > text_window_start_ + held) {
    text_window_.resize(kTextWindow);
    if (SeekRecord(text_file_, start) != kOk ||
        !ReadBlockRetry(text_file_, text_window_.data(), kTextWindow, &got)) {
      status_ = text_file_.status;
      got = 0;
    }
    text_window_.resize(got);
    text_window_start_ = start;
  }
  const int64_t from = start - text_window_start_;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(length),
                                      static_cast<int64_t>(text_window_.size()) - from);
  if (n <= 0) return 0;
  std::copy(text_window_.begin() + from, text_window_.begin() + from + n, dest);
  return static_cast<size_t>(n);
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
