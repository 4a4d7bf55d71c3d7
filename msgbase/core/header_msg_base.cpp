/*
 * Implements HeaderMsgBase's setters, getters and text operations on the header in hand and the
 * text buffer. Each setter applies the profile as it stores, so a getter returns what the format
 * will keep. The date of writing is held twice: as texts, and in full where the profile allows it.
 * The text setters clear the full value, so GetDateTime then reads the texts. Lines are read
 * through the shared line reader, with the wrapped flag kept between calls, and text positions are
 * shifted by the format's origin.
 */
#include "msgbase/core/header_msg_base.h"

#include <algorithm>

namespace msgbase {

HeaderMsgBase::HeaderMsgBase(const HeaderProfile& profile, int64_t text_origin,
                             LineReaderRules line_rules)
    : profile_(profile), text_origin_(text_origin), line_rules_(line_rules) {}

namespace {

// `to` becomes the first `limit` characters of `from`, in the room `to`
// already has. Emptied and appended to, which costs less than an assign
// that must allow for overlap; `from` may be `to` itself.
void AssignCut(std::string& to, const std::string& from, size_t limit) {
  // A limit of 0 gives an empty text. A limit longer than the source keeps all of it.
  const size_t n = std::min(from.size(), limit);
  // When `from` is `to` itself, clearing first would lose the characters still to be copied, so
  // the text is only shortened in place.
  if (&to == &from) {
    to.resize(n);
    return;
  }
  to.clear();
  to.append(from.data(), n);
}

}  // namespace

void HeaderMsgBase::SetFromName(const std::string& name) {
  AssignCut(header_.from, name, profile_.from_limit);
}

void HeaderMsgBase::SetToName(const std::string& name) {
  AssignCut(header_.to, name, profile_.to_limit);
}

void HeaderMsgBase::SetSubject(const std::string& subject) {
  AssignCut(header_.subject, subject, profile_.subject_limit);
}

void HeaderMsgBase::SetCost(uint16_t cost) {
  if (profile_.cost) header_.cost = cost;
}

// With 16 bits, 70000 keeps its low 16 bits and reads back as 4464, and -1 reads back as 65535. A
// wider profile passes the number through unchanged.
int32_t HeaderMsgBase::NarrowReply(int32_t number) const {
  if (profile_.reply_bits >= 32) return number;
  return static_cast<int32_t>(static_cast<uint16_t>(number));
}

void HeaderMsgBase::SetReplyTo(int32_t number) { header_.reply_to = NarrowReply(number); }

void HeaderMsgBase::SetNextReply(int32_t number) {
  header_.next_reply = NarrowReply(number);
}

void HeaderMsgBase::SetDateText(const std::string& date) {
  AssignCut(header_.date_text, date, 8);
  // The full value no longer matches the new text, so GetDateTime falls back to the texts.
  header_.written_full = false;
}

void HeaderMsgBase::SetTimeText(const std::string& time) {
  AssignCut(header_.time_text, time, 5);
  header_.written_full = false;
}

MailKind HeaderMsgBase::GetMailKind() {
  return MailKindOfText(text_.data(), text_.readable_size(), header_.orig, header_.dest);
}

DateTimeRec HeaderMsgBase::GetDateTime() {
  if (header_.written_full) return header_.written;
  return DateTimeOfTexts(header_.date_text, header_.time_text);
}

void HeaderMsgBase::SetDateTime(const DateTimeRec& when) {
  SetDateText(DateTextOf(when));
  SetTimeText(TimeTextOf(when));
  // Both texts are set first, which clears written_full. The full value is kept only when the
  // format stores one, the value is valid and its year lies in the profile's range.
  if (profile_.second_step == 0 || !IsValidDateTime(when) || when.year < profile_.first_year ||
      when.year > profile_.last_year) {
    return;  // the texts hold what the format keeps
  }
  header_.written = when;
  // Seconds round down to the format's step: 59 with a step of 2 becomes 58.
  header_.written.second = static_cast<uint16_t>(when.second - when.second % profile_.second_step);
  header_.written_full = true;
}

std::string HeaderMsgBase::NextLine(uint16_t max_len) {
  return text_.NextLine(max_len, last_wrapped_, line_rules_);
}

void HeaderMsgBase::NextLineInto(uint16_t max_len, std::string& line) {
  text_.NextLineInto(max_len, last_wrapped_, line, line_rules_);
}

void HeaderMsgBase::RewindText() {
  text_.Rewind();
  last_wrapped_ = false;
}

int32_t HeaderMsgBase::GetTextPosition() {
  // A buffer position of 15 with an origin of 190 gives 205.
  return static_cast<int32_t>(text_origin_ + static_cast<int64_t>(text_.position()));
}

void HeaderMsgBase::SetTextPosition(int32_t position) {
  // A position before the origin gives a negative index, which is clamped to the text's start.
  int64_t index = static_cast<int64_t>(position) - text_origin_;
  text_.SetPosition(index < 0 ? 0 : static_cast<size_t>(index));
}

void HeaderMsgBase::ReadWholeText(std::string& text) {
  // The copy starts at the beginning of the text whatever was read before, and the wrapped flag is
  // reset too.
  RewindText();
  text_.CopyReadable(text);
}

void HeaderMsgBase::StartNewMessage() {
  header_.Clear();
  text_.Clear();
  // Resetting the flag lets the next message's first line keep its leading blank.
  last_wrapped_ = false;
}

}  // namespace msgbase
