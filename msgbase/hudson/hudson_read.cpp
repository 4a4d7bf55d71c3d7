// Walking a board, loading a message and searching by recipient.
#include <algorithm>
#include <new>

#include "msgbase/core/coding.h"
#include "msgbase/core/text.h"
#include "msgbase/hudson/hudson_io.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_text.h"

namespace msgbase {

using hudson::HudsonHeader;
using hudson::HudsonIndexEntry;

// --- the walk ---

bool HudsonMsgBase::StepTo(int64_t pos, bool backward, HudsonIndexEntry* e) {
  // StepTo refuses to read once the base is not open or has been closed. Gathered output is
  // flushed before every index read. A zero status never overwrites last_status_, so a clean step
  // past the end keeps any earlier error visible.
  if (!open_ || closed_) return false;
  FlushGathered();
  Status s = 0;
  bool ok = window_.At(files_[kIdx], pos, backward, e, &s);
  if (s != 0) last_status_ = s;
  return ok;
}

// Dropping the read-ahead means the new walk reads the files as they stand now, including messages
// appended since the last walk.
void HudsonMsgBase::SeekFirst(int32_t number) {
  FlushGathered();
  ForgetReadAhead();  // a new walk sees the files as they are now
  // SeekNext accepts only numbers strictly above last_found_, so it starts one below. For example,
  // SeekFirst(5) stores 4, and a message numbered 5 matches. The value is widened first so that
  // number - 1 cannot overflow int32.
  last_found_ = static_cast<int64_t>(number) - 1;
  // With walk_ at -1, the forward scan begins at index position 0.
  walk_ = -1;
  SeekNext();
}

void HudsonMsgBase::SeekNext() {
  HudsonIndexEntry e;
  // This is a linear scan of the index, one entry per step. It stops when StepTo fails, whether at
  // the end of the index, on a read error or on a closed base. Deleted entries and other boards
  // are skipped.
  for (int64_t pos = walk_ + 1; StepTo(pos, false, &e); ++pos) {
    if (e.number != hudson::kDeletedNumber && e.board == board_ && e.number > last_found_) {
      // current_ is the index position that LoadHeader will read. walk_ is where the next step of
      // the walk continues from.
      last_found_ = number_ = e.number;
      walk_ = current_ = pos;
      found_ = true;
      return;
    }
  }
  // On a miss, walk_ and last_found_ are left as they were, so a later SeekNext rescans from the
  // same place and can find messages appended since.
  found_ = false;
}

void HudsonMsgBase::SeekPrior() {
  HudsonIndexEntry e;
  // The pos >= 0 test stops the scan before position -1, since walk_ may be 0 or -1. The backward
  // flag tells the index window which way the walk runs.
  for (int64_t pos = walk_ - 1; pos >= 0 && StepTo(pos, true, &e); --pos) {
    // This is the mirror of SeekNext: only numbers strictly below the last one found qualify.
    if (e.number != hudson::kDeletedNumber && e.board == board_ && e.number < last_found_) {
      last_found_ = number_ = e.number;
      walk_ = current_ = pos;
      found_ = true;
      return;
    }
  }
  found_ = false;
}

void HudsonMsgBase::SetPosition(int32_t position) {
  // current_ is set even when the position is deleted or past the end. The walk state moves only
  // when a live entry is there, and its board is not checked.
  current_ = position;
  // The walk goes on from there.
  HudsonIndexEntry e;
  if (position >= 0 && StepTo(position, false, &e) && e.number != hudson::kDeletedNumber) {
    walk_ = position;
    last_found_ = e.number;
  }
}

// --- loading ---

Status HudsonMsgBase::KnownSize(FileId id, int64_t need, int64_t* size) {
  // The files only grow; a size once seen is asked again only when a
  // record beyond it is wanted.
  if (known_size_[id] < need) {
    // A request inside the cached size costs no file call. A negative size means the query failed.
    int64_t now = FileSizeRecords(files_[id]);
    if (now < 0) return kInvalidHandle;
    known_size_[id] = now;
  }
  *size = known_size_[id];
  return 0;
}

Status HudsonMsgBase::ReadHeaderAt(int64_t pos, HudsonHeader* rec) {
  const uint8_t* bytes = nullptr;
  Status s = ViewHeaderAt(pos, &bytes);
  if (s == 0) hudson::DecodeHeaderInto(bytes, rec);
  return s;
}

Status HudsonMsgBase::ViewHeaderAt(int64_t pos, const uint8_t** bytes) {
  if (!open_ || closed_) return kInvalidHandle;
  FlushGathered();
  if (pos < 0) return kStatusMessageMissing;
  // Position 2 starts at byte 374, and its header needs the file to reach 561 bytes.
  const int64_t offset = pos * static_cast<int64_t>(hudson::kHeaderSize);
  int64_t size = 0;
  Status s = KnownSize(kHdr, offset + static_cast<int64_t>(hudson::kHeaderSize), &size);
  if (s != 0) return s;
  // When the header is past the end of the file, the index size decides the status. For position
  // 10, index_end is 33. An index of at least 33 bytes holds the entry, so the message is damaged;
  // otherwise it is simply missing.
  if (offset + static_cast<int64_t>(hudson::kHeaderSize) > size) {
    // A message the index holds whose header is gone is damaged.
    const int64_t index_end = (pos + 1) * static_cast<int64_t>(hudson::kIndexEntrySize);
    int64_t index_size = 0;
    s = KnownSize(kIdx, index_end, &index_size);
    if (s != 0) return s;
    return index_end <= index_size ? kStatusMessageDamaged : kStatusMessageMissing;
  }
  size_t got = 0;
  *bytes = header_cache_.View(files_[kHdr], offset, hudson::kHeaderSize, &got, &s);
  if (s != 0) return s;
  // A short view means the file ended inside the header.
  if (got != hudson::kHeaderSize) return kStatusMessageDamaged;
  return 0;
}

Status HudsonMsgBase::ReadTextOf(const HudsonHeader& rec) {
  const int64_t block = static_cast<int64_t>(hudson::kBlockSize);
  // Blocks are 256 bytes. For first_block 3 and block_count 2, the text covers bytes 768 to 1279,
  // so the file must reach 1280.
  const int64_t start = static_cast<int64_t>(rec.first_block) * block;
  const int64_t bytes = static_cast<int64_t>(rec.block_count) * block;
  int64_t size = 0;
  Status s = KnownSize(kTxt, start + bytes, &size);
  if (s != 0) return s;
  if (start + bytes > size) return kStatusMessageDamaged;
  // A message with no blocks loads as empty text.
  if (bytes == 0) return text_.Load(nullptr, 0, TextBuffer::End::kAtLength) ? 0 : kNoMemory;
  // When the whole range fits in the text cache, the characters are gathered from the cached
  // blocks into room for 255 per block. Otherwise the raw blocks (256 per block) are read into the
  // text buffer itself and compacted there.
  if (static_cast<size_t>(bytes) <= text_cache_.size()) {
    // The characters are gathered straight from the blocks read ahead.
    size_t got = 0;
    const uint8_t* blocks =
        text_cache_.View(files_[kTxt], start, static_cast<size_t>(bytes), &got, &s);
    if (s != 0) return s;
    if (got != static_cast<size_t>(bytes)) return kStatusMessageDamaged;
    if (hudson::HoldsLostBlock(blocks, rec.block_count)) return kStatusMessageDamaged;
    uint8_t* buf = text_.Reserve(rec.block_count * hudson::kBlockChars);
    if (buf == nullptr) return kNoMemory;
    const size_t n = hudson::GatherBlocks(blocks, rec.block_count, buf);
    if (hudson::IsLostText(buf, n)) return kStatusMessageDamaged;
    text_.Loaded(n, TextBuffer::End::kAtLength);
    return 0;
  }
  uint8_t* buf = text_.Reserve(static_cast<size_t>(bytes));
  if (buf == nullptr) return kNoMemory;
  size_t got = 0;
  s = text_cache_.Read(files_[kTxt], start, buf, static_cast<size_t>(bytes), &got);
  if (s == 0 && got != static_cast<size_t>(bytes)) s = kStatusMessageDamaged;
  if (s == 0 && hudson::HoldsLostBlock(buf, rec.block_count)) s = kStatusMessageDamaged;
  // On failure, the buffer is cleared so no partly read text stays behind.
  if (s != 0) {
    text_.Clear();
    return s;
  }
  // Compaction drops each block's count byte and keeps only its used characters, returning their
  // total.
  size_t n = hudson::CompactBlocks(buf, rec.block_count);
  if (hudson::IsLostText(buf, n)) {
    text_.Clear();
    return kStatusMessageDamaged;
  }
  text_.Loaded(n, TextBuffer::End::kAtLength);
  return 0;
}

void HudsonMsgBase::LoadHeader() {
  // These per-message flags restart for each message loaded.
  last_wrapped_ = false;
  wrote_topt_ = wrote_fmpt_ = false;
  HudsonHeader& rec = loaded_rec_;
  text_.Clear();
  // echo_pending is saved because header_ is reset on failure, and this flag must survive the
  // reset.
  const bool echo_pending = header_.echo_pending;
  const uint8_t* bytes = nullptr;
  // The header is decoded from a view into the header cache. Its numbers go into loaded_rec_ and
  // its texts straight into header_ fields.
  load_status_ = ViewHeaderAt(current_, &bytes);
  if (load_status_ == 0) {
    hudson::DecodeHeaderNumbers(bytes, &rec);
    HeaderFromRecord(rec);
    // The texts go straight into the header in hand.
    DecodeLengthTextInto(bytes + hudson::kHdrFromOffset, hudson::kNameLimit, &header_.from);
    DecodeLengthTextInto(bytes + hudson::kHdrToOffset, hudson::kNameLimit, &header_.to);
    DecodeLengthTextInto(bytes + hudson::kHdrSubjectOffset, hudson::kSubjectLimit,
                         &header_.subject);
    DecodeLengthTextInto(bytes + hudson::kHdrDateOffset, hudson::kDateLimit, &header_.date_text);
    DecodeLengthTextInto(bytes + hudson::kHdrTimeOffset, hudson::kTimeLimit, &header_.time_text);
    load_status_ = ReadTextOf(rec);
  }
  // A failed load leaves an empty header, no text and number 0, and it records the status in
  // last_status_.
  if (load_status_ != 0) {
    // Nothing of the message stays in hand.
    header_ = MsgHeader();
    header_.echo_pending = echo_pending;
    text_.Clear();
    number_ = 0;
    area_number_ = 0;
    loaded_attr_ = 0;
    last_status_ = load_status_;
    return;
  }
  // Origin and destination addresses come from lines in the text. The text is then rewound so
  // reading starts at its beginning.
  hudson::ScanAddressLines(text_.data(), text_.readable_size(), &header_.orig, &header_.dest);
  text_.Rewind();
}

namespace {

// The value of the two digits at p, or a value above 99 when either is
// no digit.
unsigned TwoDigitsAt(const char* p) {
  // Unsigned subtraction makes a character below '0' wrap to a huge value, so a single test above
  // 9 rejects both sides. For example, "12" gives 12, while " 5" gives 100.
  const unsigned hi = static_cast<unsigned char>(p[0]) - unsigned{'0'};
  const unsigned lo = static_cast<unsigned char>(p[1]) - unsigned{'0'};
  return hi > 9 || lo > 9 ? 100 : hi * 10 + lo;
}

}  // namespace

DateTimeRec HudsonMsgBase::GetDateTime() {
  const std::string& date = header_.date_text;
  const std::string& time = header_.time_text;
  // Texts as this driver writes them are read in place; any others the
  // general way.
  if (header_.written_full || date.size() != 8 || time.size() != 5) {
    return HeaderMsgBase::GetDateTime();
  }
  const unsigned month = TwoDigitsAt(&date[0]);
  const unsigned day = TwoDigitsAt(&date[3]);
  const unsigned yy = TwoDigitsAt(&date[6]);
  const unsigned hour = TwoDigitsAt(&time[0]);
  const unsigned minute = TwoDigitsAt(&time[3]);
  if (std::max({month, day, yy, hour, minute}) > 99) {
    return HeaderMsgBase::GetDateTime();
  }
  DateTimeRec dt;
  // Years 00 to 79 map to 2000 to 2079, and 80 to 99 map to 1980 to 1999. So "07" gives 2007 and
  // "95" gives 1995. Months, days and hours are not range-checked.
  dt.year = static_cast<uint16_t>(yy + (yy < 80 ? 2000 : 1900));
  dt.month = static_cast<uint16_t>(month);
  dt.day = static_cast<uint16_t>(day);
  dt.hour = static_cast<uint16_t>(hour);
  dt.minute = static_cast<uint16_t>(minute);
  return dt;
}

MailKind HudsonMsgBase::GetMailKind() {
  // The attribute bits decide first. Only a message with neither bit set is judged from its text.
  if (loaded_attr_ & hudson::kMsgNetMail) return NetMail;
  if (loaded_attr_ & hudson::kMsgEchoPending) return EchoMail;
  return MailKindOfText(text_.data(), text_.readable_size(), NetAddr(), NetAddr()) == EchoMail
             ? EchoMail
             : LocalMail;
}

// --- the recipient search ---

void HudsonMsgBase::FindFirstTo(const std::string& name1, const std::string& name2) {
  // Names are uppercased, trimmed of spaces and cut to 35 characters, the capacity of a to-entry.
  // An empty window (count 0) makes the first FindNextTo read from position 0.
  search1_ = StripBoth(UpperText(name1), ' ').substr(0, hudson::kNameLimit);
  search2_ = StripBoth(UpperText(name2), ' ').substr(0, hudson::kNameLimit);
  to_base_ = 0;
  to_count_ = 0;
  to_next_ = 0;
  FindNextTo();
}

void HudsonMsgBase::FindNextTo() {
  found_to_ = false;
  if (!open_ || closed_) return;
  FlushGathered();
  const int64_t kWindow = static_cast<int64_t>(to_window_.size() / hudson::kToEntrySize);
  for (;; ++to_next_) {
    // The window is refilled whenever to_next_ falls outside the entries it holds, reading from
    // to_next_ onward. A trailing partial entry is not counted.
    if (to_next_ < to_base_ || to_next_ >= to_base_ + to_count_) {
      to_base_ = to_next_;
      to_count_ = 0;
      size_t got = 0;
      Status s = hudson::ReadAt(files_[kToIdx],
                                to_base_ * static_cast<int64_t>(hudson::kToEntrySize),
                                to_window_.data(), to_window_.size(), &got);
      if (s != 0) last_status_ = s;
      to_count_ = s == 0 ? std::min<int64_t>(static_cast<int64_t>(got / hudson::kToEntrySize), kWindow) : 0;
      // No entries means the end of the file or a read error, so the search ends with found_to_
      // false.
      if (to_count_ == 0) return;
    }
    const uint8_t* entry =
        to_window_.data() + (to_next_ - to_base_) * static_cast<int64_t>(hudson::kToEntrySize);
    std::string name = UpperText(hudson::DecodeToEntry(entry));
    if (name != search1_ && name != search2_) continue;
    // A to-entry past the last index entry belongs to a message still
    // being stored, or to one a stopped writer left unfinished.
    const int64_t index_end = (to_next_ + 1) * static_cast<int64_t>(hudson::kIndexEntrySize);
    int64_t index_size = 0;
    // To-entry positions ascend, so once one lies past the index every later one does too, and the
    // search stops instead of skipping.
    if (KnownSize(kIdx, index_end, &index_size) != 0 || index_end > index_size) return;
    // Record r of the to-index and of the index describe the same message, so the to-entry
    // position is also the header position.
    current_ = to_next_;
    LoadHeader();
    // Messages that fail to load or are already received are passed over. to_next_ moves past a
    // hit so the next call resumes after it.
    if (load_status_ == 0 && !IsReceived()) {
      ++to_next_;
      found_to_ = true;
      return;
    }
  }
}

}  // namespace msgbase
