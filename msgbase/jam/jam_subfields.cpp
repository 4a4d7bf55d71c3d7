/*
 * Reads and writes the subfield area of a JAM message header, a run of records each made of a
 * 16-bit id, a 16-bit HiID, a 32-bit length and that many data bytes. Decoding walks the area with
 * every length clipped to what remains, so no read leaves it; encoding always writes HiID 0.
 * Control lines are matched against a fixed keyword list to pick a subfield id and cleaned data,
 * while INTL, TOPT and FMPT lines yield only address data. EncodeInOrder lays the kludge subfields
 * before the fixed ones.
 */
#include "msgbase/jam/jam_subfields.h"

#include <algorithm>
#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/core/msg_base.h"
#include "msgbase/core/text.h"
#include "msgbase/jam/jam_header_texts.h"
#include "msgbase/jam/jam_records.h"

namespace msgbase {
namespace jam {

std::vector<Subfield> DecodeSubfields(const uint8_t* p, size_t n) {
  std::vector<Subfield> out;
  DecodeSubfields(p, n, &out);
  return out;
}

void DecodeSubfields(const uint8_t* p, size_t n, std::vector<Subfield>* out) {
  size_t count = 0;
  ByteReader r(p, n);
  // Eight bytes must remain for a subfield header; a shorter tail is dropped unread.
  while (r.remaining() >= kSubfieldHeaderSize) {
    // Entries of *out from an earlier call are overwritten in place so their string capacity is
    // reused; new ones are added only when the walk outgrows it.
    if (count == out->size()) out->emplace_back();
    Subfield& sf = (*out)[count++];
    sf.id = r.U16();
    r.U16();  // HiID
    const uint32_t len = r.U32();
    // Only what the area holds: a cut subfield is the last one.
    const size_t take = std::min<size_t>(len, r.remaining());
    sf.data.assign(reinterpret_cast<const char*>(r.Take(take)), take);
    // A clipped length means the area ended inside this subfield, so nothing can follow it.
    if (take < len) break;
  }
  // Drops entries left over from a longer earlier decode.
  out->resize(count);
}

void DecodeSubfields(const uint8_t* p, size_t n, std::vector<SubfieldView>* out) {
  out->clear();
  size_t at = 0;
  // at never exceeds n, so n - at cannot wrap.
  while (n - at >= kSubfieldHeaderSize) {
    const uint16_t id = DecodeU16(p + at);  // the HiID at p + at + 2 is passed over
    const uint32_t len = DecodeU32(p + at + 4);
    at += kSubfieldHeaderSize;
    const size_t take = std::min<size_t>(len, n - at);
    out->push_back({id, std::string_view(reinterpret_cast<const char*>(p + at), take)});
    at += take;
    if (take < len) break;
  }
}

size_t SubfieldSize(const Subfield& sf) { return kSubfieldHeaderSize + sf.data.size(); }

namespace {
// One subfield at p; where the next one goes.
uint8_t* EncodeSubfieldAt(uint8_t* p, uint16_t id, const std::string& data) {
  EncodeU16(p, id);
  EncodeU16(p + 2, 0);
  EncodeU32(p + 4, static_cast<uint32_t>(data.size()));
  if (!data.empty()) std::memcpy(p + kSubfieldHeaderSize, data.data(), data.size());
  return p + kSubfieldHeaderSize + data.size();
}
}  // namespace

void AppendSubfield(uint16_t id, const std::string& data, std::string* out) {
  const size_t at = out->size();
  // The string grows first so the encoder can write straight into its new tail.
  out->resize(at + kSubfieldHeaderSize + data.size());
  EncodeSubfieldAt(reinterpret_cast<uint8_t*>(&(*out)[at]), id, data);
}

size_t SubfieldsSize(const std::vector<SubfieldRef>& refs) {
  size_t n = 0;
  for (const SubfieldRef& sf : refs) n += kSubfieldHeaderSize + sf.data->size();
  return n;
}

std::string EncodeSubfields(const std::vector<Subfield>& subfields) {
  std::string out;
  for (const Subfield& sf : subfields) AppendSubfield(sf.id, sf.data, &out);
  return out;
}

namespace {

// True when `line` from `at` starts with the keyword as a whole word;
// *rest is then where what follows it begins.
bool StartsWithWord(std::string_view line, size_t at, const char* word, size_t* rest) {
  // Most keywords are told apart by their first letter.
  if (at >= line.size() || line[at] != word[0]) return false;
  const size_t n = std::strlen(word);
  // The length test comes before memcmp, so a keyword longer than what is left is never read past
  // the line's end.
  if (at > line.size() || line.size() - at < n || std::memcmp(line.data() + at, word, n) != 0) {
    return false;
  }
  // Whole word: the keyword must end the line or be followed by ':' or a blank, so FLAGSHIP is no
  // FLAGS line and a bare MSGID still matches.
  if (line.size() > at + n && line[at + n] != ':' && line[at + n] != ' ') return false;
  *rest = at + n;
  return true;
}

// KludgeData of line[from..) into *out.
void KludgeDataAt(std::string_view line, size_t from, size_t limit, std::string* out) {
  size_t start = from;
  while (start < line.size() && (line[start] == ':' || line[start] == ' ')) ++start;
  // A line of only separators after the keyword gives empty data.
  if (start >= line.size()) {
    out->clear();
    return;
  }
  size_t end = line.size();
  while (end > start && line[end - 1] == ' ') --end;
  // For example, ": :  x  " after the keyword yields "x".
  SetText(out, std::string_view(line.data() + start, end - start), limit);
}

// line[from..) without the blanks around it into *out.
void TrimmedAt(std::string_view line, size_t from, std::string* out) {
  size_t end = line.size();
  while (from < end && line[from] == ' ') ++from;
  while (end > from && line[end - 1] == ' ') --end;
  // Unlike KludgeDataAt, only blanks are trimmed, so a leading ':' survives.
  SetText(out, std::string_view(line.data() + from, end - from));
}

}  // namespace

std::string KludgeData(std::string_view rest, size_t limit) {
  std::string data;
  KludgeDataAt(rest, 0, limit, &data);
  return data;
}

namespace {

// The address line at line[at..), if it is one; *rest is where its data
// begins.
AddressLine AddressLineAt(std::string_view line, size_t at, size_t* rest) {
  if (StartsWithWord(line, at, "INTL", rest)) return AddressLine::kIntl;
  if (StartsWithWord(line, at, "TOPT", rest)) return AddressLine::kTopt;
  if (StartsWithWord(line, at, "FMPT", rest)) return AddressLine::kFmpt;
  return AddressLine::kNone;
}

size_t AfterMark(std::string_view line) {
  // Skips one leading kludge mark byte, so marked and unmarked lines are read alike.
  return !line.empty() && static_cast<uint8_t>(line[0]) == kKludgeMark ? 1 : 0;
}

}  // namespace

AddressLine AddressLineOf(std::string_view line, std::string* data) {
  size_t rest = 0;
  const AddressLine kind = AddressLineAt(line, AfterMark(line), &rest);
  if (kind != AddressLine::kNone) KludgeDataAt(line, rest, std::string::npos, data);
  return kind;
}

AddressLine AddressLineKind(std::string_view line) {
  size_t rest = 0;
  return AddressLineAt(line, AfterMark(line), &rest);
}

KludgeSubfield ParseKludgeLine(const std::string& line) {
  KludgeSubfield k;
  ParseKludgeLine(line, &k);
  return k;
}

void ParseKludgeLine(const std::string& line, KludgeSubfield* out) {
  const size_t at = AfterMark(line);
  KludgeSubfield& k = *out;
  Subfield& sf = k.subfield;
  // Every field is reset because *out may hold an earlier line's result.
  sf.id = 0;
  sf.data.clear();
  k.address_data.clear();
  k.is_msgid = false;
  k.is_reply = false;
  size_t rest = 0;
  // Read for the address parts they give, and not kept.
  k.address = AddressLineAt(line, at, &rest);
  if (k.address != AddressLine::kNone) {
    KludgeDataAt(line, rest, std::string::npos, &k.address_data);
    // The subfield stays at id 0 with no data.
    return;
  }
  struct Keyword {
    const char* word;
    uint16_t id;
    size_t limit;
  };
  static constexpr Keyword kKeywords[] = {
      {"PID", kSfPid, 40},
      {"MSGID", kSfMsgId, 100},
      {"REPLY", kSfReplyId, 100},
      {"SEEN-BY", kSfSeenBy, std::string::npos},
      {"PATH", kSfPath, std::string::npos},
      {"FLAGS", kSfFlags, std::string::npos},
      {"TZUTC", kSfTzUtc, std::string::npos},
  };
  for (const Keyword& w : kKeywords) {
    if (StartsWithWord(line, at, w.word, &rest)) {
      sf.id = w.id;
      KludgeDataAt(line, rest, w.limit, &sf.data);
      k.is_msgid = w.id == kSfMsgId;
      k.is_reply = w.id == kSfReplyId;
      return;
    }
  }
  // Anything else keeps its keyword: "\x01REPLYTO 2:1/1 UUCP" becomes subfield 2000 with the data
  // "REPLYTO 2:1/1 UUCP".
  sf.id = kSfKludge;
  TrimmedAt(line, at, &sf.data);
}

void EncodeInOrder(const std::vector<SubfieldRef>& kludges, const std::vector<SubfieldRef>& fixed,
                   std::string* out) {
  for (const SubfieldRef& sf : kludges) AppendSubfield(sf.id, *sf.data, out);
  for (const SubfieldRef& sf : fixed) AppendSubfield(sf.id, *sf.data, out);
}

void EncodeInOrder(const std::vector<SubfieldRef>& kludges, const std::vector<SubfieldRef>& fixed,
                   uint8_t* out) {
  // Each encode returns where the next subfield begins; the caller must size out to the
  // SubfieldsSize of both lists.
  for (const SubfieldRef& sf : kludges) out = EncodeSubfieldAt(out, sf.id, *sf.data);
  for (const SubfieldRef& sf : fixed) out = EncodeSubfieldAt(out, sf.id, *sf.data);
}

}  // namespace jam
}  // namespace msgbase
