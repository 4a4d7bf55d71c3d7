#include "msgbase/core/msg_base.h"

#include "msgbase/core/line_reader.h"

namespace msgbase {

MsgBase::~MsgBase() = default;

bool MsgBase::BaseExists() { return true; }
bool MsgBase::LockBase() { return false; }
bool MsgBase::UnlockBase() { return false; }
void MsgBase::SetCost(uint16_t) {}
uint16_t MsgBase::GetCost() { return 0; }
void MsgBase::SetEchoPending(bool) {}
int32_t MsgBase::ShownNumber() { return CurrentNumber(); }
Status MsgBase::LoadStatus() { return 0; }

void MsgBase::SetKludgesInText(bool) {}

bool MsgBase::RefusesWrites() { return false; }

void MsgBase::PutText(const std::string& text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void MsgBase::PutLine(const std::string& text) {
  PutText(text);
  PutChar(kCr);
}

void MsgBase::PutKludgeLine(const std::string& line) { PutLine(line); }

namespace {

// Any driver's text, read through its own operations.
class DriverSource {
 public:
  explicit DriverSource(MsgBase& base) : base_(base) {}
  bool AtEnd() { return base_.AtTextEnd(); }
  uint8_t Next() { return base_.NextChar(); }
  int64_t Tell() { return base_.GetTextPosition(); }
  void Seek(int64_t pos) { base_.SetTextPosition(static_cast<int32_t>(pos)); }

 private:
  MsgBase& base_;
};

}  // namespace

// The wrapped-line reader (line_reader.h) over NextChar, AtTextEnd,
// GetTextPosition and SetTextPosition, so that it serves every driver.
std::string MsgBase::NextLine(uint16_t max_len) {
  DriverSource source(*this);
  return ReadWrappedLine(source, max_len, last_wrapped_);
}

void MsgBase::NextLineInto(uint16_t max_len, std::string& line) { line = NextLine(max_len); }

}  // namespace msgbase
