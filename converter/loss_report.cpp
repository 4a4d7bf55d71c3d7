/*
 * Compares the header a message had in the input area with the header the output area holds after
 * the copy, and tallies each kind of difference for a closing report. Headers are read through the
 * MsgBase getters, either into owned strings that are refilled from one message to the next or
 * into views of the header in hand. Compare tallies a pair of headers; CompareLink and
 * CountNulsLeftOut add losses found outside the header. Lines then turns every non-zero tally into
 * one sentence.
 */
#include "converter/loss_report.h"

#include <algorithm>

#include "msgbase/core/text.h"

namespace converter {
namespace {

using msgbase::NetAddr;

// Whether two date or time texts show the same moment in their first
// `width` characters, blanks read as zeros: " 9:05" and "09:05:00" are the
// same minute.
bool SameMoment(std::string_view a, std::string_view b, size_t width) {
  // Both texts are first clamped to `width`, and they must then be equally long. With width 5, "
  // 9:05" and "09:05:00" both give n = 5. The plain compare fails on the blank, and the loop reads
  // ' ' as '0', so they match.
  const size_t n = std::min(a.size(), width);
  if (std::min(b.size(), width) != n) return false;
  if (a.compare(0, n, b.substr(0, n)) == 0) return true;  // the usual case
  for (size_t i = 0; i < n; ++i) {
    if ((a[i] == ' ' ? '0' : a[i]) != (b[i] == ' ' ? '0' : b[i])) return false;
  }
  return true;
}

// "1 subject", "3 subjects".
std::string Counted(int64_t count, const std::string& noun) {
  // Only a count of exactly 1 drops the "s", so 0 and 2 both give the plural.
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string CutLine(int32_t count, const std::string& noun, size_t longest) {
  return Counted(count, noun) + " cut to " + std::to_string(longest) +
         " characters";
}

// The zone before the ':' of an address word, if there is one.
bool ZoneOf(std::string_view word, uint16_t* zone) {
  NetAddr addr;
  // A word without ':' is refused before parsing, so an INTL line of zoneless addresses such as
  // "250/1 250/2" notes nothing.
  if (word.find(':') == std::string_view::npos) return false;
  if (!msgbase::ParseNetAddr(word, NetAddr(), &addr)) return false;
  *zone = addr.Zone;
  return true;
}

// Indexed by ReportFlag, so the order must follow the enum; Lines walks it in this order.
const char* const kFlagNames[kReportFlagCount] = {
    "local",           "private",       "crash",      "kill-sent",
    "sent",            "file-attach",   "received",   "receipt-request",
    "audit-request",   "is-receipt",    "file-request"};

// Indexed by LossReport::AddrPart, from kZone to kPoint.
const char* const kAddrPartNames[] = {"zone", "net", "node", "point"};

}  // namespace

namespace {

// The values of a header other than its texts.
template <typename Text>
void ReadOtherValues(msgbase::MsgBase& base, HeaderOf<Text>* v) {
  v->when = base.GetDateTime();
  base.GetOrigAddr(v->orig);
  base.GetDestAddr(v->dest);
  v->cost = base.GetCost();
  v->reply_to = base.GetReplyTo();
  v->next_reply = base.GetNextReply();
  v->flags[kReportLocal] = base.IsLocal();
  v->flags[kReportPrivate] = base.IsPrivate();
  v->flags[kReportCrash] = base.IsCrash();
  v->flags[kReportKillSent] = base.IsKillSent();
  v->flags[kReportSent] = base.IsSent();
  v->flags[kReportFileAttach] = base.IsFileAttach();
  v->flags[kReportReceived] = base.IsReceived();
  v->flags[kReportReceiptReq] = base.IsReceiptReq();
  v->flags[kReportAuditReq] = base.IsAuditReq();
  v->flags[kReportIsReceipt] = base.IsReceipt();
  v->flags[kReportFileReq] = base.IsFileReq();
}

// `to` becomes `from` in the room it already has.
void Keep(std::string& to, std::string_view from) {
  // Clearing and then appending refills the same string object rather than replacing it, which is
  // how ReadHeaderValuesInto keeps each string's room across headers.
  to.clear();
  to.append(from.data(), from.size());
}

}  // namespace

HeaderValues ReadHeaderValues(msgbase::MsgBase& base) {
  HeaderValues v;
  ReadHeaderValuesInto(base, &v);
  return v;
}

void ReadHeaderValuesInto(msgbase::MsgBase& base, HeaderValues* values) {
  Keep(values->from, base.FromNameView());
  Keep(values->to, base.ToNameView());
  Keep(values->subject, base.SubjectView());
  Keep(values->date, base.DateTextView());
  Keep(values->time, base.TimeTextView());
  ReadOtherValues(base, values);
}

HeaderView ReadHeaderView(msgbase::MsgBase& base) {
  HeaderView v;
  v.from = base.FromNameView();
  v.to = base.ToNameView();
  v.subject = base.SubjectView();
  v.date = base.DateTextView();
  v.time = base.TimeTextView();
  ReadOtherValues(base, &v);
  return v;
}

// The views point into `values`, so `values` must outlive the result and stay unchanged while it
// is used.
HeaderView ViewOf(const HeaderValues& values) {
  HeaderView v;
  v.from = values.from;
  v.to = values.to;
  v.subject = values.subject;
  v.date = values.date;
  v.time = values.time;
  v.when = values.when;
  v.orig = values.orig;
  v.dest = values.dest;
  v.cost = values.cost;
  v.reply_to = values.reply_to;
  v.next_reply = values.next_reply;
  v.flags = values.flags;
  return v;
}

void NoteIntlLine(const std::string& line, IntlZones* zones) {
  constexpr std::string_view kIntl = "\x01INTL ";
  if (line.compare(0, kIntl.size(), kIntl) != 0) return;
  // Dropping the leading byte 1 makes word 1 "INTL". Word 2 is then the destination and word 3 the
  // origin, as in "\x01INTL 300:250/1 2:250/2".
  const std::string_view rest = std::string_view(line).substr(1);
  uint16_t dest = 0;
  uint16_t orig = 0;
  // Both zones must parse before anything is written, so a half-readable line leaves `zones` as it
  // was.
  if (!ZoneOf(msgbase::NthWordView(rest, 2), &dest) ||
      !ZoneOf(msgbase::NthWordView(rest, 3), &orig)) {
    return;
  }
  zones->seen = true;
  zones->dest = dest;
  zones->orig = orig;
}

void LossReport::CompareText(std::string_view in, std::string_view out, CutCount* cut) {
  if (in == out) return;
  // Any difference counts as a cut. `longest` keeps the longest output text seen: cuts to "About
  // the" (9) and then "About" (5) report 9.
  ++cut->count;
  cut->longest = std::max(cut->longest, out.size());
}

// A part the input had (not 0) and the output holds otherwise is lost; a
// part the output filled in from a control line of the text is not.
void LossReport::CompareAddr(const NetAddr& in, const NetAddr& out,
                             bool intl_seen, uint16_t intl_zone) {
  auto lost = [](uint16_t given, uint16_t held) {
    // An input part of 0 was never given, so an output value the output filled in there is not a
    // loss.
    return given != 0 && held != given;
  };
  if (lost(in.Zone, out.Zone)) {
    // A zone the output could not hold is not lost when it is above 255 and the INTL line of the
    // text names it. For example, input 300, output 300 & 0xFF, and an INTL destination of 300
    // counts under zones_in_intl_.
    if (in.Zone > 255 && intl_seen && intl_zone == in.Zone) {
      ++zones_in_intl_;
    } else {
      ++addr_lost_[kZone];
    }
  }
  if (lost(in.Net, out.Net)) ++addr_lost_[kNet];
  if (lost(in.Node, out.Node)) ++addr_lost_[kNode];
  if (lost(in.Point, out.Point)) ++addr_lost_[kPoint];
}

void LossReport::Compare(const HeaderView& in, const HeaderView& out,
                         const IntlZones& intl) {
  CompareText(in.from, out.from, &from_);
  CompareText(in.to, out.to, &to_);
  CompareText(in.subject, out.subject, &subject_);
  CompareAddr(in.dest, out.dest, intl.seen, intl.dest);
  CompareAddr(in.orig, out.orig, intl.seen, intl.orig);
  // Width 8 covers a date text such as "03-07-94". Width 5 compares only hours and minutes, so
  // trailing ":00" seconds are no change.
  if (!SameMoment(in.date, out.date, 8)) ++dates_;
  if (!SameMoment(in.time, out.time, 5)) ++times_;
  // The full value: a century or seconds that the texts do not show.
  if (msgbase::IsValidDateTime(in.when)) {
    if (in.when.year != out.when.year) ++years_;
    if (in.when.second != out.when.second) ++seconds_;
  }
  if (in.cost != out.cost) ++costs_;
  // The two links are counted separately, so one message can add 2.
  if (in.reply_to != out.reply_to) ++reply_links_;
  if (in.next_reply != out.next_reply) ++reply_links_;
  for (size_t f = 0; f < kReportFlagCount; ++f) {
    // Only a flag the input set and the output cleared counts; flags the output sets by itself are
    // ignored.
    if (in.flags[f] && !out.flags[f]) ++flags_[f];
  }
}

void LossReport::CompareLink(int32_t link, int32_t held) {
  if (link != held) ++reply_links_;
}

void LossReport::CountNulsLeftOut(size_t n) {
  // A text that lost no NULs returns here, so it is not counted among the texts.
  if (n == 0) return;
  nul_bytes_ += static_cast<int64_t>(n);
  ++nul_texts_;
}

// The order is fixed: text cuts first, then zones, addresses, date and time, cost, links, flags,
// and NUL bytes last.
std::vector<std::string> LossReport::Lines() const {
  std::vector<std::string> lines;
  if (from_.count > 0)
    lines.push_back(CutLine(from_.count, "from-name", from_.longest));
  if (to_.count > 0)
    lines.push_back(CutLine(to_.count, "to-name", to_.longest));
  if (subject_.count > 0)
    lines.push_back(CutLine(subject_.count, "subject", subject_.longest));
  if (zones_in_intl_ > 0)
    lines.push_back(Counted(zones_in_intl_, "zone") +
                    " above 255 kept only in INTL lines");
  for (size_t p = 0; p < kAddrParts; ++p) {
    if (addr_lost_[p] > 0)
      lines.push_back(Counted(addr_lost_[p], kAddrPartNames[p]) + " lost");
  }
  if (dates_ > 0) lines.push_back(Counted(dates_, "date") + " changed");
  if (times_ > 0) lines.push_back(Counted(times_, "time") + " changed");
  if (years_ > 0)
    lines.push_back(Counted(years_, "date") + " outside the output's years");
  if (seconds_ > 0)
    lines.push_back("seconds dropped from " + Counted(seconds_, "time"));
  if (costs_ > 0) lines.push_back(Counted(costs_, "cost") + " dropped");
  if (reply_links_ > 0)
    lines.push_back(Counted(reply_links_, "reply link") + " dropped");
  for (size_t f = 0; f < kReportFlagCount; ++f) {
    if (flags_[f] > 0)
      lines.push_back(Counted(flags_[f], std::string(kFlagNames[f]) + " flag") +
                      " dropped");
  }
  if (nul_texts_ > 0)
    lines.push_back(Counted(nul_bytes_, "NUL byte") + " left out of " +
                    Counted(nul_texts_, "text"));
  return lines;
}

}  // namespace converter
