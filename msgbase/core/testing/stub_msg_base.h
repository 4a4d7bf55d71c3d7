// StubMsgBase: a MsgBase whose every operation does nothing and reports
// empty texts, zeros and false (LastLineWrapped reports the flag). Tests
// derive from it and override only the operations they exercise.
#ifndef MSGBASE_CORE_TESTING_STUB_MSG_BASE_H_
#define MSGBASE_CORE_TESTING_STUB_MSG_BASE_H_

#include <cstdint>
#include <string>

#include "msgbase/core/msg_base.h"

namespace msgbase {

// Every override is a no-op or a constant, so a derived test overrides only what its path calls.
// The only state any of them reads is last_wrapped_, which this class does not declare.
class StubMsgBase : public MsgBase {
 public:
  void SetBasePath(const std::string&) override {}
  Status OpenBase() override { return 0; }
  Status CloseBase() override { return 0; }
  Status CreateBase(uint16_t, uint16_t) override { return 0; }
  void SetDestAddr(const NetAddr&) override {}
  void SetOrigAddr(const NetAddr&) override {}
  void SetFromName(const std::string&) override {}
  void SetToName(const std::string&) override {}
  void SetSubject(const std::string&) override {}
  void SetReplyTo(int32_t) override {}
  void SetNextReply(int32_t) override {}
  void SetDateText(const std::string&) override {}
  void SetTimeText(const std::string&) override {}
  void SetLocalFlag(bool) override {}
  void SetReceivedFlag(bool) override {}
  void SetPrivateFlag(bool) override {}
  void SetCrashFlag(bool) override {}
  void SetKillSentFlag(bool) override {}
  void SetSentFlag(bool) override {}
  void SetFileAttachFlag(bool) override {}
  void SetReceiptReqFlag(bool) override {}
  void SetAuditReqFlag(bool) override {}
  void SetIsReceiptFlag(bool) override {}
  void SetFileReqFlag(bool) override {}
  void PutChar(uint8_t) override {}
  Status WriteMessage() override { return 0; }
  uint8_t NextChar() override { return 0; }
  // Always false, so a loop that reads until AtTextEnd turns true, such as linetest::ReadAll, ends
  // only at its 1000-call guard unless the derived class overrides this.
  bool AtTextEnd() override { return false; }
  // The one getter that is not a constant: it reports last_wrapped_, so whatever sets that flag is
  // what a test sees here.
  bool LastLineWrapped() override { return last_wrapped_; }
  // Each getter returns a new empty string, whatever setters were called before.
  std::string GetFromName() override { return std::string(); }
  std::string GetToName() override { return std::string(); }
  std::string GetSubject() override { return std::string(); }
  std::string GetDateText() override { return std::string(); }
  std::string GetTimeText() override { return std::string(); }
  int32_t GetReplyTo() override { return 0; }
  int32_t GetNextReply() override { return 0; }
  int32_t CurrentNumber() override { return 0; }
  // Leaves the caller's NetAddr as it was, so the caller sees the value it passed in.
  void GetOrigAddr(NetAddr&) override {}
  void GetDestAddr(NetAddr&) override {}
  bool IsLocal() override { return false; }
  bool IsCrash() override { return false; }
  bool IsKillSent() override { return false; }
  bool IsSent() override { return false; }
  bool IsFileAttach() override { return false; }
  bool IsReceiptReq() override { return false; }
  bool IsAuditReq() override { return false; }
  bool IsReceipt() override { return false; }
  bool IsFileReq() override { return false; }
  bool IsReceived() override { return false; }
  bool IsPrivate() override { return false; }
  bool IsDeleted() override { return false; }
  bool IsEchoPending() override { return false; }
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t) override {}
  void LoadHeader() override {}
  void RewindText() override {}
  void StartNewMessage() override {}
  void SeekFirst(int32_t) override {}
  void SeekNext() override {}
  void SeekPrior() override {}
  // SeekFound and FoundTo always report false, so a loop that walks messages while they report
  // true ends at once.
  bool SeekFound() override { return false; }
  void FindFirstTo(const std::string&, const std::string&) override {}
  void FindNextTo() override {}
  bool FoundTo() override { return false; }
  int32_t HighestNumber() override { return 0; }
  void SetMailKind(MailKind) override {}
  uint16_t AreaNumber() override { return 0; }
  void RewriteHeader() override {}
  void DeleteCurrent() override {}
  int32_t ActiveCount() override { return 0; }
  int32_t GetLastRead(int32_t) override { return 0; }
  void SetLastRead(int32_t, int32_t) override {}
  // SetTextPosition is ignored and GetTextPosition stays 0, so saving and restoring the text
  // position always gives back 0.
  int32_t GetTextPosition() override { return 0; }
  void SetTextPosition(int32_t) override {}
};

}  // namespace msgbase

#endif  // MSGBASE_CORE_TESTING_STUB_MSG_BASE_H_
