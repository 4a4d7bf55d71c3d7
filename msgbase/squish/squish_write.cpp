// The writing half of SquishMsgBase: storing a new message (frame first,
// then the links), reusing free frames, deleting into the free chain,
// keeping the maximum number of messages, rewriting a header.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "msgbase/core/date_text.h"
#include "msgbase/core/text.h"
#include "msgbase/core/time_conv.h"
#include "msgbase/squish/squish_control.h"
#include "msgbase/squish/squish_dates.h"
#include "msgbase/squish/squish_flags.h"
#include "msgbase/squish/squish_hash.h"
#include "msgbase/squish/squish_msg_base.h"

namespace msgbase {

using squish::FrameHeader;
using squish::IndexEntry;

namespace {

// Whether EndFrame can be trusted: not inside the header, nor at or
// before a frame the chains know of (a damaged header).
bool EndFrameSound(const squish::BaseHeader& b, uint32_t base_len) {
  uint32_t end = b.EndFrame;
  return !(end < base_len || (b.LastFrame != 0 && end <= b.LastFrame) ||
           (b.LastFreeFrame != 0 && end <= b.LastFreeFrame));
}

// Frame offsets are 32-bit: a text must leave room for them.
constexpr size_t kMaxTextLength = 0x7FFF0000u;

// The largest frame buffer kept between messages.
constexpr size_t kKeptFrameBuffer = 256 * 1024;

}  // namespace

void SquishMsgBase::StartNewMessage() {
  HeaderMsgBase::StartNewMessage();
  // A new message waits for echo export until told otherwise.
  header_.echo_pending = true;
  loaded_ = false;
  control_length_ = 0;
  control_.clear();
}

void SquishMsgBase::PutKludgeLine(const std::string& line) {
  // The line without a carriage return at its end; copied only when it
  // has one.
  const bool has_cr = !line.empty() && line.back() == '\r';
  std::string trimmed;
  if (has_cr) trimmed.assign(line, 0, line.size() - 1);
  const std::string& bare = has_cr ? trimmed : line;
  squish::FillAddressesFromLine(bare, &header_.orig, &header_.dest);
  if (text_.position() == 0 && squish::FitsControlArea(bare)) {
    control_ += bare;
  } else {
    HeaderMsgBase::PutKludgeLine(line);
  }
}

// Into composed_.raw, every byte of it set afresh; the texts go from the
// header in hand straight into their fields.
void SquishMsgBase::ComposeHeader() {
  squish::SquishMsgHeader& h = composed_;
  h.raw.fill(0);
  h.MsgAttributes = BitsFromFlags(header_.flags, squish::kFlagBits) |
                    (header_.echo_pending ? 0 : squish::kAttrScanned);
  h.OrigAddress = header_.orig;
  h.DestAddress = header_.dest;
  DateTimeRec dt = header_.written_full
                       ? header_.written
                       : squish::DateTimeOfTexts(header_.date_text, header_.time_text);
  h.WrittenStamp = PackDateTime(dt);
  h.ArrivedStamp = NowPacked();
  h.ReplyToId = static_cast<uint32_t>(header_.reply_to);
  h.FirstReplyId = static_cast<uint32_t>(header_.next_reply);
  squish::PutFtsDate(dt, header_.time_text,
                     reinterpret_cast<char*>(h.raw.data() + squish::kFtsDateOffset),
                     squish::kFtsDateFieldSize - 1);
  squish::EncodeMsgHeader(h, header_.from, header_.to, header_.subject);
}

// Walks the free chain from its head into the cache: up to its capacity,
// stopping at a frame outside the file, one seen before (a loop), or one
// whose room runs past the end of the file.
void SquishMsgBase::LoadFreeFrameCache() {
  free_cache_.Reset();
  std::unordered_set<uint32_t> seen;
  uint32_t offset = base_.FirstFreeFrame;
  while (offset != 0 && free_cache_.size() < squish::FreeFrameCache::kCapacity) {
    if (!seen.insert(offset).second) break;
    FrameHeader f;
    if (ReadFrameHeader(offset, &f) != 0) break;
    uint64_t end = uint64_t{offset} + frame_header_length_ + f.FrameLength;
    if (f.FrameType != squish::kFrameFree || end > static_cast<uint64_t>(DataSize(false))) break;
    free_cache_.Add(offset, f.FrameLength);
    offset = f.NextFrame;
  }
}

SquishMsgBase::Placement SquishMsgBase::PlaceFrame(uint32_t needed) {
  Placement p;
  if (!free_cache_.valid()) LoadFreeFrameCache();
  const squish::FreeFrameCache::Entry* fit = free_cache_.BestFit(needed);
  if (fit != nullptr && ReadFrameHeader(fit->offset, &p.free_frame) == 0 &&
      p.free_frame.FrameType == squish::kFrameFree &&
      p.free_frame.FrameLength == fit->length) {
    p.offset = fit->offset;
    p.reused = true;
    return p;
  }
  if (fit != nullptr) free_cache_.Remove(fit->offset);  // changed under us
  p.offset = static_cast<uint32_t>(std::min<uint64_t>(AppendOffset(), UINT32_MAX));
  return p;
}

// At EndFrame, but never before the end of the file (a frame whose count a
// run cut short did not write is there) nor over what is left of a frame
// the chain or the index leads to (the file may have been cut short of
// it).
uint64_t SquishMsgBase::AppendOffset() {
  uint64_t at = std::max<int64_t>(DataSize(true), base_header_length_);
  if (EndFrameSound(base_, base_header_length_)) at = std::max<uint64_t>(at, base_.EndFrame);
  uint32_t last = highest_frame_;
  if (FrameInFile(base_.LastFrame)) last = std::max(last, base_.LastFrame);
  if (last != 0 && uint64_t{last} + frame_header_length_ > at) {
    FrameHeader f;
    uint64_t end = uint64_t{last} + frame_header_length_;
    if (ReadFrameHeader(last, &f) == 0 && f.FrameId == squish::kFrameId) end += f.FrameLength;
    at = std::max(at, end);
  }
  return at;
}

// Takes a frame out of the free chain: its neighbours on disk, the chain's
// head and tail in the base header, the cache.
void SquishMsgBase::UnlinkFreeFrame(const FrameHeader& f) {
  if (f.PrevFrame != 0 && FrameInFile(f.PrevFrame)) {
    WriteU32At(uint64_t{f.PrevFrame} + squish::kNextFrameOffset, f.NextFrame);
  } else {
    base_.FirstFreeFrame = f.NextFrame;
  }
  if (f.NextFrame != 0 && FrameInFile(f.NextFrame)) {
    WriteU32At(uint64_t{f.NextFrame} + squish::kPrevFrameOffset, f.PrevFrame);
  } else {
    base_.LastFreeFrame = f.PrevFrame;
  }
  header_dirty_ = true;
}

void SquishMsgBase::ReleaseFrame(uint32_t offset, FrameHeader f) {
  f.FrameType = squish::kFrameFree;
  f.NextFrame = 0;
  if (base_.FirstFreeFrame == 0 || base_.LastFreeFrame == 0 ||
      !FrameInFile(base_.LastFreeFrame)) {
    base_.FirstFreeFrame = base_.LastFreeFrame = offset;
    f.PrevFrame = 0;
  } else {
    f.PrevFrame = base_.LastFreeFrame;
    WriteU32At(uint64_t{base_.LastFreeFrame} + squish::kNextFrameOffset, offset);
    base_.LastFreeFrame = offset;
  }
  WriteFrameHeader(offset, f);
  if (free_cache_.valid()) free_cache_.Add(offset, f.FrameLength);
  header_dirty_ = true;
}

Status SquishMsgBase::WriteMessage() {
  if (!data_open_ || !index_open_) return kInvalidHandle;
  ComposeHeader();
  const size_t text_len = text_.position();
  // The control information ends with a NUL of its own.
  const size_t control_len = control_.empty() ? 0 : control_.size() + 1;
  if (text_len > kMaxTextLength || control_len > kMaxTextLength - text_len) return kNoMemory;
  const uint32_t needed =
      static_cast<uint32_t>(squish::kMsgHeaderSize + control_len + text_len + 1);

  // Under the caller's lock a message that is appended is gathered; one
  // that reuses a frame or deletes others is stored after the batch.
  if (locked_ && DamageStatus() == 0) {
    if (CanGather()) return GatherMessage(needed, control_len, text_len);
    Status s = Flush();
    if (s != 0) return s;
  }

  bool took_lock = false;
  if (!locked_) {
    if (!LockBase()) return kAccessDenied;
    took_lock = true;
  }
  if (DamageStatus() != 0) {
    if (took_lock) UnlockBase();
    return DamageStatus();
  }

  const squish::BaseHeader saved = base_;
  Placement place = PlaceFrame(needed);
  const uint32_t offset = place.offset;
  if (!place.reused && uint64_t{offset} + frame_header_length_ + needed > UINT32_MAX) {
    if (took_lock) UnlockBase();
    return kStatusTextFileFull;
  }
  const uint32_t prev = (base_.LastFrame != 0 && FrameInFile(base_.LastFrame)) ? base_.LastFrame : 0;

  FrameHeader frame;
  frame.FrameId = squish::kFrameId;
  frame.PrevFrame = prev;
  frame.NextFrame = 0;
  frame.FrameLength = place.reused ? place.free_frame.FrameLength : needed;
  frame.MessageLength = needed;
  frame.ControlLength = static_cast<uint32_t>(control_len);
  frame.FrameType = squish::kFrameMessage;

  // The frame whole, in one write, before anything points to it. The
  // buffer is kept for the next message unless it grew large.
  std::vector<uint8_t>& bytes = frame_out_;
  // Every byte is set below: the buffer is not cleared first.
  try {
    bytes.resize(frame_header_length_ + size_t{needed});
  } catch (const std::bad_alloc&) {
    if (took_lock) UnlockBase();
    return kNoMemory;
  }
  uint8_t* const out = bytes.data();
  squish::EncodeFrameHeader(frame, out);
  std::memset(out + squish::kFrameHeaderSize, 0, frame_header_length_ - squish::kFrameHeaderSize);
  uint8_t* area = out + frame_header_length_ + squish::kMsgHeaderSize;
  std::memcpy(out + frame_header_length_, composed_.raw.data(), squish::kMsgHeaderSize);
  if (!control_.empty()) {
    std::memcpy(area, control_.data(), control_.size());
    area[control_.size()] = 0;
  }
  if (text_len > 0) std::memcpy(area + control_len, text_.data(), text_len);
  area[control_len + text_len] = 0;
  Status s = WriteAt(offset, bytes.data(), bytes.size());
  if (s != 0) {
    if (place.reused) WriteFrameHeader(offset, place.free_frame);  // back as it was
    if (took_lock) UnlockBase();
    return s;
  }
  if (bytes.capacity() > kKeptFrameBuffer) std::vector<uint8_t>().swap(bytes);

  // Then the links: out of the free chain, into the message chain.
  if (place.reused) {
    free_cache_.Remove(offset);
    UnlinkFreeFrame(place.free_frame);
  }
  if (prev != 0) {
    s = WriteU32At(uint64_t{prev} + squish::kNextFrameOffset, offset);
  } else {
    base_.FirstFrame = offset;
  }
  if (s == 0) {
    base_.LastFrame = offset;
    if (!place.reused) base_.EndFrame = offset + frame_header_length_ + needed;
    IndexEntry e;
    e.FrameOffset = offset;
    e.UniqueId = base_.NextUniqueId;
    e.ToHash = squish::IndexHash(header_.to, IsReceived());
    index_.push_back(e);
    highest_frame_ = std::max(highest_frame_, offset);
    base_.NextUniqueId += 1;
    MarkIndexFrom(index_.size() - 1);
    s = Persist();
    if (s != 0) {
      // Back to the base as it was; a reused frame returns to the free
      // chain (its neighbours were already relinked past it).
      if (prev != 0) WriteU32At(uint64_t{prev} + squish::kNextFrameOffset, 0);
      index_.pop_back();
    }
  }
  if (s != 0) {
    FrameHeader unlinked = place.free_frame;
    base_ = saved;
    if (place.reused) {
      if (unlinked.PrevFrame == 0) base_.FirstFreeFrame = unlinked.NextFrame;
      if (unlinked.NextFrame == 0) base_.LastFreeFrame = unlinked.PrevFrame;
      ReleaseFrame(offset, unlinked);
    }
    header_dirty_ = true;
    index_dirty_from_ = SIZE_MAX;
    WriteBaseHeader();
    if (took_lock) UnlockBase();
    return s;
  }

  EnforceMaxMessages();
  current_pos_ = index_.size();
  if (took_lock) UnlockBase();
  return 0;
}

bool SquishMsgBase::DeleteByUniqueId(uint32_t id) {
  if (DamageStatus() != 0) return false;
  auto it = std::find_if(index_.begin(), index_.end(),
                         [id](const IndexEntry& e) { return e.UniqueId == id; });
  if (it == index_.end()) return false;
  const size_t pos0 = static_cast<size_t>(it - index_.begin());
  const uint32_t offset = it->FrameOffset;

  FrameHeader f;
  if (ReadFrameHeader(offset, &f) == 0 && f.FrameId == squish::kFrameId &&
      f.FrameType == squish::kFrameMessage &&
      uint64_t{offset} + frame_header_length_ + f.FrameLength <=
          static_cast<uint64_t>(DataSize(true))) {
    // Out of the message chain.
    if (f.PrevFrame != 0 && FrameInFile(f.PrevFrame)) {
      WriteU32At(uint64_t{f.PrevFrame} + squish::kNextFrameOffset, f.NextFrame);
    }
    if (f.NextFrame != 0 && FrameInFile(f.NextFrame)) {
      WriteU32At(uint64_t{f.NextFrame} + squish::kPrevFrameOffset, f.PrevFrame);
    }
    if (f.PrevFrame == 0 || base_.FirstFrame == offset) base_.FirstFrame = f.NextFrame;
    if (f.NextFrame == 0 || base_.LastFrame == offset) base_.LastFrame = f.PrevFrame;
    ReleaseFrame(offset, f);
  }
  // A damaged frame only leaves the index: nothing of it is reused.
  index_.erase(it);
  MarkIndexFrom(pos0);
  if (current_pos_ > pos0) --current_pos_;
  return true;
}

void SquishMsgBase::EnforceMaxMessages() {
  const uint32_t max = base_.MaxMessages;
  if (max == 0 || max <= base_.ProtectedCount) return;
  bool deleted = false;
  while (index_.size() > max && index_.size() > base_.ProtectedCount) {
    if (!DeleteByUniqueId(index_[base_.ProtectedCount].UniqueId)) break;
    deleted = true;
  }
  if (deleted) {
    Status s = Persist();
    if (s != 0) last_status_ = s;
  }
}

void SquishMsgBase::DeleteCurrent() {
  if (current_frame_ == 0 || !data_open_) return;
  Flush();
  bool took_lock = false;
  if (!locked_) {
    if (!LockBase()) return;
    took_lock = true;
  }
  if (DeleteByUniqueId(current_id_)) {
    Status s = Persist();
    if (s != 0) last_status_ = s;
  }
  if (took_lock) UnlockBase();
}

// Writes the loaded frame's headers back with what the setters changed:
// names, subject, addresses, reply links, attributes. The stamps, FtsDate,
// the text and the bytes of other programs stay.
void SquishMsgBase::RewriteHeader() {
  if (!loaded_ || !data_open_) return;
  Flush();
  bool took_lock = false;
  if (!locked_) {
    if (!LockBase()) return;
    took_lock = true;
  }
  if (DamageStatus() != 0) {
    if (took_lock) UnlockBase();
    return;
  }
  squish::SquishMsgHeader h = loaded_msg_;
  h.MsgAttributes = BitsFromFlags(header_.flags, squish::kFlagBits, h.MsgAttributes);
  h.MsgAttributes = header_.echo_pending ? h.MsgAttributes & ~squish::kAttrScanned
                                         : h.MsgAttributes | squish::kAttrScanned;
  h.MsgFrom = header_.from;
  h.MsgTo = header_.to;
  h.MsgSubject = header_.subject;
  h.OrigAddress = header_.orig;
  h.DestAddress = header_.dest;
  h.ReplyToId = static_cast<uint32_t>(header_.reply_to);
  h.FirstReplyId = static_cast<uint32_t>(header_.next_reply);
  squish::EncodeMsgHeader(h);

  // Only when the frame is still the message loaded.
  FrameHeader now;
  if (ReadFrameHeader(current_frame_, &now) == 0 && now.FrameType == squish::kFrameMessage &&
      now.MessageLength == loaded_frame_.MessageLength &&
      WriteAt(uint64_t{current_frame_} + frame_header_length_, h.raw.data(),
              squish::kMsgHeaderSize) == 0) {
    loaded_msg_ = h;
    for (size_t i = 0; i < index_.size(); ++i) {
      if (index_[i].FrameOffset != current_frame_) continue;
      index_[i].ToHash = squish::IndexHash(header_.to, IsReceived());
      MarkIndexFrom(i);
      Status s = Persist();
      if (s != 0) last_status_ = s;
      break;
    }
  }
  if (took_lock) UnlockBase();
}

}  // namespace msgbase
