// EzyMsgBase: the driver for one area of an Ezy message base (ezy_area.h
// names the files, ezy_records.h lays out the records).
//
// A message's number is its record number in the area's header file,
// counted from 1; nothing is ever removed from the header or text file, a
// deleted message keeps its records and carries the deleted attribute.
//
// The header file and a reading handle on the text file stay open, shared
// with everybody, from OpenBase to CloseBase. WriteMessage opens the text
// file for writing with deny-write, which serialises the writers of one
// area across programs, appends the text, then the header, then updates
// the base's shared files (ezy_shared.h), and closes the text file again on
// every path, once the shared files are updated.
//
// A new text goes after the end of the text file and after every text a
// header points at: a text file cut short never gets new text where old
// headers point. The last byte of an old text left in such a gap is
// marked lost, so that the old message stays unreadable.
//
// The counters of "MsgCount.Bbs" and the entries of "MsgFast.Bbs" that a
// writer stopped midway did not write are made up by the next writer of
// the area, when it takes the area's text file for writing.
//
// LockBase holds the area for a run of writes (the converter's): the text
// file stays open with deny-write until UnlockBase, and the messages
// WriteMessage accepts are gathered in memory and written many at once
// (MsgBase::Flush): about a megabyte of records at a time, at Flush, at
// UnlockBase and CloseBase, and before anything reads, rewrites or deletes
// a stored message. A batch goes out as one write of all its texts, one
// write of all its headers, then its fast-index entries, its export flag
// and its counter update: a reader, or a kill, meets headers only when
// their texts are in the file, and the counters at most behind the
// headers (the next writer makes those up). When the text or the header
// write fails, both files are cut back to their sizes at the batch's
// start and its messages are dropped; the next ones get their numbers.
//
// Reading keeps a window of header records and one of texts in memory, so
// a walk reads the files in large blocks; the header window is read afresh
// at every SeekFirst, so a new walk sees other programs' rewrites.
//
// The text of a message is loaded whole; it ends at its first NUL or at
// its stored length. A stored text is the text put, a carriage return
// unless the last character kept (line feeds aside) was one, and a NUL.
// Address lines (INTL, FMPT, TOPT) are kept in the text as put. A reader
// that asks for the control lines (SetKludgesInText) of a netmail gets
// those the text lacks made from the header; echomail and local mail get
// none, since an INTL line belongs to netmail only.
//
// The driver's own statuses:
//   203  OpenBase: the identifier names no area of 1 to 1000 in four digits.
//     3  OpenBase, CreateBase: the identifier names no base directory.
//   401  OpenBase: only one of the area's header and text files exists.
//   200  LoadStatus: no message of the current number.
//   202  LoadStatus: the header's text lies outside the text file, or its
//        end was lost (the file was cut short before a later text was
//        written after it).
//    99  WriteMessage: the text file would grow past 2 GiB.
#ifndef MSGBASE_EZY_EZY_MSG_BASE_H_
#define MSGBASE_EZY_EZY_MSG_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/file_helpers.h"
#include "msgbase/core/header_msg_base.h"
#include "msgbase/core/write_batch.h"
#include "msgbase/ezy/ezy_address_lines.h"
#include "msgbase/ezy/ezy_area.h"
#include "msgbase/ezy/ezy_records.h"

namespace msgbase {

class EzyMsgBase : public HeaderMsgBase {
 public:
  EzyMsgBase();
  ~EzyMsgBase() override;

  // --- the area ---
  // The area number in four digits, then the base directory.
  void SetBasePath(const std::string& path) override;
  // 0 when the identifier names an area in a base directory, else the
  // status OpenBase and CreateBase give for it.
  Status NameStatus() const;
  // Opens the area's two files and changes nothing; a missing area fails
  // with the status of the failed open (2, or 3 without the folder).
  Status OpenBase() override;
  Status CloseBase() override;
  // False when the area's files are missing, or when one of them is missing
  // and the other is empty (a creation that was cut short): CreateBase
  // then makes what is missing.
  bool BaseExists() override;
  // Creates those of the area's two files and of the shared files that
  // are missing; an area holding messages keeps them. When the area's
  // files cannot be made, the ones this call made are removed and no
  // shared file is made. The arguments are not used.
  Status CreateBase(uint16_t max_msgs, uint16_t days) override;
  // Holds the area's text file with deny-write until UnlockBase: other
  // writers of this area wait. False when the area is not open or the
  // file cannot be had.
  bool LockBase() override;
  // Writes the gathered messages and lets the text file go; true when a
  // lock was held.
  bool UnlockBase() override;
  Status Flush() override;
  int32_t GatheredCount() override { return gathered_; }

  // --- the header in hand ---
  // Under NetMail the netmail export mark, under EchoMail the echomail
  // one; under LocalMail nothing. The mail kind is set first.
  void SetEchoPending(bool on) override;
  bool IsEchoPending() override;
  // The export marks tell the kind of a message waiting for export; else
  // the text does.
  MailKind GetMailKind() override;
  bool KeepsEchoPending() override { return true; }
  void StartNewMessage() override;

  // --- text ---
  // Loads the current message's text when it is not in memory yet.
  void RewindText() override;
  // An INTL, FMPT or TOPT line fills the parts the addresses lack
  // (ezy_address_lines.h), then goes into the text like any line.
  void PutKludgeLine(const std::string& line) override;
  // Address lines put as plain text fill the addresses when the message
  // is stored: these note whether any control byte came that way.
  void PutChar(uint8_t c) override;
  void PutText(const std::string& text) override;
  void PutTextBytes(const char* bytes, size_t n) override;
  // With true, the text of a netmail read after the next LoadHeader begins
  // with the address lines the header stands for, those the text lacks.
  // A message is netmail in an area set to NetMail (SetMailKind), or when
  // its header carries the netmail export mark.
  void SetKludgesInText(bool on) override { kludges_in_text_ = on; }
  Status WriteMessage() override;

  // --- navigation ---
  int32_t CurrentNumber() override { return current_; }
  int32_t GetPosition() override { return current_; }
  void SetPosition(int32_t position) override { current_ = position; }
  void LoadHeader() override;
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override { return found_; }
  void FindFirstTo(const std::string& name1, const std::string& name2) override;
  void FindNextTo() override;
  bool FoundTo() override { return found_; }
  // The number of records of the header file.
  int32_t HighestNumber() override;
  uint16_t AreaNumber() override { return names_.area; }
  // Writes the header in hand over the current message's record; only
  // when it is that message's loaded header.
  void RewriteHeader() override;
  void DeleteCurrent() override;
  // Every message of the area, deleted ones included.
  int32_t ActiveCount() override { return HighestNumber(); }
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;
  Status LoadStatus() override { return load_status_; }

 private:
  // Records of the open header file; 0 when it is not open.
  int32_t RecordCount();
  // Whether message `number` has a record; asks the file only when the
  // number lies beyond the records seen before.
  bool HasRecord(int32_t number);
  // The 186 bytes of record `index`, in the header window, good until the
  // window moves; nullptr when they cannot be read.
  const uint8_t* RecordBytes(int32_t index);
  // `length` bytes of the text file at `start` into `dest`; the count
  // that arrived.
  size_t ReadText(int64_t start, size_t length, uint8_t* dest);
  // Whether the text's last byte is the mark a writer puts on a text whose
  // end it found lost (ezy::kLostTextByte).
  bool TextEndLost(int64_t start, int64_t length);
  void DropWindows();
  // Makes the shared-file updates noted in pending_fast_, pending_flag_
  // and pending_counts_.
  void FlushShared();
  // Under LockBase: adds the composed message to the batch (begun when
  // empty), and writes the batch once it is large enough.
  Status GatherMessage(ezy::EzyHeaderFields& header, int32_t* number);
  // Notes the sizes the batch starts from.
  Status BeginBatch();
  // Writes the batch: texts, headers, then the shared files. On a failed
  // write, cuts the area's files back and drops the batch.
  Status WriteBatch();
  // Forgets the batch and what the driver knew of its messages.
  void DropBatch();
  // Fills header_ from record_, but for the texts, which LoadHeader
  // decodes into header_.
  void ShowRecord();
  // Whether the header in hand's date or time text differs from the
  // loaded record's.
  bool DateTextsChanged() const;
  // Notes the header in hand's date and time texts as the loaded
  // record's, record_ being set.
  void NoteLoadedDateTexts();
  // Makes a message just stored or gathered the current one.
  void BecomeCurrent(const ezy::EzyHeaderFields& header, int32_t number);
  // record_ with the header in hand's fields put in; without the texts,
  // which are encoded from header_ (EncodeRecord).
  ezy::EzyHeaderFields RecordFromHeader() const;
  // The 186 bytes of `record` with the header in hand's texts, at `p`.
  void EncodeRecord(const ezy::EzyHeaderFields& record, uint8_t* p) const {
    ezy::EncodeHeader(record, header_.to, header_.from, header_.subject, p);
  }
  // The stored text of the message composed: the characters put, a
  // carriage return when due, a NUL.
  void BuildStoredText();
  // Fills the parts the addresses lack from the address lines of the
  // composed text that PutKludgeLine did not fill from.
  void FillFromTextLines();
  // Appends text and header with `writer` held (deny-write); the new
  // message's number in *number.
  Status StoreMessage(FileRec& writer, ezy::EzyHeaderFields& header, int32_t* number);
  // The end of the furthest text that the first `records` headers point
  // at, into texts_end_; reads only the headers not read before.
  Status ScanTextEnds(int64_t records);
  // Before a new text goes to `start`, past the end of the text file
  // (`text_size`): marks the last byte of every text that ends in the gap
  // as lost (ezy::kLostTextByte), so that it stays unreadable.
  Status MarkLostTexts(FileRec& writer, int64_t text_size, int64_t start,
                       int64_t records);
  // With the area's writer held: counts in, in "MsgCount.Bbs" and
  // "MsgFast.Bbs", the messages that a writer stopped midway stored
  // without counting them (the counter says fewer than the headers).
  void SettleShared(int64_t records);
  void UpdateSharedFiles(const ezy::EzyHeaderFields& header, int32_t number);
  // The loaded header's text, whole.
  void LoadText();
  // Whether the loaded message is netmail (SetKludgesInText).
  bool IsNetmail() const;
  // `buf` holds `room` bytes for all the address lines the header stands
  // for (`lines`), then the `got` bytes of text read: puts the lines the
  // text lacks right before the text and moves both to the start of
  // `buf`; the count of bytes then held.
  size_t PrependAddressLines(uint8_t* buf, size_t room, size_t got, std::string* lines);
  void ForgetLoaded();

  ezy::AreaNames names_;
  FileRec header_file_;  // read and write, deny none
  FileRec text_file_;    // read only, deny none
  // The record behind the header in hand; its texts live in header_
  // alone.
  ezy::EzyHeaderFields record_;
  int32_t current_ = 0;    // current message number, 0 before the first
  int32_t loaded_ = 0;     // number whose record is in record_, 0 none
  bool text_loaded_ = false;
  bool kludges_in_text_ = false;
  bool found_ = false;
  Status load_status_ = 0;
  Status status_ = 0;      // last file status of the driver's own steps
  // Export marks of the header in hand (kMsgAttrNetPending and
  // kMsgAttrEchoPending).
  uint8_t pending_bits_ = 0;
  // Date and time texts of the loaded record, to tell whether a rewrite
  // changed them: those of its stamp while loaded_texts_stamped_, else
  // these.
  bool loaded_texts_stamped_ = false;
  std::string loaded_date_text_;
  std::string loaded_time_text_;
  std::string search1_, search2_;  // recipient search, upper case
  std::vector<uint8_t> stored_text_;
  std::vector<ezy::AddressLineSpan> spans_;  // kept for FindAddressLines
  // Where the lines PutKludgeLine put begin in the text composed, and
  // whether the text got a control byte another way (or was loaded): then
  // every line of it is looked at when the message is stored.
  std::vector<size_t> kludge_starts_;
  bool plain_marks_ = false;

  // Reading caches.
  int32_t known_records_ = 0;     // records seen in the header file
  int64_t known_text_size_ = 0;   // size of the text file seen
  std::vector<uint8_t> header_window_;  // whole records from window_first_
  int32_t window_first_ = 0;
  std::vector<uint8_t> text_window_;    // text file bytes from text_window_start_
  int64_t text_window_start_ = 0;

  // Headers read by ScanTextEnds, and the end of their furthest text.
  int64_t scanned_records_ = 0;
  int64_t texts_end_ = 0;

  // LockBase: the held text file and the gathered shared-file updates.
  FileRec locked_writer_;
  bool locked_ = false;
  bool locked_sizes_known_ = false;
  int64_t locked_text_size_ = 0;
  int64_t locked_records_ = 0;
  uint32_t pending_counts_ = 0;
  bool pending_flag_ = false;
  AppendRun pending_fast_;  // from 0, the entries' bytes only

  // The gathered batch: its texts from text_run_.start(), which is past
  // the text file's size at its start (batch_text_size_) only when a gap
  // was left by a cut-short file; its headers from record batch_records_.
  int32_t gathered_ = 0;
  int64_t batch_text_size_ = 0;
  int64_t batch_records_ = 0;
  AppendRun text_run_;
  AppendRun header_run_;
};

}  // namespace msgbase

#endif  // MSGBASE_EZY_EZY_MSG_BASE_H_
