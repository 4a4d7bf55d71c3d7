// JamMsgBase: the driver for JAM areas (jam_records.h has the files).
//
// The header in hand and the text are HeaderMsgBase's: LoadHeader reads
// the current message's index entry, header, subfields and whole text into
// them; a new message is composed in memory, text of any length, and
// WriteMessage stores it in one piece: text, then header, then the index
// entry last, so that neither a reader nor a crash meets an entry pointing
// at a header or text that is not there. A step that fails cuts the files
// back to where they were.
//
// Numbers never change: message BaseMsgNum + k is index entry k, whatever
// the base number (0 too); an area whose index holds numbers past the
// largest one a message takes does not open. Deleting marks the header and
// writes 0xFFFFFFFF over the entry; the index never shrinks. A deleted
// message is unloadable with LoadStatus 200 and IsDeleted true. An entry
// that points nowhere (past the header file, at a header without the
// signature, whose text lies past the text file) makes its message
// unloadable too, with LoadStatus 202 and IsDeleted false: it is damaged,
// not deleted, and the programs name it. Walks and searches go on with the
// next message either way.
//
// Under a lock the caller holds (LockBase before the writes, as the
// converter does), WriteMessage gathers: the new texts, headers and index
// entries are laid out in memory after the files' ends, exactly where a
// store of each would put them, and written in three large writes (texts,
// headers, entries) when they reach kBatchBytes, at Flush, UnlockBase and
// CloseBase, and before anything reads, rewrites or deletes a stored
// message (jam_batch.cpp). A batch that cannot be written whole is cut off
// the files again and forgotten, with the counters, floors and numbers it
// took. The base header still goes back once, when the lock is released.
//
// Byte 0 of the .jhr is the area's update lock. The base header is read
// whole when the lock is taken and written back before it is released, so
// a caller holding LockBase over many writes (the converter) pays for it
// once. A writer killed under the lock leaves ActiveMsgs behind what it
// stored: the next one to take the lock counts the live entries again.
//
// A new text goes after the end of the .jdt and after every text the
// headers from the last live message on point at, and a new header after
// the end of the .jhr and after every header an entry leads to, so that no
// new byte lands where an old record still points. An area whose .jhr or
// .jdt is cut short of the last live message is damaged: nothing is
// written to it (DamageStatus).
//
// Statuses of the driver:
//     5  WriteMessage: the area lock could not be taken.
//    99  WriteMessage: the .jdt or .jhr would pass 4 GB.
//     3  OpenBase, CreateBase: the base path names no file (it is empty
//        or ends in a separator).
//   100  OpenBase: the .jhr is shorter than its 1024-byte base header.
//   200  LoadStatus: the message's index entry is unused (deleted) or
//        missing.
//   201  WriteMessage: no message number is left. OpenBase: the index
//        holds numbers past the largest one a message takes.
//   202  LoadStatus: the header or text the entry leads to is damaged.
//   204  OpenBase: the .jhr does not start with the JAM signature.
//  5000  WriteMessage, DamageStatus: the .jhr or .jdt is cut short of the
//        header or text the last live entry leads to; nothing is stored.
#ifndef MSGBASE_JAM_JAM_MSG_BASE_H_
#define MSGBASE_JAM_JAM_MSG_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/header_msg_base.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/jam/jam_control_lines.h"
#include "msgbase/jam/jam_file.h"
#include "msgbase/jam/jam_header_texts.h"
#include "msgbase/jam/jam_index.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_subfields.h"

namespace msgbase {
namespace jam {
// The largest number a message takes: a cursor must be able to stand one
// past the last message, so that every walk ends.
constexpr int64_t kLastNumber = 0x7FFFFFFF - 1;
}  // namespace jam

class JamMsgBase : public HeaderMsgBase {
 public:
  JamMsgBase();
  // Writes what is gathered and the base header back, and releases the
  // lock if still held.
  ~JamMsgBase() override;

  // --- the area ---
  // The base path: path and name without extension, kept whole.
  void SetBasePath(const std::string& path) override;
  Status OpenBase() override;
  Status CloseBase() override;
  // Makes the four files (extensions in lower case), the .jhr last and
  // whole, so that a creator killed at any moment leaves either no .jhr or
  // a whole one (jam_create.cpp). An area holding messages is never
  // touched; one that holds none and was left half made is completed.
  // A failure removes the files this call made.
  Status CreateBase(uint16_t max_msgs, uint16_t days) override;
  // True when the area is whole (the .jdt and .jdx there, the .jhr at
  // least its base header) or holds messages; false for nothing at all or
  // what a creator left half made, which CreateBase completes.
  bool BaseExists() override;
  bool LockBase() override;
  bool UnlockBase() override;

  // --- composing ---
  void StartNewMessage() override;
  // Control lines become subfields (jam_subfields.h), not text; INTL,
  // TOPT and FMPT lines fill the parts of the addresses that are 0 and
  // are not stored: the addresses imply them.
  // SEEN-BY lines at the end of the text become subfields when the
  // message is stored.
  void PutKludgeLine(const std::string& line) override;
  Status WriteMessage() override;
  bool IsEchoPending() override { return true; }
  // The type bit of the stored message; without one, what the text shows.
  MailKind GetMailKind() override;
  void SetEchoPending(bool) override {}

  // --- navigation and reading ---
  // The number the cursor stands on (after WriteMessage: the new one).
  int32_t CurrentNumber() override { return current_; }
  int32_t GetPosition() override { return current_; }
  void SetPosition(int32_t position) override { current_ = position; }
  void LoadHeader() override;
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override;
  void FindFirstTo(const std::string& name1, const std::string& name2) override;
  void FindNextTo() override;
  // Whether the last FindFirstTo or FindNextTo found a message.
  bool FoundTo() override { return found_to_; }
  int32_t HighestNumber() override;
  uint16_t AreaNumber() override { return 0; }
  int32_t ActiveCount() override;
  Status LoadStatus() override { return load_status_; }
  // 5000 when the .jhr or .jdt is cut short of the last live message: a
  // new header or text would be taken for the rest of it.
  Status DamageStatus();
  bool RefusesWrites() override { return DamageStatus() != 0; }
  // A text is stored with its length: a NUL inside it is part of it.
  bool KeepsNulInText() override { return true; }
  // With true, the text loaded holds the control lines of the subfields
  // around the stored text, and the address lines the addresses imply
  // (jam_control_lines.h).
  void SetKludgesInText(bool on) override { kludges_in_text_ = on; }

  // --- changing stored messages ---
  void RewriteHeader() override;
  void DeleteCurrent() override;

  // --- last read ---
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;

  // --- gathered writes (jam_batch.cpp) ---
  Status Flush() override;
  int32_t GatheredCount() override { return gathered_; }

  // The status of the driver's last file operation (0: success).
  Status status() const { return status_; }

  // What a header of this driver holds.
  static HeaderProfile Profile();

 private:
  std::string FileName(const char* ext) const { return base_path_ + ext; }
  // Whether the base path has a name to put the extensions after.
  bool PathNamesFile() const;
  // --- making the area (jam_create.cpp) ---
  // What is on disk of the area, by its files' sizes (-1: missing).
  struct FileSizes {
    int64_t jhr, jdt, jdx;
    // Something past an empty area is there: a message header after the
    // base header, a text or an index entry.
    bool HoldMessages() const;
  };
  FileSizes SizesOnDisk() const;
  // Puts a whole .jhr of a fresh base header in place of a missing one or
  // one of `jhr_size` bytes, shorter than its base header.
  Status MakeHeaderFile(int64_t jhr_size);
  // --- lock (jam_lock.cpp) ---
  Status ReadBaseHeader();
  Status WriteBaseHeader();
  void ReleaseLock();
  // Sets ActiveMsgs to the live entries of the index (the lock is held).
  Status RecountActive();

  // --- reading (jam_read.cpp) ---
  // Entries in the index: whole 8-byte entries only; with `refresh` as
  // the file is now, else as last seen.
  int64_t EntryCount(bool refresh);
  // The highest number: as last seen when `number` is at or below it,
  // else as the index is now.
  int64_t HighestFor(int64_t number);
  // The header of message `number` into stored_ and its subfields into
  // *subfields; 0 or a LoadStatus code. *offset receives the header's
  // offset in the .jhr.
  // The subfields are read in place: valid until the .jhr is read again.
  Status ReadHeader(int32_t number, int64_t margin, uint32_t* offset,
                    std::vector<jam::SubfieldView>* subfields);
  // The subfields of SubfieldLen `len` at `at` in the .jhr, as far as the
  // file holds them.
  Status ReadSubfields(int64_t at, uint32_t len, std::vector<jam::SubfieldView>* subfields);
  Status LoadText(const std::vector<jam::SubfieldView>& subfields);
  void ReadStoredAddressLine(std::string_view data);
  void FillHeader(const std::vector<jam::SubfieldView>& subfields);
  static void ParseAddress(std::string_view data, jam::AddressParser* parser, NetAddr* out);

  // --- writing (jam_write.cpp) ---
  jam::MessageHeader ComposeHeader();
  // The control lines' subfields of the new message into control_: those
  // put, with the SEEN-BY lines taken off the end of the text (into
  // seen_by_) before the first PATH.
  void TakeControlSubfields();
  // Stores the new message, whose header's fixed part *h fills in: into
  // the files, or with `gather` into the batch.
  Status StoreLocked(jam::MessageHeader* h, bool gather);
  // The header record of the new message at `out`: the fixed part `h`,
  // then control_ and fixed_.
  void EncodeRecord(const jam::MessageHeader& h, uint8_t* out) const;
  // Where new texts and headers may start by the headers from the last
  // live message's on: into text_floor_ and header_floor_. 5000 when the
  // .jhr or .jdt is cut short of the last live message.
  Status FindFloors();

  // --- gathering (jam_batch.cpp) ---
  // Whether WriteMessage gathers: the caller holds the lock.
  bool Gathering() const { return lock_depth_ > 0 && lock_held_ && base_read_whole_; }
  // Notes what a batch that begins now must restore when it is dropped;
  // the runs begin at the files' ends.
  void BeginBatch(int64_t jdt_size, int64_t jhr_size, int64_t jdx_size);
  // Writes the batch: texts, headers, then index entries. On failure cuts
  // the files back and drops it (DropBatch).
  Status WriteBatch();
  void DropBatch();
  // Writes the batch before a stored message is read or changed; false
  // when that failed (status_ tells why).
  bool FlushFirst() { return gathered_ == 0 || WriteBatch() == 0; }

  std::string base_path_;
  // Read-ahead: a window of headers, one of texts; the index has its own.
  jam::JamFile jhr_{64 * 1024};
  jam::JamFile jdt_{256 * 1024};
  jam::JamFile jdx_{8};
  bool open_ = false;
  jam::BaseHeader base_;
  jam::IndexWindow index_;

  int32_t current_ = 0;        // the navigation number
  int32_t loaded_number_ = 0;  // number of the message in hand
  bool have_loaded_ = false;   // whether a message was loaded or stored
  jam::MessageHeader stored_;      // fixed part of the message in hand
  Status load_status_ = 0;
  bool kludges_in_text_ = false;
  Status status_ = 0;
  // The subfields of the header last read, in place in the .jhr's window
  // (or subfield_bytes_); the vector's room is kept between messages.
  std::vector<jam::SubfieldView> subfields_;
  // The control lines put around the text in hand, kept likewise.
  jam::ControlLineLayout control_lines_;
  // Subfields too long for the header file's window, read here.
  std::vector<uint8_t> subfield_bytes_;
  // Address lines another program stored as subfields, and whether an
  // INTL line was among them.
  struct StoredAddressLine {
    AddressLine kind;
    std::string data;
  };
  std::vector<StoredAddressLine> stored_address_lines_;
  bool intl_stored_ = false;

  // Lock: depth of LockBase calls, whether byte 0 is held, and whether the
  // base header was read whole under it (only then is it written back).
  int lock_depth_ = 0;
  bool lock_held_ = false;
  bool base_read_whole_ = false;
  // Where new texts and headers may start, by the headers (-1: not yet
  // looked at under this lock).
  int64_t text_floor_ = -1;
  int64_t header_floor_ = -1;
  // The counters and index size this object left at its last release of
  // the lock: when the next lock finds them unchanged, no other writer
  // came between and ActiveMsgs is not counted again.
  struct Counted {
    uint32_t mod = 0, active = 0;
    int64_t jdx = -1;
  } counted_;

  // The gathered messages: how many, the bytes to append to each file,
  // and what the area was when the batch began.
  int32_t gathered_ = 0;
  AppendRun jdt_run_, jhr_run_, jdx_run_;
  struct BatchStart {
    int64_t jdt = 0, jhr = 0, jdx = 0;  // the files' sizes
    jam::BaseHeader base;
    int64_t text_floor = -1, header_floor = -1;
    int32_t current = 0;
  } batch_start_;

  // The control lines of the message being composed, as subfields: the
  // first kludge_count_ of kludges_, whose room is kept for the next
  // message, and the line last put, parsed.
  std::vector<jam::Subfield> kludges_;
  size_t kludge_count_ = 0;
  jam::KludgeSubfield parsed_kludge_;
  // The recipient last stored and its name CRC.
  std::string to_name_;
  uint32_t to_name_crc_ = jam::kNoCrc;
  uint32_t msgid_crc_ = jam::kNoCrc;
  uint32_t reply_crc_ = jam::kNoCrc;
  // What WriteMessage composes, kept between messages so that their room
  // is reused: the subfields in order, the texts they point into, and the
  // header record when it is written alone.
  std::vector<std::string> seen_by_;
  std::vector<jam::SubfieldRef> control_;
  std::vector<jam::SubfieldRef> fixed_;
  std::vector<uint8_t> record_;

  // Turning the header's numbers into texts and back (jam_header_texts.h).
  jam::WrittenTexts written_texts_;
  jam::WrittenSeconds written_seconds_;
  jam::NowTexts now_texts_;
  jam::NowSeconds now_seconds_;
  jam::AddressParser orig_parser_, dest_parser_;
  jam::AddressFormatter orig_format_, dest_format_;
  jam::IntlParsers intl_parsers_;

  // Recipient search: both names in upper case, and whether the last step
  // found one.
  std::string wanted1_, wanted2_;
  bool found_to_ = false;
};

}  // namespace msgbase

#endif  // MSGBASE_JAM_JAM_MSG_BASE_H_
