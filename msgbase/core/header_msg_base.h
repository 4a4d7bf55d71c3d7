// HeaderMsgBase: the part of a driver that every format with a fixed header
// shares. It holds the header in hand as a MsgHeader and the text in a
// TextBuffer, and implements the setters, the getters and the text
// operations on them; a driver derived from it adds its files: opening,
// loading (fill header_ and text_), storing (turn header_ and text_ into
// its records), the seeks and searches, deletion and last-read.
//
// A driver overrides whatever its format does differently: a setter with
// side effects (formats that keep zones and points in control lines write
// them into the text), StartNewMessage to reset state of its own (call
// this one too), and so on.
#ifndef MSGBASE_CORE_HEADER_MSG_BASE_H_
#define MSGBASE_CORE_HEADER_MSG_BASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/core/header_fields.h"
#include "msgbase/core/line_reader.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text_buffer.h"

namespace msgbase {

class HeaderMsgBase : public MsgBase {
 public:
  // `text_origin` is the text position of the first text byte (the
  // formats count positions from different starts); `line_rules` the
  // format's line reader rules.
  explicit HeaderMsgBase(const HeaderProfile& profile, int64_t text_origin = 0,
                         LineReaderRules line_rules = LineReaderRules());

  // --- setters of the header in hand (the profile applied) ---
  void SetDestAddr(const NetAddr& addr) override { header_.dest = addr; }
  void SetOrigAddr(const NetAddr& addr) override { header_.orig = addr; }
  void SetFromName(const std::string& name) override;
  void SetToName(const std::string& name) override;
  void SetSubject(const std::string& subject) override;
  void SetCost(uint16_t cost) override;
  void SetReplyTo(int32_t number) override;
  void SetNextReply(int32_t number) override;
  // The first 8 and 5 characters.
  void SetDateText(const std::string& date) override;
  void SetTimeText(const std::string& time) override;
  void SetLocalFlag(bool on) override { SetFlag(kFlagLocal, on); }
  void SetReceivedFlag(bool on) override { SetFlag(kFlagReceived, on); }
  void SetPrivateFlag(bool on) override { SetFlag(kFlagPrivate, on); }
  void SetCrashFlag(bool on) override { SetFlag(kFlagCrash, on); }
  void SetKillSentFlag(bool on) override { SetFlag(kFlagKillSent, on); }
  void SetSentFlag(bool on) override { SetFlag(kFlagSent, on); }
  void SetFileAttachFlag(bool on) override { SetFlag(kFlagFileAttach, on); }
  void SetReceiptReqFlag(bool on) override { SetFlag(kFlagReceiptReq, on); }
  void SetAuditReqFlag(bool on) override { SetFlag(kFlagAuditReq, on); }
  void SetIsReceiptFlag(bool on) override { SetFlag(kFlagIsReceipt, on); }
  void SetFileReqFlag(bool on) override { SetFlag(kFlagFileReq, on); }
  void SetEchoPending(bool on) override { header_.echo_pending = on; }
  void SetMailKind(MailKind kind) override { mail_kind_ = kind; }

  // --- composing the text, in memory ---
  void PutChar(uint8_t c) override { text_.Put(c); }
  void PutText(const std::string& text) override { text_.Put(text); }
  void PutTextBytes(const char* bytes, size_t n) override {
    text_.Put(reinterpret_cast<const uint8_t*>(bytes), n);
  }

  // --- reading the text, from memory ---
  uint8_t NextChar() override { return text_.Next(); }
  bool AtTextEnd() override { return text_.AtEnd(); }
  std::string NextLine(uint16_t max_len) override;
  void NextLineInto(uint16_t max_len, std::string& line) override;
  bool LastLineWrapped() override { return last_wrapped_; }
  void RewindText() override;
  int32_t GetTextPosition() override;
  void SetTextPosition(int32_t position) override;
  // The text buffer's readable bytes, after RewindText (which loads the
  // text where a driver loads it late).
  void ReadWholeText(std::string& text) override;

  // --- getters of the header in hand ---
  std::string GetFromName() override { return header_.from; }
  std::string GetToName() override { return header_.to; }
  std::string GetSubject() override { return header_.subject; }
  uint16_t GetCost() override { return header_.cost; }
  std::string GetDateText() override { return header_.date_text; }
  std::string GetTimeText() override { return header_.time_text; }
  int32_t GetReplyTo() override { return header_.reply_to; }
  int32_t GetNextReply() override { return header_.next_reply; }
  void GetOrigAddr(NetAddr& addr) override { addr = header_.orig; }
  void GetDestAddr(NetAddr& addr) override { addr = header_.dest; }
  bool IsLocal() override { return Flag(kFlagLocal); }
  bool IsCrash() override { return Flag(kFlagCrash); }
  bool IsKillSent() override { return Flag(kFlagKillSent); }
  bool IsSent() override { return Flag(kFlagSent); }
  bool IsFileAttach() override { return Flag(kFlagFileAttach); }
  bool IsReceiptReq() override { return Flag(kFlagReceiptReq); }
  bool IsAuditReq() override { return Flag(kFlagAuditReq); }
  bool IsReceipt() override { return Flag(kFlagIsReceipt); }
  bool IsFileReq() override { return Flag(kFlagFileReq); }
  bool IsReceived() override { return Flag(kFlagReceived); }
  bool IsPrivate() override { return Flag(kFlagPrivate); }
  bool IsDeleted() override { return header_.deleted; }
  bool IsEchoPending() override { return header_.echo_pending; }
  // Views of the header's own strings.
  std::string_view FromNameView() override { return header_.from; }
  std::string_view ToNameView() override { return header_.to; }
  std::string_view SubjectView() override { return header_.subject; }
  std::string_view DateTextView() override { return header_.date_text; }
  std::string_view TimeTextView() override { return header_.time_text; }

  // The kind the text and the addresses show.
  MailKind GetMailKind() override;
  // The full value while the format keeps it (HeaderProfile), else the
  // texts'.
  DateTimeRec GetDateTime() override;
  void SetDateTime(const DateTimeRec& when) override;

  // Clears the header in hand and the text; the mail kind stays.
  void StartNewMessage() override;

  const HeaderProfile& profile() const { return profile_; }

 protected:
  void SetFlag(uint32_t flag, bool on) {
    if ((profile_.flags & flag) == 0) return;
    header_.flags = on ? header_.flags | flag : header_.flags & ~flag;
  }
  bool Flag(uint32_t flag) const { return (header_.flags & flag) != 0; }
  // A reply link as the format keeps it.
  int32_t NarrowReply(int32_t number) const;

  MsgHeader header_;
  TextBuffer text_;
  MailKind mail_kind_ = LocalMail;

 private:
  HeaderProfile profile_;
  int64_t text_origin_;
  LineReaderRules line_rules_;
};

}  // namespace msgbase

#endif  // MSGBASE_CORE_HEADER_MSG_BASE_H_
