// SquishMsgBase: the driver for Squish areas, three files sharing one base
// name (squish_records.h has their layout):
//   <base>.sqd  the base header, then one frame per message, linked into
//               the message chain, and deleted frames in the free chain;
//   <base>.sqi  the index, one 12-byte entry per message, oldest first;
//   <base>.sql  last-read records, one 32-bit number per user.
//
// A message's number is its unique id (ids grow and are never reused); its
// shown number is its place in the index. The whole index is held in
// memory, in a table that grows with the area (no limit on the number of
// messages); texts are held whole (no limit on their length).
//
// The control lines of a message's head are kept in the frame's control
// information (squish_control.h); the reader hands them out with the text
// on request.
//
// Changes run under a byte-range lock on byte 0 of the data file. A caller
// may hold it for a whole run (LockBase ... UnlockBase); otherwise every
// change takes and releases it and reaches the disk at once: a new
// message's frame is written first, then linked into the chain, then its
// index entry and the base header are written, so a run killed at any
// moment leaves a base holding every message stored before.
//
// Under the caller's lock, new messages that go to the end of the data
// file (no free frame to reuse, no message to delete for MaxMessages) are
// gathered instead (squish_batch.cpp): their frames, already chained to
// each other, wait in memory and are written in the same order, many at
// once: the frames, the link from the old last frame, the index entries,
// then the base header. A batch that cannot be written whole is cut back
// to the files as they were before it.
//
// Everything read from the files is checked: a frame outside the data
// file, of the wrong kind, or whose lengths do not fit makes that message
// unloadable (LoadStatus 202); the rest of the area reads.
//
// Statuses of the driver besides the file codes:
//   3     OpenBase, CreateBase: the base path names no file (it is empty
//         or ends in a separator).
//   100   OpenBase: the index file cannot be opened.
//   176   CreateBase: this object has the base open.
//   202   LoadStatus: the current message's frame is damaged.
//   204   OpenBase: a header length too short to hold the header's fields.
//   300   the index file could not be read or positioned.
//   999   no memory for the index table.
//   1001  OpenBase: the base header is longer than 356 bytes.
//   5000  DamageStatus and every change: the base header's count and the
//         index disagree beyond what a write cut short leaves, or the
//         data file is cut short of a frame the index leads to; readers
//         read every entry of the index, writers touch nothing.
#ifndef MSGBASE_SQUISH_SQUISH_MSG_BASE_H_
#define MSGBASE_SQUISH_SQUISH_MSG_BASE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/header_msg_base.h"
#include "msgbase/core/range_lock.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/squish/squish_free_cache.h"
#include "msgbase/squish/squish_records.h"

namespace msgbase {

class SquishMsgBase : public HeaderMsgBase {
 public:
  SquishMsgBase();
  ~SquishMsgBase() override;

  // What a Squish header holds: names of 34 characters, a subject of 71,
  // no cost, 32-bit reply links, every attribute.
  static HeaderProfile Profile();

  // --- the area (squish_msg_base.cpp) ---
  void SetBasePath(const std::string& path) override;
  Status OpenBase() override;
  Status CloseBase() override;
  // Makes the last-read, index and data files, the data file last; a
  // failure removes the files this call made.
  Status CreateBase(uint16_t max_msgs, uint16_t days) override;
  bool BaseExists() override;
  // Takes the lock and reads the base header and the index afresh; true
  // when the lock is held (also when it already was).
  bool LockBase() override;
  // Writes what is pending and releases the lock; false when it was not
  // held.
  bool UnlockBase() override;
  // Writes the gathered messages (squish_batch.cpp).
  Status Flush() override;
  int32_t GatheredCount() override { return static_cast<int32_t>(gathered_); }

  // --- writing (squish_write.cpp) ---
  void StartNewMessage() override;
  // A control line fills in what the addresses in hand lack (INTL, TOPT,
  // FMPT). Put before any text, it goes to the control information (all
  // but PATH lines and lines it cannot hold whole); once the text has
  // begun it keeps its place in the text.
  void PutKludgeLine(const std::string& line) override;
  Status WriteMessage() override;
  void RewriteHeader() override;
  void DeleteCurrent() override;

  // --- reading (squish_read.cpp) ---
  int32_t CurrentNumber() override;
  int32_t GetPosition() override { return CurrentNumber(); }
  void SetPosition(int32_t position) override { SeekFirst(position); }
  void LoadHeader() override;
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override { return CurrentNumber() >= 0; }
  void FindFirstTo(const std::string& name1, const std::string& name2) override;
  void FindNextTo() override;
  bool FoundTo() override;
  int32_t HighestNumber() override;
  uint16_t AreaNumber() override { return 0; }
  int32_t ActiveCount() override;
  int32_t ShownNumber() override;
  // Counted from 1 at the first byte of the frame's text area, control
  // information included; with the control lines in the text, from the
  // first byte of the text handed out.
  int32_t GetTextPosition() override;
  void SetTextPosition(int32_t position) override;
  Status LoadStatus() override { return load_status_; }
  // 5000 when the base header's count disagrees with the index file in a
  // way no write of this driver cut short explains, or the data file is
  // cut short of the last frame the index leads to: writers refuse it.
  Status DamageStatus() { return index_status_ != 0 ? index_status_ : damage_; }
  bool RefusesWrites() override { return DamageStatus() != 0; }
  // With true, a loaded text starts with the control information, one
  // "\x01...\r" line for each control line, and the text positions count
  // from the first of them.
  void SetKludgesInText(bool on) override { kludges_in_text_ = on; }
  // The scanned bit is the export state.
  bool KeepsEchoPending() override { return true; }

  // --- last-read records (squish_lastread.cpp) ---
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;

  // --- the driver's own ---
  const std::string& base_name() const { return base_name_; }
  // The status of the last internal file step that failed.
  Status last_status() const { return last_status_; }

 private:
  // A frame picked for a new message: a free frame to reuse (its header as
  // read) or, with reused false, the end of the data file.
  struct Placement {
    uint32_t offset = 0;
    bool reused = false;
    squish::FrameHeader free_frame;
  };

  // --- files and header (squish_msg_base.cpp) ---
  Status OpenDataFile();
  Status OpenIndexFile();
  void CloseFiles();
  Status ReadBaseHeader();
  Status WriteBaseHeader();
  int64_t DataSize(bool refresh);
  // True when a frame header at `offset` lies inside the data file, after
  // the base header.
  bool FrameInFile(uint32_t offset);
  Status ReadAt(uint64_t offset, void* buf, size_t n);
  // The `n` bytes of the data file at `offset` in place: in the read-ahead
  // window when they fit in it, else in frame_buffer_. Valid until the next
  // read or write; nullptr when they cannot be read (*status says why).
  const uint8_t* ViewAt(uint64_t offset, size_t n, Status* status);
  Status WriteAt(uint64_t offset, const void* buf, size_t n);
  Status WriteU32At(uint64_t offset, uint32_t value);
  Status ReadFrameHeader(uint32_t offset, squish::FrameHeader* frame);
  Status WriteFrameHeader(uint32_t offset, const squish::FrameHeader& frame);

  // --- the index (squish_index.cpp) ---
  // Reads the index; its status is kept in index_status_, and nothing is
  // changed in a base whose index could not be read.
  Status ReadIndex();
  Status ReadIndexEntries();
  // Drops the entries at the end of index_ that lead to no frame (free
  // slots another program left).
  void DropUnusedTail();
  // Drops the entries at the end of index_ that repeat the id of an
  // earlier one.
  void DropRepeatedTail();
  // Writes the index entries changed since the last write and the base
  // header; cuts the index file when the index got shorter.
  Status Persist();
  void MarkIndexFrom(size_t position0);

  // --- reading (squish_read.cpp) ---
  bool HasCurrent() const {
    return current_pos_ >= 1 && current_pos_ <= index_.size();
  }
  // Re-reads the base header and the index unless this object holds the
  // lock (then its own copy is the current one).
  void Refresh();
  // *bytes points at the frame read whole (see ViewAt).
  Status ReadMessageFrame(uint32_t offset, const uint8_t** bytes,
                          squish::FrameHeader* frame);
  // Loads the text of a frame read whole (`msg` is its message header);
  // false when memory runs out.
  bool LoadText(const uint8_t* msg, const squish::FrameHeader& frame);

  // --- writing (squish_write.cpp) ---
  // The message header of the message composed, into composed_.
  void ComposeHeader();
  Placement PlaceFrame(uint32_t needed);
  // Where a frame appended now starts (may lie past UINT32_MAX).
  uint64_t AppendOffset();
  void LoadFreeFrameCache();
  void UnlinkFreeFrame(const squish::FrameHeader& frame);
  // Puts a frame at the tail of the free chain (marked free, written).
  void ReleaseFrame(uint32_t offset, squish::FrameHeader frame);
  // Deletes the message of `id` under the lock held; false when no
  // index entry has it.
  bool DeleteByUniqueId(uint32_t id);
  void EnforceMaxMessages();

  // --- gathering (squish_batch.cpp) ---
  // Whether the next new message may be gathered: it would be appended and
  // delete nothing.
  bool CanGather() const;
  // Gathers the message composed (its frame needs `needed` bytes after
  // the frame header).
  Status GatherMessage(uint32_t needed, size_t control_len, size_t text_len);
  // Writes the batch in its order; the first failure's status.
  Status WriteBatch();
  // Cuts the files back to what they held before the batch and forgets it.
  void DropBatch();
  // True when the entries from `count` to the end of index_ follow the
  // message chain on from the frame the base header calls the last, as
  // a batch whose base header was not written yet leaves them.
  bool TailFollowsChain(size_t count);

  std::string base_name_;
  // False when the path given has no file name for the extensions.
  bool name_valid_ = false;
  FileRec data_;
  FileRec index_file_;
  bool data_open_ = false;
  bool index_open_ = false;
  squish::BaseHeader base_;
  uint32_t base_header_length_ = squish::kBaseHeaderSize;
  uint32_t frame_header_length_ = squish::kFrameHeaderSize;
  int64_t data_size_ = 0;
  // Bytes of the data file read ahead from window_start_, so that a walk
  // reads the file in large pieces; emptied by every write of this object
  // and whenever the base header is read afresh (window_size_ 0). The
  // storage is kept: it is not cleared before it is read into.
  std::unique_ptr<uint8_t[]> window_;
  size_t window_size_ = 0;
  uint64_t window_start_ = 0;
  // A frame larger than the window, read whole.
  std::vector<uint8_t> frame_buffer_;

  std::vector<squish::IndexEntry> index_;
  uint64_t index_file_entries_ = 0;  // entries the index file holds
  Status index_status_ = 0;          // of the last ReadIndex; 0: index_ is whole
  // 5000 when the last ReadIndex found the count and the index at odds
  // (see ReadIndexEntries); nothing is written then.
  Status damage_ = 0;
  // The highest frame offset an index entry holds (at least).
  uint32_t highest_frame_ = 0;
  size_t index_dirty_from_ = SIZE_MAX;
  bool header_dirty_ = false;

  bool locked_ = false;
  RangeLock lock_;
  squish::FreeFrameCache free_cache_;

  size_t current_pos_ = 0;  // 1-based place in index_, 0 before the first
  uint32_t current_frame_ = 0;
  uint32_t current_id_ = 0;
  bool loaded_ = false;
  squish::FrameHeader loaded_frame_;
  // The loaded message header: its bytes and numbers (its texts are in
  // header_).
  squish::SquishMsgHeader loaded_msg_;
  // Bytes of the frame's text area before the text the reader hands out:
  // the control information, unless it is handed out as lines.
  uint32_t control_length_ = 0;
  bool kludges_in_text_ = false;
  // The control lines of the message being composed, as stored (no NUL).
  std::string control_;
  squish::SquishMsgHeader composed_;
  // The frame of a new message as it is written.
  std::vector<uint8_t> frame_out_;
  Status load_status_ = 0;
  Status last_status_ = 0;

  // The gathered messages: their frames, laid out from where the data file
  // ended, and their index entries, the last gathered_ of index_.
  AppendRun frames_;
  size_t gathered_ = 0;
  // What a dropped batch restores: the files' sizes, the frame whose link
  // the batch changes and that link, and the state kept in memory.
  struct BatchStart {
    int64_t data_size = 0;
    int64_t index_bytes = 0;
    uint32_t prev_frame = 0;
    uint8_t prev_link[4] = {};
    bool link_read = false;
    squish::BaseHeader base;
    uint32_t highest_frame = 0;
    uint64_t index_file_entries = 0;
    size_t current_pos = 0;
  } batch_start_;
  // The index entries of a batch as they are written; kept between
  // batches.
  std::vector<uint8_t> index_out_;

  std::string wanted1_, wanted2_;
  uint32_t wanted_hash1_ = 0, wanted_hash2_ = 0;
};

}  // namespace msgbase

#endif  // MSGBASE_SQUISH_SQUISH_MSG_BASE_H_
