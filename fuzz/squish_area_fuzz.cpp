// A Squish area laid out from the fuzz input, walked with every reading
// operation (also with the control information handed out ahead of the
// text), exported and converted (area_exercise.h).
//
// The input is up to three chunks, one per file: a 16-bit little-endian
// length, then that many bytes (cut at the end of the input). The first
// chunk is the data file (.sqd), the second the index (.sqi), the third
// the last-read file (.sql); a missing chunk is a missing file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/area_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchDir();
  const std::string base = fuzz::ScratchDir() + "/area";
  fuzz::WriteChunkedFiles(data, size, {base + ".sqd", base + ".sqi", base + ".sql"});
  fuzz::ExerciseArea("S" + base);
  return 0;
}
