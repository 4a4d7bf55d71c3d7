// Composing, storing, rewriting and deleting messages.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/coding.h"
#include "msgbase/core/text.h"
#include "msgbase/hudson/hudson_io.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/hudson/hudson_settings.h"
#include "msgbase/hudson/hudson_text.h"
#include "platform/dos_file.h"

namespace msgbase {

using hudson::HudsonHeader;

namespace {

const char kBlank[] = "* Blank *";
const char kNoDate[] = "00-00-00";
const char kNoTime[] = "00:00";

// The attributes with a setter, and their bits in the two attribute bytes.
const FlagBit kMsgAttrBits[] = {
    {kFlagLocal, hudson::kMsgLocal},
    {kFlagReceived, hudson::kMsgReceived},
    {kFlagPrivate, hudson::kMsgPrivate},
};
const FlagBit kNetAttrBits[] = {
    {kFlagKillSent, hudson::kNetKillSent},   {kFlagSent, hudson::kNetSent},
    {kFlagFileAttach, hudson::kNetFileAttach}, {kFlagCrash, hudson::kNetCrash},
    {kFlagReceiptReq, hudson::kNetReceiptReq}, {kFlagAuditReq, hudson::kNetAuditReq},
    {kFlagIsReceipt, hudson::kNetIsReceipt}, {kFlagFileReq, hudson::kNetFileReq},
};

// The size of an open file in bytes, or the failing status.
Status SizeOf(const FileRec& f, int64_t* size) {
  *size = FileSizeRecords(f);
  return *size < 0 ? kInvalidHandle : 0;
}

void CutTo(FileRec& f, int64_t size) {
  if (SeekRecord(f, size) == 0) TruncateHere(f);
}

// A zone as the header's 8-bit field holds it: one that does not fit is
// unknown there (0), not its low bits, which would name another zone.
uint16_t HeaderZone(uint16_t zone) { return zone > 0xFF ? 0 : zone; }

}  // namespace

// --- composing ---

void HudsonMsgBase::StartNewMessage() {
  HeaderMsgBase::StartNewMessage();
  // The texts are empty now; appending keeps their room.
  header_.from.append(kBlank, sizeof kBlank - 1);
  header_.to.append(kBlank, sizeof kBlank - 1);
  header_.subject.append(kBlank, sizeof kBlank - 1);
  header_.date_text.append(kNoDate, sizeof kNoDate - 1);
  header_.time_text.append(kNoTime, sizeof kNoTime - 1);
  number_ = 0;
  area_number_ = 0;
  load_status_ = 0;
  loaded_attr_ = 0;
  wrote_topt_ = wrote_fmpt_ = wrote_intl_ = false;
  given_dest_ = given_orig_ = NetAddr();
}

void HudsonMsgBase::SetDestAddr(const NetAddr& addr) {
  given_dest_ = addr;
  header_.dest = addr;
  header_.dest.Zone = HeaderZone(addr.Zone);
  if (addr.Point != 0 && !wrote_topt_) {
    PutAddressLine(ToptLine(addr.Point));
    wrote_topt_ = true;
  }
  PutIntlLineIfNeeded();
}

void HudsonMsgBase::SetOrigAddr(const NetAddr& addr) {
  given_orig_ = addr;
  header_.orig = addr;
  header_.orig.Zone = HeaderZone(addr.Zone);
  if (addr.Point != 0 && !wrote_fmpt_) {
    PutAddressLine(FmptLine(addr.Point));
    wrote_fmpt_ = true;
  }
  PutIntlLineIfNeeded();
}

void HudsonMsgBase::PutIntlLineIfNeeded() {
  // Only netmail has an INTL line, and the header holds the zones of any
  // other; a zone of 0 is not known yet.
  if (mail_kind_ != NetMail || wrote_intl_ || given_dest_.Zone == 0 || given_orig_.Zone == 0 ||
      (given_dest_.Zone <= 0xFF && given_orig_.Zone <= 0xFF)) {
    return;
  }
  PutAddressLine(IntlLine(given_dest_, given_orig_));
  wrote_intl_ = true;
}

void HudsonMsgBase::PutAddressLine(const std::string& line) {
  // On a line of its own, so that a reader finds it.
  if (text_.position() > 0 && text_.Last() != kCr) PutChar(kCr);
  PutText(line);
  PutChar(kCr);
}

void HudsonMsgBase::PutKludgeLine(const std::string& line) {
  // One line of each kind: whichever comes first, this one or the address
  // setter's, is the one stored.
  switch (hudson::KindOfPointLine(line)) {
    case hudson::PointLine::kTopt:
      if (wrote_topt_) return;
      wrote_topt_ = true;
      break;
    case hudson::PointLine::kFmpt:
      if (wrote_fmpt_) return;
      wrote_fmpt_ = true;
      break;
    case hudson::PointLine::kNone: {
      // An INTL line fills in what the addresses in hand lack; it is kept
      // in the text, where zones above 255 live.
      NetAddr dest, orig;
      if (hudson::ParseIntlLine(reinterpret_cast<const uint8_t*>(line.data()), line.size(),
                                &dest, &orig)) {
        if (wrote_intl_) return;
        wrote_intl_ = true;
        hudson::TakeIntlAddress(dest, &header_.dest);
        hudson::TakeIntlAddress(orig, &header_.orig);
        header_.dest.Zone = HeaderZone(header_.dest.Zone);
        header_.orig.Zone = HeaderZone(header_.orig.Zone);
      }
      break;
    }
  }
  // Into the text in hand, as PutLine would put it.
  text_.Put(line);
  text_.Put(static_cast<uint8_t>(kCr));
}

namespace {

// `text` cut or zero-filled on the left to `width` characters, into `out`.
void ZeroFilled(const std::string& text, size_t width, std::string* out) {
  if (text.size() >= width) {
    out->assign(text, 0, width);
  } else {
    out->assign(width - text.size(), '0');
    out->append(text);
  }
}

}  // namespace

void HudsonMsgBase::SetDateText(const std::string& date) {
  std::string& t = header_.date_text;
  ZeroFilled(date, 8, &t);
  t[2] = '-';
  t[5] = '-';
}

void HudsonMsgBase::SetTimeText(const std::string& time) {
  std::string& t = header_.time_text;
  ZeroFilled(time, 5, &t);
  t[2] = ':';
}

namespace {

// `text` of `n` characters into `out`, over the characters there when it
// has as many (as a new message's texts do), without a call.
void SetFixedText(const char* text, size_t n, std::string* out) {
  if (out->size() == n) {
    std::memcpy(&(*out)[0], text, n);
  } else {
    out->assign(text, n);
  }
}

// Two digits of v (below 100) at p.
void PutTwoDigits(uint16_t v, char* p) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

void HudsonMsgBase::SetDateTime(const DateTimeRec& when) {
  // Parts of more than two digits, or a format that keeps more than the
  // texts, go the general way.
  if (when.month > 99 || when.day > 99 || when.hour > 99 || when.minute > 99 ||
      profile().second_step != 0) {
    HeaderMsgBase::SetDateTime(when);
    return;
  }
  char date[sizeof kNoDate - 1];
  PutTwoDigits(when.month, &date[0]);
  date[2] = '-';
  PutTwoDigits(when.day, &date[3]);
  date[5] = '-';
  PutTwoDigits(static_cast<uint16_t>(when.year % 100), &date[6]);
  char time[sizeof kNoTime - 1];
  PutTwoDigits(when.hour, &time[0]);
  time[2] = ':';
  PutTwoDigits(when.minute, &time[3]);
  SetFixedText(date, sizeof date, &header_.date_text);
  SetFixedText(time, sizeof time, &header_.time_text);
}

// --- the header record ---

void HudsonMsgBase::RecordFromHeader(HudsonHeader* rec, bool texts) const {
  rec->reply_to = static_cast<uint16_t>(header_.reply_to);
  rec->next_reply = static_cast<uint16_t>(header_.next_reply);
  rec->dest_net = header_.dest.Net;
  rec->dest_node = header_.dest.Node;
  rec->orig_net = header_.orig.Net;
  rec->orig_node = header_.orig.Node;
  rec->dest_zone = static_cast<uint8_t>(HeaderZone(header_.dest.Zone));
  rec->orig_zone = static_cast<uint8_t>(HeaderZone(header_.orig.Zone));
  rec->cost = header_.cost;
  rec->msg_attr = static_cast<uint8_t>(BitsFromFlags(header_.flags, kMsgAttrBits, rec->msg_attr));
  rec->net_attr = static_cast<uint8_t>(BitsFromFlags(header_.flags, kNetAttrBits, 0));
  if (!texts) return;
  rec->time = header_.time_text;
  rec->date = header_.date_text;
  rec->to = header_.to;
  rec->from = header_.from;
  rec->subject = header_.subject;
}

void HudsonMsgBase::HeaderFromRecord(const HudsonHeader& rec) {
  header_.Clear();
  // Waiting for export while the message is in an export list, which its
  // attribute marks.
  header_.echo_pending = (rec.msg_attr & (hudson::kMsgEchoPending | hudson::kMsgNetPending)) != 0;
  loaded_attr_ = rec.msg_attr;
  header_.cost = rec.cost;
  header_.reply_to = rec.reply_to;
  header_.next_reply = rec.next_reply;
  header_.dest = NetAddr{rec.dest_zone, rec.dest_net, rec.dest_node, 0};
  header_.orig = NetAddr{rec.orig_zone, rec.orig_net, rec.orig_node, 0};
  header_.flags = FlagsFromBits(rec.msg_attr, kMsgAttrBits) |
                  FlagsFromBits(rec.net_attr, kNetAttrBits);
  header_.deleted = (rec.msg_attr & hudson::kMsgDeleted) != 0;
  number_ = rec.number;
  area_number_ = rec.board;
}

// --- storing ---

Status HudsonMsgBase::WriteMessage() {
  if (!open_ || closed_) return kInvalidHandle;
  HudsonHeader& rec = stored_rec_;
  rec.msg_attr = 0;  // the bits without a setter start clear
  // A message gathered under the caller's lock takes its texts straight
  // from the header in hand.
  RecordFromHeader(&rec, !locked_);
  rec.msg_attr &= static_cast<uint8_t>(~(hudson::kMsgDeleted | hudson::kMsgNetPending |
                                         hudson::kMsgNetMail | hudson::kMsgEchoPending));
  if (mail_kind_ == EchoMail && header_.echo_pending) rec.msg_attr |= hudson::kMsgEchoPending;
  if (mail_kind_ == NetMail) {
    rec.msg_attr |= hudson::kMsgNetMail;
    if (header_.echo_pending) rec.msg_attr |= hudson::kMsgNetPending;
  }
  rec.board = static_cast<uint8_t>(board_);

  if (damaged_) return kStatusBaseInconsistent;
  bool took_lock = false;
  if (!locked_) {
    if (!LockBase()) return kAccessDenied;
    took_lock = true;
  }
  int64_t position = 0;
  // Under the caller's lock the message is gathered; the batch commits
  // when the caller unlocks.
  const bool gather = !took_lock;
  bool commit_now = g_hudson_commit_writes && took_lock;
  Status status = StoreLocked(&rec, commit_now, gather, &position);
  if (status == 0 && gather && batch_.bytes() >= kBatchBytes) status = WriteBatch();
  if (took_lock) {
    // The counters were written with the message; release the byte.
    locked_ = false;
    sizes_exact_ = false;
    if (UnlockRange(files_[kInfo], hudson::kLockOffset, 1) != 0 && status == 0) {
      status = kAccessDenied;
    }
  }
  if (status != 0) return status;
  if (commit_now) CommitAll();
  ForgetReadAhead();
  current_ = position;
  number_ = rec.number;
  area_number_ = rec.board;
  return 0;
}

Status HudsonMsgBase::StoreLocked(HudsonHeader* rec, bool commit_now, bool gather,
                                  int64_t* position) {
  // The text is stored as it was put, its last line ended or not.
  const int64_t count = static_cast<int64_t>(hudson::BlocksFor(text_.position()));
  if (gather && batch_.count > 0) {
    if (info_.high_number >= hudson::kHighestMessageNumber) return kStatusNumbersExhausted;
    // The next message of a batch goes right after the last one gathered.
    const int64_t h = batch_.first_pos + batch_.count;
    const int64_t first_block = batch_.txt.end() / static_cast<int64_t>(hudson::kBlockSize);
    if (first_block + count > static_cast<int64_t>(hudson::kMaxTextBlocks)) {
      return kStatusTextFileFull;
    }
    NumberRecord(rec, first_block, count);
    *position = h;
    return Gather(*rec, h);
  }
  // Under a lock that the caller holds, the sizes stay as this object's
  // own stores left them.
  int64_t sizes[kFileCount] = {};
  for (FileId id : {kIdx, kToIdx, kHdr, kTxt}) {
    if (sizes_exact_) {
      sizes[id] = known_size_[id];
    } else {
      Status s = SizeOf(files_[id], &sizes[id]);
      if (s != 0) return s;
    }
  }
  const int64_t h = sizes[kHdr] / static_cast<int64_t>(hudson::kHeaderSize);
  // Appending to files that disagree would misplace the new records.
  if (sizes[kIdx] / static_cast<int64_t>(hudson::kIndexEntrySize) != h ||
      sizes[kToIdx] / static_cast<int64_t>(hudson::kToEntrySize) != h) {
    return kStatusBaseInconsistent;
  }
  if (damaged_) return kStatusBaseInconsistent;
  if (info_.high_number >= hudson::kHighestMessageNumber) return kStatusNumbersExhausted;
  // After the text file and after every text a header points at, which a
  // writer stopped midway may have left unwritten or a cut may have taken
  // off: the new text must not become an old message's.
  Status s = NoteTextEnd(h);
  if (s != 0) return s;
  if (scanned_headers_ < h) return kStatusBaseInconsistent;
  const int64_t file_blocks = (sizes[kTxt] + static_cast<int64_t>(hudson::kBlockSize) - 1) /
                              static_cast<int64_t>(hudson::kBlockSize);
  const int64_t first_block = std::max(text_end_, file_blocks);
  if (first_block + count > static_cast<int64_t>(hudson::kMaxTextBlocks)) {
    return kStatusTextFileFull;
  }
  if (gather) {
    s = BeginBatch(sizes, h, file_blocks, first_block);
    if (s != 0) return s;
    NumberRecord(rec, first_block, count);
    *position = h;
    return Gather(*rec, h);
  }

  try {
    hudson::TextToBlocks(text_.data(), text_.position(), &blocks_);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  const std::vector<uint8_t>& blocks = blocks_;
  NumberRecord(rec, first_block, count);
  const hudson::HudsonInfo old_info = info_;
  CountIn(*rec);

  std::string export_path;
  int64_t export_size = -1;
  if (first_block > file_blocks) s = MarkLostTexts(h, file_blocks, first_block);
  if (s == 0 && sizes[kTxt] % static_cast<int64_t>(hudson::kBlockSize) != 0) {
    s = MarkCutBlock(sizes[kTxt]);
  }
  if (s == 0) {
    s = hudson::WriteAt(files_[kTxt], first_block * static_cast<int64_t>(hudson::kBlockSize),
                        blocks.data(), blocks.size());
  }
  // A message stored as received is out of the recipient's index already,
  // as RewriteHeader takes it out when the flag is set later.
  if (s == 0) {
    const bool received = (rec->msg_attr & hudson::kMsgReceived) != 0;
    s = WriteRecords(h, *rec, received ? hudson::kReceivedMark : rec->to, rec->number);
  }
  if (s == 0 && Exported()) {
    s = AppendExportEntry(ExportListName(), static_cast<uint16_t>(h), commit_now, &export_path,
                          &export_size);
  }
  if (s == 0) s = WriteInfo(info_);
  if (s != 0) {
    sizes_exact_ = false;
    for (int64_t& k : known_size_) k = -1;
    // Back to the files as they were before this message.
    for (FileId id : {kIdx, kToIdx, kHdr, kTxt}) CutTo(files_[id], sizes[id]);
    ForgetReadAhead();
    if (export_size >= 0) CutExportList(export_path, export_size);
    info_ = old_info;
    WriteInfo(info_);
    return s;
  }
  known_size_[kTxt] = (first_block + count) * static_cast<int64_t>(hudson::kBlockSize);
  known_size_[kHdr] = (h + 1) * static_cast<int64_t>(hudson::kHeaderSize);
  known_size_[kToIdx] = (h + 1) * static_cast<int64_t>(hudson::kToEntrySize);
  known_size_[kIdx] = (h + 1) * static_cast<int64_t>(hudson::kIndexEntrySize);
  sizes_exact_ = true;
  text_end_ = first_block + count;
  if (scanned_headers_ == h) scanned_headers_ = h + 1;
  *position = h;
  return 0;
}

void HudsonMsgBase::NumberRecord(HudsonHeader* rec, int64_t first_block, int64_t blocks) const {
  rec->number = static_cast<uint16_t>(info_.high_number + 1);
  rec->first_block = static_cast<uint16_t>(first_block);
  rec->block_count = static_cast<uint16_t>(blocks);
  rec->times_read = 0;
}

void HudsonMsgBase::CountIn(const HudsonHeader& rec) {
  info_.high_number = rec.number;
  ++info_.active;
  ++info_.board_active[rec.board - 1];
}

bool HudsonMsgBase::Exported() const {
  return header_.echo_pending && (mail_kind_ == EchoMail || mail_kind_ == NetMail);
}

const char* HudsonMsgBase::ExportListName() const {
  return mail_kind_ == EchoMail ? "echomail.bbs" : "netmail.bbs";
}

Status HudsonMsgBase::WriteRecords(int64_t pos, const HudsonHeader& rec,
                                   const std::string& to_entry, uint16_t index_number) {
  uint8_t hdr[hudson::kHeaderSize];
  hudson::EncodeHeader(rec, hdr);
  uint8_t to[hudson::kToEntrySize];
  hudson::EncodeToEntry(to_entry, to);
  uint8_t idx[hudson::kIndexEntrySize];
  hudson::EncodeIndexEntry({index_number, rec.board}, idx);
  Status s = hudson::WriteAt(files_[kHdr], pos * static_cast<int64_t>(hudson::kHeaderSize), hdr,
                     sizeof hdr);
  if (s == 0) {
    s = hudson::WriteAt(files_[kToIdx], pos * static_cast<int64_t>(hudson::kToEntrySize), to,
                sizeof to);
  }
  if (s == 0) {
    s = hudson::WriteAt(files_[kIdx], pos * static_cast<int64_t>(hudson::kIndexEntrySize), idx,
                sizeof idx);
  }
  return s;
}

Status HudsonMsgBase::AppendExportEntry(const std::string& name, uint16_t position,
                                        bool commit, std::string* path,
                                        int64_t* old_size) {
  uint8_t entry[2];
  EncodeU16(entry, position);
  return AppendExportEntries(name, entry, sizeof entry, commit, path, old_size);
}

Status HudsonMsgBase::AppendExportEntries(const std::string& name, const uint8_t* entries,
                                          size_t n, bool commit, std::string* path,
                                          int64_t* old_size) {
  std::string dir = dir_;
  if (!g_hudson_export_dir.empty()) {
    dir = g_hudson_export_dir;
    if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  }
  FileRec f;
  BindFile(f, dir + name);
  f.mode = platform::kReadWriteDenyNone;
  if (!FileExists(f.name)) {
    platform::File created;
    Status s = created.CreateNew(f.name);
    if (s != 0 && s != kFileExists) return s;
  }
  if (!OpenRetry(f, 1)) return f.status;
  int64_t size = 0;
  Status s = SizeOf(f, &size);
  if (s == 0) s = hudson::WriteAt(f, size, entries, n);
  if (s == 0 && commit) CommitFile(f);
  Status c = CloseFileRec(f);
  if (s == 0) s = c;
  *path = f.handle.path().empty() ? f.name : f.handle.path();
  *old_size = size;
  return s;
}

void HudsonMsgBase::CutExportList(const std::string& path, int64_t size) {
  FileRec f;
  BindFile(f, path);
  f.mode = platform::kReadWriteDenyNone;
  if (OpenRetry(f, 1)) {
    CutTo(f, size);
    CloseFileRec(f);
  }
}

void HudsonMsgBase::ForgetReadAhead() {
  window_.Reset();
  header_cache_.Reset();
  text_cache_.Reset();
}

// --- rewriting and deleting ---

void HudsonMsgBase::RewriteHeader() {
  if (!open_ || closed_) return;
  FlushGathered();
  HudsonHeader rec;
  Status s = ReadHeaderAt(current_, &rec);
  if (s != 0) {
    last_status_ = s;
    return;
  }
  // Number, text, board and the stored marks stay; the rest is the header
  // in hand.
  RecordFromHeader(&rec);
  bool deleted = (rec.msg_attr & hudson::kMsgDeleted) != 0;
  std::string to = rec.to;
  if (rec.msg_attr & hudson::kMsgReceived) to = hudson::kReceivedMark;
  if (deleted) to = hudson::kDeletedMark;
  s = WriteRecords(current_, rec, to, deleted ? hudson::kDeletedNumber : rec.number);
  if (s != 0) last_status_ = s;
  ForgetReadAhead();
}

void HudsonMsgBase::DeleteCurrent() {
  if (!open_ || closed_) return;
  FlushGathered();
  bool took_lock = false;
  if (!locked_) {
    if (!LockBase()) {
      last_status_ = kAccessDenied;
      return;
    }
    took_lock = true;
  }
  HudsonHeader rec;
  Status s = ReadHeaderAt(current_, &rec);
  if (s == 0 && (rec.msg_attr & hudson::kMsgDeleted) == 0) {
    const hudson::HudsonInfo old_info = info_;
    if (info_.active > 0) --info_.active;
    if (rec.board >= 1 && rec.board <= hudson::kBoardCount &&
        info_.board_active[rec.board - 1] > 0) {
      --info_.board_active[rec.board - 1];
    }
    rec.msg_attr |= hudson::kMsgDeleted;
    s = WriteRecords(current_, rec, hudson::kDeletedMark, hudson::kDeletedNumber);
    if (s == 0) s = WriteInfo(info_);
    if (s != 0) info_ = old_info;
    else if (number_ == rec.number) header_.deleted = true;
  }
  if (s != 0) last_status_ = s;
  ForgetReadAhead();
  if (took_lock) UnlockBase();
}

}  // namespace msgbase
