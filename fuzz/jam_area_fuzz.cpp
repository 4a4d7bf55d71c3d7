// A JAM area laid out from the fuzz input, walked with every reading
// operation, exported and converted (area_exercise.h), then walked once
// more with the control lines handed out around the texts.
//
// The input is up to four chunks, each a 16-bit little-endian length and
// that many bytes: the .jhr, .jdt, .jdx and .jlr in this order. A chunk
// the input does not reach leaves its file out; a length past the end of
// the input takes what is there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/area_exercise.h"
#include "msgbase/area.h"
#include "msgbase/core/msg_base.h"

namespace {

// Every message's text, with its control lines, to the end.
void ReadWithControlLines(const std::string& identifier) {
  msgbase::Area area;
  if (!msgbase::OpenArea(area, identifier)) return;
  area->SetKludgesInText(true);
  volatile uint32_t sink = 0;
  int guard = 0;
  for (area->SeekFirst(1); area->SeekFound() && guard < 100000; area->SeekNext(), ++guard) {
    area->LoadHeader();
    if (area->LoadStatus() != 0) continue;
    // Subfields and text are bounded: far fewer characters than this.
    int steps = 0;
    while (!area->AtTextEnd()) {
      sink = sink + area->NextChar();
      if (++steps > (1 << 20)) std::abort();
    }
    area->RewindText();
    for (steps = 0; !area->AtTextEnd(); ++steps) {
      sink = sink + static_cast<uint32_t>(area->NextLine(78).size());
      if (steps > (1 << 20)) std::abort();
    }
  }
  msgbase::CloseArea(area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchDir();
  const std::string base = fuzz::ScratchDir() + "/area";
  size_t at = 0;
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    if (size - at < 2) break;
    size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    fuzz::WriteFileOrDie(base + ext, data + at, n);
    at += n;
  }
  fuzz::ExerciseArea("J" + base);
  ReadWithControlLines("J" + base);
  return 0;
}
