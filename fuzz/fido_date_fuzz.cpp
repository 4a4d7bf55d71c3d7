// *.MSG DateTime field decoder and the date and time writers, fed bytes
// directly. The first 20 bytes are a DateTime field; what follows is split
// into a date text and a time text for the writers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "msgbase/fido/fido_date.h"
#include "msgbase/fido/fido_header.h"

using namespace msgbase::fido;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t field[kDateTimeFieldSize] = {};
  std::memcpy(field, data, size < sizeof field ? size : sizeof field);
  std::string date = "unset", time = "unset";
  if (ParseDateTimeField(field, &date, &time)) {
    if (date.size() != 8 || time.size() != 5) std::abort();
    volatile uint32_t packed = PackedFromTexts(date, time);
    (void)packed;
  } else if (date != "unset" || time != "unset") {
    std::abort();  // a field of no known form leaves the outputs alone
  }

  std::string rest;
  if (size > sizeof field) rest.assign(reinterpret_cast<const char*>(data) + sizeof field,
                                       size - sizeof field);
  size_t cut = rest.find('\n');
  std::string date_text = rest.substr(0, cut);
  std::string time_text = cut == std::string::npos ? "" : rest.substr(cut + 1);
  // The writers stay inside the 20 bytes of the field, whatever they get.
  uint8_t out[kDateTimeFieldSize + 8];
  std::memset(out, 0xAA, sizeof out);
  WriteDatePart(date_text, out);
  WriteTimePart(time_text, out);
  for (size_t i = kDateTimeFieldSize; i < sizeof out; ++i) {
    if (out[i] != 0xAA) std::abort();
  }
  volatile size_t sink = DateFieldText(date_text).size() + TimeFieldText(time_text).size() +
                         ZeroFilledTime(time_text).size() +
                         PackedFromTexts(date_text, time_text);
  (void)sink;
  std::string reparsed_date, reparsed_time;
  ParseDateTimeField(out, &reparsed_date, &reparsed_time);
  return 0;
}
