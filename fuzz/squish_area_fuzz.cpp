// A Squish area laid out from the fuzz input, walked with every reading
// operation, exported and converted (area_exercise.h), then walked once
// more with the control information handed out ahead of the text.
//
// The input is up to three chunks, one per file: a 16-bit little-endian
// length, then that many bytes (cut at the end of the input). The first
// chunk is the data file (.sqd), the second the index (.sqi), the third
// the last-read file (.sql); a missing chunk is a missing file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/area_exercise.h"
#include "msgbase/area.h"
#include "msgbase/core/coding.h"

namespace {

// Every message's text, control lines included, read line by line; a
// bounded number of steps, so a reader that never ends shows as a finding
// of the fuzzer's time limit, not as a loop here.
void WalkWithControlLines(const std::string& identifier) {
  msgbase::Area area;
  if (!msgbase::OpenArea(area, identifier)) return;
  area->SetKludgesInText(true);
  volatile size_t sink = 0;
  int messages = 0;
  for (area->SeekFirst(1); area->SeekFound() && messages < 10000; area->SeekNext(), ++messages) {
    area->LoadHeader();
    if (area->LoadStatus() != 0) continue;
    area->RewindText();
    for (int lines = 0; !area->AtTextEnd() && lines < 100000; ++lines) {
      sink = sink + area->NextLine(79).size();
    }
    area->SetTextPosition(area->GetTextPosition() / 2);
    sink = sink + area->NextChar();
  }
  msgbase::CloseArea(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {".sqd", ".sqi", ".sql"};
  fuzz::EmptyScratchDir();
  const std::string base = fuzz::ScratchDir() + "/area";
  size_t at = 0;
  for (const char* ext : kExtensions) {
    if (size - at < 2) break;
    size_t length = msgbase::DecodeU16(data + at);
    at += 2;
    if (length > size - at) length = size - at;
    fuzz::WriteFileOrDie(base + ext, data + at, length);
    at += length;
  }
  fuzz::ExerciseArea("S" + base);
  WalkWithControlLines("S" + base);
  return 0;
}
