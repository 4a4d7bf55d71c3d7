#include "msgbase/core/msg_base.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

bool MsgBase::KeepsEchoPending() { return false; }

MailKind MsgBase::GetMailKind() {
  const int32_t position = GetTextPosition();
  const bool wrapped = last_wrapped_;
  RewindText();
  std::string text;
  while (!AtTextEnd()) text += static_cast<char>(NextChar());
  RewindText();  // leaves the end of the text behind
  SetTextPosition(position);
  last_wrapped_ = wrapped;
  NetAddr orig;
  NetAddr dest;
  GetOrigAddr(orig);
  GetDestAddr(dest);
  return MailKindOfText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), orig, dest);
}

DateTimeRec MsgBase::GetDateTime() { return DateTimeOfTexts(GetDateText(), GetTimeText()); }

void MsgBase::SetDateTime(const DateTimeRec& when) {
  SetDateText(DateTextOf(when));
  SetTimeText(TimeTextOf(when));
}

MailKind MailKindOfText(const uint8_t* text, size_t size, const NetAddr& orig,
                        const NetAddr& dest) {
  bool net = orig.Point != 0 || dest.Point != 0;
  if (size == 0) return net ? NetMail : LocalMail;
  const char* p = reinterpret_cast<const char*>(text);
  const char* const stop = p + size;
  // The next line end of each kind (stop when there is none), each searched
  // for again only once the lines have passed it.
  auto next = [stop](const char* from, char c) {
    const void* at = std::memchr(from, c, static_cast<size_t>(stop - from));
    return at != nullptr ? static_cast<const char*>(at) : stop;
  };
  const char* cr = next(p, '\r');
  const char* lf = next(p, '\n');
  while (p < stop) {
    if (cr < p) cr = next(p, '\r');
    if (lf < p) lf = next(p, '\n');
    const char* const end = cr < lf ? cr : lf;
    const size_t n = static_cast<size_t>(end - p);
    // Only the first byte of most lines is looked at: none of the marks
    // starts with it.
    switch (static_cast<uint8_t>(*p)) {
      case 'S':
        if (n >= 9 && std::memcmp(p, "SEEN-BY: ", 9) == 0) return EchoMail;
        break;
      case ' ':
        if (n >= 11 && std::memcmp(p, " * Origin: ", 11) == 0) return EchoMail;
        break;
      case kKludgeMark:
        if (n > 5 && (std::memcmp(p + 1, "INTL ", 5) == 0 || std::memcmp(p + 1, "TOPT ", 5) == 0 ||
                      std::memcmp(p + 1, "FMPT ", 5) == 0)) {
          net = true;
        }
        break;
      default:
        break;
    }
    p = end + 1;
  }
  return net ? NetMail : LocalMail;
}

void MsgBase::ReadWholeText(std::string& text) {
  text.clear();
  RewindText();
  for (uint8_t c = NextChar(); !AtTextEnd(); c = NextChar()) {
    text.push_back(static_cast<char>(c));
  }
  RewindText();
}

void MsgBase::PutTextBytes(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) PutChar(static_cast<uint8_t>(bytes[i]));
}

bool MsgBase::KeepsNulInText() { return false; }

bool MsgBase::RefusesWrites() { return false; }

Status MsgBase::Flush() { return 0; }

int32_t MsgBase::GatheredCount() { return 0; }

std::string_view MsgBase::FromNameView() {
  from_view_ = GetFromName();
  return from_view_;
}

std::string_view MsgBase::ToNameView() {
  to_view_ = GetToName();
  return to_view_;
}

std::string_view MsgBase::SubjectView() {
  subject_view_ = GetSubject();
  return subject_view_;
}

std::string_view MsgBase::DateTextView() {
  date_view_ = GetDateText();
  return date_view_;
}

std::string_view MsgBase::TimeTextView() {
  time_view_ = GetTimeText();
  return time_view_;
}

void MsgBase::PutText(const std::string& text) {
  for (char c : text) PutChar(static_cast<uint8_t>(c));
}

void MsgBase::PutLine(const std::string& text) {
  PutText(text);
  PutChar(kCr);
}

void MsgBase::PutKludgeLine(const std::string& line) { PutLine(line); }

namespace {

// Any driver's text, read through its own operations. Positions are the
// driver's own and are only compared: the position just after the last
// carriage return read is noted in `after_cr`, which the caller keeps from
// line to line.
class DriverSource {
 public:
  DriverSource(MsgBase& base, int64_t& after_cr) : base_(base), after_cr_(after_cr) {}
  bool AtEnd() { return base_.AtTextEnd(); }
  uint8_t Next() {
    const uint8_t c = base_.NextChar();
    if (c == kCr) after_cr_ = base_.GetTextPosition();
    return c;
  }
  int64_t Tell() { return base_.GetTextPosition(); }
  void Seek(int64_t pos) { base_.SetTextPosition(static_cast<int32_t>(pos)); }
  bool CrBefore(int64_t pos) { return pos == after_cr_; }

 private:
  MsgBase& base_;
  int64_t& after_cr_;
};

}  // namespace

// The wrapped-line reader (line_reader.h) over NextChar, AtTextEnd,
// GetTextPosition and SetTextPosition, so that it serves every driver.
std::string MsgBase::NextLine(uint16_t max_len) {
  DriverSource source(*this, after_cr_);
  return ReadWrappedLine(source, max_len, last_wrapped_);
}

void MsgBase::NextLineInto(uint16_t max_len, std::string& line) { line = NextLine(max_len); }

}  // namespace msgbase
