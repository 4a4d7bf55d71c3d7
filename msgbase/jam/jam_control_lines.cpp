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

void AppendLine(const Subfield& sf, std::string* out) {
  *out += PrefixOf(sf.id);
  out->append(sf.data, 0, sf.data.find_first_of("\r\n"));
  *out += static_cast<char>(kCr);
}

bool IsOtherControl(uint16_t id) { return id == kSfKludge || id == kSfFlags || id == kSfTzUtc; }

constexpr char kSeenBy[] = "SEEN-BY";
constexpr size_t kSeenByLen = sizeof kSeenBy - 1;

// The line p[start..end) with its leading line feeds passed over.
std::string LineAt(const uint8_t* p, size_t start, size_t end) {
  while (start < end && p[start] == kLf) ++start;
  return std::string(reinterpret_cast<const char*>(p + start), end - start);
}

bool IsSeenByLine(const std::string& line) {
  return line.compare(0, kSeenByLen, kSeenBy) == 0 && line.size() > kSeenByLen &&
         (line[kSeenByLen] == ':' || line[kSeenByLen] == ' ');
}

struct Span {
  size_t start, end;  // the carriage return at `end` is not part of it
};

}  // namespace

ControlLines ControlLinesOf(const std::vector<Subfield>& subfields) {
  ControlLines out;
  for (uint16_t link : {kSfMsgId, kSfReplyId, kSfPid}) {
    for (const Subfield& sf : subfields) {
      if (sf.id == link) AppendLine(sf, &out.before);
    }
  }
  for (const Subfield& sf : subfields) {
    if (IsOtherControl(sf.id)) AppendLine(sf, &out.before);
  }
  for (uint16_t trailing : {kSfSeenBy, kSfPath}) {
    for (const Subfield& sf : subfields) {
      if (sf.id == trailing) AppendLine(sf, &out.after);
    }
  }
  return out;
}

size_t TakeSeenByLines(const uint8_t* p, size_t n, std::vector<std::string>* data) {
  std::vector<Span> lines;
  size_t start = 0;
  while (start < n) {
    const void* cr = std::memchr(p + start, kCr, n - start);
    if (cr == nullptr) break;
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(cr) - p);
    lines.push_back({start, end});
    start = end + 1;
  }
  // A last line without its carriage return; line feeds alone after the
  // last one are no line.
  if (LineAt(p, start, n).size() > 0) lines.push_back({start, n});
  size_t k = lines.size();
  while (k > 0 && IsSeenByLine(LineAt(p, lines[k - 1].start, lines[k - 1].end))) --k;
  if (k == lines.size()) return n;
  for (size_t i = k; i < lines.size(); ++i) {
    data->push_back(KludgeData(LineAt(p, lines[i].start, lines[i].end).substr(kSeenByLen)));
  }
  return lines[k].start;
}

void ApplyAddressLine(AddressLine kind, const std::string& data, NetAddr* orig,
                      NetAddr* dest) {
  if (kind == AddressLine::kTopt || kind == AddressLine::kFmpt) {
    NetAddr* a = kind == AddressLine::kTopt ? dest : orig;
    int32_t point = TextToLong(data);
    if (a->Point == 0 && point > 0 && point <= 0xFFFF) a->Point = static_cast<uint16_t>(point);
    return;
  }
  if (kind != AddressLine::kIntl) return;
  size_t cut = data.find(' ');
  if (cut == std::string::npos) return;
  const std::string parts[2] = {data.substr(0, cut), StripBoth(data.substr(cut + 1), ' ')};
  NetAddr* addrs[2] = {dest, orig};
  for (int i = 0; i < 2; ++i) {
    NetAddr given;
    if (!ParseNetAddr(parts[i], NetAddr(), &given) || given.Zone == 0) continue;
    FillMissingNode(given, addrs[i]);
  }
}

}  // namespace jam
}  // namespace msgbase
