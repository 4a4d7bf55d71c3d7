// MemoryMsgBase: a message area kept in memory, for tests of the programs
// and of anything else that works through the MsgBase interface.
//
// The messages and everything a test wants to look at afterwards live in a
// MemoryArea that the test holds through a shared pointer; a MemoryMsgBase
// is a view on it, the way a driver is a view on its files. So a test can
//   - hand a fresh MemoryMsgBase on one area to the code under test, let
//     that code close and dispose of it, and then inspect the area;
//   - open two MemoryMsgBase objects on the same area (an area copied into
//     itself).
//
// Behaviour, as a driver that keeps one message in one buffer:
//   - Seeks move by message number over every stored message, deleted ones
//     included (IsDeleted tells them apart), in ascending number order.
//   - LoadHeader copies the current message, text included, into the header
//     in hand; RewindText and NextChar then read that text. StartNewMessage
//     clears the header in hand and its text; setters and Put* fill it;
//     WriteMessage stores a copy numbered HighestNumber + 1.
//   - NextLine is the MsgBase default: this class does not override it.
//   - Put* calls are recorded per message (`put_calls`), so a test can see
//     which of PutKludgeLine, PutText, PutLine and PutTextBytes received
//     which line or bytes.
//   - ReadWholeText is the MsgBase default (through NextChar). A NUL is
//     kept in a text like any byte; KeepsNulInText reports the area's
//     knob, so that a test can have the output claim either.
//   - Area-level calls (OpenBase, CloseBase, CreateBase, LockBase,
//     UnlockBase, WriteMessage, Flush, SetMailKind) are logged in order in
//     MemoryArea::log.
//   - Knobs on the area make OpenBase, CloseBase, CreateBase or the n-th
//     WriteMessage fail with a chosen status.
//   - With `gather` set, WriteMessage under the caller's lock keeps the
//     messages in the view and stores them `gather` at a time, at Flush,
//     at UnlockBase, at CloseBase and before a seek or a question about
//     the stored messages, as a driver that gathers its writes. `room`
//     stands for a full disk: a store that would leave more than that
//     many messages fails, and a batch that fails is dropped whole;
//     `fail_batch_at` makes the n-th batch fail once, as a passing error.
#ifndef TESTSUPPORT_MEMORY_MSG_BASE_H_
#define TESTSUPPORT_MEMORY_MSG_BASE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/core/msg_base.h"
#include "msgbase/core/net_addr.h"
#include "msgbase/core/text.h"

namespace testsupport {

// One way a piece of text reached a composed message.
struct PutCall {
  enum Kind { kKludgeLine, kText, kLine, kBytes };
  Kind kind;
  std::string text;

  bool operator==(const PutCall& o) const {
    return kind == o.kind && text == o.text;
  }
};

// The eleven attributes that have a setter and a question.
struct MessageFlags {
  bool local = false;
  bool received = false;
  bool is_private = false;
  bool crash = false;
  bool kill_sent = false;
  bool sent = false;
  bool file_attach = false;
  bool receipt_req = false;
  bool audit_req = false;
  bool is_receipt = false;
  bool file_req = false;

  bool operator==(const MessageFlags& o) const {
    return local == o.local && received == o.received &&
           is_private == o.is_private && crash == o.crash &&
           kill_sent == o.kill_sent && sent == o.sent &&
           file_attach == o.file_attach && receipt_req == o.receipt_req &&
           audit_req == o.audit_req && is_receipt == o.is_receipt &&
           file_req == o.file_req;
  }
};

struct MemoryMessage {
  int32_t number = 0;  // 0 in AddMessage: the next free number
  msgbase::NetAddr dest;
  msgbase::NetAddr orig;
  std::string from;
  std::string to;
  std::string subject;
  uint16_t cost = 0;
  int32_t reply_to = 0;
  int32_t next_reply = 0;
  std::string date;  // "MM-DD-YY"
  std::string time;  // "HH:MM"
  MessageFlags flags;
  bool deleted = false;
  bool echo_pending = false;
  // Non-zero: the message cannot be loaded, as a damaged or unreadable one
  // of a driver; LoadHeader then leaves an empty header in hand and
  // LoadStatus reports this.
  msgbase::Status load_status = 0;
  std::string text;  // raw bytes, lines ended by CR
  // How the text was composed (only for messages stored by WriteMessage).
  std::vector<PutCall> put_calls;
};

// The stored side of an area: its messages and what was done to it.
struct MemoryArea {
  std::vector<MemoryMessage> messages;  // ascending by number
  std::map<int32_t, int32_t> last_read;  // user record -> message number
  uint16_t area_number = 0;

  // Knobs.
  bool exists = true;  // what BaseExists reports
  msgbase::Status open_status = 0;
  msgbase::Status close_status = 0;
  msgbase::Status create_status = 0;
  int fail_write_at = 0;  // the n-th WriteMessage call fails (0: never)
  msgbase::Status fail_write_status = 0;
  bool lock_result = true;  // what LockBase reports
  bool keeps_nul = true;    // what KeepsNulInText reports
  int gather = 0;  // messages per batch under the caller's lock (0: none)
  int room = -1;   // the most messages the area holds (-1: no limit)
  msgbase::Status room_status = 11;  // a store past the room fails so
  int fail_batch_at = 0;  // the n-th batch fails with room_status (0: never)

  // What happened.
  std::vector<std::string> log;  // area-level calls, in order
  std::vector<std::string> base_paths;  // every SetBasePath argument
  int write_calls = 0;
  int batches_written = 0;  // batches of gathered messages stored
  int batches_dropped = 0;  // batches that failed
  bool locked = false;
  msgbase::MailKind mail_kind = msgbase::LocalMail;
  uint16_t created_max_msgs = 0;
  uint16_t created_days = 0;

  int Calls(const std::string& name) const {
    return static_cast<int>(std::count(log.begin(), log.end(), name));
  }
  int32_t Highest() const {
    return messages.empty() ? 0 : messages.back().number;
  }
  // Stores a message as if another program had written it; number 0 takes
  // the next free number. Keeps the messages in number order.
  MemoryMessage& AddMessage(MemoryMessage m) {
    if (m.number == 0) m.number = Highest() + 1;
    auto at = std::lower_bound(
        messages.begin(), messages.end(), m.number,
        [](const MemoryMessage& x, int32_t n) { return x.number < n; });
    return *messages.insert(at, std::move(m));
  }
};

class MemoryMsgBase : public msgbase::MsgBase {
 public:
  using Status = msgbase::Status;
  using NetAddr = msgbase::NetAddr;

  MemoryMsgBase() : area_(std::make_shared<MemoryArea>()) {}
  explicit MemoryMsgBase(std::shared_ptr<MemoryArea> area)
      : area_(std::move(area)) {}

  MemoryArea& area() { return *area_; }
  const std::shared_ptr<MemoryArea>& shared_area() const { return area_; }
  // The header in hand and the text it carries (read or composed).
  const MemoryMessage& in_hand() const { return hand_; }

  // --- the area ---
  void SetBasePath(const std::string& path) override {
    area_->base_paths.push_back(path);
  }
  Status OpenBase() override {
    area_->log.push_back("OpenBase");
    return area_->open_status;
  }
  Status CloseBase() override {
    area_->log.push_back("CloseBase");
    StoreGathered();
    return area_->close_status;
  }
  Status CreateBase(uint16_t max_msgs, uint16_t days) override {
    area_->log.push_back("CreateBase");
    area_->created_max_msgs = max_msgs;
    area_->created_days = days;
    if (area_->create_status == 0) area_->exists = true;
    return area_->create_status;
  }
  bool BaseExists() override { return area_->exists; }
  bool LockBase() override {
    area_->log.push_back("LockBase");
    if (area_->lock_result) area_->locked = true;
    return area_->lock_result;
  }
  bool UnlockBase() override {
    area_->log.push_back("UnlockBase");
    StoreGathered();
    area_->locked = false;
    return true;
  }

  // --- setters of the header in hand ---
  void SetDestAddr(const NetAddr& a) override { hand_.dest = a; }
  void SetOrigAddr(const NetAddr& a) override { hand_.orig = a; }
  void SetFromName(const std::string& s) override { hand_.from = s; }
  void SetToName(const std::string& s) override { hand_.to = s; }
  void SetSubject(const std::string& s) override { hand_.subject = s; }
  void SetCost(uint16_t cost) override { hand_.cost = cost; }
  void SetReplyTo(int32_t n) override { hand_.reply_to = n; }
  void SetNextReply(int32_t n) override { hand_.next_reply = n; }
  void SetDateText(const std::string& s) override { hand_.date = s; }
  void SetTimeText(const std::string& s) override { hand_.time = s; }
  void SetLocalFlag(bool on) override { hand_.flags.local = on; }
  void SetReceivedFlag(bool on) override { hand_.flags.received = on; }
  void SetPrivateFlag(bool on) override { hand_.flags.is_private = on; }
  void SetCrashFlag(bool on) override { hand_.flags.crash = on; }
  void SetKillSentFlag(bool on) override { hand_.flags.kill_sent = on; }
  void SetSentFlag(bool on) override { hand_.flags.sent = on; }
  void SetFileAttachFlag(bool on) override { hand_.flags.file_attach = on; }
  void SetReceiptReqFlag(bool on) override { hand_.flags.receipt_req = on; }
  void SetAuditReqFlag(bool on) override { hand_.flags.audit_req = on; }
  void SetIsReceiptFlag(bool on) override { hand_.flags.is_receipt = on; }
  void SetFileReqFlag(bool on) override { hand_.flags.file_req = on; }

  // --- composing the text ---
  // Each Put* records itself once and appends its bytes directly, so a
  // default body calling another Put* cannot record a call twice. The
  // bytes are those of the MsgBase bodies: PutLine and PutKludgeLine end
  // the line with a carriage return.
  void PutText(const std::string& text) override {
    hand_.put_calls.push_back({PutCall::kText, text});
    hand_.text += text;
  }
  void PutChar(uint8_t c) override {
    hand_.text.push_back(static_cast<char>(c));
  }
  void PutLine(const std::string& text) override {
    hand_.put_calls.push_back({PutCall::kLine, text});
    hand_.text += text;
    hand_.text.push_back(static_cast<char>(msgbase::kCr));
  }
  void PutKludgeLine(const std::string& line) override {
    hand_.put_calls.push_back({PutCall::kKludgeLine, line});
    hand_.text += line;
    hand_.text.push_back(static_cast<char>(msgbase::kCr));
  }
  void PutTextBytes(const char* bytes, size_t n) override {
    hand_.put_calls.push_back({PutCall::kBytes, std::string(bytes, n)});
    hand_.text.append(bytes, n);
  }
  bool KeepsNulInText() override { return area_->keeps_nul; }
  Status WriteMessage() override {
    area_->log.push_back("WriteMessage");
    ++area_->write_calls;
    if (area_->fail_write_at != 0 &&
        area_->write_calls == area_->fail_write_at) {
      return area_->fail_write_status;
    }
    MemoryMessage stored = hand_;
    stored.number =
        (gathered_.empty() ? area_->Highest() : gathered_.back().number) + 1;
    if (area_->gather > 0 && area_->locked) {
      const int32_t number = stored.number;
      gathered_.push_back(std::move(stored));
      gathered_number_ = number;
      if (static_cast<int>(gathered_.size()) < area_->gather) return 0;
      const Status status = StoreGathered();
      if (status == 0) {
        current_ = number;
        found_ = true;
      }
      return status;
    }
    if (!HasRoomFor(1)) return area_->room_status;
    // The stored message becomes the current one, as in the drivers.
    current_ = stored.number;
    found_ = true;
    area_->AddMessage(std::move(stored));
    return 0;
  }
  Status Flush() override {
    area_->log.push_back("Flush");
    return StoreGathered();
  }
  int32_t GatheredCount() override {
    return static_cast<int32_t>(gathered_.size());
  }

  // --- reading the text ---
  uint8_t NextChar() override {
    if (text_pos_ >= hand_.text.size()) {
      at_end_ = true;
      return 0;
    }
    return static_cast<uint8_t>(hand_.text[text_pos_++]);
  }
  bool AtTextEnd() override { return at_end_; }
  bool LastLineWrapped() override { return last_wrapped_; }

  // --- getters of the header in hand ---
  std::string GetFromName() override { return hand_.from; }
  std::string GetToName() override { return hand_.to; }
  std::string GetSubject() override { return hand_.subject; }
  uint16_t GetCost() override { return hand_.cost; }
  std::string GetDateText() override { return hand_.date; }
  std::string GetTimeText() override { return hand_.time; }
  int32_t GetReplyTo() override { return hand_.reply_to; }
  int32_t GetNextReply() override { return hand_.next_reply; }
  int32_t CurrentNumber() override {
    if (gathered_number_ != 0) return gathered_number_;
    const MemoryMessage* m = Current();
    return m ? m->number : 0;
  }
  void GetOrigAddr(NetAddr& a) override { a = hand_.orig; }
  void GetDestAddr(NetAddr& a) override { a = hand_.dest; }
  bool IsLocal() override { return hand_.flags.local; }
  bool IsCrash() override { return hand_.flags.crash; }
  bool IsKillSent() override { return hand_.flags.kill_sent; }
  bool IsSent() override { return hand_.flags.sent; }
  bool IsFileAttach() override { return hand_.flags.file_attach; }
  bool IsReceiptReq() override { return hand_.flags.receipt_req; }
  bool IsAuditReq() override { return hand_.flags.audit_req; }
  bool IsReceipt() override { return hand_.flags.is_receipt; }
  bool IsFileReq() override { return hand_.flags.file_req; }
  bool IsReceived() override { return hand_.flags.received; }
  bool IsPrivate() override { return hand_.flags.is_private; }
  bool IsDeleted() override { return hand_.deleted; }
  bool IsEchoPending() override { return hand_.echo_pending; }

  // --- navigation ---
  // A position is the message number.
  int32_t GetPosition() override { return CurrentNumber(); }
  void SetPosition(int32_t position) override {
    StoreGathered();
    found_ = FindIndex(position) >= 0;
    current_ = position;
  }
  void LoadHeader() override {
    const MemoryMessage* m = Current();
    load_status_ = m ? m->load_status : 0;
    hand_ = m && load_status_ == 0 ? *m : MemoryMessage();
    hand_.put_calls.clear();
    RewindText();
  }
  Status LoadStatus() override { return load_status_; }
  void RewindText() override {
    text_pos_ = 0;
    at_end_ = false;
    last_wrapped_ = false;
  }
  void StartNewMessage() override {
    gathered_number_ = 0;
    hand_ = MemoryMessage();
    RewindText();
  }
  void SeekFirst(int32_t number) override {
    StoreGathered();
    SeekAbove(static_cast<int64_t>(number) - 1);
  }
  void SeekNext() override {
    if (found_) SeekAbove(current_);
  }
  void SeekPrior() override {
    if (!found_) return;
    const auto& msgs = area_->messages;
    found_ = false;
    for (auto it = msgs.rbegin(); it != msgs.rend(); ++it) {
      if (it->number < current_) {
        current_ = it->number;
        found_ = true;
        return;
      }
    }
  }
  bool SeekFound() override { return found_; }

  // The recipient search: both names upper-cased and cut to 35
  // characters; a message matches when its recipient, upper-cased, equals
  // one of them and it is not marked received.
  void FindFirstTo(const std::string& name1,
                   const std::string& name2) override {
    find_names_[0] = msgbase::UpperText(name1.substr(0, 35));
    find_names_[1] = msgbase::UpperText(name2.substr(0, 35));
    StoreGathered();
    current_ = std::numeric_limits<int64_t>::min();
    found_ = true;
    FindNextTo();
  }
  void FindNextTo() override {
    if (!found_) return;
    for (SeekAbove(current_); found_; SeekAbove(current_)) {
      LoadHeader();
      std::string to = msgbase::UpperText(hand_.to);
      if ((to == find_names_[0] || to == find_names_[1]) &&
          !hand_.flags.received) {
        return;
      }
    }
  }
  bool FoundTo() override { return found_; }
  int32_t HighestNumber() override {
    StoreGathered();
    return area_->Highest();
  }
  void SetMailKind(msgbase::MailKind kind) override {
    area_->log.push_back("SetMailKind");
    area_->mail_kind = kind;
  }
  uint16_t AreaNumber() override { return area_->area_number; }
  void RewriteHeader() override {
    StoreGathered();
    MemoryMessage* m = Current();
    if (m == nullptr) return;
    MemoryMessage header = hand_;
    header.number = m->number;
    header.text = m->text;
    header.put_calls = m->put_calls;
    *m = std::move(header);
  }
  // Marks the message deleted; seeks still find it, as in formats that
  // keep deleted messages until they are packed.
  void DeleteCurrent() override {
    StoreGathered();
    MemoryMessage* m = Current();
    if (m != nullptr) m->deleted = true;
  }
  void SetEchoPending(bool on) override { hand_.echo_pending = on; }
  int32_t ActiveCount() override {
    StoreGathered();
    return static_cast<int32_t>(
        std::count_if(area_->messages.begin(), area_->messages.end(),
                      [](const MemoryMessage& m) { return !m.deleted; }));
  }
  int32_t GetLastRead(int32_t user) override {
    StoreGathered();
    auto it = area_->last_read.find(user);
    return it == area_->last_read.end() ? 0 : it->second;
  }
  void SetLastRead(int32_t user, int32_t number) override {
    area_->last_read[user] = number;
  }
  // A position is the index of the next character; setting one inside the
  // text makes AtTextEnd false again.
  int32_t GetTextPosition() override { return static_cast<int32_t>(text_pos_); }
  void SetTextPosition(int32_t position) override {
    size_t pos = position < 0 ? 0 : static_cast<size_t>(position);
    text_pos_ = std::min(pos, hand_.text.size());
    if (text_pos_ < hand_.text.size()) at_end_ = false;
  }

 private:
  bool HasRoomFor(size_t more) const {
    return area_->room < 0 ||
           area_->messages.size() + more <= static_cast<size_t>(area_->room);
  }
  // Stores the gathered messages, all of them or, when they do not fit,
  // none: then they are dropped and their numbers given again.
  Status StoreGathered() {
    gathered_number_ = 0;
    if (gathered_.empty()) return 0;
    const int batch = area_->batches_written + area_->batches_dropped + 1;
    if (!HasRoomFor(gathered_.size()) || batch == area_->fail_batch_at) {
      gathered_.clear();
      ++area_->batches_dropped;
      return area_->room_status;
    }
    for (MemoryMessage& m : gathered_) area_->AddMessage(std::move(m));
    gathered_.clear();
    ++area_->batches_written;
    return 0;
  }

  int FindIndex(int64_t number) const {
    const auto& msgs = area_->messages;
    for (size_t i = 0; i < msgs.size(); ++i) {
      if (msgs[i].number == number) return static_cast<int>(i);
    }
    return -1;
  }
  MemoryMessage* Current() {
    if (!found_) return nullptr;
    int i = FindIndex(current_);
    return i < 0 ? nullptr : &area_->messages[static_cast<size_t>(i)];
  }
  // Makes the first message numbered above `number` current.
  void SeekAbove(int64_t number) {
    found_ = false;
    for (const MemoryMessage& m : area_->messages) {
      if (m.number > number) {
        current_ = m.number;
        found_ = true;
        return;
      }
    }
  }

  std::shared_ptr<MemoryArea> area_;
  MemoryMessage hand_;
  Status load_status_ = 0;
  size_t text_pos_ = 0;
  bool at_end_ = false;
  int64_t current_ = 0;  // number of the current message, when found_
  bool found_ = false;
  std::string find_names_[2];
  std::vector<MemoryMessage> gathered_;
  int32_t gathered_number_ = 0;  // the number the last message gathered gets
};

}  // namespace testsupport

#endif  // TESTSUPPORT_MEMORY_MSG_BASE_H_
