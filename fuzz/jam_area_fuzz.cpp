// A JAM area laid out from the fuzz input, walked with every reading
// operation (also with the control lines handed out around the texts),
// exported and converted (area_exercise.h).
//
// The input is up to four chunks, each a 16-bit little-endian length and
// that many bytes: the .jhr, .jdt, .jdx and .jlr in this order. A chunk
// the input does not reach leaves its file out; a length past the end of
// the input takes what is there.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/area_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchDir();
  const std::string base = fuzz::ScratchDir() + "/area";
  fuzz::WriteChunkedFiles(data, size,
                          {base + ".jhr", base + ".jdt", base + ".jdx", base + ".jlr"});
  fuzz::ExerciseArea("J" + base);
  return 0;
}
