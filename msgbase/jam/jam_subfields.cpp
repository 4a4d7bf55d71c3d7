#include "msgbase/jam/jam_subfields.h"

#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"
#include "msgbase/jam/jam_records.h"

namespace msgbase {
namespace jam {

std::vector<Subfield> DecodeSubfields(const uint8_t* p, size_t n) {
  std::vector<Subfield> out;
  ByteReader r(p, n);
  while (r.remaining() >= kSubfieldHeaderSize) {
    Subfield sf;
    sf.id = r.U16();
    r.U16();  // HiID
    uint32_t len = r.U32();
    sf.data = r.Bytes(len);  // only what the area holds
    out.push_back(std::move(sf));
    if (!r.ok()) break;
  }
  return out;
}

size_t SubfieldSize(const Subfield& sf) { return kSubfieldHeaderSize + sf.data.size(); }

std::string EncodeSubfields(const std::vector<Subfield>& subfields) {
  std::string out;
  for (const Subfield& sf : subfields) {
    uint8_t head[kSubfieldHeaderSize];
    EncodeU16(head, sf.id);
    EncodeU16(head + 2, 0);
    EncodeU32(head + 4, static_cast<uint32_t>(sf.data.size()));
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out += sf.data;
  }
  return out;
}

namespace {

// True when `line` starts with the keyword as a whole word; *rest is then
// what follows it.
bool StartsWithWord(const std::string& line, const char* word, std::string* rest) {
  size_t n = std::strlen(word);
  if (line.compare(0, n, word) != 0) return false;
  if (line.size() > n && line[n] != ':' && line[n] != ' ') return false;
  *rest = line.substr(n);
  return true;
}

}  // namespace

std::string KludgeData(const std::string& rest, size_t limit) {
  size_t start = rest.find_first_not_of(": ");
  if (start == std::string::npos) return std::string();
  std::string data = StripTrailing(rest.substr(start), ' ');
  return data.substr(0, limit);
}

KludgeSubfield ParseKludgeLine(const std::string& raw) {
  std::string line = raw;
  if (!line.empty() && static_cast<uint8_t>(line[0]) == kKludgeMark) line.erase(0, 1);
  KludgeSubfield k;
  std::string rest;
  // Kept as they came, and read for the address parts they give.
  if (StartsWithWord(line, "INTL", &rest)) {
    k.address = AddressLine::kIntl;
  } else if (StartsWithWord(line, "TOPT", &rest)) {
    k.address = AddressLine::kTopt;
  } else if (StartsWithWord(line, "FMPT", &rest)) {
    k.address = AddressLine::kFmpt;
  }
  if (k.address != AddressLine::kNone) {
    k.address_data = KludgeData(rest);
    k.subfield = {kSfKludge, StripBoth(line, ' ')};
  } else if (StartsWithWord(line, "PID", &rest)) {
    k.subfield = {kSfPid, KludgeData(rest, 40)};
  } else if (StartsWithWord(line, "MSGID", &rest)) {
    k.subfield = {kSfMsgId, KludgeData(rest, 100)};
    k.is_msgid = true;
  } else if (StartsWithWord(line, "REPLY", &rest)) {
    k.subfield = {kSfReplyId, KludgeData(rest, 100)};
    k.is_reply = true;
  } else if (StartsWithWord(line, "SEEN-BY", &rest)) {
    k.subfield = {kSfSeenBy, KludgeData(rest)};
  } else if (StartsWithWord(line, "PATH", &rest)) {
    k.subfield = {kSfPath, KludgeData(rest)};
  } else if (StartsWithWord(line, "FLAGS", &rest)) {
    k.subfield = {kSfFlags, KludgeData(rest)};
  } else if (StartsWithWord(line, "TZUTC", &rest)) {
    k.subfield = {kSfTzUtc, KludgeData(rest)};
  } else {
    k.subfield = {kSfKludge, StripBoth(line, ' ')};
  }
  return k;
}

std::vector<Subfield> FitSubfields(const std::vector<Subfield>& kludges,
                                   const std::vector<Subfield>& fixed) {
  size_t total = 0;
  std::vector<Subfield> out;
  for (const Subfield& sf : fixed) {
    if (total + SubfieldSize(sf) > kMaxSubfieldBytes) continue;
    total += SubfieldSize(sf);
  }
  // The control lines, in order, while they leave room for the fixed ones.
  for (const Subfield& sf : kludges) {
    if (total + SubfieldSize(sf) > kMaxSubfieldBytes) break;
    total += SubfieldSize(sf);
    out.push_back(sf);
  }
  size_t used = 0;
  for (const Subfield& sf : out) used += SubfieldSize(sf);
  for (const Subfield& sf : fixed) {
    if (used + SubfieldSize(sf) > kMaxSubfieldBytes) continue;
    used += SubfieldSize(sf);
    out.push_back(sf);
  }
  return out;
}

}  // namespace jam
}  // namespace msgbase
