// The reading half of SquishMsgBase: walking the index, loading a frame,
// searching by recipient, counting.
#include <algorithm>
#include <cstring>
#include <new>

#include "msgbase/core/coding.h"
#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/squish/squish_control.h"
#include "msgbase/squish/squish_dates.h"
#include "msgbase/squish/squish_flags.h"
#include "msgbase/squish/squish_hash.h"
#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

using squish::FrameHeader;

namespace {

// Characters of the names and the subject as they are read.
constexpr size_t kNameReadLimit = 35;
constexpr size_t kSubjectReadLimit = 72;

// "AA<sep>BB<sep>CC" of three parts below 100, at out.
void PutThreeParts(uint32_t a, uint32_t b, uint32_t c, char sep, char* out) {
  out[0] = static_cast<char>('0' + a / 10);
  out[1] = static_cast<char>('0' + a % 10);
  out[2] = sep;
  out[3] = static_cast<char>('0' + b / 10);
  out[4] = static_cast<char>('0' + b % 10);
  out[5] = sep;
  out[6] = static_cast<char>('0' + c / 10);
  out[7] = static_cast<char>('0' + c % 10);
}

}  // namespace

void SquishMsgBase::Refresh() {
  if (locked_ || !data_open_) return;
  Status s = ReadBaseHeader();
  if (s != 0) last_status_ = s;
  ReadIndex();
}

int32_t SquishMsgBase::CurrentNumber() {
  if (!HasCurrent()) return -1;
  return static_cast<int32_t>(index_[current_pos_ - 1].UniqueId);
}

void SquishMsgBase::SeekFirst(int32_t number) {
  Flush();
  Refresh();
  current_pos_ = 1;
  while (current_pos_ <= index_.size() &&
         static_cast<int32_t>(index_[current_pos_ - 1].UniqueId) < number) {
    ++current_pos_;
  }
}

void SquishMsgBase::SeekNext() {
  if (current_pos_ <= index_.size()) ++current_pos_;
}

void SquishMsgBase::SeekPrior() { current_pos_ = current_pos_ > 1 ? current_pos_ - 1 : 0; }

int32_t SquishMsgBase::HighestNumber() {
  Flush();
  return static_cast<int32_t>(base_.NextUniqueId - 1);
}

int32_t SquishMsgBase::ShownNumber() {
  return HasCurrent() ? static_cast<int32_t>(current_pos_) : 0;
}

int32_t SquishMsgBase::GetTextPosition() {
  return HeaderMsgBase::GetTextPosition() + static_cast<int32_t>(control_length_);
}

void SquishMsgBase::SetTextPosition(int32_t position) {
  HeaderMsgBase::SetTextPosition(position - static_cast<int32_t>(control_length_));
}

// Reads the frame at `offset` whole: frame header, message header, control
// information and text. 202 when the frame lies outside the data file, is
// not a message frame, or its lengths do not fit.
Status SquishMsgBase::ReadMessageFrame(uint32_t offset, const uint8_t** bytes,
                                       FrameHeader* frame) {
  const uint64_t headers = uint64_t{frame_header_length_} + squish::kMsgHeaderSize;
  if (offset < base_header_length_) return kStatusMessageDamaged;
  uint64_t size = static_cast<uint64_t>(DataSize(false));
  if (offset + headers > size) size = static_cast<uint64_t>(DataSize(true));
  if (offset + headers > size) return kStatusMessageDamaged;

  Status s = 0;
  const uint8_t* head = ViewAt(offset, squish::kFrameHeaderSize, &s);
  if (head == nullptr) return s;
  *frame = squish::DecodeFrameHeader(head);
  const FrameHeader& f = *frame;
  if (f.FrameId != squish::kFrameId || f.FrameType != squish::kFrameMessage ||
      f.MessageLength < squish::kMsgHeaderSize ||
      f.ControlLength > f.MessageLength - squish::kMsgHeaderSize) {
    return kStatusMessageDamaged;
  }
  uint64_t total = uint64_t{frame_header_length_} + f.MessageLength;
  if (offset + total > size) size = static_cast<uint64_t>(DataSize(true));
  if (offset + total > size) return kStatusMessageDamaged;
  *bytes = ViewAt(offset, static_cast<size_t>(total), &s);
  return s;
}

void SquishMsgBase::LoadHeader() {
  Flush();
  HeaderMsgBase::StartNewMessage();
  loaded_ = false;
  control_length_ = 0;
  if (!HasCurrent()) {
    load_status_ = kStatusMessageMissing;
    return;
  }
  const squish::IndexEntry& e = index_[current_pos_ - 1];
  current_frame_ = e.FrameOffset;
  current_id_ = e.UniqueId;

  const uint8_t* bytes = nullptr;
  FrameHeader frame;
  load_status_ = ReadMessageFrame(e.FrameOffset, &bytes, &frame);
  if (load_status_ != 0) return;

  const uint8_t* msg = bytes + frame_header_length_;
  // The texts go straight into the header in hand; the loaded header
  // keeps the bytes and the numbers (RewriteHeader sets its texts anew).
  squish::SquishMsgHeader& h = loaded_msg_;
  squish::DecodeMsgHeaderNumbers(msg, &h);
  auto take = [msg](size_t offset, size_t size, size_t limit, std::string* out) {
    const std::string_view v = squish::FieldView(msg + offset, size).substr(0, limit);
    out->assign(v.data(), v.size());
  };
  take(squish::kFromOffset, squish::kNameFieldSize, kNameReadLimit, &header_.from);
  take(squish::kToOffset, squish::kNameFieldSize, kNameReadLimit, &header_.to);
  take(squish::kSubjectOffset, squish::kSubjectFieldSize, kSubjectReadLimit, &header_.subject);
  header_.orig = h.OrigAddress;
  header_.dest = h.DestAddress;
  // The texts PackedToDateText and PackedToTimeText give, made from the
  // one unpacked record (its parts are all below 100) and moved in as
  // short strings.
  const DateTimeRec written = UnpackDateTime(h.WrittenStamp);
  char texts[8];
  PutThreeParts(written.month, written.day, written.year % 100u, '-', texts);
  header_.date_text = std::string(texts, 8);
  PutThreeParts(written.hour, written.minute, written.second, ':', texts);
  header_.time_text = std::string(texts, 8);
  header_.written = written;
  header_.written_full = true;
  header_.reply_to = static_cast<int32_t>(h.ReplyToId);
  header_.next_reply = static_cast<int32_t>(h.FirstReplyId);
  header_.flags = FlagsFromBits(h.MsgAttributes, squish::kFlagBits);
  header_.echo_pending = (h.MsgAttributes & squish::kAttrScanned) == 0;

  if (!LoadText(msg, frame)) {
    load_status_ = kNoMemory;
    HeaderMsgBase::StartNewMessage();
    return;
  }
  last_wrapped_ = false;
  loaded_frame_ = frame;
  loaded_ = true;
}

// The text ends at its first NUL. The control information before it is
// skipped, or handed out as lines ahead of the text when asked for; then
// the lines and the text are put in the text buffer in place.
bool SquishMsgBase::LoadText(const uint8_t* msg, const FrameHeader& frame) {
  const uint8_t* control = msg + squish::kMsgHeaderSize;
  const uint8_t* text = control + frame.ControlLength;
  const size_t text_len = frame.MessageLength - squish::kMsgHeaderSize - frame.ControlLength;
  if (!kludges_in_text_) {
    control_length_ = frame.ControlLength;
    return text_.Load(text, text_len, TextBuffer::End::kAtNul);
  }
  control_length_ = 0;
  uint8_t* room = text_.Reserve(squish::ControlAreaLinesBound(frame.ControlLength) + text_len);
  if (room == nullptr) return false;
  const size_t lines = squish::PutControlAreaLines(control, frame.ControlLength, room);
  if (text_len > 0) std::memcpy(room + lines, text, text_len);
  text_.Loaded(lines + text_len, TextBuffer::End::kAtNul);
  return true;
}

void SquishMsgBase::FindFirstTo(const std::string& name1, const std::string& name2) {
  Flush();
  current_pos_ = 0;
  Refresh();
  wanted1_ = UpperText(name1).substr(0, kNameReadLimit);
  wanted2_ = UpperText(name2).substr(0, kNameReadLimit);
  wanted_hash1_ = squish::HashName(name1);
  wanted_hash2_ = squish::HashName(name2);
  FindNextTo();
}

void SquishMsgBase::FindNextTo() {
  for (;;) {
    if (current_pos_ <= index_.size()) ++current_pos_;
    while (current_pos_ <= index_.size() &&
           index_[current_pos_ - 1].ToHash != wanted_hash1_ &&
           index_[current_pos_ - 1].ToHash != wanted_hash2_) {
      ++current_pos_;
    }
    if (current_pos_ > index_.size()) return;
    LoadHeader();
    if (load_status_ != 0 || IsReceived()) continue;
    std::string to = UpperText(header_.to);
    if (to == wanted1_ || to == wanted2_) return;
  }
}

bool SquishMsgBase::FoundTo() { return HasCurrent(); }

// The messages of the index as it is now: a count in the base header that
// disagrees with it does not hide any.
int32_t SquishMsgBase::ActiveCount() {
  if (!data_open_ || !index_open_) return 0;
  Flush();
  Refresh();
  return static_cast<int32_t>(std::min<size_t>(index_.size(), INT32_MAX));
}

}  // namespace msgbase
