// FidoMsgBase: the driver for *.MSG areas, a directory holding one file per
// message, "<number>.msg" (fido_header.h has the file layout).
//
// The driver keeps one message in memory at a time: LoadHeader reads the
// whole file of the current message, the text is read from memory, and a
// new message is composed in memory and written in one piece by
// WriteMessage. Nothing stays open between operations.
//
// Numbers: a new message takes the highest number present (at least 1, so
// an empty area starts at 2) plus one; the file is created exclusively and
// a number already taken, in any letter case, is skipped. Numbers end at
// 65535.
//
// The driver's own status codes:
//   200  LoadStatus: the file of the current message does not exist.
//   201  WriteMessage: no number up to 65535 is left; nothing was stored.
//     8  LoadStatus: not enough memory to hold the message file.
#ifndef MSGBASE_FIDO_FIDO_MSG_BASE_H_
#define MSGBASE_FIDO_FIDO_MSG_BASE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/text_buffer.h"
#include "msgbase/fido/fido_dir.h"
#include "msgbase/fido/fido_header.h"

namespace msgbase {

class FidoMsgBase : public MsgBase {
 public:
  static constexpr int32_t kHighestNumber = 65535;

  FidoMsgBase() = default;
  ~FidoMsgBase() override = default;

  // --- the area ---
  // The directory; a separator is appended when missing. Never cut.
  void SetBasePath(const std::string& path) override;
  // 0 when the directory exists; 3 when it is missing or not a directory.
  Status OpenBase() override;
  Status CloseBase() override;
  // Does nothing: a *.MSG area is just its directory, which the driver
  // never creates.
  Status CreateBase(uint16_t max_msgs, uint16_t days) override;

  // --- setters of the header in hand ---
  // The address setters write TOPT/FMPT and INTL control lines into the
  // text at the current text position (fido_kludges.h).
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
  // A control line INTL, TOPT or FMPT that an address setter already wrote
  // for this message is not stored a second time (PutKludgeLine comes here
  // too).
  void PutLine(const std::string& text) override;
  Status WriteMessage() override;

  // --- reading the text ---
  uint8_t NextChar() override;
  bool AtTextEnd() override;
  // The wrapped-line reader on the text in memory; called at the end of
  // the text it returns the empty line and sets the wrapped flag.
  std::string NextLine(uint16_t max_len) override;
  bool LastLineWrapped() override;

  // --- getters of the header in hand ---
  std::string GetFromName() override;
  std::string GetToName() override;
  std::string GetSubject() override;
  uint16_t GetCost() override;
  std::string GetDateText() override;
  std::string GetTimeText() override;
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
  // True when the current message's file is gone.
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
  // The zone of both addresses of a loaded message without an INTL line.
  void SetDefaultZone(uint16_t zone) { default_zone_ = zone; }
  // Status of the last LoadHeader: 0, 200 for a missing file, else the
  // file error.
  Status LoadStatus() override { return load_status_; }

 private:
  // The file of message `number`: the name listed for it, else
  // "<number>.msg" (found in any letter case).
  std::string MessagePath(int32_t number) const;
  void EnsureListing();
  // Reads the whole file of the current message; a status as LoadStatus.
  Status ReadMessageFile(std::vector<uint8_t>* bytes);
  // Scans the loaded text for INTL, TOPT and FMPT lines.
  void ScanAddressLines();
  void PutBytes(const uint8_t* p, size_t n);
  void SetAttribute(uint16_t bit, bool on);
  bool Attribute(uint16_t bit) const { return (header_.attributes & bit) != 0; }
  // Puts a control line of an address setter, on a line of its own.
  void PutAddressLine(const std::string& line);

  std::string base_path_;         // the directory, ending in a separator
  fido::FidoHeader header_;       // the header in hand
  TextBuffer text_;               // the loaded or composed text
  NetAddr dest_;
  NetAddr orig_;
  uint16_t default_zone_ = 1;
  std::string date_text_;         // "MM-DD-YY" of the header in hand
  std::string time_text_;         // "HH:MM" of the header in hand
  int32_t current_ = 0;           // current message number, 0 for none
  Status load_status_ = 0;
  std::string wanted1_, wanted2_; // recipient search, upper case
  fido::MessageListing listing_;
  // Which address control lines the setters wrote into this message.
  bool wrote_intl_ = false;
  bool wrote_topt_ = false;
  bool wrote_fmpt_ = false;
};

}  // namespace msgbase

#endif  // MSGBASE_FIDO_FIDO_MSG_BASE_H_
