// The writing half of EzyMsgBase: storing a new message, rewriting a
// header, deleting.
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "msgbase/core/coding.h"
#include "msgbase/ezy/ezy_address_lines.h"
#include "msgbase/ezy/ezy_msg_base.h"
#include "msgbase/ezy/ezy_shared.h"

namespace msgbase {
namespace {

// The length of a span's line, without its carriage return.
size_t SpanLength(const ezy::AddressLineSpan& span) {
  return span.end - span.start - (span.ended ? 1 : 0);
}

// Calls `each` with every header record from `from` up to `records`, in
// order, reading 256 at a time. Stops where the header file ends, or at the
// first status of `each` that is not kOk; a failed read gives the file's
// status.
template <typename Each>
Status ForEachHeader(FileRec& headers, int64_t from, int64_t records, Each each) {
  constexpr uint32_t kChunk = 256;
  std::vector<uint8_t> bytes(static_cast<size_t>(kChunk) * ezy::kHeaderSize);
  for (int64_t at = from; at < records;) {
    const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(kChunk, records - at));
    uint32_t got = 0;
    if (!ReadBlockAtRetry(headers, at, bytes.data(), want, &got)) return headers.status;
    for (uint32_t i = 0; i < got; ++i) {
      const Status s = each(bytes.data() + static_cast<size_t>(i) * ezy::kHeaderSize);
      if (s != kOk) return s;
    }
    if (got < want) break;  // the header file ends early
    at += got;
  }
  return kOk;
}

}  // namespace

void EzyMsgBase::PutKludgeLine(const std::string& line) {
  ezy::FillFromAddressLine(line, &header_.dest, &header_.orig);
  // A second control byte in the line may begin another line, filled
  // from at the store.
  if (line.size() > 1 && std::memchr(line.data() + 1, kKludgeMark, line.size() - 1) != nullptr)
    plain_marks_ = true;
  kludge_starts_.push_back(text_.position());
  // A line of usual length goes in with its carriage return in one piece.
  uint8_t ended[128];
  if (line.size() < sizeof ended) {
    std::memcpy(ended, line.data(), line.size());
    ended[line.size()] = kCr;
    text_.Put(ended, line.size() + 1);
    return;
  }
  text_.Put(line);
  text_.Put(kCr);
}

void EzyMsgBase::PutChar(uint8_t c) {
  if (c == kKludgeMark) plain_marks_ = true;
  text_.Put(c);
}

void EzyMsgBase::PutText(const std::string& text) {
  PutTextBytes(text.data(), text.size());
}

void EzyMsgBase::PutTextBytes(const char* bytes, size_t n) {
  if (!plain_marks_ && n > 0 && std::memchr(bytes, kKludgeMark, n) != nullptr)
    plain_marks_ = true;
  text_.Put(reinterpret_cast<const uint8_t*>(bytes), n);
}

void EzyMsgBase::FillFromTextLines() {
  // Address lines fill what the addresses still lack (the header may have
  // been set after the text), and stay in the text as put: whether a
  // reader would make them again from the header depends on the message
  // being netmail, which the reader may know otherwise than this writer.
  const uint8_t* p = text_.data();
  const size_t n = text_.position();  // the composed text is before the cursor
  if (plain_marks_) {
    ezy::FindAddressLines(p, n, &spans_);
    for (const ezy::AddressLineSpan& span : spans_) {
      ezy::FillFromAddressLine(p + span.start, SpanLength(span), &header_.dest,
                               &header_.orig);
    }
    return;
  }
  // Every control byte of the text begins a line PutKludgeLine put: only
  // those are looked at, as they stand now, in the order of the text.
  if (!std::is_sorted(kludge_starts_.begin(), kludge_starts_.end()))
    std::sort(kludge_starts_.begin(), kludge_starts_.end());
  for (const size_t start : kludge_starts_) {
    if (start >= n) break;
    if (start > 0 && p[start - 1] != kCr && p[start - 1] != kLf) continue;
    // A line that can fill nothing now is not looked at further.
    if (!ezy::MayFill(ezy::KindOfAddressLine(p + start, n - start), header_.dest, header_.orig))
      continue;
    const void* cr = std::memchr(p + start, kCr, n - start);
    size_t end = cr != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - p) : n;
    const void* lf = std::memchr(p + start, kLf, end - start);
    if (lf != nullptr) end = static_cast<size_t>(static_cast<const uint8_t*>(lf) - p);
    ezy::FillFromAddressLine(p + start, end - start, &header_.dest, &header_.orig);
  }
}

void EzyMsgBase::BuildStoredText() {
  FillFromTextLines();
  const uint8_t* p = text_.data();
  const size_t n = text_.position();  // the composed text is before the cursor
  stored_text_.clear();
  stored_text_.reserve(n + 2);
  stored_text_.insert(stored_text_.end(), p, p + n);
  // The text as it was put, its last line ended or not, and the NUL that
  // ends it.
  stored_text_.push_back(0);
}

Status EzyMsgBase::WriteMessage() {
  if (!header_file_.handle.is_open()) return status_ = kInvalidHandle;
  if (locked_) {
    int32_t number = 0;
    ezy::EzyHeaderFields header;
    Status s = GatherMessage(header, &number);
    status_ = s;
    if (s != kOk) return s;
    BecomeCurrent(header, number);
    return kOk;
  }
  BuildStoredText();
  ezy::EzyHeaderFields header = RecordFromHeader();
  // Deny-write: one writer of this area at a time, across programs, until
  // the shared files count the message too.
  FileRec own;
  BindFile(own, names_.text_file);
  own.mode = platform::kReadWriteDenyWrite;
  if (!OpenRetry(own, 1)) return status_ = own.status;
  const int64_t records = FileSizeRecords(header_file_);
  if (records >= 0) SettleShared(records);
  int32_t number = 0;
  Status s = StoreMessage(own, header, &number);
  if (s == kOk) UpdateSharedFiles(header, number);
  Status c = CloseFileRec(own);
  if (s == kOk) s = c;
  status_ = s;
  if (s != kOk) return s;
  BecomeCurrent(header, number);
  return kOk;
}

// What was stored (or gathered) is the current message's record; reading
// its text again loads it from the files.
void EzyMsgBase::BecomeCurrent(const ezy::EzyHeaderFields& header, int32_t number) {
  current_ = number;
  record_ = header;
  loaded_ = number;
  text_loaded_ = false;
  load_status_ = kOk;
  NoteLoadedDateTexts();
}

Status EzyMsgBase::StoreMessage(FileRec& writer, ezy::EzyHeaderFields& header,
                                 int32_t* number) {
  // Under LockBase nobody else appends: after a successful write the
  // sizes are known.
  const bool sizes_known = locked_ && locked_sizes_known_;
  Status s = kOk;
  const int64_t text_size = sizes_known ? locked_text_size_ : FileSizeRecords(writer);
  const int64_t records = sizes_known ? locked_records_ : FileSizeRecords(header_file_);
  if (text_size < 0 || records < 0) s = kAccessDenied;
  // After the end of the file and after every text a header points at: a
  // text file cut short must not give an old header the new text.
  if (s == kOk) s = ScanTextEnds(records);
  const int64_t start = std::max(text_size, texts_end_);
  if (s == kOk && start + static_cast<int64_t>(stored_text_.size()) >
                      std::numeric_limits<int32_t>::max()) {
    s = kStatusTextFileFull;  // start and length are 32-bit fields
  } else if (s == kOk && records >= std::numeric_limits<int32_t>::max()) {
    s = kStatusNumbersExhausted;
  }
  if (s == kOk && start > text_size) s = MarkLostTexts(writer, text_size, start, records);
  if (s == kOk) {
    header.TextStart = static_cast<int32_t>(start);
    header.TextLength = static_cast<int32_t>(stored_text_.size());
    // Text first: a header never points at a text that is not there. Each
    // goes to its place in one call, whatever the files' positions.
    if (!WriteBlockAtRetry(writer, start, stored_text_.data(),
                           static_cast<uint32_t>(stored_text_.size())))
      s = writer.status;
    if (s == kOk) {
      uint8_t bytes[ezy::kHeaderSize];
      EncodeRecord(header, bytes);
      // After the last whole record: a torn record left at the end by a
      // failed writer is overwritten.
      if (!WriteBlockAtRetry(header_file_, records, bytes, 1)) {
        s = header_file_.status;
        // Nothing of the failed header stays, nor the text it was for.
        if (SeekRecord(header_file_, records) == kOk) TruncateHere(header_file_);
      }
    }
  }
  if (s != kOk && text_size >= 0 && SeekRecord(writer, text_size) == kOk)
    TruncateHere(writer);
  const int64_t text_end = start + static_cast<int64_t>(stored_text_.size());
  if (s == kOk) {
    *number = static_cast<int32_t>(records + 1);
    if (known_records_ < *number) known_records_ = *number;
    if (scanned_records_ == records) {
      scanned_records_ = records + 1;
      texts_end_ = text_end;
    }
  }
  // After a failure the files are asked again.
  locked_sizes_known_ = locked_ && s == kOk;
  if (locked_sizes_known_) {
    locked_text_size_ = text_end;
    locked_records_ = records + 1;
  }
  return s;
}

Status EzyMsgBase::GatherMessage(ezy::EzyHeaderFields& header, int32_t* number) {
  FillFromTextLines();
  const uint8_t* p = text_.data();
  const size_t n = text_.position();  // the composed text is before the cursor
  header = RecordFromHeader();
  if (gathered_ == 0) {
    const Status s = BeginBatch();
    if (s != kOk) return s;
  }
  // Nothing of this message is kept unless it fits: the batch stays.
  const int64_t records = batch_records_ + gathered_;
  const int64_t start = text_run_.end();
  const int64_t length = static_cast<int64_t>(n) + 1;  // with its NUL
  if (start + length > std::numeric_limits<int32_t>::max())
    return kStatusTextFileFull;  // start and length are 32-bit fields
  if (records >= std::numeric_limits<int32_t>::max()) return kStatusNumbersExhausted;
  header.TextStart = static_cast<int32_t>(start);
  header.TextLength = static_cast<int32_t>(length);
  // The text as put and its NUL.
  const uint8_t nul = 0;
  text_run_.Add(p, n);
  text_run_.Add(&nul, 1);
  const size_t record = header_run_.Grow(ezy::kHeaderSize);
  EncodeRecord(header, header_run_.data() + record);
  *number = static_cast<int32_t>(records + 1);
  if ((header.MsgAttr & ezy::kMsgAttrReceived) == 0) {
    ezy::EzyFastEntry entry;
    entry.RecipientCrc = ezy::RecipientCrc(header_.to);
    entry.Area = names_.area;
    entry.MsgNum = static_cast<uint16_t>(*number);
    uint8_t bytes[ezy::kFastEntrySize];
    ezy::EncodeFastEntry(entry, bytes);
    pending_fast_.Add(bytes, sizeof bytes);
  }
  if (IsEchoPending()) pending_flag_ = true;
  ++pending_counts_;
  ++gathered_;
  if (text_run_.size() + header_run_.size() + pending_fast_.size() >= kBatchBytes)
    return WriteBatch();
  return kOk;
}

Status EzyMsgBase::BeginBatch() {
  // Under LockBase nobody else appends: after a batch is written the sizes
  // are known.
  const int64_t text_size =
      locked_sizes_known_ ? locked_text_size_ : FileSizeRecords(locked_writer_);
  const int64_t records =
      locked_sizes_known_ ? locked_records_ : FileSizeRecords(header_file_);
  if (text_size < 0 || records < 0) return kAccessDenied;
  // After the end of the file and after every text a header points at: a
  // text file cut short must not give an old header the new texts.
  const Status s = ScanTextEnds(records);
  if (s != kOk) return s;
  batch_text_size_ = text_size;
  batch_records_ = records;
  text_run_.Begin(std::max(text_size, texts_end_));
  header_run_.Begin(records * static_cast<int64_t>(ezy::kHeaderSize));
  pending_fast_.Begin(0);
  pending_flag_ = false;
  pending_counts_ = 0;
  return kOk;
}

Status EzyMsgBase::WriteBatch() {
  if (gathered_ == 0) return kOk;
  Status s = kOk;
  // Texts first, each header after its text, in one write per file.
  if (text_run_.start() > batch_text_size_)
    s = MarkLostTexts(locked_writer_, batch_text_size_, text_run_.start(), batch_records_);
  if (s == kOk && !WriteBlockAtRetry(locked_writer_, text_run_.start(), text_run_.data(),
                                     static_cast<uint32_t>(text_run_.size())))
    s = locked_writer_.status;
  if (s == kOk) {
    ReachedBatchStep(BatchStep::kTextsWritten);
    // After the last whole record: a torn record left at the end by a
    // failed writer is overwritten.
    if (!WriteBlockAtRetry(header_file_, batch_records_, header_run_.data(),
                           static_cast<uint32_t>(gathered_)))
      s = header_file_.status;
  }
  if (s != kOk) {
    // Nothing of the batch stays: neither headers nor the texts.
    if (SeekRecord(header_file_, batch_records_) == kOk) TruncateHere(header_file_);
    if (SeekRecord(locked_writer_, batch_text_size_) == kOk) TruncateHere(locked_writer_);
    DropBatch();
    return s;
  }
  ReachedBatchStep(BatchStep::kHeadersWritten);
  const int64_t records = batch_records_ + gathered_;
  const int64_t text_end = text_run_.end();
  if (known_records_ < records) known_records_ = static_cast<int32_t>(records);
  if (scanned_records_ == batch_records_) {
    scanned_records_ = records;
    texts_end_ = text_end;
  }
  locked_sizes_known_ = true;
  locked_text_size_ = text_end;
  locked_records_ = records;
  // The messages are stored; the shared files count them, in the order
  // that a writer stopped midway leaves for the next one to make up.
  if (!pending_fast_.empty())
    ezy::AppendFastEntries(names_.base_dir, pending_fast_.data(), pending_fast_.size());
  pending_fast_.Begin(0);
  ReachedBatchStep(BatchStep::kIndexWritten);
  FlushShared();
  gathered_ = 0;
  text_run_.Written();
  header_run_.Written();
  return kOk;
}

void EzyMsgBase::DropBatch() {
  const int64_t kept = batch_records_;
  gathered_ = 0;
  text_run_.Begin(0);
  header_run_.Begin(0);
  pending_fast_.Begin(0);
  pending_flag_ = false;
  pending_counts_ = 0;
  // The files are asked again at the next batch.
  locked_sizes_known_ = false;
  // A dropped message is no longer the one in hand.
  if (loaded_ > kept) {
    loaded_ = 0;
    text_loaded_ = false;
  }
  if (current_ > kept) current_ = static_cast<int32_t>(kept);
}

Status EzyMsgBase::Flush() {
  if (gathered_ == 0) return kOk;
  const Status s = WriteBatch();
  if (s != kOk) status_ = s;
  return s;
}

Status EzyMsgBase::ScanTextEnds(int64_t records) {
  if (records < scanned_records_) {
    // Fewer headers than read before: read them all again.
    scanned_records_ = 0;
    texts_end_ = 0;
  }
  auto note = [this](const uint8_t* p) -> Status {
    const int64_t start = DecodeI32(p + ezy::kTextStartOffset);
    const int64_t length = DecodeI32(p + ezy::kTextLengthOffset);
    if (start >= 0 && length >= 0) texts_end_ = std::max(texts_end_, start + length);
    ++scanned_records_;
    return kOk;
  };
  return ForEachHeader(header_file_, scanned_records_, records, note);
}

Status EzyMsgBase::MarkLostTexts(FileRec& writer, int64_t text_size, int64_t start,
                                 int64_t records) {
  // Rare: only a text file cut short leaves a gap. Every header is read.
  const uint8_t lost = ezy::kLostTextByte;
  return ForEachHeader(header_file_, 0, records, [&](const uint8_t* p) -> Status {
    const int64_t text = DecodeI32(p + ezy::kTextStartOffset);
    const int64_t length = DecodeI32(p + ezy::kTextLengthOffset);
    if (text < 0 || length <= 0) return kOk;
    const int64_t last = text + length - 1;
    // Only bytes past the end of the file, never one another text holds.
    if (last < text_size || last >= start) return kOk;
    return WriteBlockAtRetry(writer, last, &lost, 1) ? kOk : writer.status;
  });
}

void EzyMsgBase::SettleShared(int64_t records) {
  // The counter counts every header of the area; a writer stopped after
  // storing a message and before counting it (or before a gathered batch
  // was counted) leaves it lower. Only those last messages are made up:
  // fast-index entries after the highest one listed for the area, then
  // the counter.
  if (records <= 0 || records > 0xFFFF) return;
  uint16_t counted = 0;
  if (ezy::ReadCounter(names_.base_dir, names_.area, &counted) != kOk) return;
  if (counted >= records) return;
  const int64_t missing = records - counted;
  uint16_t listed = 0;
  if (ezy::HighestFastNumber(names_.base_dir, names_.area, &listed) == kOk) {
    std::vector<uint8_t> entries;
    uint8_t bytes[ezy::kHeaderSize];
    for (int64_t n = std::max<int64_t>(listed, records - missing) + 1; n <= records; ++n) {
      if (!ReadBlockAtRetry(header_file_, n - 1, bytes, 1)) break;
      const uint8_t attr = bytes[ezy::kMsgAttrOffset];
      if ((attr & (ezy::kMsgAttrReceived | ezy::kMsgAttrDeleted)) != 0) continue;
      ezy::EzyFastEntry entry;
      entry.RecipientCrc = ezy::RecipientCrc(ezy::DecodeHeader(bytes).ToName);
      entry.Area = names_.area;
      entry.MsgNum = static_cast<uint16_t>(n);
      uint8_t e[ezy::kFastEntrySize];
      ezy::EncodeFastEntry(entry, e);
      entries.insert(entries.end(), e, e + sizeof e);
    }
    ezy::AppendFastEntries(names_.base_dir, entries.data(), entries.size());
  }
  ezy::BumpCounter(names_.base_dir, names_.area, static_cast<uint16_t>(missing));
}

void EzyMsgBase::UpdateSharedFiles(const ezy::EzyHeaderFields& header,
                                   int32_t number) {
  // The shared files serve other programs; their failures do not undo a
  // stored message.
  if ((header.MsgAttr & ezy::kMsgAttrReceived) == 0) {
    ezy::EzyFastEntry entry;
    entry.RecipientCrc = ezy::RecipientCrc(header_.to);
    entry.Area = names_.area;
    entry.MsgNum = static_cast<uint16_t>(number);
    uint8_t bytes[ezy::kFastEntrySize];
    ezy::EncodeFastEntry(entry, bytes);
    pending_fast_.Add(bytes, sizeof bytes);
  }
  if (IsEchoPending()) pending_flag_ = true;
  ++pending_counts_;
  FlushShared();
}

void EzyMsgBase::FlushShared() {
  if (!pending_fast_.empty())
    ezy::AppendFastEntries(names_.base_dir, pending_fast_.data(), pending_fast_.size());
  if (pending_flag_) ezy::SetExportFlag(names_.base_dir, names_.area);
  while (pending_counts_ > 0) {
    uint16_t by = static_cast<uint16_t>(std::min<uint32_t>(pending_counts_, 0xFFFF));
    ezy::BumpCounter(names_.base_dir, names_.area, by);
    pending_counts_ -= by;
  }
  pending_fast_.Begin(0);
  pending_flag_ = false;
}

void EzyMsgBase::RewriteHeader() {
  Flush();
  // Only the loaded header of the current message goes back: anything else
  // would lose the record's text position.
  if (loaded_ == 0 || loaded_ != current_ || !HasRecord(current_)) return;
  ezy::EzyHeaderFields h = RecordFromHeader();
  uint8_t bytes[ezy::kHeaderSize];
  EncodeRecord(h, bytes);
  status_ = SeekRecord(header_file_, current_ - 1);
  if (status_ == kOk && !WriteBlockRetry(header_file_, bytes, 1))
    status_ = header_file_.status;
  if (status_ == kOk) {
    // The window shows what is on disk now.
    const int32_t held = static_cast<int32_t>(header_window_.size() / ezy::kHeaderSize);
    if (current_ - 1 >= window_first_ && current_ - 1 < window_first_ + held)
      std::copy(bytes, bytes + ezy::kHeaderSize,
                header_window_.begin() +
                    static_cast<size_t>(current_ - 1 - window_first_) * ezy::kHeaderSize);
    record_ = h;
    NoteLoadedDateTexts();
  }
}

void EzyMsgBase::DeleteCurrent() {
  header_.deleted = true;
  RewriteHeader();
}

}  // namespace msgbase
