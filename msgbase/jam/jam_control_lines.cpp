#include "msgbase/jam/jam_control_lines.h"

#include <cstring>

#include "msgbase/core/address_lines.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"

namespace msgbase {
namespace jam {

namespace {

// How a subfield reads as a line: the text before its data, and where
// the line goes (0-3 before the text in that order, 4-5 after it); no
// prefix for a subfield that gives no line.
struct LineKind {
  const char* prefix;
  uint8_t prefix_size;
  uint8_t group;
};

template <size_t N>
constexpr LineKind Kind(const char (&prefix)[N], uint8_t group) {
  return {prefix, static_cast<uint8_t>(N - 1), group};
}

LineKind KindOf(const SubfieldView& sf) {
  switch (sf.id) {
    case kSfMsgId:
      return Kind("\x01MSGID: ", 0);
    case kSfReplyId:
      return Kind("\x01REPLY: ", 1);
    case kSfPid:
      return Kind("\x01PID: ", 2);
    case kSfKludge:
      // Address lines other programs store: the addresses give them.
      if (AddressLineKind(sf.data) != AddressLine::kNone) break;
      return Kind("\x01", 3);
    case kSfFlags:
      return Kind("\x01" "FLAGS ", 3);
    case kSfTzUtc:
      return Kind("\x01TZUTC: ", 3);
    case kSfSeenBy:
      return Kind("SEEN-BY: ", 4);
    case kSfPath:
      return Kind("\x01PATH: ", 5);
    default:
      break;
  }
  return {nullptr, 0, 0};
}

constexpr uint8_t kFirstAfter = 4;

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
  ControlLineLayout layout;
  layout.Plan(subfields);
  const size_t before = out->before.size(), after = out->after.size();
  out->before.resize(before + layout.before_size());
  out->after.resize(after + layout.after_size());
  layout.PutBefore(reinterpret_cast<uint8_t*>(&out->before[0]) + before);
  layout.PutAfter(reinterpret_cast<uint8_t*>(&out->after[0]) + after);
}

// One walk notes the lines in their stored order; most headers already
// have them in the order they are written, else a stable sort by where
// they go (a handful of lines) puts them there.
void ControlLineLayout::Plan(const std::vector<SubfieldView>& subfields) {
  lines_.clear();
  before_count_ = before_size_ = after_size_ = 0;
  bool in_order = true;
  for (const SubfieldView& sf : subfields) {
    const LineKind kind = KindOf(sf);
    if (kind.prefix == nullptr) continue;
    // The line ends at the first carriage return or line feed.
    const char* const data = sf.data.data();
    size_t n = sf.data.size();
    for (const char end : {'\r', '\n'}) {
      const void* found = n == 0 ? nullptr : std::memchr(data, end, n);
      if (found != nullptr) n = static_cast<size_t>(static_cast<const char*>(found) - data);
    }
    if (!lines_.empty() && lines_.back().group > kind.group) in_order = false;
    lines_.push_back({kind.group, kind.prefix_size, kind.prefix, data, n});
    const size_t size = kind.prefix_size + n + 1;
    if (kind.group < kFirstAfter) {
      ++before_count_;
      before_size_ += size;
    } else {
      after_size_ += size;
    }
  }
  if (in_order) return;
  for (size_t i = 1; i < lines_.size(); ++i) {
    for (size_t j = i; j > 0 && lines_[j - 1].group > lines_[j].group; --j) {
      std::swap(lines_[j - 1], lines_[j]);
    }
  }
}

uint8_t* ControlLineLayout::Put(const Line* from, const Line* to, uint8_t* out) {
  for (; from != to; ++from) {
    std::memcpy(out, from->prefix, from->prefix_size);
    out += from->prefix_size;
    if (from->size > 0) std::memcpy(out, from->data, from->size);
    out += from->size;
    *out++ = kCr;
  }
  return out;
}

uint8_t* ControlLineLayout::PutBefore(uint8_t* out) const {
  return Put(lines_.data(), lines_.data() + before_count_, out);
}

uint8_t* ControlLineLayout::PutAfter(uint8_t* out) const {
  return Put(lines_.data() + before_count_, lines_.data() + lines_.size(), out);
}

void AddressLinesOf(const NetAddr& orig, const NetAddr& dest, bool intl, std::string* out) {
  uint8_t lines[kAddressLinesMax];
  out->append(reinterpret_cast<const char*>(lines), PutAddressLines(orig, dest, intl, lines));
}

// The INTL line is written in place, as IntlLine makes it; the point
// lines are rare.
size_t PutAddressLines(const NetAddr& orig, const NetAddr& dest, bool intl, uint8_t* out) {
  char* const start = reinterpret_cast<char*>(out);
  char* p = start;
  if (intl && orig.Zone != 0 && dest.Zone != 0) {
    // An INTL line names two nodes; the points go in FMPT and TOPT.
    static constexpr char kIntl[] = "\x01INTL ";
    std::memcpy(p, kIntl, sizeof kIntl - 1);
    p += sizeof kIntl - 1;
    p = PutNetAddr({dest.Zone, dest.Net, dest.Node, 0}, p);
    *p++ = ' ';
    p = PutNetAddr({orig.Zone, orig.Net, orig.Node, 0}, p);
    *p++ = static_cast<char>(kCr);
  }
  auto put_line = [&p](const std::string& line) {
    std::memcpy(p, line.data(), line.size());
    p += line.size();
    *p++ = static_cast<char>(kCr);
  };
  if (orig.Point != 0) put_line(FmptLine(orig.Point));
  if (dest.Point != 0) put_line(ToptLine(dest.Point));
  return static_cast<size_t>(p - start);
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
