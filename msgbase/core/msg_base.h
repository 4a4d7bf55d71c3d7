// MsgBase: the one interface through which the programs read, write and
// create a message area, whatever its on-disk format.
//
// An open area has three cursors: the current message (moved by the seeks),
// the text position inside the current message's text, and the header in
// hand, which LoadHeader fills and StartNewMessage clears; setters write it
// and getters read it.
//
// Texts are byte strings of 0 to 255 single-byte characters. Only OpenBase,
// CloseBase, CreateBase and WriteMessage report failure; every other
// operation completes silently, keeps its file error in the driver, and then
// yields empty texts, zeros and false. No exception leaves this interface.
#ifndef MSGBASE_CORE_MSG_BASE_H_
#define MSGBASE_CORE_MSG_BASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/core/date_text.h"
#include "msgbase/core/net_addr.h"
#include "msgbase/core/status.h"

namespace msgbase {


enum MailKind : uint8_t { LocalMail = 0, EchoMail = 1, NetMail = 2 };

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kSoftCr = 0x8D;
constexpr uint8_t kKludgeMark = 1;  // first byte of a control line

class MsgBase {
 public:
  MsgBase() = default;
  MsgBase(const MsgBase&) = delete;
  MsgBase& operator=(const MsgBase&) = delete;
  // Releases everything the driver holds.
  virtual ~MsgBase();

  // --- the area ---
  // Takes the area identifier without its letter and derives the driver's
  // file names from it; opens nothing.
  virtual void SetBasePath(const std::string& path) = 0;
  virtual Status OpenBase() = 0;
  virtual Status CloseBase() = 0;
  virtual Status CreateBase(uint16_t max_msgs, uint16_t days) = 0;
  // Performs no check and reports true, so that opening for output never
  // starts an empty base over an existing one; drivers that can tell
  // override it.
  virtual bool BaseExists();
  virtual bool LockBase();    // default: does nothing, false
  virtual bool UnlockBase();  // default: does nothing, false

  // --- setters of the header in hand ---
  virtual void SetDestAddr(const NetAddr& addr) = 0;
  virtual void SetOrigAddr(const NetAddr& addr) = 0;
  virtual void SetFromName(const std::string& name) = 0;
  virtual void SetToName(const std::string& name) = 0;
  virtual void SetSubject(const std::string& subject) = 0;
  virtual void SetCost(uint16_t cost);  // default: does nothing
  virtual void SetReplyTo(int32_t number) = 0;
  virtual void SetNextReply(int32_t number) = 0;
  virtual void SetDateText(const std::string& date) = 0;  // "MM-DD-YY"
  virtual void SetTimeText(const std::string& time) = 0;  // "HH:MM"
  virtual void SetLocalFlag(bool on) = 0;
  virtual void SetReceivedFlag(bool on) = 0;
  virtual void SetPrivateFlag(bool on) = 0;
  virtual void SetCrashFlag(bool on) = 0;
  virtual void SetKillSentFlag(bool on) = 0;
  virtual void SetSentFlag(bool on) = 0;
  virtual void SetFileAttachFlag(bool on) = 0;
  virtual void SetReceiptReqFlag(bool on) = 0;
  virtual void SetAuditReqFlag(bool on) = 0;
  virtual void SetIsReceiptFlag(bool on) = 0;
  virtual void SetFileReqFlag(bool on) = 0;

  // --- composing the text ---
  // PutChar of each character.
  virtual void PutText(const std::string& text);
  virtual void PutChar(uint8_t c) = 0;
  // PutText, then a carriage return.
  virtual void PutLine(const std::string& text);
  // Adds a control line (it still begins with byte 1); default: PutLine.
  virtual void PutKludgeLine(const std::string& line);
  virtual Status WriteMessage() = 0;

  // --- reading the text ---
  // The character at the text position, which advances; 0 and AtTextEnd
  // once no character is left.
  virtual uint8_t NextChar() = 0;
  virtual bool AtTextEnd() = 0;
  // The next line of at most max_len characters, cut after a blank when it
  // is too long; sets or clears the last-line-wrapped flag. Default: the
  // wrapped-line reader below.
  virtual std::string NextLine(uint16_t max_len);
  // NextLine into `line`, whose storage a caller reading many lines keeps
  // from line to line. Default: line = NextLine(max_len).
  virtual void NextLineInto(uint16_t max_len, std::string& line);
  virtual bool LastLineWrapped() = 0;

  // --- getters of the header in hand ---
  virtual std::string GetFromName() = 0;
  virtual std::string GetToName() = 0;
  virtual std::string GetSubject() = 0;
  virtual uint16_t GetCost();  // default: 0
  virtual std::string GetDateText() = 0;
  virtual std::string GetTimeText() = 0;
  virtual int32_t GetReplyTo() = 0;
  virtual int32_t GetNextReply() = 0;
  virtual int32_t CurrentNumber() = 0;
  virtual void GetOrigAddr(NetAddr& addr) = 0;
  virtual void GetDestAddr(NetAddr& addr) = 0;
  virtual bool IsLocal() = 0;
  virtual bool IsCrash() = 0;
  virtual bool IsKillSent() = 0;
  virtual bool IsSent() = 0;
  virtual bool IsFileAttach() = 0;
  virtual bool IsReceiptReq() = 0;
  virtual bool IsAuditReq() = 0;
  virtual bool IsReceipt() = 0;
  virtual bool IsFileReq() = 0;
  virtual bool IsReceived() = 0;
  virtual bool IsPrivate() = 0;
  virtual bool IsDeleted() = 0;
  virtual bool IsEchoPending() = 0;

  // --- navigation ---
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t position) = 0;
  virtual void LoadHeader() = 0;
  virtual void RewindText() = 0;
  virtual void StartNewMessage() = 0;
  virtual void SeekFirst(int32_t number) = 0;
  virtual void SeekNext() = 0;
  virtual void SeekPrior() = 0;
  virtual bool SeekFound() = 0;
  virtual void FindFirstTo(const std::string& name1,
                           const std::string& name2) = 0;
  virtual void FindNextTo() = 0;
  virtual bool FoundTo() = 0;
  virtual int32_t HighestNumber() = 0;
  virtual void SetMailKind(MailKind kind) = 0;
  virtual uint16_t AreaNumber() = 0;
  virtual void RewriteHeader() = 0;
  virtual void DeleteCurrent() = 0;
  virtual void SetEchoPending(bool on);  // default: does nothing
  virtual int32_t ActiveCount() = 0;
  virtual int32_t GetLastRead(int32_t user) = 0;
  virtual void SetLastRead(int32_t user, int32_t number) = 0;
  virtual int32_t ShownNumber();  // default: CurrentNumber
  virtual int32_t GetTextPosition() = 0;
  virtual void SetTextPosition(int32_t position) = 0;

  // --- beyond the 86 operations ---
  // How the last LoadHeader went: 0 when the current message was read
  // whole; otherwise the message cannot be loaded (missing, unreadable,
  // damaged), its header in hand holds nothing of it, and the programs
  // report and skip it. Default: 0.
  virtual Status LoadStatus();

  // With true, the text read from here on (NextChar, NextLine, AtTextEnd)
  // also holds the control lines the format keeps outside the text, in
  // the order other programs expect: lines that begin with byte 1 (MSGID,
  // REPLY, PID and the others in their stored order) before the text,
  // then SEEN-BY lines and then PATH lines after it. Takes effect at the
  // next LoadHeader. Formats that keep every control line in the text have
  // nothing to add. Default: does nothing.
  virtual void SetKludgesInText(bool on);

  // The kind of the message in hand. A format that stores a kind gives it;
  // otherwise it is read from the message (MailKindOfText below). Default:
  // MailKindOfText of the text and the addresses; the text position is
  // kept.
  virtual MailKind GetMailKind();

  // Whether the format keeps a message's export state, so that
  // IsEchoPending tells a message waiting for export from one already
  // scanned. Default: false (IsEchoPending then says nothing).
  virtual bool KeepsEchoPending();

  // The date and time the message was written, as one value with a
  // four-digit year and seconds. A format keeps of it what it can; the
  // getter gives back what it keeps. Defaults: through the date and time
  // texts (DateTimeOfTexts, DateTextOf and TimeTextOf).
  virtual DateTimeRec GetDateTime();
  virtual void SetDateTime(const DateTimeRec& when);
  // The whole text of the message in hand into `text`, in one piece: the
  // bytes NextChar would give one by one after RewindText, control lines
  // included as SetKludgesInText asks. Nothing is dropped or added: line
  // feeds, soft returns, NULs inside a text that has a length, a last line
  // without a carriage return all come as they are stored. Afterwards the
  // text reads from its start again, as after RewindText. Default: reads
  // it through NextChar.
  virtual void ReadWholeText(std::string& text);
  // Puts the n bytes at `bytes` into the text being composed, unchanged,
  // as PutChar of each would. Default: PutChar of each.
  virtual void PutTextBytes(const char* bytes, size_t n);
  // Whether a NUL put into the text is stored and read back as part of it
  // (texts with a stored length), rather than ending the text for every
  // reader. Default: false.
  virtual bool KeepsNulInText();

  // True when the open area is damaged in a way that a store could make
  // worse or build on: readers read what can be read, writers refuse the
  // area as one that cannot be opened. Default: false.
  virtual bool RefusesWrites();

  // Writes gathered under the caller's lock. Between a LockBase and an
  // UnlockBase of its caller, a driver may keep the messages WriteMessage
  // accepts in memory and write them to the files later, many at once, in
  // the order that leaves a whole area after a kill at any moment: the
  // texts of the batch, then their headers, then their index entries, then
  // the counters. It writes them when they reach a size of its choosing,
  // at Flush, at UnlockBase and at CloseBase, and before any operation
  // that reads, rewrites or deletes a stored message. Without the caller's
  // lock, WriteMessage stores at once.
  //
  // A batch is written whole or not at all: when a write fails, the files
  // are cut back to what they held before the batch, the messages of the
  // batch are dropped (their numbers are given again to the next ones),
  // and the status is that of the write. A WriteMessage that fails has
  // either stored nothing of its message and kept the gathered ones, or
  // dropped its message with the whole batch; GatheredCount tells which.
  // After a WriteMessage that gathers, CurrentNumber is the number the
  // message gets in the files.
  //
  // Writes what is gathered: 0 when all of it is in the files (or nothing
  // was gathered). Default: 0.
  virtual Status Flush();
  // How many messages WriteMessage accepted that are not in the files yet.
  // Default: 0 (every message is stored at once).
  virtual int32_t GatheredCount();

  // The texts of the header in hand, as the getters give them, without a
  // string made for each call: for a caller that reads a header's texts
  // only to look at them or to copy them into storage of its own. A view
  // stays valid until the next operation that changes the header in hand
  // (a setter, LoadHeader, StartNewMessage, a seek or a search) and until
  // the next call of the same view. Default: a copy of the getter's
  // string, kept in this object, and a view of that copy.
  virtual std::string_view FromNameView();
  virtual std::string_view ToNameView();
  virtual std::string_view SubjectView();
  virtual std::string_view DateTextView();
  virtual std::string_view TimeTextView();

 protected:
  // True when the line last returned by NextLine was cut rather than ended
  // by a line end.
  bool last_wrapped_ = false;

 private:
  // The text position just after the last carriage return the default
  // NextLine read: a line feed there is the second half of a line end.
  int64_t after_cr_ = -1;
  // The copies the default views look at, one per text.
  std::string from_view_;
  std::string to_view_;
  std::string subject_view_;
  std::string date_view_;
  std::string time_view_;
};

// The kind a message's text and addresses show: echomail when a line
// begins with "SEEN-BY: " or " * Origin: " (an echomail message may carry
// address lines that a format made from its header); else netmail when a
// line is an INTL, TOPT or FMPT control line or an address has a point;
// local mail otherwise.
MailKind MailKindOfText(const uint8_t* text, size_t size, const NetAddr& orig,
                        const NetAddr& dest);

}  // namespace msgbase

#endif  // MSGBASE_CORE_MSG_BASE_H_
