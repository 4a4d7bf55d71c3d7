// JAM header decoders fed bytes directly: the base header (the first 1024
// bytes) and the message header (the first 76 bytes) encode back to the
// bytes they were decoded from, signature aside when it is wrong; the
// subfields after the message header are walked within their bytes and
// encode back to them; every control subfield reads back as exactly one
// line; and the SEEN-BY lines taken off the input as a text leave none
// behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/core/coding.h"
#include "msgbase/jam/jam_control_lines.h"
#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_subfields.h"

using namespace msgbase::jam;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Encoding a decoded record gives its bytes back; the signature's four
// bytes only when they were right.
void CheckRecord(const uint8_t* in, const uint8_t* encoded, size_t n, bool signed_ok) {
  Check(std::memcmp(encoded + 4, in + 4, n - 4) == 0);
  Check(!signed_ok || std::memcmp(encoded, in, 4) == 0);
}

void CheckSubfields(const uint8_t* p, size_t n) {
  std::vector<Subfield> subfields = DecodeSubfields(p, n);
  std::string encoded = EncodeSubfields(subfields);
  Check(encoded.size() <= n);
  // Byte for byte, but for HiID (reserved, written 0) and the length of a
  // last subfield cut by the end.
  size_t at = 0;
  for (size_t i = 0; i < subfields.size(); ++i) {
    size_t len = SubfieldSize(subfields[i]);
    bool cut = i + 1 == subfields.size() &&
               msgbase::DecodeU32(p + at + 4) != subfields[i].data.size();
    Check(cut || at + len <= n);
    Check(!cut || at + len == n);
    Check(std::memcmp(encoded.data() + at, p + at, 2) == 0);
    Check(msgbase::DecodeU16(reinterpret_cast<const uint8_t*>(encoded.data()) + at + 2) == 0);
    Check(cut || std::memcmp(encoded.data() + at + 4, p + at + 4, 4) == 0);
    Check(std::memcmp(encoded.data() + at + 8, p + at + 8, len - 8) == 0);
    at += len;
  }
  Check(at == encoded.size());
  // One line per subfield that reads as a control line.
  ControlLines lines = ControlLinesOf(subfields);
  size_t lines_wanted = 0;
  for (const Subfield& sf : subfields) {
    switch (sf.id) {
      case kSfMsgId: case kSfReplyId: case kSfPid: case kSfFlags:
      case kSfTzUtc: case kSfSeenBy: case kSfPath:
        ++lines_wanted;
        break;
      case kSfKludge: {  // address lines come from the addresses
        std::string data;
        if (AddressLineOf(sf.data, &data) == msgbase::AddressLine::kNone) ++lines_wanted;
        break;
      }
      default:
        break;
    }
  }
  std::string all = lines.before + lines.after;
  size_t returns = 0;
  for (char c : all) returns += c == '\r' ? 1 : 0;
  Check(returns == lines_wanted);
  Check(all.empty() || all.back() == '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= kBaseHeaderSize) {
    BaseHeader base;
    bool ok = DecodeBaseHeader(data, &base);
    uint8_t encoded[kBaseHeaderSize];
    EncodeBaseHeader(base, encoded);
    CheckRecord(data, encoded, kBaseHeaderSize, ok);
  }
  if (size >= kMsgHeaderSize) {
    MessageHeader h;
    bool ok = DecodeMsgHeader(data, &h);
    uint8_t encoded[kMsgHeaderSize];
    EncodeMsgHeader(h, encoded);
    CheckRecord(data, encoded, kMsgHeaderSize, ok);
    size_t n = size - kMsgHeaderSize;
    if (n > h.SubfieldLen) n = h.SubfieldLen;
    CheckSubfields(data + kMsgHeaderSize, n);
  }
  // The input as a text, and as a control line.
  std::vector<std::string> seen_by;
  size_t kept = TakeSeenByLines(data, size, &seen_by);
  Check(kept <= size);
  Check(seen_by.empty() == (kept == size));
  std::vector<std::string> again;
  Check(TakeSeenByLines(data, kept, &again) == kept && again.empty());
  std::string line(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
  KludgeSubfield k = ParseKludgeLine(line);
  msgbase::NetAddr orig, dest;
  ApplyAddressLine(k.address, k.address_data, &orig, &dest);
  return 0;
}
