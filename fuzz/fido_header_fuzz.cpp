// *.MSG header decoder fed bytes directly: any size decodes, the text
// fields read within their bounds, and a whole header encodes back to the
// very bytes it was decoded from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "msgbase/core/coding.h"
#include "msgbase/fido/fido_header.h"

using namespace msgbase::fido;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FidoHeader header = DecodeHeader(data, size);
  volatile size_t sink = 0;
  sink = sink + msgbase::FieldToText(header.from_name.data(), kNameLimit).size();
  sink = sink + msgbase::FieldToText(header.to_name.data(), kNameLimit).size();
  sink = sink + msgbase::FieldToText(header.subject.data(), kSubjectLimit).size();

  uint8_t encoded[kHeaderSize];
  EncodeHeader(header, encoded);
  size_t compared = size < kHeaderSize ? size : kHeaderSize;
  if (std::memcmp(encoded, data, compared) != 0) std::abort();
  for (size_t i = compared; i < kHeaderSize; ++i) {
    if (encoded[i] != 0) std::abort();  // missing bytes read as zero
  }
  return 0;
}
