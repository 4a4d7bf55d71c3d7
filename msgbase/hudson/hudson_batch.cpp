// Messages gathered under the caller's lock and written many at once.
//
// Each gathered message is encoded at once into the runs of the batch: its
// text blocks, header, to-entry and index entry, at the places the
// per-message store would write them, so that a batch leaves the files
// byte for byte as storing its messages one by one would. The runs are
// written in the order that keeps a kill harmless (hudson_recovery.h):
// every text, every header, every to-entry, every index entry, then the
// export entries and the counters. A reader walks the index, so it finds a
// message of the batch only once its header and text are in the files.
#include <new>

#include "msgbase/core/coding.h"
#include "msgbase/hudson/hudson_io.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_settings.h"
#include "msgbase/hudson/hudson_text.h"

namespace msgbase {

using hudson::HudsonHeader;

namespace {

constexpr int64_t kBlockSize = static_cast<int64_t>(hudson::kBlockSize);
constexpr int64_t kHeaderSize = static_cast<int64_t>(hudson::kHeaderSize);
constexpr int64_t kToEntrySize = static_cast<int64_t>(hudson::kToEntrySize);
constexpr int64_t kIndexEntrySize = static_cast<int64_t>(hudson::kIndexEntrySize);

Status WriteRun(FileRec& f, const AppendRun& run) {
  return hudson::WriteAt(f, run.start(), run.data(), run.size());
}

void CutTo(FileRec& f, int64_t size) {
  if (SeekRecord(f, size) == 0) TruncateHere(f);
}

}  // namespace

Status HudsonMsgBase::BeginBatch(const int64_t sizes[], int64_t pos, int64_t file_blocks,
                                 int64_t first_block) {
  // What the files hold now is what a failed batch is cut back to.
  for (int id = 0; id < kFileCount; ++id) batch_.sizes[id] = sizes[id];
  batch_.info = info_;
  batch_.text_end = text_end_;
  batch_.scanned_headers = scanned_headers_;
  // Old texts that end in a gap before the first new one are marked lost
  // at once; the cut back of a failed batch takes the marks too.
  Status s = 0;
  if (first_block > file_blocks) s = MarkLostTexts(pos, file_blocks, first_block);
  if (s == 0 && sizes[kTxt] % kBlockSize != 0) s = MarkCutBlock(sizes[kTxt]);
  if (s != 0) {
    sizes_exact_ = false;
    known_size_[kTxt] = -1;
    CutTo(files_[kTxt], sizes[kTxt]);
    ForgetReadAhead();
  }
  return s;
}

Status HudsonMsgBase::Gather(const HudsonHeader& rec, int64_t pos) {
  Batch& b = batch_;
  try {
    if (b.count == 0) {
      if (!b.reserved) {
        // Room at once rather than step by step through the first batch:
        // about the share of each file in a batch of the smallest messages.
        b.txt.Reserve(kBatchBytes);
        b.hdr.Reserve(kBatchBytes / 2);
        b.to.Reserve(kBatchBytes / 8);
        b.idx.Reserve(kBatchBytes / 64);
        b.reserved = true;
      }
      b.first_pos = pos;
      b.txt.Begin(static_cast<int64_t>(rec.first_block) * kBlockSize);
      b.hdr.Begin(pos * kHeaderSize);
      b.to.Begin(pos * kToEntrySize);
      b.idx.Begin(pos * kIndexEntrySize);
      b.echo_entries.clear();
      b.net_entries.clear();
    }
    // The text is laid out in its blocks where it goes in the run.
    size_t at = b.txt.Grow(static_cast<size_t>(rec.block_count) * hudson::kBlockSize);
    hudson::TextToBlocksAt(text_.data(), text_.position(), b.txt.data() + at);
    at = b.hdr.Grow(hudson::kHeaderSize);
    const hudson::HeaderTexts texts{header_.time_text, header_.date_text, header_.to,
                                    header_.from, header_.subject};
    hudson::EncodeHeaderOverZeros(rec, texts, b.hdr.data() + at);
    // A message stored as received is out of the recipient's index
    // already, as RewriteHeader takes it out when the flag is set later.
    at = b.to.Grow(hudson::kToEntrySize);
    if ((rec.msg_attr & hudson::kMsgReceived) != 0) {
      hudson::EncodeToEntry(hudson::kReceivedMark, b.to.data() + at);
    } else {
      hudson::EncodeToEntry(header_.to, b.to.data() + at);
    }
    at = b.idx.Grow(hudson::kIndexEntrySize);
    hudson::EncodeIndexEntry({rec.number, rec.board}, b.idx.data() + at);
    if (Exported()) {
      std::vector<uint8_t>& list = mail_kind_ == EchoMail ? b.echo_entries : b.net_entries;
      list.resize(list.size() + 2);
      EncodeU16(list.data() + list.size() - 2, static_cast<uint16_t>(pos));
    }
  } catch (const std::bad_alloc&) {
    // The runs may hold part of this message: the batch goes with it.
    DropBatch();
    return kNoMemory;
  }
  CountIn(rec);
  text_end_ = static_cast<int64_t>(rec.first_block) + rec.block_count;
  if (scanned_headers_ == pos) scanned_headers_ = pos + 1;
  ++b.count;
  return 0;
}

Status HudsonMsgBase::WriteBatch() {
  Batch& b = batch_;
  if (b.count == 0) return 0;
  Status s = WriteRun(files_[kTxt], b.txt);
  if (s == 0) {
    ReachedBatchStep(BatchStep::kTextsWritten);
    s = WriteRun(files_[kHdr], b.hdr);
  }
  if (s == 0) {
    ReachedBatchStep(BatchStep::kHeadersWritten);
    s = WriteRun(files_[kToIdx], b.to);
  }
  if (s == 0) s = WriteRun(files_[kIdx], b.idx);
  if (s == 0) ReachedBatchStep(BatchStep::kIndexWritten);
  std::string list_path[2];
  int64_t list_size[2] = {-1, -1};
  if (s == 0 && !b.echo_entries.empty()) {
    s = AppendExportEntries("echomail.bbs", b.echo_entries.data(), b.echo_entries.size(), false,
                            &list_path[0], &list_size[0]);
  }
  if (s == 0 && !b.net_entries.empty()) {
    s = AppendExportEntries("netmail.bbs", b.net_entries.data(), b.net_entries.size(), false,
                            &list_path[1], &list_size[1]);
  }
  if (s == 0) s = WriteInfo(info_);
  if (s != 0) {
    for (int i = 0; i < 2; ++i) {
      if (list_size[i] >= 0) CutExportList(list_path[i], list_size[i]);
    }
    DropBatch();
    return s;
  }
  known_size_[kTxt] = b.txt.end();
  known_size_[kHdr] = b.hdr.end();
  known_size_[kToIdx] = b.to.end();
  known_size_[kIdx] = b.idx.end();
  sizes_exact_ = true;
  b.count = 0;
  // Forced to disk when the caller unlocks.
  if (g_hudson_commit_writes) commit_pending_ = true;
  ForgetReadAhead();
  return 0;
}

void HudsonMsgBase::DropBatch() {
  sizes_exact_ = false;
  for (int64_t& k : known_size_) k = -1;
  // The index first: no entry is left whose header or text is cut.
  for (FileId id : {kIdx, kToIdx, kHdr, kTxt}) CutTo(files_[id], batch_.sizes[id]);
  ForgetReadAhead();
  info_ = batch_.info;
  WriteInfo(info_);
  text_end_ = batch_.text_end;
  scanned_headers_ = batch_.scanned_headers;
  batch_.count = 0;
}

Status HudsonMsgBase::Flush() { return WriteBatch(); }

}  // namespace msgbase
