// The state of the base files, the making of a base, and the settling of
// what a stopped writer left (hudson_recovery.h).
#include "msgbase/hudson/hudson_recovery.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "msgbase/core/coding.h"
#include "msgbase/core/file_helpers.h"
#include "msgbase/hudson/hudson_io.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_text.h"
#include "platform/dos_file.h"

namespace msgbase {

namespace hudson {

bool CountsInStep(int64_t index, int64_t to_entries, int64_t headers) {
  return index <= to_entries && to_entries <= headers && headers - index <= kMaxBatchMessages;
}

}  // namespace hudson

using hudson::HudsonInfo;

namespace {

constexpr int64_t kHeaderSize = static_cast<int64_t>(hudson::kHeaderSize);
constexpr int64_t kToEntrySize = static_cast<int64_t>(hudson::kToEntrySize);
constexpr int64_t kIndexEntrySize = static_cast<int64_t>(hudson::kIndexEntrySize);
constexpr int64_t kInfoSize = static_cast<int64_t>(hudson::kInfoSize);
constexpr int64_t kBlockSize = static_cast<int64_t>(hudson::kBlockSize);
// Headers read with one read when counting in uncounted messages.
constexpr int64_t kHeaderChunk = 64;

// Calls `each` with every whole header from number `from` up to `count`,
// in order, reading kHeaderChunk headers at a time. Stops where the header
// file ends, or at the first status of `each` that is not 0.
template <typename Each>
Status ForEachHeader(FileRec& hdr, int64_t from, int64_t count, Each each) {
  std::vector<uint8_t> chunk(static_cast<size_t>(kHeaderChunk * kHeaderSize));
  for (int64_t at = from; at < count;) {
    const int64_t want = std::min(kHeaderChunk, count - at);
    size_t got = 0;
    Status s = hudson::ReadAt(hdr, at * kHeaderSize, chunk.data(),
                              static_cast<size_t>(want * kHeaderSize), &got);
    if (s != 0) return s;
    const int64_t whole = static_cast<int64_t>(got) / kHeaderSize;
    for (int64_t i = 0; i < whole; ++i) {
      s = each(chunk.data() + i * kHeaderSize);
      if (s != 0) return s;
    }
    if (whole < want) break;  // the header file ends early
    at += whole;
  }
  return 0;
}

}  // namespace

HudsonMsgBase::BaseState HudsonMsgBase::CheckFiles() const {
  const int64_t info = FileSizeOf(FilePath(kInfo));  // -1: missing
  const int64_t idx = FileSizeOf(FilePath(kIdx));
  const int64_t to = FileSizeOf(FilePath(kToIdx));
  const int64_t hdr = FileSizeOf(FilePath(kHdr));
  const int64_t txt = FileSizeOf(FilePath(kTxt));
  const bool any_missing = info < 0 || idx < 0 || to < 0 || hdr < 0 || txt < 0;
  if (info < 0 && idx < 0 && to < 0 && hdr < 0 && txt < 0) return BaseState::kMissing;
  const bool no_records = idx <= 0 && to <= 0 && hdr <= 0 && txt <= 0;
  if (info >= 0 && info <= kInfoSize && no_records && (info < kInfoSize || any_missing) &&
      !InfoCountsMessages()) {
    return BaseState::kUnfinished;
  }
  if (any_missing || info != kInfoSize) return BaseState::kDamaged;
  return hudson::CountsInStep(idx / kIndexEntrySize, to / kToEntrySize, hdr / kHeaderSize)
             ? BaseState::kReady
             : BaseState::kDamaged;
}

bool HudsonMsgBase::InfoCountsMessages() const {
  // Read as far as it goes: the counters a cut-short making wrote are
  // zeros, so are the bytes it never wrote.
  uint8_t bytes[hudson::kInfoSize] = {};
  if (ReadFileAt(FilePath(kInfo), bytes, sizeof bytes) != 0) return true;
  const HudsonInfo info = hudson::DecodeInfo(bytes);
  if (info.high_number != 0 || info.active != 0) return true;
  for (uint16_t n : info.board_active) {
    if (n != 0) return true;
  }
  return false;
}

bool HudsonMsgBase::BaseExists() {
  if (!BoardValid() || dir_.empty()) return false;
  const BaseState state = CheckFiles();
  return state != BaseState::kMissing && state != BaseState::kUnfinished;
}

Status HudsonMsgBase::CreateBase(uint16_t, uint16_t) {
  if (!BoardValid()) return kStatusAreaOutOfRange;
  if (dir_.empty()) return kPathNotFound;
  BaseState state = CheckFiles();
  if (state == BaseState::kReady) return 0;
  if (state == BaseState::kDamaged) return kStatusBaseInconsistent;
  // The files this call makes; a failure removes them again, so that a
  // making that fails leaves what was there before.
  std::vector<std::string> made;
  FileRec info;
  BindFile(info, FilePath(kInfo));
  info.mode = platform::kReadWriteDenyNone;
  info.record_size = 1;
  Status s = info.handle.CreateNew(info.name);
  if (s == 0) made.push_back(info.name);
  if (s == kFileExists) s = OpenRetry(info, 1) ? 0 : info.status;
  if (s != 0) return s;
  // Under the lock, so that two programs making the base at once do not
  // write the counters over a message the first one already stored.
  s = LockRangeRetry(info, hudson::kLockOffset, 1);
  if (s == 0) {
    // Another program may have made the base, or stored in it, meanwhile.
    state = CheckFiles();
    if (state == BaseState::kDamaged) s = kStatusBaseInconsistent;
    const int64_t size = FileSizeRecords(info);
    if (s == 0 && size < 0) s = kInvalidHandle;
    if (s == 0 && state == BaseState::kUnfinished && size < kInfoSize) {
      uint8_t bytes[hudson::kInfoSize];
      hudson::EncodeInfo(HudsonInfo(), bytes);
      s = hudson::WriteAt(info, 0, bytes, sizeof bytes);
    }
    for (FileId id : {kIdx, kToIdx, kHdr, kTxt}) {
      if (s != 0 || state == BaseState::kReady) break;
      if (FileExists(FilePath(id))) continue;
      platform::File file;
      s = file.CreateNew(FilePath(id));
      if (s == kFileExists) {
        // Made by another program meanwhile, unless what stands there is
        // no file (a folder, a link to nowhere).
        s = FileExists(FilePath(id)) ? 0 : kAccessDenied;
      } else if (s == 0) {
        made.push_back(FilePath(id));
        s = file.Close();
      }
    }
    UnlockRange(info, hudson::kLockOffset, 1);
  }
  Status c = CloseFileRec(info);
  if (s == 0) s = c;
  if (s != 0) {
    for (const std::string& name : made) platform::DeleteFile(name);
  }
  return s;
}

Status HudsonMsgBase::MessageCount(int64_t* count) {
  const int64_t size = FileSizeRecords(files_[kIdx]);
  if (size < 0) return kInvalidHandle;
  *count = size / kIndexEntrySize;
  return 0;
}

void HudsonMsgBase::CountUncounted(int64_t count, HudsonInfo* info) {
  // Numbers ascend with the index position: the uncounted messages are
  // the last ones, back to the first number the counters know.
  // The last header alone first: usually none or one is uncounted.
  const uint16_t known_high = info->high_number;
  std::vector<uint8_t> chunk(static_cast<size_t>(kHeaderChunk * kHeaderSize));
  int64_t end = count;
  int64_t chunk_headers = 1;
  while (end > 0) {
    const int64_t first = std::max<int64_t>(0, end - chunk_headers);
    chunk_headers = kHeaderChunk;
    size_t got = 0;
    if (hudson::ReadAt(files_[kHdr], first * kHeaderSize, chunk.data(),
                       static_cast<size_t>((end - first) * kHeaderSize), &got) != 0) {
      return;
    }
    const int64_t whole = static_cast<int64_t>(got) / kHeaderSize;
    for (int64_t pos = end - 1; pos >= first; --pos) {
      if (pos - first >= whole) return;  // the header file ends early
      hudson::HudsonHeader h = hudson::DecodeHeader(chunk.data() + (pos - first) * kHeaderSize);
      if (h.number == hudson::kDeletedNumber || h.number <= known_high) return;
      if (h.number > info->high_number) info->high_number = h.number;
      if ((h.msg_attr & hudson::kMsgDeleted) != 0) continue;
      ++info->active;
      if (h.board >= 1 && h.board <= hudson::kBoardCount) ++info->board_active[h.board - 1];
    }
    end = first;
  }
}

Status HudsonMsgBase::SettleLocked() {
  int64_t sizes[kFileCount] = {};
  for (FileId id : {kIdx, kToIdx, kHdr}) {
    sizes[id] = FileSizeRecords(files_[id]);
    if (sizes[id] < 0) return kInvalidHandle;
  }
  const int64_t count = sizes[kIdx] / kIndexEntrySize;
  if (!hudson::CountsInStep(count, sizes[kToIdx] / kToEntrySize, sizes[kHdr] / kHeaderSize)) {
    return 0;  // damage of another kind: left for the store to refuse
  }
  const int64_t record_sizes[kFileCount] = {kIndexEntrySize, kToEntrySize, kHeaderSize, 0, 0};
  for (FileId id : {kIdx, kToIdx, kHdr}) {
    const int64_t keep = count * record_sizes[id];
    if (sizes[id] == keep) continue;
    known_size_[id] = -1;
    ForgetReadAhead();
    Status s = SeekRecord(files_[id], keep);
    if (s == 0) s = TruncateHere(files_[id]);
    if (s != 0) return s;
  }
  CountUncounted(count, &info_);
  return NoteTextEnd(count);
}

Status HudsonMsgBase::NoteTextEnd(int64_t count) {
  // Every header counts, deleted ones too: a new text never goes where an
  // old header points, whatever made the text file shorter than that.
  if (count < scanned_headers_) scanned_headers_ = 0;
  if (scanned_headers_ == 0) text_end_ = 0;
  return ForEachHeader(files_[kHdr], scanned_headers_, count, [this](const uint8_t* p) {
    const int64_t end = static_cast<int64_t>(DecodeU16(p + hudson::kHdrFirstBlockOffset)) +
                        DecodeU16(p + hudson::kHdrBlockCountOffset);
    text_end_ = std::max(text_end_, end);
    ++scanned_headers_;
    return Status{0};
  });
}

Status HudsonMsgBase::MarkLostTexts(int64_t count, int64_t blocks, int64_t first) {
  // Rare: only a text file cut short leaves a gap. Every header is read.
  uint8_t lost[hudson::kBlockSize];
  hudson::MakeLostBlock(lost);
  return ForEachHeader(files_[kHdr], 0, count, [&](const uint8_t* p) {
    const int64_t n = DecodeU16(p + hudson::kHdrBlockCountOffset);
    const int64_t last =
        static_cast<int64_t>(DecodeU16(p + hudson::kHdrFirstBlockOffset)) + n - 1;
    // Only blocks past the end of the file, never one that holds text.
    if (n == 0 || last < blocks || last >= first) return Status{0};
    return hudson::WriteAt(files_[kTxt], last * kBlockSize, lost, sizeof lost);
  });
}

Status HudsonMsgBase::MarkCutBlock(int64_t size) {
  // The block the file ends in: when its used count says it holds more
  // than is left of it, the rest of it, past the end of the file, becomes
  // 0xFF, so that the text it ends reads as lost (hudson::IsLostText).
  const int64_t block = size / kBlockSize;
  const int64_t left = size - block * kBlockSize;
  uint8_t used = 0;
  size_t got = 0;
  Status s = hudson::ReadAt(files_[kTxt], block * kBlockSize, &used, 1, &got);
  if (s != 0 || got != 1 || 1 + static_cast<int64_t>(used) <= left) return s;
  uint8_t lost[hudson::kBlockSize];
  std::memset(lost, 0xFF, sizeof lost);
  return hudson::WriteAt(files_[kTxt], size, lost, static_cast<size_t>(kBlockSize - left));
}

}  // namespace msgbase
