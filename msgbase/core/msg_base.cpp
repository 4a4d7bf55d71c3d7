#include "msgbase/core/msg_base.h"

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

void MsgBase::PutText(const std::string& text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void MsgBase::PutLine(const std::string& text) {
  PutText(text);
  PutChar(kCr);
}

void MsgBase::PutKludgeLine(const std::string& line) { PutLine(line); }

// The wrapped-line reader. It sees the text only through NextChar,
// AtTextEnd, GetTextPosition and SetTextPosition, so it serves every driver.
//
// A line ends at a carriage return (consumed, not returned). A line that
// reaches max_len characters first is cut after its last blank, and the
// next call starts right after that blank; without a blank it is cut at
// max_len and the next call starts with the character that did not fit.
// The limit is tested before the next character is looked at, so a line of
// exactly max_len characters is cut too. Line feeds, soft returns and NULs
// are dropped. The first blank of a line that continues a cut line is
// dropped, since the cut already stood in for it.
std::string MsgBase::NextLine(uint16_t max_len) {
  if (AtTextEnd()) return std::string();

  bool continued = LastWrapped;
  LastWrapped = true;

  std::string line;
  size_t break_len = 0;         // length up to and including the last blank
  int32_t break_pos = 0;        // text position just after that blank
  bool ended = false;           // a carriage return ended the line
  int32_t pending_pos = GetTextPosition();
  uint8_t c = NextChar();

  while (!ended && line.size() < max_len && !AtTextEnd()) {
    if (c == 0 || c == kLf || c == kSoftCr) {
      // carries no meaning in the text
    } else if (c == kCr) {
      ended = true;
      LastWrapped = false;
    } else if (c == ' ' && line.empty() && continued) {
      continued = false;
    } else {
      line.push_back(static_cast<char>(c));
      if (c == ' ') {
        break_len = line.size();
        break_pos = GetTextPosition();
      }
    }
    if (!ended) {
      pending_pos = GetTextPosition();
      c = NextChar();
    }
  }

  if (ended || AtTextEnd()) return line;

  // The limit stopped the line with c fetched but not used.
  if (break_len > 0) {
    line.resize(break_len);
    SetTextPosition(break_pos);
  } else {
    SetTextPosition(pending_pos);
  }
  return line;
}

}  // namespace msgbase
