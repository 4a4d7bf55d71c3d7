// FidoMsgBase: the driver for *.MSG areas, a directory holding one file per
// message, "<number>.msg" (fido_header.h has the file layout).
//
// The driver keeps one message in memory at a time: LoadHeader reads the
// file of the current message up to the zero byte that ends its text, the
// text is read from memory, and a new message is composed in memory and
// written in one piece by WriteMessage.
//
// The area's directory is resolved once and held open; message files are
// opened, published and deleted relative to it by the names of the
// listing (fido_dir.h). The listing is read once and kept while the
// directory does not change: a watch on the directory tells the driver of
// every name another program adds or removes (where the system offers no
// watch, the directory's change stamp stands in for it, and walks list
// the directory afresh).
//
// Numbers: a new message takes the highest number present (at least 1, so
// an empty area starts at 2) plus one. Its file is written whole under no
// name and then linked to its number, which fails when the number is
// taken; a number whose file exists in another letter case is skipped as
// well. A reader never sees a message file half written. Numbers end at
// 65535.
//
// Writes gathered under the caller's lock (MsgBase::Flush): the format has
// no update lock, so LockBase and UnlockBase take and release none (they
// report false); between them the messages written make batches. Each
// message is published under its number at WriteMessage, whole, as
// without the lock, and counts as gathered until its batch ends (at about
// kBatchBytes of files, Flush, the outermost UnlockBase, CloseBase, or an
// operation that reads, rewrites or deletes messages). A publication that
// fails deletes every file the batch made, in reverse number order, and
// gives their numbers to the next messages; files that were there before
// are never touched. While a batch is gathered the listing is proved
// current once, at its first message, not before each one: a file that
// another program makes meanwhile under a number of the batch in another
// letter case goes unseen until the next listing.
//
// Statuses (msgbase/core/status.h):
//   LoadStatus: 200 the file of the current message does not exist; 202
//     it is shorter than the 190-byte header; 8 not enough memory to hold
//     the text; 5 when what stands under its name is no ordinary file (a
//     directory, a FIFO, a broken or looping link); else the error of
//     opening or reading it.
//   WriteMessage: 201 no number up to 65535 is left; nothing was stored.
#ifndef MSGBASE_FIDO_FIDO_MSG_BASE_H_
#define MSGBASE_FIDO_FIDO_MSG_BASE_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text_buffer.h"
#include "msgbase/fido/fido_dir.h"
#include "msgbase/fido/fido_header.h"
#include "platform/directory.h"
#include "platform/dos_file.h"

namespace msgbase {

class FidoMsgBase : public MsgBase {
 public:
  static constexpr int32_t kHighestNumber = 65535;

  FidoMsgBase() = default;
  // Ends the batch in progress: its messages stay stored.
  ~FidoMsgBase() override;

  // --- the area ---
  // The directory; a separator is appended when missing. Never cut.
  void SetBasePath(const std::string& path) override;
  // 0 when the directory exists; 3 when it is missing or not a directory.
  Status OpenBase() override;
  Status CloseBase() override;
  // Does nothing: a *.MSG area is just its directory, which the driver
  // never creates.
  Status CreateBase(uint16_t max_msgs, uint16_t days) override;
  // Nestable; only the outermost UnlockBase ends the batch. Both report
  // false: no lock is taken.
  bool LockBase() override;
  bool UnlockBase() override;
  // Ends the batch in progress; always 0, since its files are written.
  Status Flush() override;
  int32_t GatheredCount() override;

  // --- setters of the header in hand ---
  // The address setters write TOPT/FMPT control lines into the text at the
  // current text position, and, for netmail (the kind until SetMailKind
  // says otherwise), an INTL line once both zones are known
  // (fido_kludges.h). The INTL line names
  // the two nodes; the points are in TOPT and FMPT.
  void SetDestAddr(const NetAddr& addr) override;
  void SetOrigAddr(const NetAddr& addr) override;
  void SetFromName(const std::string& name) override;
  void SetToName(const std::string& name) override;
  void SetSubject(const std::string& subject) override;
  void SetCost(uint16_t cost) override;
  void SetReplyTo(int32_t number) override;
  void SetNextReply(int32_t number) override;
  void SetDateText(const std::string& date) override;
  void SetTimeText(const std::string& time) override;
  void SetLocalFlag(bool on) override;
  void SetReceivedFlag(bool on) override;
  void SetPrivateFlag(bool on) override;
  void SetCrashFlag(bool on) override;
  void SetKillSentFlag(bool on) override;
  void SetSentFlag(bool on) override;
  void SetFileAttachFlag(bool on) override;
  void SetReceiptReqFlag(bool on) override;
  void SetAuditReqFlag(bool on) override;
  void SetIsReceiptFlag(bool on) override;
  void SetFileReqFlag(bool on) override;

  // --- composing the text ---
  void PutChar(uint8_t c) override;
  void PutText(const std::string& text) override;
  void PutTextBytes(const char* bytes, size_t n) override;
  // A control line INTL, TOPT or FMPT is stored once a message: the first
  // of its kind stays, whether an address setter made it or it was put
  // here, and a later one of that kind, from either, is not stored
  // (PutKludgeLine comes here too).
  void PutLine(const std::string& text) override;
  Status WriteMessage() override;

  // --- reading the text ---
  uint8_t NextChar() override;
  bool AtTextEnd() override;
  // The wrapped-line reader on the text in memory; called at the end of
  // the text it returns the empty line and sets the wrapped flag.
  std::string NextLine(uint16_t max_len) override;
  void NextLineInto(uint16_t max_len, std::string& line) override;
  bool LastLineWrapped() override;
  // The text up to its zero byte, from memory.
  void ReadWholeText(std::string& text) override;

  // --- getters of the header in hand ---
  std::string GetFromName() override;
  std::string GetToName() override;
  std::string GetSubject() override;
  // Views of the header's own fields and texts: no string is made.
  std::string_view FromNameView() override;
  std::string_view ToNameView() override;
  std::string_view SubjectView() override;
  std::string_view DateTextView() override;
  std::string_view TimeTextView() override;
  uint16_t GetCost() override;
  std::string GetDateText() override;
  std::string GetTimeText() override;
  // The texts, with the seconds of a DateTime field of the usual form
  // ("05 Mar 93  14:20:07"); the year keeps two digits.
  DateTimeRec GetDateTime() override;
  // What the text (which holds every control line) and the points show.
  MailKind GetMailKind() override;
  void SetDateTime(const DateTimeRec& when) override;
  int32_t GetReplyTo() override;
  int32_t GetNextReply() override;
  int32_t CurrentNumber() override;
  void GetOrigAddr(NetAddr& addr) override;
  void GetDestAddr(NetAddr& addr) override;
  bool IsLocal() override;
  bool IsCrash() override;
  bool IsKillSent() override;
  bool IsSent() override;
  bool IsFileAttach() override;
  bool IsReceiptReq() override;
  bool IsAuditReq() override;
  bool IsReceipt() override;
  bool IsFileReq() override;
  bool IsReceived() override;
  bool IsPrivate() override;
  // True when the current message's file is gone: as the last LoadHeader
  // of this number found it, else as the directory shows it now.
  bool IsDeleted() override;
  // Always true: the format has no mark for it.
  bool IsEchoPending() override;

  // --- navigation ---
  int32_t GetPosition() override;
  void SetPosition(int32_t position) override;
  void LoadHeader() override;
  void RewindText() override;
  void StartNewMessage() override;
  // SeekFirst lists the directory afresh; SeekNext and SeekPrior step
  // through that listing, which WriteMessage and DeleteCurrent keep up to
  // date.
  void SeekFirst(int32_t number) override;
  void SeekNext() override;
  void SeekPrior() override;
  bool SeekFound() override;
  void FindFirstTo(const std::string& name1, const std::string& name2) override;
  void FindNextTo() override;
  bool FoundTo() override;
  int32_t HighestNumber() override;
  // Remembered: only netmail gets an INTL line from the address setters.
  // Set it before the addresses. Until it is set the area holds netmail,
  // the traditional content of a *.MSG area.
  void SetMailKind(MailKind kind) override;
  uint16_t AreaNumber() override;
  void RewriteHeader() override;
  void DeleteCurrent() override;
  int32_t ActiveCount() override;
  int32_t GetLastRead(int32_t user) override;
  void SetLastRead(int32_t user, int32_t number) override;
  int32_t GetTextPosition() override;
  void SetTextPosition(int32_t position) override;

  // --- the driver's own ---
  // The zone of both addresses of a loaded message with neither an INTL
  // line nor a MSGID line whose address has a zone.
  void SetDefaultZone(uint16_t zone) { default_zone_ = zone; }
  // Status of the last LoadHeader (see the list above).
  Status LoadStatus() override { return load_status_; }

 private:
  // Opens the directory (and its watch) unless it is open; 0 or 3.
  Status OpenDirectory();
  // Lists the directory afresh; 0, 3 when it is missing.
  Status RefreshListing();
  // True when the listing still shows the directory: nobody but this
  // driver changed a name since it was taken.
  bool ListingCurrent();
  // The listing, refreshed unless the watch proves it current.
  void FreshListing();
  void EnsureListing();
  // The name on disk of message `number`; nullptr when it has no file.
  // An unlisted number is looked up in a refreshed listing.
  const std::string* FileNameOf(int32_t number);
  // Reads the file of the current message into read_buf_ up to the text's
  // closing zero byte; *used receives the byte count. A status as
  // LoadStatus.
  Status ReadMessageFile(size_t* used);
  // Publishes `bytes` under `number`; kFileExists when the number turned
  // out to be taken, in any spelling.
  Status PublishMessage(int32_t number, const uint8_t* bytes, size_t size);
  // The messages of the batch in progress count as stored from now on.
  void EndBatch();
  // Deletes the files of the batch in progress, the newest first, and
  // forgets them.
  void DropBatch();
  // True when the file just published as `name` has a twin spelled in
  // another letter case (7.MSG beside our 7.msg) that the listing could
  // not have shown.
  bool TwinAppeared(const std::string& name);
  // Scans the loaded text for INTL, TOPT and FMPT lines; without an INTL
  // line both zones are the MSGID address's, else the default zone. Notes
  // on the way what GetMailKind needs of the text.
  void ScanLoadedText();
  // The line of `length` bytes at `pos` of the loaded text as the scan
  // reads it: valid until the next call.
  std::string_view ScannedLine(size_t pos, size_t length);
  // The zone of the first MSGID line with one, from the line that starts
  // at `pos` of the loaded text on; 0 when there is none.
  uint16_t MsgidZoneFrom(size_t pos);
  uint16_t ComposedZone(uint16_t zone);
  void PutBytes(const uint8_t* p, size_t n);
  // SetDateText and SetTimeText.
  void PutDateText(std::string_view date);
  void PutTimeText(std::string_view time);
  void SetAttribute(uint16_t bit, bool on);
  bool Attribute(uint16_t bit) const { return (header_.attributes & bit) != 0; }
  // Puts a control line of an address setter, on a line of its own.
  void PutAddressLine(const std::string& line);
  // The INTL line of the two addresses in hand, as PutAddressLine puts
  // IntlLine's.
  void PutIntlLine();

  std::string base_path_;         // the directory, ending in a separator
  fido::FidoHeader header_;       // the header in hand
  TextBuffer text_;               // the loaded or composed text
  NetAddr dest_;
  NetAddr orig_;
  uint16_t default_zone_ = 1;
  uint16_t composed_msgid_zone_ = 0;  // zone of a MSGID line put
  // A MSGID line put whose zone is not read yet.
  bool msgid_pending_ = false;
  std::string pending_msgid_;
  // A *.MSG area is the netmail store unless the caller says otherwise.
  MailKind mail_kind_ = NetMail;
  std::string date_text_;         // "MM-DD-YY" of the header in hand
  std::string time_text_;         // "HH:MM" of the header in hand
  int32_t current_ = 0;           // current message number, 0 for none
  Status load_status_ = 0;
  std::string wanted1_, wanted2_; // recipient search, upper case
  fido::MessageListing listing_;
  platform::Directory dir_;       // the area, once opened
  // Changes this driver made whose report from the watch is still due.
  std::deque<platform::DirChange> own_changes_;
  // What the watch reported at the last look, kept for its room.
  std::vector<platform::DirChange> changes_;
  std::vector<uint8_t> read_buf_; // reused by every LoadHeader
  platform::File read_file_;      // open only while LoadHeader reads
  int32_t loaded_number_ = 0;     // the number LoadHeader last read, or 0
  // Which address control lines the composed text holds, made by the
  // setters or put by the caller (PutLine).
  bool wrote_intl_ = false;
  bool wrote_topt_ = false;
  bool wrote_fmpt_ = false;
  // What ScanLoadedText found of the mail kind, while text_scanned_: an
  // echomail line, an address control line.
  bool text_scanned_ = false;
  bool text_echo_ = false;
  bool text_net_ = false;
  std::string scan_line_;           // the line ScanLoadedText examines
  std::vector<uint8_t> write_buf_;  // the file WriteMessage composes
  int32_t lock_depth_ = 0;          // the caller's LockBase calls not undone
  // The numbers of the files published in the batch in progress, in
  // order, and their bytes.
  std::vector<int32_t> batch_;
  size_t batch_bytes_ = 0;
};

}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_MSG_BASE_H_
