// HudsonMsgBase: one board of a Hudson message base (hudson_records.h has
// the files and their records). The identifier's path text is the board,
// exactly three digits from 001 to 200, then the base directory:
// "042/srv/bbs/msgbase" is board 42 of the base in /srv/bbs/msgbase.
//
// The five base files stay open (read-write, shared with everybody) from
// OpenBase to CloseBase. Walking a board reads the index through a window
// of 250 entries; LoadHeader reads the header and the whole text of the
// current message; a new message is composed in memory and stored by
// WriteMessage under the base lock (byte 406 of "msginfo.bbs"): text
// blocks, header, to-entry, index entry, export list, then the counters of
// "msginfo.bbs". A failed store cuts every file back to its size before
// the message, so the other boards never see half a message.
//
// Under a lock the caller holds, WriteMessage gathers the messages instead
// (hudson_batch.cpp) and writes them many at once in the same order: the
// text blocks of all of them, then their headers, their to-entries, their
// index entries, their export entries, then the counters; a batch is
// written whole or cut back whole.
//
// A new text goes after the end of the text file and after every text a
// header points at. When that leaves a gap (the text file was cut short),
// the last block of every old text that ends in the gap is written as a
// lost block (hudson::IsLostBlock), and a block cut within its characters
// gets 0xFF for the characters it lost, so that the old message stays
// unreadable rather than showing the gap's zeros as its text.
//
// A writer killed at any moment leaves a base that opens (see
// hudson_recovery.h): its index entry is the last record a message gets,
// so a message is in the base once its index entry is whole; records past
// the index are cut by the next writer under the lock, and messages whose
// counters were not written yet are counted in from their headers.
//
// The driver's statuses:
//     99  WriteMessage: the message would take the text file past 65,280
//         blocks; nothing was stored.
//    200  LoadStatus: the current position holds no message.
//    201  WriteMessage: the next number would be 65535 or more (0xFFFF
//         marks deleted messages); nothing was stored.
//    202  LoadStatus: the message's header or text lies outside its file,
//         or a block of its text was found lost by a writer (below).
//    203  OpenBase, CreateBase: the board is not 001 to 200.
//      3  OpenBase, CreateBase: the identifier names no directory.
//   5000  OpenBase: files are missing from a base that holds messages.
//         WriteMessage, CreateBase: the base files disagree in their record
//         counts otherwise than a store cut short leaves them, or
//         "msginfo.bbs" is not 406 bytes in a base that holds messages
//         (such a base is opened damaged: read, never written).
//      5  WriteMessage: the base lock could not be taken.
//     33  OpenBase: record counts disagreed and the base lock, under which
//         they are looked at again, stayed held by another program.
#ifndef MSGBASE_HUDSON_HUDSON_MSG_BASE_H_
#define MSGBASE_HUDSON_HUDSON_MSG_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/header_msg_base.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/hudson/hudson_index.h"
#include "msgbase/hudson/hudson_io.h"
#include "msgbase/hudson/hudson_records.h"

namespace msgbase {

class HudsonMsgBase : public HeaderMsgBase {
 public:
  HudsonMsgBase();
  ~HudsonMsgBase() override;

  // The header's texts, attributes and 16-bit reply links.
  static HeaderProfile Profile();

  // --- the area (hudson_msg_base.cpp) ---
  void SetBasePath(const std::string& path) override;
  // Opens the five files and changes none of them. 2 when there is no
  // base (none of the five files, or a making cut short, which CreateBase
  // finishes); 5000 when files are missing from a base with messages; 203
  // for a board outside 1 to 200. A base whose five files disagree in
  // their sizes otherwise than a store cut short leaves them is opened
  // damaged: its messages are read where their records are whole (the
  // others load with status 202), and it refuses every change
  // (RefusesWrites).
  Status OpenBase() override;
  bool RefusesWrites() override { return damaged_; }
  // Writes the gathered messages and releases a lock still held (writing
  // the counters), then closes; the status of the gathered messages' write
  // when it failed.
  Status CloseBase() override;
  // Under the base lock: makes "msginfo.bbs" first and writes its fresh
  // counters (also over a short one left by a cut-short creation, while
  // the base holds no message), then creates the other files that are
  // missing, exclusively and in lower case; an existing file is never
  // emptied. A base that is made does nothing; a damaged one, or one
  // whose counters count messages, is left alone (5000). A failure
  // removes the files this call made. Both arguments are ignored.
  Status CreateBase(uint16_t max_msgs, uint16_t days) override;
  // False when there is no base or its making was cut short before it
  // held a message: the cases CreateBase makes or finishes.
  bool BaseExists() override;

  // --- the base lock (hudson_lock.cpp) ---
  // Takes byte 406 of "msginfo.bbs", re-reads the counters under it and
  // settles what a killed writer left (hudson_recovery.h).
  bool LockBase() override;
  // Writes the gathered messages and the counters, commits the messages
  // stored under the lock, and releases it; false when the gathered
  // messages could not be written (they are dropped) or the lock not
  // released.
  bool UnlockBase() override;

  // --- writes gathered under the caller's lock (hudson_batch.cpp) ---
  Status Flush() override;
  int32_t GatheredCount() override { return batch_.count; }

  // --- composing and storing (hudson_write.cpp) ---
  // Zone, net and node go into the header, a zone above 255 as 0 (its
  // INTL line carries it); a point is written into the text as a TOPT or
  // FMPT control line. In a netmail area (SetMailKind) whose message has a
  // zone above 255, the setter that completes both zones writes an INTL
  // line too, unless one was put already.
  void SetDestAddr(const NetAddr& addr) override;
  void SetOrigAddr(const NetAddr& addr) override;
  // "MM-DD-YY" and "HH:MM", zero-filled on the left, separators fixed.
  void SetDateText(const std::string& date) override;
  void SetTimeText(const std::string& time) override;
  // As the texts above hold them: "MM-DD-YY" and "HH:MM" (hudson_read.cpp
  // and hudson_write.cpp), written and read in place.
  DateTimeRec GetDateTime() override;
  void SetDateTime(const DateTimeRec& when) override;
  // TOPT, FMPT and INTL lines are stored once a message: the first of its
  // kind stays, whether an address setter made it or it was put here, and
  // a later one of that kind, from either, is not stored. An INTL line put
  // here fills in net and node where both are 0, and the zone where it
  // is 0.
  void PutKludgeLine(const std::string& line) override;
  // Names and subject "* Blank *", date "00-00-00", time "00:00".
  void StartNewMessage() override;
  Status WriteMessage() override;
  void RewriteHeader() override;
  void DeleteCurrent() override;

  // --- reading (hudson_read.cpp) ---
  int32_t GetPosition() override { return static_cast<int32_t>(current_); }
  void SetPosition(int32_t position) override;
  // Also reads the text: the points come from its TOPT and FMPT lines,
  // zones above 255 from its INTL line (hudson_text.h).
  void LoadHeader() override;
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override { return found_; }
  void FindFirstTo(const std::string& name1, const std::string& name2) override;
  void FindNextTo() override;
  bool FoundTo() override { return found_to_; }
  // Of the whole base, as read at opening or under the lock.
  int32_t HighestNumber() override {
    FlushGathered();
    return info_.high_number;
  }
  // Of the whole base, read from "msginfo.bbs".
  int32_t ActiveCount() override;
  int32_t CurrentNumber() override { return number_; }
  uint16_t AreaNumber() override { return area_number_; }
  Status LoadStatus() override { return load_status_; }
  // The netmail bit; without it, echomail when the text shows it or the
  // message waits in the echomail export list, else local mail.
  MailKind GetMailKind() override;
  bool KeepsEchoPending() override { return true; }
  // A text is stored with its length: a NUL inside it is part of it.
  bool KeepsNulInText() override { return true; }

  // --- last-read (hudson_lastread.cpp) ---
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;

  // --- the driver's own ---
  // Board and directory as SetBasePath took them (the directory ends in a
  // separator, or is empty for the current directory).
  int board() const { return board_; }
  const std::string& directory() const { return dir_; }
  // The highest number of each board (entry b - 1), from a scan of the
  // whole index.
  void ScanBoardHighs(uint16_t highs[hudson::kBoardCount]);

 private:
  enum FileId { kIdx, kToIdx, kHdr, kTxt, kInfo, kFileCount };
  enum class BaseState {
    kReady,       // the five files form a base
    kMissing,     // none of them exists
    kUnfinished,  // "msginfo.bbs" exists and counts no message, no file
                  // holds one, and the making of the base was cut short
    kDamaged,     // anything else
  };

  // --- the state of the files (hudson_recovery.cpp) ---
  BaseState CheckFiles() const;
  // Whether "msginfo.bbs" (as much of it as there is) counts a message;
  // true when it cannot be read.
  bool InfoCountsMessages() const;
  // The messages of the open base: whole entries of "msgidx.bbs".
  Status MessageCount(int64_t* count);
  // Adds to `info` the messages at the end of the first `count` whose
  // headers carry numbers above its highest number: stored by a writer
  // that was stopped before it wrote the counters.
  void CountUncounted(int64_t count, hudson::HudsonInfo* info);
  // Under the lock: cuts the records a store cut short left past the
  // index, counts in the uncounted messages, and notes where the last
  // message's text ends.
  Status SettleLocked();
  // Sets text_end_ to the block past every text the first `count`
  // headers point at; reads only the headers not read before.
  Status NoteTextEnd(int64_t count);
  // Before a text is stored at block `first` past the end of the text file
  // (`blocks` whole or partial blocks): writes a lost block as the last
  // block of every text of the first `count` messages that ends in the gap.
  Status MarkLostTexts(int64_t count, int64_t blocks, int64_t first);
  // Before a text is stored past a text file of `size` bytes that ends
  // within a block: fills the rest of that block with 0xFF when the block
  // was cut within its characters.
  Status MarkCutBlock(int64_t size);
  bool BoardValid() const { return board_ >= 1 && board_ <= hudson::kBoardCount; }
  std::string FilePath(FileId id) const;
  void CloseFiles();
  // Reads or writes the counters at the start of "msginfo.bbs".
  Status ReadInfo(hudson::HudsonInfo* info);
  Status WriteInfo(const hudson::HudsonInfo& info);
  // Reads the header record at index position `pos`: 200 when there is
  // none, 202 when it is cut short.
  Status ReadHeaderAt(int64_t pos, hudson::HudsonHeader* rec);
  // The same, the record's bytes where they were read.
  Status ViewHeaderAt(int64_t pos, const uint8_t** bytes);
  Status ReadTextOf(const hudson::HudsonHeader& rec);
  // The header in hand from the fields of a record read but its texts,
  // which LoadHeader decodes into it straight from the file's bytes.
  void HeaderFromRecord(const hudson::HudsonHeader& rec);
  // The stored header updated with the header in hand; its texts too
  // unless `texts` is false.
  void RecordFromHeader(hudson::HudsonHeader* rec, bool texts = true) const;
  // Stores the composed message, or gathers it (`gather`); the lock is
  // held.
  Status StoreLocked(hudson::HudsonHeader* rec, bool commit_now, bool gather,
                     int64_t* position);
  // Gives `rec` the next number and its text's place.
  void NumberRecord(hudson::HudsonHeader* rec, int64_t first_block, int64_t blocks) const;
  // Counts the message of `rec` in the counters in hand.
  void CountIn(const hudson::HudsonHeader& rec);
  // Whether the message in hand goes into an export list, and which.
  bool Exported() const;
  const char* ExportListName() const;
  Status AppendExportEntry(const std::string& name, uint16_t position,
                           bool commit, std::string* path, int64_t* old_size);
  // Writes the three per-message records at index position `pos`.
  Status WriteRecords(int64_t pos, const hudson::HudsonHeader& rec,
                      const std::string& to_entry, uint16_t index_number);
  void CommitAll();
  // Appends n bytes of entries to an export list; *path and *old_size
  // receive the file and its size before, for a cut back.
  Status AppendExportEntries(const std::string& name, const uint8_t* entries, size_t n,
                             bool commit, std::string* path, int64_t* old_size);
  void CutExportList(const std::string& path, int64_t size);

  // --- the batch (hudson_batch.cpp) ---
  // Begins a batch at index position `pos` over files of `sizes`, its
  // first text at block `first_block` past a text file of `file_blocks`
  // blocks.
  Status BeginBatch(const int64_t sizes[], int64_t pos, int64_t file_blocks,
                    int64_t first_block);
  // Adds the message in hand, whose record is `rec` (its texts those of
  // the header in hand), to the batch at index position `pos`. The batch's
  // sizes and what is to be restored are set by the caller when it is
  // empty.
  Status Gather(const hudson::HudsonHeader& rec, int64_t pos);
  // Writes the batch (texts, headers, to-entries, index entries, export
  // entries, counters); cuts it back whole when a write fails.
  Status WriteBatch();
  // Cuts the files back to their sizes before the batch, restores what
  // this object knew then, and forgets the gathered messages.
  void DropBatch();
  // Writes what is gathered before an operation that reads or changes
  // stored messages; a failure is kept in last_status_.
  void FlushGathered() {
    if (batch_.count > 0) {
      Status s = WriteBatch();
      if (s != 0) last_status_ = s;
    }
  }
  void PutAddressLine(const std::string& line);
  // The INTL line of a netmail whose zones the header cannot hold.
  void PutIntlLineIfNeeded();
  std::string LastReadPath() const;
  // The size of a file in bytes, asked again only when `need` lies beyond
  // the size last seen.
  Status KnownSize(FileId id, int64_t need, int64_t* size);
  bool StepTo(int64_t pos, bool backward, hudson::HudsonIndexEntry* e);

  std::string dir_;
  int board_ = 0;
  FileRec files_[kFileCount];
  bool open_ = false;
  bool closed_ = false;
  bool locked_ = false;
  bool commit_pending_ = false;
  hudson::HudsonInfo info_;
  // File sizes last seen; exact while this object holds the lock and has
  // stored under it (nobody else appends then).
  int64_t known_size_[kFileCount] = {-1, -1, -1, -1, -1};
  bool sizes_exact_ = false;
  // The block just past every text a header points at, as found under
  // the lock, over the first scanned_headers_ headers.
  int64_t text_end_ = 0;
  int64_t scanned_headers_ = 0;
  // The files disagree: read, never written.
  bool damaged_ = false;
  Status last_status_ = 0;  // a reading operation's failed file step
  Status load_status_ = 0;

  // The header in hand beyond the shared fields.
  int32_t number_ = 0;
  uint8_t loaded_attr_ = 0;  // message attributes of the message in hand
  uint16_t area_number_ = 0;
  bool wrote_topt_ = false;
  bool wrote_fmpt_ = false;
  bool wrote_intl_ = false;
  // The addresses as the setters got them, zones whole.
  NetAddr given_dest_;
  NetAddr given_orig_;

  // Forgets what was read ahead, after this object changed the files.
  void ForgetReadAhead();

  // The messages gathered under the caller's lock and not yet written.
  struct Batch {
    int32_t count = 0;
    int64_t first_pos = 0;  // index position of the first of them
    // What the files and this object held when the batch began.
    int64_t sizes[kFileCount] = {};
    hudson::HudsonInfo info;
    int64_t text_end = 0;
    int64_t scanned_headers = 0;
    // Their records, each run to be appended to its file.
    AppendRun txt, hdr, to, idx;
    // Their entries of "echomail.bbs" and "netmail.bbs".
    std::vector<uint8_t> echo_entries, net_entries;
    bool reserved = false;  // the runs have their room
    size_t bytes() const { return txt.size() + hdr.size() + to.size() + idx.size(); }
  };
  Batch batch_;

  // The walk through the board.
  hudson::IndexWindow window_;
  hudson::ReadAhead header_cache_{64 * 1024};
  hudson::ReadAhead text_cache_{64 * 1024};
  // The record of the message loaded last and of the message stored last,
  // kept so that their texts keep their room from message to message.
  hudson::HudsonHeader loaded_rec_;
  hudson::HudsonHeader stored_rec_;
  // The text blocks of a message stored at once.
  std::vector<uint8_t> blocks_;
  int64_t current_ = 0;     // current index position
  int64_t walk_ = -1;       // index position the walk stands on
  int64_t last_found_ = 0;  // number of the message the walk found last
  bool found_ = false;

  // The recipient search.
  std::vector<uint8_t> to_window_;
  int64_t to_base_ = 0;
  int64_t to_count_ = 0;
  int64_t to_next_ = 0;  // index position to look at next
  std::string search1_, search2_;
  bool found_to_ = false;
};

}  // namespace msgbase

#endif  // MSGBASE_HUDSON_HUDSON_MSG_BASE_H_
