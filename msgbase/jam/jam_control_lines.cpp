#include "msgbase/jam/jam_control_lines.h"

#include <cstring>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace jam {

namespace {

// How a subfield reads as a line: the text before its data.
const char* PrefixOf(uint16_t id) {
  switch (id) {
    case kSfMsgId:
      return "\x01MSGID: ";
    case kSfReplyId:
      return "\x01REPLY: ";
    case kSfPid:
      return "\x01PID: ";
    case kSfKludge:
      return "\x01";
    case kSfFlags:
      return "\x01" "FLAGS ";
    case kSfTzUtc:
      return "\x01TZUTC: ";
    case kSfSeenBy:
      return "SEEN-BY: ";
    case kSfPath:
      return "\x01PATH: ";
    default:
      return nullptr;
  }
}

void AppendLine(const SubfieldView& sf, std::string* out) {
  const char* prefix = PrefixOf(sf.id);
  const size_t prefix_len = std::strlen(prefix);
  size_t n = 0;
  while (n < sf.data.size() && sf.data[n] != '\r' && sf.data[n] != '\n') ++n;
  const size_t at = out->size();
  out->resize(at + prefix_len + n + 1);
  char* p = &(*out)[at];
  std::memcpy(p, prefix, prefix_len);
  std::memcpy(p + prefix_len, sf.data.data(), n);
  p[prefix_len + n] = static_cast<char>(kCr);
}

bool IsOtherControl(const SubfieldView& sf) {
  if (sf.id == kSfFlags || sf.id == kSfTzUtc) return true;
  std::string unused;
  return sf.id == kSfKludge && AddressLineOf(sf.data, &unused) == AddressLine::kNone;
}


constexpr char kSeenBy[] = "SEEN-BY";
constexpr size_t kSeenByLen = sizeof kSeenBy - 1;

// Where the line p[start..end) begins once its leading line feeds are
// passed over.
size_t SkipLineFeeds(const uint8_t* p, size_t start, size_t end) {
  while (start < end && p[start] == kLf) ++start;
  return start;
}

// Whether p[start..end), leading line feeds passed over, begins with the
// word SEEN-BY followed by ':' or a blank.
bool IsSeenByLine(const uint8_t* p, size_t start, size_t end) {
  start = SkipLineFeeds(p, start, end);
  return end - start > kSeenByLen && std::memcmp(p + start, kSeenBy, kSeenByLen) == 0 &&
         (p[start + kSeenByLen] == ':' || p[start + kSeenByLen] == ' ');
}

struct Span {
  size_t start, end;  // the carriage return at `end` is not part of it
};

}  // namespace

ControlLines ControlLinesOf(const std::vector<Subfield>& subfields) {
  ControlLines out;
  ControlLinesOf(subfields, &out);
  return out;
}

void ControlLinesOf(const std::vector<Subfield>& subfields, ControlLines* out) {
  std::vector<SubfieldView> views;
  for (const Subfield& sf : subfields) views.push_back({sf.id, sf.data});
  ControlLinesOf(views, out);
}

void ControlLinesOf(const std::vector<SubfieldView>& subfields, ControlLines* out) {
  // Most headers hold one or two of these kinds: a walk for a kind only
  // when the first walk saw it.
  bool msgid = false, reply = false, pid = false, others = false, seen_by = false, path = false;
  for (const SubfieldView& sf : subfields) {
    msgid |= sf.id == kSfMsgId;
    reply |= sf.id == kSfReplyId;
    pid |= sf.id == kSfPid;
    others |= sf.id == kSfFlags || sf.id == kSfTzUtc || sf.id == kSfKludge;
    seen_by |= sf.id == kSfSeenBy;
    path |= sf.id == kSfPath;
  }
  auto append_all = [&subfields](uint16_t id, std::string* to) {
    for (const SubfieldView& sf : subfields) {
      if (sf.id == id) AppendLine(sf, to);
    }
  };
  if (msgid) append_all(kSfMsgId, &out->before);
  if (reply) append_all(kSfReplyId, &out->before);
  if (pid) append_all(kSfPid, &out->before);
  if (others) {
    for (const SubfieldView& sf : subfields) {
      if (IsOtherControl(sf)) AppendLine(sf, &out->before);
    }
  }
  if (seen_by) append_all(kSfSeenBy, &out->after);
  if (path) append_all(kSfPath, &out->after);
}

// The INTL line is written in place, as IntlLine makes it; the point
// lines are rare.
void AddressLinesOf(const NetAddr& orig, const NetAddr& dest, bool intl, std::string* out) {
  if (intl && orig.Zone != 0 && dest.Zone != 0) {
    // An INTL line names two nodes; the points go in FMPT and TOPT.
    *out += static_cast<char>(kKludgeMark);
    *out += "INTL ";
    AppendNetAddr({dest.Zone, dest.Net, dest.Node, 0}, *out);
    *out += ' ';
    AppendNetAddr({orig.Zone, orig.Net, orig.Node, 0}, *out);
    *out += static_cast<char>(kCr);
  }
  if (orig.Point != 0) *out += FmptLine(orig.Point) + static_cast<char>(kCr);
  if (dest.Point != 0) *out += ToptLine(dest.Point) + static_cast<char>(kCr);
}

// The lines are walked from the end of the text back, and only as far as
// they are SEEN-BY lines: most texts have none and cost one look.
size_t TakeSeenByLines(const uint8_t* p, size_t n, std::vector<std::string>* data) {
  std::vector<Span> taken;  // from the last line back
  // A last line without its carriage return; line feeds alone after the
  // last one are no line.
  const void* last_cr = n == 0 ? nullptr : memrchr(p, kCr, n);
  size_t end = last_cr == nullptr ? 0 : static_cast<size_t>(static_cast<const uint8_t*>(last_cr) - p) + 1;
  if (SkipLineFeeds(p, end, n) < n) {
    if (!IsSeenByLine(p, end, n)) return n;
    taken.push_back({end, n});
  }
  // Each earlier line ends at a carriage return at end - 1.
  while (end > 0) {
    const size_t line_end = end - 1;
    const void* cr = line_end == 0 ? nullptr : memrchr(p, kCr, line_end);
    const size_t start = cr == nullptr ? 0 : static_cast<size_t>(static_cast<const uint8_t*>(cr) - p) + 1;
    if (!IsSeenByLine(p, start, line_end)) break;
    taken.push_back({start, line_end});
    end = start;
  }
  if (taken.empty()) return n;
  for (size_t i = taken.size(); i-- > 0;) {
    const size_t start = SkipLineFeeds(p, taken[i].start, taken[i].end) + kSeenByLen;
    data->push_back(KludgeData(
        std::string(reinterpret_cast<const char*>(p + start), taken[i].end - start)));
  }
  return taken.back().start;
}

void ApplyAddressLine(AddressLine kind, const std::string& data, NetAddr* orig,
                      NetAddr* dest) {
  IntlParsers parsers;
  ApplyAddressLine(kind, data, orig, dest, &parsers);
}

void ApplyAddressLine(AddressLine kind, const std::string& data, NetAddr* orig, NetAddr* dest,
                      IntlParsers* parsers) {
  if (kind == AddressLine::kTopt || kind == AddressLine::kFmpt) {
    NetAddr* a = kind == AddressLine::kTopt ? dest : orig;
    if (a->Point != 0) return;  // nothing to fill in
    int32_t point = TextToLong(data);
    if (a->Point == 0 && point > 0 && point <= 0xFFFF) a->Point = static_cast<uint16_t>(point);
    return;
  }
  if (kind != AddressLine::kIntl) return;
  // An address with its zone and its net or node has nothing to fill in.
  if (!LacksNode(*orig) && !LacksNode(*dest)) return;
  size_t cut = data.find(' ');
  if (cut == std::string::npos) return;
  const std::string parts[2] = {data.substr(0, cut), StripBoth(data.substr(cut + 1), ' ')};
  NetAddr* addrs[2] = {dest, orig};
  AddressParser* parse[2] = {&parsers->dest, &parsers->orig};
  for (int i = 0; i < 2; ++i) {
    NetAddr given;
    if (!LacksNode(*addrs[i])) continue;
    if (!parse[i]->Parse(parts[i], &given) || given.Zone == 0) continue;
    FillMissingNode(given, addrs[i]);
  }
}

}  // namespace jam
}  // namespace msgbase
