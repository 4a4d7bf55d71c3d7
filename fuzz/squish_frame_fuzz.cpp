// The records of a Squish frame fed bytes directly: the frame header (28
// bytes) and the message header (238) decode from any bytes and encode
// back to them (the message header's text fields as this driver writes
// them: the text up to its NUL or its write limit, then zeros); the bytes
// after the headers are control information, split into lines and read
// for address parts. The base header and the index entry take the input
// too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msgbase/core/net_addr.h"
#include "msgbase/squish/squish_control.h"
#include "msgbase/squish/squish_records.h"

using namespace msgbase::squish;

namespace {

// A text field as the encoder writes it: its characters up to the first
// NUL, at most `limit`, then zeros.
void Canonical(uint8_t* field, size_t size, size_t limit) {
  size_t n = 0;
  while (n < size && n < limit && field[n] != 0) ++n;
  std::memset(field + n, 0, size - n);
}

void CheckFrameHeader(const uint8_t* data) {
  uint8_t out[kFrameHeaderSize];
  EncodeFrameHeader(DecodeFrameHeader(data), out);
  if (std::memcmp(out, data, kFrameHeaderSize) != 0) std::abort();
}

void CheckMsgHeader(const uint8_t* data) {
  SquishMsgHeader h = DecodeMsgHeader(data);
  if (h.MsgFrom.size() > kNameFieldSize || h.MsgTo.size() > kNameFieldSize ||
      h.MsgSubject.size() > kSubjectFieldSize) {
    std::abort();
  }
  std::vector<uint8_t> want(data, data + kMsgHeaderSize);
  Canonical(want.data() + kFromOffset, kNameFieldSize, kNameWriteLimit);
  Canonical(want.data() + kToOffset, kNameFieldSize, kNameWriteLimit);
  Canonical(want.data() + kSubjectOffset, kSubjectFieldSize, kSubjectWriteLimit);
  const auto& raw = EncodeMsgHeader(h);
  if (std::memcmp(raw.data(), want.data(), kMsgHeaderSize) != 0) std::abort();
}

// Each line the control information gives starts with byte 1 and, unless
// it is a PATH line, can be stored there again as it is (a control area
// holding CR or LF inside a piece gives lines that cannot, and is left out).
void CheckControl(const uint8_t* data, size_t size) {
  const size_t used = std::find(data, data + size, 0) - data;
  const bool plain = std::find_if(data, data + used, [](uint8_t c) {
                       return c == '\r' || c == '\n';
                     }) == data + used;
  std::string lines = ControlAreaLines(data, size);
  msgbase::NetAddr orig, dest;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\r', start);
    if (end == std::string::npos) std::abort();  // every line is ended
    std::string line = lines.substr(start, end - start);
    FillAddressesFromLine(line, &orig, &dest);
    if (plain && !FitsControlArea(line) && line.compare(0, 6, "\x01PATH:") != 0) {
      std::abort();
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BaseHeader base = DecodeBaseHeader(data, size);
  const auto& raw = EncodeBaseHeader(base);
  if (std::memcmp(raw.data(), data, std::min(size, raw.size())) != 0) std::abort();

  if (size >= kIndexEntrySize) {
    uint8_t out[kIndexEntrySize];
    EncodeIndexEntry(DecodeIndexEntry(data), out);
    if (std::memcmp(out, data, kIndexEntrySize) != 0) std::abort();
  }
  if (size < kFrameHeaderSize) return 0;
  CheckFrameHeader(data);
  if (size < kFrameHeaderSize + kMsgHeaderSize) return 0;
  CheckMsgHeader(data + kFrameHeaderSize);
  CheckControl(data + kFrameHeaderSize + kMsgHeaderSize, size - kFrameHeaderSize - kMsgHeaderSize);
  return 0;
}
